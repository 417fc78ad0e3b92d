/*
 * Pictures named in an article's text are copied out of the data file into separate GIF files.
 * RipPictures gathers the names, finds each one's section through the index, has LocatePicture
 * settle its byte range, and only then adds an output file and copies into it. A check that fails
 * writes a console line and moves on to the next name, so one bad picture does not stop the rest.
 */
#include "zox2htm/rip_pictures.h"

#include <algorithm>
#include <cstring>

#include "common/gif.h"
#include "platform/runtime.h"
#include "zox2htm/article.h"

namespace zox2htm {

namespace {
constexpr char kSignature[] = "GIF87a";
}  // namespace

std::vector<std::string> ArticlePictureNames(SourceIndex& index, const std::string& sourceName,
                                             const std::string& articleId) {
  std::vector<std::string> names;
  if (!index.Refresh(sourceName)) rt::Fail(rt::kFileNotFound, sourceName, "the source text cannot be opened");
  const std::optional<uint64_t> body = index.BodyStart(articleId);
  if (!body) return names;
  rt::TextReader source;
  source.Open(sourceName);
  source.Seek(*body);
  std::string line;
  // The article ends where the renderer and the page end it.
  while (source.ReadLine(line) && !FindDirective(line)) {
    const std::size_t open = line.find('[');
    if (open == std::string::npos || line.find(".gif") == std::string::npos) continue;
    // A "[" without a "]" after it names nothing.
    const std::size_t close = line.find(']', open + 1);
    if (close == std::string::npos) continue;
    // A name that occurs on two lines is listed twice. A line such as "see [a.gif] and [b.gif]"
    // gives only a.gif.
    names.push_back(line.substr(open + 1, close - open - 1));
  }
  source.Close();
  return names;
}

std::vector<std::string> ArticlePictureNames(const std::string& sourceName, const std::string& articleId) {
  SourceIndex index;
  return ArticlePictureNames(index, sourceName, articleId);
}

namespace {

void CopyPicture(rt::File& data, uint64_t start, uint64_t end, rt::File& out) {
  std::vector<uint8_t> buffer(65535);
  data.Seek(start);
  uint64_t left = end - start;
  bool first = true;
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, buffer.size()));
    data.ReadExact(buffer.data(), n);
    // Only the first chunk holds the picture's opening bytes; later chunks must go out as read.
    if (first) std::memcpy(buffer.data(), kSignature, std::min<std::size_t>(n, 6));
    first = false;
    out.WriteExact(buffer.data(), n);
    left -= n;
  }
}

std::string Skipping(std::string_view why) { return " \xFE Preskakuji: " + std::string(why); }

}  // namespace

zoxel::Outcome<PictureSpan> LocatePicture(const PictureSection& section, const gif::ReadAtFn& readAt, uint64_t size,
                                          const std::string& dataName) {
  const std::string at = "na pozici " + std::to_string(section.Start) + " v " + dataName;
  // Checked before the cast, which would turn a negative offset into a huge position.
  if (section.Start < 0) return zoxel::Failure{at + " neni obrazek GIF"};
  PictureSpan span;
  span.start = static_cast<uint64_t>(section.Start);
  // An end at or before the start counts as not given: with start 1000 and end 900, the range runs
  // to the GIF's own end.
  const bool endGiven = section.End && *section.End > section.Start;
  if (endGiven && static_cast<uint64_t>(*section.End) > size)
    return zoxel::Failure{dataName + " ma jen " + std::to_string(size) + " bajtu, obrazek konci na pozici " +
                          std::to_string(*section.End)};
  const std::optional<uint64_t> gifEnd = gif::FindGifEnd(readAt, size, span.start);
  if (!gifEnd) return zoxel::Failure{at + " neni obrazek GIF"};
  if (endGiven && *gifEnd > static_cast<uint64_t>(*section.End))
    return zoxel::Failure{"obrazek GIF " + at + " nekonci do pozice " + std::to_string(*section.End)};
  // With start 1000, end 5000 and a GIF ending at 4800, the range still runs to 5000, so the 200
  // bytes after the GIF are copied too; one ending at 5200 was refused above.
  span.end = endGiven ? static_cast<uint64_t>(*section.End) : *gifEnd;
  return span;
}

int RipPictures(State& s, ExportConsole& console) {
  rt::OutputSet files;
  const int skipped = RipPictures(s, console, files);
  // Reached only when the call above returns, so an exception out of it skips the commit.
  files.Commit();
  return skipped;
}

int RipPictures(State& s, ExportConsole& console, rt::OutputSet& files) {
  if (s.WithoutPictures) return 0;
  // This call also refreshes s.Index, which the Picture look-ups in the loop rely on.
  const std::vector<std::string> names = ArticlePictureNames(s.Index, s.SourceName, s.CurrentId);
  rt::File data;
  const bool haveData = data.TryOpen(s.DataName);
  console.WriteLn(" Ripping " + std::to_string(names.size()) + " pictures...");
  const gif::ReadAtFn readAt = [&data](uint64_t pos, uint8_t* buf, std::size_t n) {
    data.Seek(pos);
    return data.Read(buf, n);
  };
  int skipped = 0;
  auto skip = [&](const std::string& why) {
    console.WriteLn(Skipping(why));
    ++skipped;
  };
  for (const std::string& name : names) {
    console.WriteLn(name);
    std::string why = UnsafeNameReason(name);
    if (why.empty() && name == ".") why = "je jen tecka";  // the output folder itself
    if (!why.empty()) {
      skip("jmeno obrazku " + why);
      continue;
    }
    const PictureSection section = s.Index.Picture(name);
    if (!section.Found) {
      skip("v textu neni obrazkova sekce $" + name);
      continue;
    }
    // Tested for each name and not once before the loop, so that every picture gets its own line
    // and counts as skipped.
    if (!haveData) {
      skip("soubor obrazku \"" + s.DataName + "\" nejde otevrit");
      continue;
    }
    const zoxel::Outcome<PictureSpan> span = LocatePicture(section, readAt, data.Size(), s.DataName);
    if (!span) {
      skip(span.Why());
      continue;
    }
    CopyPicture(data, span->start, span->end, files.Add(s.PictureOutputPath + name));
  }
  if (haveData) data.Close();
  // The flag is only set here, so a later article without skips does not clear it.
  if (skipped > 0) s.PicturesSkipped = true;
  return skipped;
}

}  // namespace zox2htm
