#include "issuepack/zoxunpack.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "common/bytes.h"
#include "common/gif.h"
#include "issuepack/data_file.h"
#include "issuepack/packer.h"
#include "issuepack/tables.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/runtime.h"

namespace issuepack {

namespace {

constexpr std::size_t kBlock = 64000;

const char* kUsage =
    "Usage: zoxunpack FILE\n"
    "Reads a Zoxel data file (zoxel.N, as issuepack writes it) and writes beside it:\n"
    "  zoxelN.txt           the article source text\n"
    "  zoxelN.dat           the picture area, as zox2htm takes its picture data file\n"
    "  zoxelN-credits.bin   the first screen image (80 x 25)\n"
    "  zoxelN-title.bin     the second screen image (80 x 25)\n"
    "  zoxelN-closing.txt   the closing text\n"
    "Exit codes: 0 done, 1 not a data file, 2 usage; a file error ends with its run-time error number.";

// Where the parts of one data file lie.
struct Layout {
  int issue = 0;
  uint64_t fileSize = 0;
  uint32_t pictureArea = 0;  // 0: the file holds no pictures
  uint64_t textEnd = 0;      // end of the packed text
  uint64_t closingAt = 0;
};

[[noreturn]] void Refuse(const std::string& file, const std::string& reason) {
  rt::Stop(1, "zoxunpack: " + file + " is not a Zoxel data file: " + reason + "; nothing written");
}

// Checks the banner, the picture-area offset and the sizes against the format.
Layout ReadLayout(const std::string& name, rt::File& in, std::array<uint8_t, kPackedTextAt>& head) {
  Layout l;
  l.fileSize = in.Size();
  if (l.fileSize < kPackedTextAt)
    Refuse(name, std::to_string(l.fileSize) + " bytes, shorter than banner and screens (" +
                     std::to_string(kPackedTextAt) + ")");
  in.ReadExact(head.data(), head.size());
  const uint8_t digit = head[kBannerDigitOffset];
  if (digit < '0' || digit > '6') Refuse(name, "no issue digit 0 to 6 in the banner");
  l.issue = digit - '0';
  const auto banner = Banner(l.issue);
  if (!std::equal(banner.begin(), banner.end(), head.begin())) Refuse(name, "the banner differs");

  const uint32_t closing = ClosingTextLengths[l.issue];
  if (l.fileSize < uint64_t{kPackedTextAt} + 4 + closing)
    Refuse(name, std::to_string(l.fileSize) + " bytes, too short for a packed text and the closing text of issue " +
                     std::to_string(l.issue));
  l.closingAt = l.fileSize - closing;
  l.pictureArea = le::Get32(&head[kPictureAreaOffsetAt]);
  if (l.pictureArea == 0) {
    l.textEnd = l.closingAt;
  } else {
    // An area that leaves no room for the closing text is a cut file,
    // which CheckPictureArea reports with what is missing.
    if (l.pictureArea < kPackedTextAt + 4 || l.pictureArea > l.fileSize)
      Refuse(name, "the picture area offset " + std::to_string(l.pictureArea) + " lies outside " +
                       std::to_string(kPackedTextAt + 4) + " to " + std::to_string(l.fileSize));
    l.textEnd = l.pictureArea;
  }
  return l;
}

std::vector<uint8_t> ReadPackedText(const std::string& name, rt::File& in, const Layout& l) {
  std::vector<uint8_t> packed(static_cast<std::size_t>(l.textEnd - kPackedTextAt));
  in.Seek(kPackedTextAt);
  in.ReadExact(packed.data(), packed.size());
  // No step of the code gives more than 60 bytes for 10 bits: a longer
  // length field cannot be met, whatever the bits.
  const uint64_t length = le::Get32(packed.data());
  const uint64_t most = (packed.size() - 4) * 48 + 60;
  if (length > most)
    Refuse(name, "the packed text of " + std::to_string(packed.size()) + " bytes cannot hold the " +
                     std::to_string(length) + " bytes its length field gives");
  try {
    std::vector<uint8_t> text = UnpackText(packed);
    return text;
  } catch (const PackedStreamError& e) { Refuse(name, std::string("the packed text is broken (") + e.what() + ")"); }
}

// The picture area of an issue whose area is copied from the old program
// has the size the issue's table gives (two sizes for issue 3): the file
// holds exactly that, then the closing text.
void CheckCopiedArea(const std::string& name, const Layout& l) {
  const uint64_t closing = ClosingTextLengths[l.issue];
  std::vector<uint64_t> sizes = {uint64_t{TextOffsets[l.issue]} - PictureOffsets[l.issue]};
  if (l.issue == 3) sizes.push_back(uint64_t{TextOffsets[3]} - kDamagedIssue3PictureOffset);
  const uint64_t held = l.fileSize - l.pictureArea;
  for (uint64_t area : sizes)
    if (held == area + closing) return;
  const uint64_t need = sizes[0] + closing;
  const std::string what = "the picture area (" + std::to_string(sizes[0]) + " bytes" +
                           (sizes.size() > 1 ? " or " + std::to_string(sizes[1]) : "") + ") and the closing text (" +
                           std::to_string(closing) + " bytes) of Zoxel #" + std::to_string(l.issue);
  if (held < need)
    Refuse(name, "cut short: " + what + " take " + std::to_string(need) + " bytes from offset " +
                     std::to_string(l.pictureArea) + ", the file holds " + std::to_string(held) + "; " +
                     std::to_string(need - held) + " bytes are missing");
  Refuse(name, std::to_string(held) + " bytes from offset " + std::to_string(l.pictureArea) + ", where " + what +
                   " take " + std::to_string(need));
}

// Issue 2's picture area holds its 56 GIF files one after another, each
// with the filler over its signature; the closing text follows the last.
void CheckIssue2Area(const std::string& name, rt::File& in, const Layout& l) {
  const gif::ReadAtFn read = [&in](uint64_t pos, uint8_t* buffer, std::size_t n) {
    in.Seek(pos);
    return in.Read(buffer, n);
  };
  uint64_t pos = l.pictureArea;
  for (int i = 0; i < kPictureCount; ++i) {
    const std::string picture = "picture " + std::to_string(i + 1) + " of " + std::to_string(kPictureCount) + " (" +
                                PictureTable[i].PictureName + ") at offset " + std::to_string(pos - l.pictureArea) +
                                " of the picture area";
    std::array<uint8_t, PictureFiller.size()> filler{};
    if (read(pos, filler.data(), filler.size()) < filler.size()) Refuse(name, "cut short: " + picture + " is missing");
    if (filler != PictureFiller) Refuse(name, picture + " does not begin with the picture filler");
    const std::optional<uint64_t> end = gif::FindGifEnd(read, l.fileSize, pos);
    if (!end) Refuse(name, "cut short or broken: " + picture + " does not end in the file");
    pos = *end;
  }
  const uint64_t closing = ClosingTextLengths[2];
  const uint64_t held = l.fileSize - pos;
  if (held < closing)
    Refuse(name, "cut short: the closing text of Zoxel #2 has " + std::to_string(held) + " of its " +
                     std::to_string(closing) + " bytes; " + std::to_string(closing - held) + " bytes are missing");
  if (held > closing)
    Refuse(name, std::to_string(held) + " bytes after the 56 pictures, where the closing text of Zoxel #2 takes " +
                     std::to_string(closing));
}

// The sizes the issue's tables give for the picture area and the closing
// text, against the file's size: a cut file says how much is missing.
void CheckPictureArea(const std::string& name, rt::File& in, const Layout& l) {
  if (l.pictureArea == 0) return;  // the packed text runs up to the closing text
  if (l.issue == 2) CheckIssue2Area(name, in, l);
  else CheckCopiedArea(name, l);
}

// One output file, for the report.
struct Output {
  std::string name;
  uint64_t size = 0;
  std::string what;
};

}  // namespace

int RunZoxunpack(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    con::WriteLn(kUsage);
    return 2;
  }
  const std::string name = args[1];
  rt::File in;
  in.Open(name);
  std::array<uint8_t, kPackedTextAt> head{};
  const Layout l = ReadLayout(name, in, head);
  const std::vector<uint8_t> text = ReadPackedText(name, in, l);
  CheckPictureArea(name, in, l);

