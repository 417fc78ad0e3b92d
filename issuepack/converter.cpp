#include "issuepack/converter.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "common/codepage.h"
#include "issuepack/converter_state.h"
#include "issuepack/data_file.h"
#include "issuepack/data_file_writer.h"
#include "issuepack/material/material.h"
#include "issuepack/old_text.h"
#include "issuepack/packer.h"
#include "issuepack/picture_reencode.h"
#include "issuepack/work_ahead.h"
#include "platform/console.h"

namespace issuepack {

namespace {

const std::string kSquare = "\xFE";
const std::string kUsageLine = "Usage: issuepack [S] | PATH/zoxelN.exe [S] | --all [S]";

// The smallest old program whose table entries all lie inside it.
uint64_t NeededSize(int issue) {
  uint64_t needed = TextOffsets[issue];
  if (issue >= 4) needed += ClosingTextLengths[issue];
  return needed;
}

// The picture sections of issue 2, in front of its article text: name,
// "$PIC", the picture's offset in the picture area.
void WritePictureStubs(const ConverterState& state, rt::File& text) {
  std::string stubs;
  for (int i = 0; i < kPictureCount; ++i) {
    stubs += "$";
    stubs += PictureTable[i].PictureName;
    stubs += "\r\n$PIC\r\n";
    stubs += std::to_string(state.PicturePositions[i]);
    stubs += "\r\n";
  }
  text.WriteExact(stubs);
}

// Issue 2 with pictures: the GIF files are made before the text, so that the
// picture sections carry where each picture really lies. When the text is
// already known to end early, they are left unmade: the run fails at the
// text, as it would after them.
void PlaceIssue2Pictures(ConverterState& state, WorkAhead* ahead) {
  for (int i = 0; i < kPictureCount; ++i) state.PicturePositions[i] = PictureTable[i].PicturePosition;
  if (state.NoPictures) return;
  rt::File old;
  old.Open(state.OldProgramName);
  state.PicturesLeftUnmade = !ReencodePictures(state, old, ahead);
  old.Close();
  if (state.PicturesLeftUnmade) return;
  int64_t position = 0;
  for (int i = 0; i < kPictureCount; ++i) {
    if (position > INT32_MAX) rt::Fail(rt::kDiskWriteError, PictureTable[i].PictureName, "picture area too large");
    state.PicturePositions[i] = static_cast<int32_t>(position);
    if (state.PicturePositions[i] != PictureTable[i].PicturePosition) ++state.PicturesMoved;
    position += static_cast<int64_t>(state.PictureFiles[i].size());
  }
}

// Issues 0 to 2: the old program's compressed articles, decoded and packed.
void DecodeAndPack(ConverterState& state, WorkAhead* ahead) {
  rt::File text;
  text.Create(ScratchPath(state, kSwapText));
  if (state.IssueNumber == 2) WritePictureStubs(state, text);
  con::Write(" " + kSquare + " Nasel sem " + state.OldProgramName + ": konvertuju clanky do datovyho fajlu... ");
  if (ahead == nullptr || !ahead->WriteArticles(state, text))
    ExtractArticles(state.OldProgramName, TextOffsets[state.IssueNumber], text, state.ExtractProgress);
  // The text was read to its end after all: the program changed meanwhile.
  if (state.PicturesLeftUnmade)
    rt::Fail(rt::kReadPastEnd, state.OldProgramName, "the old program changed while it was read");
  text.Close();
  con::WriteLn();
  con::Write(" " + kSquare + " Pan Huffman provede svoji pracicku:    ");
  PackFile(ScratchPath(state, kSwapText), ScratchPath(state, kSwapPacked));
  EraseScratch(state, kSwapText);
}

// Issues 4 to 6: the packed text as the old program holds it.
void CopyPackedText(ConverterState& state) {
  con::Write(" " + kSquare + " Kopiruju zapakovanej text -> ");
  rt::File packed, old;
  packed.Create(ScratchPath(state, kSwapPacked));
  old.Open(state.OldProgramName);
  const uint64_t size = old.Size();
  const uint64_t start = TextOffsets[state.IssueNumber];
  old.Seek(start);
  CopyRange(state, old, packed, start, size - ClosingTextLengths[state.IssueNumber]);
  old.Close();
  packed.Close();
  con::WriteLn("OK");
}

// Issue 3: the replacement text, whatever the old program holds.
void WriteReplacementText(ConverterState& state) {
  con::Write(" " + kSquare + " Zoxel #3 ma chyby v datafajlu - pokusim se ji opravit... ");
  rt::File packed;
  packed.Create(ScratchPath(state, kSwapPacked));
  packed.WriteExact(ReplacementText.data(), ReplacementText.size());
  packed.Close();
  con::WriteLn("OK");
}

// What the command line asks. The DOS form looks at its first word only,
// "S" for a data file without pictures, and passes over the others; an old
// program's path (a word ending in ".exe") or --all may stand first, and
// then "S" right after it.
struct Request {
  bool NoPictures = false;
  bool All = false;
  std::optional<std::string> Path;
};

bool IsProgramPath(const std::string& word) {
  return word.size() > 4 && cp::AsciiLower(word.substr(word.size() - 4)) == ".exe";
}

Request ReadRequest(const std::vector<std::string>& args) {
  Request r;
  std::size_t k = 1;
  for (; k < args.size() && (args[k] == "--all" || IsProgramPath(args[k])); ++k) {
    if (args[k] == "--all") r.All = true;
    else if (!r.Path) r.Path = args[k];
    else rt::Stop(2, kUsageLine);
  }
  if (r.All && r.Path) rt::Stop(2, kUsageLine);
  if (k < args.size() && (args[k] == "S" || args[k] == "s")) r.NoPictures = true;
  return r;
}

// The issue digit of an old program's file name, zoxel0.exe to zoxel6.exe
// in any case, or -1.
int IssueOfName(const std::string& path) {
  const std::string name = cp::AsciiLower(std::filesystem::path(path).filename().string());
  if (name.size() != 10 || name.compare(0, 5, "zoxel") != 0 || name.compare(6, 4, ".exe") != 0) return -1;
  return name[5] >= '0' && name[5] <= '6' ? name[5] - '0' : -1;
}

// The conversion of the old program named in `state`.
int Convert(ConverterState& state) {
  {
    rt::File old;
    old.Open(state.OldProgramName);
    state.OldProgramSize = old.Size();
    old.Close();
  }
  // A program shorter than its table entries would give a cut data file.
  const uint64_t needed = NeededSize(state.IssueNumber);
  if (state.OldProgramSize < needed)
    rt::Stop(1, " " + kSquare + " " + state.OldProgramName + " je moc kratkej: ma " +
                    std::to_string(state.OldProgramSize) + " bajtu, Zoxel #" + std::to_string(state.IssueNumber) +
                    " potrebuje aspon " + std::to_string(needed) + " bajtu - nic sem nezapsal ");
  state.CopyBuffer.assign(kCopyBufferSize, 0);

  // Issue 2's pictures and articles are made ahead on threads of their own
  // while the main thread writes the files.
  std::unique_ptr<WorkAhead> ahead;
  if (state.IssueNumber == 2 && !state.NoPictures) {
    CheckOldPictures(state);
    ahead = WorkAhead::Start(state);
  }
  if (state.IssueNumber == 2) PlaceIssue2Pictures(state, ahead.get());
  if (state.IssueNumber <= 2) DecodeAndPack(state, ahead.get());
  else if (state.IssueNumber == 3) WriteReplacementText(state);
  else CopyPackedText(state);

  WriteDataFile(state);

  con::WriteLn(" " + kSquare + " " + state.OldProgramName +
               " muzes smazat - vytvoril sem EXE-nezavislej datafajl zoxel." + std::to_string(state.IssueNumber));
  if (state.NoPictures) con::WriteLn(" -> Pozor, jedna se pouze o verzi bez obrazku !");
  return 0;
}

}  // namespace

std::vector<std::pair<int, std::string>> FindOldIssues() {
  // Names in other cases (ZOXEL2.EXE from a DOS disk) count as well; the
  // lower-case name is tried first.
  std::vector<std::string> entries;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec))
    entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  std::vector<std::pair<int, std::string>> found;
  for (int digit = 0; digit < kIssueCount; ++digit) {
    const std::string name = "zoxel" + std::to_string(digit) + ".exe";
    std::vector<std::string> candidates = {name};
    for (const std::string& e : entries)
      if (e != name && cp::AsciiLower(e) == name) candidates.push_back(e);
    for (const std::string& candidate : candidates) {
      rt::File file;
      if (file.TryOpen(candidate)) {
        file.Close();
        found.emplace_back(digit, candidate);
        break;
      }
    }
  }
  return found;
}

