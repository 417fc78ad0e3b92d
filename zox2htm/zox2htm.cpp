#include "zox2htm/zox2htm.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "common/palette.h"
#include "common/utf8.h"
#include "issuepack/data_file.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/run_end.h"
#include "platform/runtime.h"
#include "zox2htm/article.h"
#include "zox2htm/viewer.h"

namespace zox2htm {

std::string Banner() { return " \xFE Zox2HTML v0.6 \xFE"; }

std::string UsageText() { return Banner() + "\n Usage: zox2htm <zoxelX.txt> <zoxelX.dat> [$StartId] [pictres_path]"; }

namespace {

// A source text that cannot be read, or that holds no article `id` (a
// picture data file given in its place, say), ends the run here, with a line
// on standard error naming it.
void CheckSource(State& s, const std::string& source, const std::string& id) {
  struct stat st {};
  if (::stat(source.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    rt::Stop(1, " \xFE Chyba: " + source + " neni obycejny soubor, clanky z nej cist nejde !",
             source + ": " + (S_ISDIR(st.st_mode) ? "a folder" : "no regular file") +
                 ", where the article source text is wanted");
  std::string why = rt::WhyNotAFile(source);
  if (why.empty() && !s.Index.Refresh(source)) why = std::strerror(errno);
  if (!why.empty()) rt::Stop(1, MissingSourceMessage(), source + ": the article source text cannot be opened: " + why);
  if (!s.Index.Find(id)) rt::Stop(1, MissingArticleMessage(id), NoArticleDetail(source, id));
}

}  // namespace

std::string NoArticleDetail(const std::string& source, const std::string& id) {
  std::string head(6, '\0');
  rt::File f;
  if (f.TryOpen(source)) head.resize(f.Read(head.data(), head.size()));
  const bool pictures = head == "ZoxPic" || head.starts_with("GIF8");
  return source + ": no article " + id + " in it" +
         (pictures ? "; it is a picture data file: the article source text comes first" : "");
}

void CheckSiteSource(const std::string& source) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0)
    rt::Stop(1, MissingSourceMessage(), source + ": the article source text cannot be opened: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode))
    rt::Stop(1, " \xFE Chyba: " + source + " neni obycejny soubor !",
             source + ": " + (S_ISDIR(st.st_mode) ? "a folder" : "no regular file") +
                 ", where the article source text is wanted");
  SourceIndex index;
  if (!index.Build(source))
    rt::Stop(1, MissingSourceMessage(), source + ": the article source text cannot be opened: " + std::strerror(errno));
  for (const SourceIndex::Section& section : index.Sections())
    if (section.Kind == SectionKind::Article) return;
  rt::Stop(1, MissingArticleMessage("$BEGIN"), NoArticleDetail(source, "$BEGIN"));
}

void StartUp(State& s, const std::string& source, const std::string& data, const std::string& startId,
             const std::string& path) {
  CheckSource(s, source, startId.empty() ? std::string("$BEGIN") : startId);
  if (data != "-" && rt::IsNonRegular(data)) rt::RefuseNotRegular(data);
  if (auto w = utf8::SourceWarning("zox2htm", source)) con::Warn(*w);
  s.SourceName = source;
  s.DataName = data;
  s.WithoutPictures = data == "-";  // an issue converted without pictures
  if (!path.empty()) s.PictureOutputPath = path;
  // The heading pictures' colours, from the DAC's 0-to-63 values to 8 bits.
  s.HeadingPalette = palette::ScaledHeadingPalette();
  s.ScreenBuffer.assign(kBufferBytes, 0);
  s.History.assign(1, HistoryEntry{});
  s.HistoryLevel = 1;
  s.CurrentId = startId.empty() ? std::string("$BEGIN") : startId;
}

namespace {

// The article source text and the picture data file ("-" for none) of the
// data file `name`, unpacked into scratch files of `scratch`; nothing when
// `name` is no data file (an article source text, say). A file that begins
// as a data file but fails its checks ends the run with the reason.
std::optional<std::pair<std::string, std::string>> OpenDataFile(const std::string& name, rt::OutputSet& scratch) {
  rt::File in;
  if (rt::IsNonRegular(name) || !in.TryOpen(name) || !issuepack::HasBanner(in)) return std::nullopt;
  const zoxel::Outcome<issuepack::DataFileContents> read = issuepack::ReadDataFile(in);
  if (!read) rt::Stop(1, " \xFE Chyba: " + name + " neni datovy soubor Zoxelu (" + read.Why() + ")");
  const std::string near = (std::filesystem::temp_directory_path() / "zoxel").string();
  const std::string source = scratch.Scratch(near, "zoxel" + std::to_string(read->Issue) + ".txt");
  rt::File text;
  text.Create(source);
  text.WriteExact(read->Text.data(), read->Text.size());
  text.Close();
  if (!read->HasPictures()) return std::make_pair(source, std::string("-"));
  const std::string data = scratch.Scratch(near, "zoxel" + std::to_string(read->Issue) + ".dat");
  rt::File pictures;
  pictures.Create(data);
  issuepack::CopyPictureArea(in, *read, pictures);
  pictures.Close();
  return std::make_pair(source, data);
}

}  // namespace

int RunZox2Htm(pc::Machine& m, const std::vector<std::string>& args) {
  State s;
  return RunZox2Htm(s, m, args);
}

int RunZox2Htm(State& s, pc::Machine& m, const std::vector<std::string>& given) {
  // --read SOURCE DATA [$StartId]: the reader's mode, which writes nothing.
  // (Where a data file is taken for SOURCE and DATA, it is read here.)
  std::vector<std::string> args = given;
  if (args.size() >= 2 && args[1] == "--read") {
    s.Reading = true;
    args.erase(args.begin() + 1);
    if (args.size() > 4) args.resize(4);  // no picture path: nothing is exported
  }
  // A data file (zoxel.N) in place of SOURCE and DATA: its text and its
  // picture area are read into scratch files of their own for the run.
  rt::OutputSet scratch;
  if (args.size() >= 2 && !args[1].empty() && args[1].find('?') == std::string::npos) {
    if (std::optional<std::pair<std::string, std::string>> opened = OpenDataFile(args[1], scratch)) {
      args[1] = opened->first;
      args.insert(args.begin() + 2, opened->second);
    }
  }
  auto arg = [&args](std::size_t k) { return k < args.size() ? args[k] : std::string(); };

  // Without a source text there is nothing to show; asking with "?" is no error.
  const std::string source = arg(1);
  if (source.empty()) rt::Stop(2, UsageText());
  if (source.find('?') != std::string::npos) rt::Stop(0, UsageText());
  StartUp(s, source, arg(2), arg(3), arg(4));
  ParseArticle(s, m, s.SourceName, s.CurrentId);

  s.Top = 0;
  m.MouseSetPos(40 * 8, 13 * 8);
  ShowView(s, m, 0);
  m.MouseShow();
  m.SetCursorShape(0x20, 0);  // bit 5 of the start line: no cursor

  ViewerLoop(s, m);
  // The screen keeps the last view; the buffers go with the state.
  return 0;
}

}  // namespace zox2htm