  std::array<uint8_t, 2 * kScreenSize> screens{};
  for (std::size_t i = 0; i < screens.size(); ++i) screens[i] = ScreenScramble(head[kCreditsScreenAt + i]);

  const std::filesystem::path dir = std::filesystem::path(name).parent_path();
  const std::string stem = "zoxel" + std::to_string(l.issue);
  // All five files appear together, or none of them: a failure anywhere
  // leaves every earlier file as it was.
  rt::OutputSet files;
  std::vector<Output> outputs;
  auto add = [&](const std::string& file, uint64_t size, const std::string& what) -> rt::File& {
    outputs.push_back({(dir / file).string(), size, what});
    return files.Add(outputs.back().name);
  };
  auto writeBytes = [&](const std::string& file, const uint8_t* data, std::size_t n, const std::string& what) {
    add(file, n, what).WriteExact(data, n);
  };
  writeBytes(stem + ".txt", text.data(), text.size(), "article source text");
  if (l.pictureArea != 0) {
    rt::File& f = add(stem + ".dat", l.closingAt - l.pictureArea, "picture data file");
    std::vector<uint8_t> block(kBlock);
    in.Seek(l.pictureArea);
    for (uint64_t pos = l.pictureArea; pos < l.closingAt;) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kBlock, l.closingAt - pos));
      in.ReadExact(block.data(), n);
      f.WriteExact(block.data(), n);
      pos += n;
    }
  }
  writeBytes(stem + "-credits.bin", screens.data(), kScreenSize, "credits screen");
  writeBytes(stem + "-title.bin", screens.data() + kScreenSize, kScreenSize, "title screen");
  std::vector<uint8_t> closing(static_cast<std::size_t>(l.fileSize - l.closingAt));
  in.Seek(l.closingAt);
  in.ReadExact(closing.data(), closing.size());
  writeBytes(stem + "-closing.txt", closing.data(), closing.size(), "closing text");
  in.Close();
  files.Commit();

  con::WriteLn("zoxunpack: " + name + ": data file of Zoxel #" + std::to_string(l.issue) +
               (l.pictureArea ? "" : ", without pictures"));
  for (const Output& o : outputs)
    con::WriteLn("  " + o.name + ": " + o.what + ", " + std::to_string(o.size) + " bytes");
  return 0;
}

}  // namespace issuepack
