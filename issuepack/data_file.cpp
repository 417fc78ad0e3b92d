#include "issuepack/data_file.h"

#include <algorithm>
#include <optional>

#include "common/bytes.h"
#include "common/gif.h"
#include "issuepack/packer.h"

namespace issuepack {

namespace {

using zoxel::Failure;
using zoxel::Outcome;

// Where the parts of one data file lie, from its first bytes and its size.
Outcome<DataFileContents> ReadLayout(rt::File& in, std::array<uint8_t, kPackedTextAt>& head) {
  DataFileContents l;
  l.FileSize = in.Size();
  if (l.FileSize < kPackedTextAt)
    return Failure{std::to_string(l.FileSize) + " bytes, shorter than banner and screens (" +
                   std::to_string(kPackedTextAt) + ")"};
  in.Seek(0);
  in.ReadExact(head.data(), head.size());
  const uint8_t digit = head[kBannerDigitOffset];
  if (digit < '0' || digit > '6') return Failure{"no issue digit 0 to 6 in the banner"};
  l.Issue = digit - '0';
  const auto banner = Banner(l.Issue);
  if (!std::equal(banner.begin(), banner.end(), head.begin())) return Failure{"the banner differs"};

  const uint32_t closing = ClosingTextLengths[l.Issue];
  if (l.FileSize < uint64_t{kPackedTextAt} + 4 + closing)
    return Failure{std::to_string(l.FileSize) + " bytes, too short for a packed text and the closing text of issue " +
                   std::to_string(l.Issue)};
  l.ClosingAt = l.FileSize - closing;
  l.PictureArea = le::Get32(&head[kPictureAreaOffsetAt]);
  // An area that leaves no room for the closing text is a cut file, which
  // CheckPictureArea reports with what is missing.
  if (l.PictureArea != 0 && (l.PictureArea < kPackedTextAt + 4 || l.PictureArea > l.FileSize))
    return Failure{"the picture area offset " + std::to_string(l.PictureArea) + " lies outside " +
                   std::to_string(kPackedTextAt + 4) + " to " + std::to_string(l.FileSize)};
  for (std::size_t i = 0; i < kScreenSize; ++i) {
    l.Credits[i] = ScreenScramble(head[kCreditsScreenAt + i]);
    l.Title[i] = ScreenScramble(head[kTitleScreenAt + i]);
  }
  return l;
}

// The packed text runs up to the picture area, or up to the closing text.
Outcome<void> ReadPackedText(rt::File& in, DataFileContents& l) {
  const uint64_t textEnd = l.PictureArea != 0 ? l.PictureArea : l.ClosingAt;
  std::vector<uint8_t> packed(static_cast<std::size_t>(textEnd - kPackedTextAt));
  in.Seek(kPackedTextAt);
  in.ReadExact(packed.data(), packed.size());
  // No step of the code gives more than 60 bytes for 10 bits: a longer
  // length field cannot be met, whatever the bits.
  const uint64_t length = le::Get32(packed.data());
  const uint64_t most = (packed.size() - 4) * 48 + 60;
  if (length > most)
    return Failure{"the packed text of " + std::to_string(packed.size()) + " bytes cannot hold the " +
                   std::to_string(length) + " bytes its length field gives"};
  try {
    l.Text = UnpackText(packed);
  } catch (const PackedStreamError& e) { return Failure{std::string("the packed text is broken (") + e.what() + ")"}; }
  return {};
}

// The picture area of an issue whose area is copied from the old program
// has the size the issue's table gives (two sizes for issue 3): the file
// holds exactly that, then the closing text.
Outcome<void> CheckCopiedArea(const DataFileContents& l) {
  const uint64_t closing = ClosingTextLengths[l.Issue];
  std::vector<uint64_t> sizes = {uint64_t{TextOffsets[l.Issue]} - PictureOffsets[l.Issue]};
  if (l.Issue == 3) sizes.push_back(uint64_t{TextOffsets[3]} - kDamagedIssue3PictureOffset);
  const uint64_t held = l.FileSize - l.PictureArea;
  for (uint64_t area : sizes)
    if (held == area + closing) return {};
  const uint64_t need = sizes[0] + closing;
  const std::string what = "the picture area (" + std::to_string(sizes[0]) + " bytes" +
                           (sizes.size() > 1 ? " or " + std::to_string(sizes[1]) : "") + ") and the closing text (" +
                           std::to_string(closing) + " bytes) of Zoxel #" + std::to_string(l.Issue);
  if (held < need)
    return Failure{"cut short: " + what + " take " + std::to_string(need) + " bytes from offset " +
                   std::to_string(l.PictureArea) + ", the file holds " + std::to_string(held) + "; " +
                   std::to_string(need - held) + " bytes are missing"};
  return Failure{std::to_string(held) + " bytes from offset " + std::to_string(l.PictureArea) + ", where " + what +
                 " take " + std::to_string(need)};
}

// Issue 2's picture area holds its 56 GIF files one after another, each
// with the filler over its signature; the closing text follows the last.
Outcome<void> CheckIssue2Area(rt::File& in, const DataFileContents& l) {
  const gif::ReadAtFn read = [&in](uint64_t pos, uint8_t* buffer, std::size_t n) {
    in.Seek(pos);
    return in.Read(buffer, n);
  };
  uint64_t pos = l.PictureArea;
  for (int i = 0; i < kPictureCount; ++i) {
    const std::string picture = "picture " + std::to_string(i + 1) + " of " + std::to_string(kPictureCount) + " (" +
                                PictureTable[i].PictureName + ") at offset " + std::to_string(pos - l.PictureArea) +
                                " of the picture area";
    std::array<uint8_t, PictureFiller.size()> filler{};
    if (read(pos, filler.data(), filler.size()) < filler.size())
      return Failure{"cut short: " + picture + " is missing"};
    if (filler != PictureFiller) return Failure{picture + " does not begin with the picture filler"};
    const std::optional<uint64_t> end = gif::FindGifEnd(read, l.FileSize, pos);
    if (!end) return Failure{"cut short or broken: " + picture + " does not end in the file"};
    pos = *end;
  }
  const uint64_t closing = ClosingTextLengths[2];
  const uint64_t held = l.FileSize - pos;
  if (held < closing)
    return Failure{"cut short: the closing text of Zoxel #2 has " + std::to_string(held) + " of its " +
                   std::to_string(closing) + " bytes; " + std::to_string(closing - held) + " bytes are missing"};
  if (held > closing)
    return Failure{std::to_string(held) + " bytes after the 56 pictures, where the closing text of Zoxel #2 takes " +
                   std::to_string(closing)};
  return {};
}

// The sizes the issue's tables give for the picture area and the closing
// text, against the file's size: a cut file says how much is missing.
Outcome<void> CheckPictureArea(rt::File& in, const DataFileContents& l) {
  if (l.PictureArea == 0) return {};  // the packed text runs up to the closing text
  return l.Issue == 2 ? CheckIssue2Area(in, l) : CheckCopiedArea(l);
}

}  // namespace

std::array<uint8_t, kBannerSize> Banner(int issue) {
  std::string b;
  b += '\xDA';
  b.append(76, '\xC4');
  b += "\xBF\r\n";
  b += '\xB3';
  b.append(33, ' ');
  b += "\xFE Zoxel #";
  b += static_cast<char>('0' + issue);
  b += " \xFE";
  b.append(31, ' ');
  b += "\xB3\r\n";
  b += '\xC0';
  b.append(76, '\xC4');
  b += "\xD9\r\n\r\n";
  std::array<uint8_t, kBannerSize> out{};
  std::copy(b.begin(), b.end(), out.begin());
  return out;
}

std::string DataFileName(int issue) { return "zoxel." + std::to_string(issue); }
bool HasBanner(rt::File& in) {
  std::array<uint8_t, kBannerSize> head{};
  if (in.Size() < kPackedTextAt) return false;
  in.Seek(0);
  if (in.Read(head.data(), head.size()) != head.size()) return false;
  const uint8_t digit = head[kBannerDigitOffset];
  return digit >= '0' && digit <= '6' && head == Banner(digit - '0');
}

Outcome<DataFileContents> ReadDataFile(rt::File& in) {
  std::array<uint8_t, kPackedTextAt> head{};
  Outcome<DataFileContents> read = ReadLayout(in, head);
  if (!read) return read;
  DataFileContents& l = *read;
  if (Outcome<void> text = ReadPackedText(in, l); !text) return Failure{text.Why()};
  if (Outcome<void> area = CheckPictureArea(in, l); !area) return Failure{area.Why()};
  l.Closing.resize(static_cast<std::size_t>(l.FileSize - l.ClosingAt));
  in.Seek(l.ClosingAt);
  in.ReadExact(l.Closing.data(), l.Closing.size());
  return read;
}

void CopyPictureArea(rt::File& in, const DataFileContents& contents, rt::File& out) {
  std::vector<uint8_t> block(64000);
  in.Seek(contents.PictureArea);
  for (uint64_t pos = contents.PictureArea; pos < contents.ClosingAt;) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(block.size(), contents.ClosingAt - pos));
    in.ReadExact(block.data(), n);
    out.WriteExact(block.data(), n);
    pos += n;
  }
}

}  // namespace issuepack
