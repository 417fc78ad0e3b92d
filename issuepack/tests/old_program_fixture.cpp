/*
 * Builds synthetic old issue programs for tests and returns a record of the articles and pictures
 * put in, to compare a conversion with. WriteOldProgram lays the file out from front to back:
 * filler, the pictures of issue 2, the text, then a closing tail that starts where the text left
 * the file position. Generated content comes from one stateless hash of offsets, seeds or
 * coordinates, so the same request gives the same bytes. The remaining helpers give a test its own
 * working directory, whole-file reading and writing, and captured console output.
 */
#include "issuepack/tests/old_program_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <stdlib.h>

#include "common/bytes.h"
#include "issuepack/packer.h"
#include "issuepack/tables.h"
#include "issuepack/tests/old_text_encoder.h"
#include "platform/console.h"
#include "platform/gif_file.h"
#include "platform/runtime.h"
#include "testing/console_run.h"

namespace issuepack::fixture {

namespace {

// Where issue 2's picture area ends: the old pictures lie from
// PictureOffsets[2] up to TextOffsets[2].
constexpr uint32_t kIssue2AreaSize = 1147678 - 59597;

// Mixes the input with the 64-bit finalizer of MurmurHash3 and keeps the low 32 bits.
uint32_t Hash(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}

const char* kWords[] = {"hra",     "pocitac",  "disketa", "grafika", "zvuk",  "level", "hrdina", "mapa",
                        "pribeh",  "ovladani", "recenze", "novinka", "demo",  "scena", "modul",  "hudba",
                        "redakce", "ctenar",   "dopis",   "soutez",  "navod", "tip",   "trik"};

// Draws words until one does not fit. The seed moves on with each draw, the rejected one too, so
// the next call continues the sequence. The last space becomes the full stop, which keeps the line
// below width: at most 75 characters for 76.
std::string Sentence(uint64_t& seed, std::size_t width) {
  std::string line = "  ";
  for (;;) {
    const char* w = kWords[Hash(seed++) % std::size(kWords)];
    if (line.size() + std::string(w).size() + 2 > width) break;
    line += w;
    line += ' ';
  }
  line.back() = '.';
  return line;
}

// Writes filler from "from" up to but not including "to". Each byte depends on its own offset and
// not on its block, so the block size does not affect the file.
void Fill(rt::File& f, int issue, uint64_t from, uint64_t to) {
  std::vector<uint8_t> block;
  for (uint64_t pos = from; pos < to;) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(65536, to - pos));
    block.resize(n);
    for (std::size_t i = 0; i < n; ++i) block[i] = FillerAt(issue, pos + i);
    f.Seek(pos);
    f.WriteExact(block.data(), n);
    pos += n;
  }
}

// Codes one old-form picture at the file's position: the size header, then
// palette and pixels in one LZW stream of code size 8 in data sub-blocks.
void CodePicture(rt::File& f, const OldPicture& p) {
  uint8_t header[4];
  // Sizes are stored less one: 320 by 24 becomes the bytes 3F 01 17 00.
  le::Put16(header, static_cast<uint16_t>(p.Width - 1));
  le::Put16(header + 2, static_cast<uint16_t>(p.Height - 1));
  f.WriteExact(header, sizeof header);
  gif::LzwCoder lzw;
  gif::FileSink sink(f);
  lzw.InitEncoder(8, sink);
  lzw.EncodeBytes(p.Palette.data(), p.Palette.size());
  lzw.EncodeBytes(p.Pixels.data(), p.Pixels.size());
  lzw.Done();
}

