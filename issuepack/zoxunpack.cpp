#include "issuepack/zoxunpack.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

#include "common/bytes.h"
#include "issuepack/data_file.h"
#include "issuepack/packer.h"
#include "platform/console.h"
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
    if (l.pictureArea < kPackedTextAt + 4 || l.pictureArea > l.closingAt)
      Refuse(name, "the picture area offset " + std::to_string(l.pictureArea) + " lies outside " +
                       std::to_string(kPackedTextAt + 4) + " to " + std::to_string(l.closingAt));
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
  } catch (const PackedStreamError& e) {
    Refuse(name, std::string("the packed text is broken (") + e.what() + ")");
  }
}

// One output file, written under a temporary name and renamed when all are done.
struct Output {
  std::string name;
  std::string temporary;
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

  std::array<uint8_t, 2 * kScreenSize> screens{};
  for (std::size_t i = 0; i < screens.size(); ++i) screens[i] = ScreenScramble(head[kCreditsScreenAt + i]);

  const std::filesystem::path dir = std::filesystem::path(name).parent_path();
  const std::string stem = "zoxel" + std::to_string(l.issue);
  auto beside = [&](const std::string& file) { return (dir / file).string(); };
  std::vector<Output> outputs;
  auto start = [&](const std::string& file, const std::string& what) -> Output& {
    outputs.push_back({beside(file), beside(file + ".$$$"), 0, what});
    return outputs.back();
  };

  try {
    auto writeBytes = [&](const std::string& file, const uint8_t* data, std::size_t n, const std::string& what) {
      Output& o = start(file, what);
      rt::File f;
      f.Create(o.temporary);
      f.WriteExact(data, n);
      f.Flush();
      f.Close();
      o.size = n;
    };
    writeBytes(stem + ".txt", text.data(), text.size(), "article source text");
    if (l.pictureArea != 0) {
      Output& o = start(stem + ".dat", "picture data file");
      rt::File f;
      f.Create(o.temporary);
      std::vector<uint8_t> block(kBlock);
      in.Seek(l.pictureArea);
      for (uint64_t pos = l.pictureArea; pos < l.closingAt;) {
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kBlock, l.closingAt - pos));
        in.ReadExact(block.data(), n);
        f.WriteExact(block.data(), n);
        pos += n;
      }
      f.Flush();
      f.Close();
      o.size = l.closingAt - l.pictureArea;
    }
    writeBytes(stem + "-credits.bin", screens.data(), kScreenSize, "credits screen");
    writeBytes(stem + "-title.bin", screens.data() + kScreenSize, kScreenSize, "title screen");
    std::vector<uint8_t> closing(static_cast<std::size_t>(l.fileSize - l.closingAt));
    in.Seek(l.closingAt);
    in.ReadExact(closing.data(), closing.size());
    writeBytes(stem + "-closing.txt", closing.data(), closing.size(), "closing text");
    in.Close();
    for (const Output& o : outputs) rt::Rename(o.temporary, o.name);
  } catch (...) {
    for (const Output& o : outputs) rt::TryErase(o.temporary);
    throw;
  }

  con::WriteLn("zoxunpack: " + name + ": data file of Zoxel #" + std::to_string(l.issue) +
               (l.pictureArea ? "" : ", without pictures"));
  for (const Output& o : outputs)
    con::WriteLn("  " + o.name + ": " + o.what + ", " + std::to_string(o.size) + " bytes");
  return 0;
}

}  // namespace issuepack