std::optional<std::string> FindOldIssue(int& issue) {
  const std::vector<std::pair<int, std::string>> found = FindOldIssues();
  if (found.empty()) return std::nullopt;
  issue = found.front().first;
  return found.front().second;
}

int RunIssuepack(const std::vector<std::string>& args) {
  con::WriteLn(" [" + kSquare + "] Radurozu Zoxelu #0 - #6 (plna verze) do datafajlu [" + kSquare + "] ");
  const Request request = ReadRequest(args);
  if (request.NoPictures) con::WriteLn(" " + kSquare + " Budu delat verzi bez obrazku ");
  std::vector<std::pair<int, std::string>> programs;
  if (request.Path) {
    const int issue = IssueOfName(*request.Path);
    if (issue < 0)
      rt::Stop(1,
               " " + kSquare + " " + *request.Path + " neni stara Zoxel (zoxel0.exe az zoxel6.exe) - nic sem nezapsal ",
               *request.Path + ": not the name of an old issue program (zoxel0.exe to zoxel6.exe)");
    programs.emplace_back(issue, *request.Path);
  } else {
    programs = FindOldIssues();
    if (!request.All && programs.size() > 1) programs.resize(1);
  }
  if (programs.empty())
    rt::Stop(1, " " + kSquare + " Nenasel sem zadnou starou Zoxel... ",
             std::filesystem::current_path().string() + ": no old issue program (zoxel0.exe to zoxel6.exe) in it");
  int code = 0;
  for (const auto& [issue, name] : programs) {
    ConverterState state;  // its files not in place go with it
    state.IssueNumber = issue;
    state.OldProgramName = name;
    state.OutputFolder = std::filesystem::path(name).parent_path().string();
    state.NoPictures = request.NoPictures;
    try {
      Convert(state);
    } catch (rt::Halt& halt) {
      // Every foreseen end before the data file is complete is a failure;
      // with --all the other programs are still converted.
      if (halt.Code == 0) halt.Code = 1;
      if (!request.All) throw;
      if (!halt.Message.empty()) con::WriteLn(halt.Message);
      code = 1;
    }
  }
  return code;
}

}  // namespace issuepack