OldPicture PictureOf(int index, uint16_t width, uint16_t height, bool photo) {
  OldPicture p;
  p.Width = width;
  p.Height = height;
  p.Palette.resize(768);
  for (int k = 0; k < 256; ++k) {
    p.Palette[k * 3] = static_cast<uint8_t>((k + index) & 63);
    p.Palette[k * 3 + 1] = static_cast<uint8_t>((k * 3 + index * 5) & 63);
    p.Palette[k * 3 + 2] = static_cast<uint8_t>((k >> 2) & 63);
  }
  // 63 becomes 252, 0 stays 0; bytes above 63 wrap when multiplied by 4.
  p.Palette[0] = 63;
  p.Palette[1] = 0;
  // Times 4 in a single byte, 64 gives 0 (256 - 256) and 200 gives 32 (800 - 768).
  p.Palette[2] = 64;
  p.Palette[3] = 200;
  p.Pixels.resize(static_cast<std::size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // A photo is a slope with noise of 0 to 3, which LZW shortens poorly; the other kind is flat
      // 4 by 4 squares, which code short. In the hash input y, x and index keep to separate bits.
      uint32_t v = photo ? (x + 2 * y) / 3 + Hash(uint64_t{y} << 32 | x | uint64_t(index) << 48) % 4
                         : (x / 4 + (y / 4) * 3 + index * 7);
      p.Pixels[y * width + x] = static_cast<uint8_t>(v);
    }
  return p;
}

// The last picture has no successor, so its room ends with the area. The table's offsets must
// rise, or the unsigned difference would wrap.
uint32_t RoomOf(int i) {
  const uint32_t end = i + 1 < kPictureCount ? PictureTable[i + 1].OldPictureOffset : kIssue2AreaSize;
  return end - PictureTable[i].OldPictureOffset;
}

std::vector<uint8_t> OldTextOf(int issue, const std::string& articles) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(articles.data()), articles.size());
  if (issue <= 2) return testing::EncodeOldText(bytes);
  return PackText(bytes);
}

}  // namespace

// For issues 0 to 6, offset * 7 + issue is a different input for each pair, and a test can work
// out any filler byte from the pair alone.
uint8_t FillerAt(int issue, uint64_t offset) { return static_cast<uint8_t>(Hash(offset * 7 + issue)); }

std::string MakeArticles(int issue, std::size_t size) {
  // About 12 KB an article, so that none reaches 200 rows; 6 to 36 of them.
  const int articles = static_cast<int>(std::clamp<std::size_t>(size / 12000, 6, 36));
  std::string text = "$BEGIN\r\n\r\n|14  Zoxel #" + std::to_string(issue) + " - synteticke cislo\r\n|07\r\n";
  for (int a = 1; a <= articles; ++a) text += "  ~Clanek " + std::to_string(a) + "~[CL" + std::to_string(a) + "]\r\n";
  if (issue == 2) {
    text += "\r\n  Obrazky:\r\n";
    for (const char* name : kArticlePictures) text += "  ~" + std::string(name) + "~[" + name + "]\r\n";
  }
  text += "$END\r\n";
  uint64_t seed = 1000 + issue;
  const std::size_t per = size > text.size() ? (size - text.size()) / articles : 0;
  for (int a = 1; a <= articles; ++a) {
    text += "$CL" + std::to_string(a) + "\r\n\r\n|15  Clanek " + std::to_string(a) + "\r\n|07\r\n";
    const std::size_t end = text.size() + per;
    // The 100 bytes held back cover one more line of at most 77 and the 20 bytes of the closing
    // rows. The cap of 190 leaves space for the fixed rows below 200, so a very large size is not
    // reached.
    for (int rows = 0; text.size() + 100 < end && rows < 190; ++rows) text += Sentence(seed, 76) + "\r\n";
    text += "  ~Zpet~[|1]\r\n$END\r\n";
  }
  return text;
}

WrittenProgram WriteOldProgram(const std::string& path, const OldProgram& program) {
  const int issue = program.Issue;
  WrittenProgram written;
  rt::File f;
  f.Create(path);

  // The program's own part, up to the pictures: "MZ" and filler.
  Fill(f, issue, 0, TextOffsets[issue]);
  f.Seek(0);
  f.WriteExact("MZ", 2);

  if (issue == 2) {
    for (int i = 0; i < kPictureCount; ++i) {
      const uint32_t at = PictureOffsets[2] + PictureTable[i].OldPictureOffset;
      const uint32_t room = RoomOf(i);
      OldPicture p;
      if (i == 0 && program.FirstPictureWidth) {
        p = PictureOf(i, program.FirstPictureWidth, 24, false);
      } else if (program.PictureSize == PictureSize::Small) {
        p = PictureOf(i, static_cast<uint16_t>(40 + (i % 5) * 6), static_cast<uint16_t>(20 + i % 7), false);
      } else {
        // As much picture as the room takes: shrink until the code fits.
        uint32_t pixels = room * 3 / 2;
        // A room of 32000 bytes starts with 48000 pixels, 320 by 150; if the code is too long,
        // 43200 pixels give 320 by 135, and so on. A long try runs past the room, but what follows
        // is written later and replaces it.
        for (;;) {
          uint16_t width = static_cast<uint16_t>(std::min<uint32_t>(320, std::max<uint32_t>(16, pixels / 100)));
          uint16_t height = static_cast<uint16_t>(std::max<uint32_t>(1, pixels / width));
          p = PictureOf(i, width, height, true);
          f.Seek(at);
          CodePicture(f, p);
          if (f.Pos() <= at + room) break;
          pixels = pixels * 9 / 10;
        }
      }
      f.Seek(at);
      // Zeros between the pictures, as a program's padding would hold.
      std::vector<uint8_t> zeros(room, 0);
      // This also wipes what longer tries left behind before the chosen picture is coded again.
      f.WriteExact(zeros.data(), zeros.size());
      f.Seek(at);
      CodePicture(f, p);
      if (f.Pos() > at + room) throw std::logic_error("fixture picture too large for its room");
      if (i == program.BrokenPicture) {
        // Only the size header stays; the data's first length byte is 0.
        f.Seek(at + 4);
        f.WriteExact(zeros.data(), room - 4);
        // The record keeps the width and height but holds zeros for colours and pixels, to match a
        // picture whose data stream is empty.
        std::fill(p.Palette.begin(), p.Palette.end(), 0);
        std::fill(p.Pixels.begin(), p.Pixels.end(), 0);
      }
      written.Pictures.push_back(std::move(p));
    }
  }

  // The text at TextOffsets: coded articles, or for issue 3 a packed text
  // that the converter never uses.
  f.Seek(TextOffsets[issue]);
  if (issue == 3) {
    // The damaged length is chosen so that text and tail together end at byte 1211822. In both
    // cases written.Articles stays empty for issue 3.
    const uint64_t textBytes = program.Damaged ? 1211822 - TextOffsets[3] - ClosingTextLengths[3] : 100000;
    Fill(f, issue, TextOffsets[3], TextOffsets[3] + textBytes);
  } else {
    written.Articles = program.Articles.empty() ? MakeArticles(issue, program.TextSize) : program.Articles;
    const std::vector<uint8_t> coded = OldTextOf(issue, written.Articles);
    f.WriteExact(coded.data(), coded.size());
  }
  // The closing tail: the program's last bytes, not part of the text.
  const uint64_t tailAt = f.Pos();
  Fill(f, issue, tailAt, tailAt + ClosingTextLengths[issue]);
  f.Seek(tailAt + ClosingTextLengths[issue]);
  // Cutting comes last, so it can fall in any part already written, and Size is taken after it.
  // Zero means no cut.
  if (program.CutTo) {
    f.Seek(program.CutTo);
    f.Truncate();
  }
  written.Size = f.Size();
  f.Close();
  return written;
}

// The working directory belongs to the whole process, so nested objects must end in reverse order.
// mkdtemp replaces the X characters in pattern itself, which is why path_ is set afterwards.
ScratchDir::ScratchDir() {
  previous_ = std::filesystem::current_path().string();
  std::string pattern = (std::filesystem::temp_directory_path() / "issuepack-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  // The error_code forms keep the destructor from throwing. The old directory is restored first,
  // so that the process is not inside the one being removed.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order, so sorting lets tests compare with a plain list.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

int RunCaptured(const std::function<int()>& body, std::string& console) {
  zoxel::testing::ConsoleRun run = zoxel::testing::RunCaptured(body);
  console = std::move(run.Console);
  return run.Code;
}

}  // namespace issuepack::fixture
