#include "issuepack/data_file.h"

#include <algorithm>
#include <vector>

#include "common/bytes.h"
#include "issuepack/material/material.h"
#include "platform/console.h"

namespace issuepack {

namespace {

const std::string kSquare = "\xFE";

// The sections of the file, in file order.

void WriteBanner(rt::File& out, int issue) {
  const auto banner = Banner(issue);
  out.WriteExact(banner.data(), banner.size());
}

void WritePictureAreaOffset(rt::File& out, uint32_t offset) {
  uint8_t field[4];
  le::Put32(field, offset);
  out.WriteExact(field, sizeof field);
}

void WriteScreen(rt::File& out, std::span<const uint8_t, kScreenSize> screen) {
  std::array<uint8_t, kScreenSize> stored;
  for (std::size_t i = 0; i < kScreenSize; ++i) stored[i] = ScreenScramble(screen[i]);
  out.WriteExact(stored.data(), stored.size());
}

void WritePackedText(ConverterState& state, rt::File& packed, rt::File& out) {
  CopyRest(state, packed, out);
  packed.Close();
  EraseScratch(state, kSwapPacked);
}

// Issue 2: the GIF files made from the old pictures, each with the filler
// over its signature.
void WriteIssue2Pictures(ConverterState& state, rt::File& out) {
  for (int i = 0; i < kPictureCount; ++i) {
    con::Write(std::string(PictureTable[i].PictureName) + ",");
    std::vector<uint8_t>& gif = state.PictureFiles[i];
    std::copy_n(PictureFiller.begin(), std::min(PictureFiller.size(), gif.size()), gif.begin());
    out.WriteExact(gif.data(), gif.size());
    std::vector<uint8_t>().swap(gif);
  }
}

void WritePictureArea(ConverterState& state, rt::File& out) {
  con::Write(" " + kSquare + " Pripojim obrazky -> ");
  if (state.IssueNumber == 2) {
    WriteIssue2Pictures(state, out);
  } else {
    rt::File old;
    old.Open(state.OldProgramName);
    uint64_t start = PictureOffsets[state.IssueNumber];
    if (state.IssueNumber == 3 && old.Size() == kDamagedIssue3Size) {
      con::Write("opravuji chybicky v obrazcich... ");
      start = kDamagedIssue3PictureOffset;
    }
    old.Seek(start);
    CopyRange(state, old, out, start, TextOffsets[state.IssueNumber]);
    old.Close();
  }
  con::WriteLn("OK");
  if (state.IssueNumber == 2 && state.PicturesMoved > 0)
    con::WriteLn(" " + kSquare + " " + std::to_string(state.PicturesMoved) +
                 " obrazku ma jinou velikost nez v tabulce - v textu jsou jejich skutecne pozice");
}

void WriteClosingText(rt::File& out, int issue) {
  const auto text = ClosingText(issue);
  out.WriteExact(text.data(), text.size());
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

void WriteDataFile(ConverterState& state) {
  rt::File packed;
  packed.Open(ScratchPath(state, kSwapPacked));
  const uint64_t packedSize = packed.Size();
  if (kPackedTextAt + packedSize > UINT32_MAX)
    rt::Fail(rt::kDiskWriteError, kSwapPacked, "packed text too long for the data file");
  const uint32_t pictureArea = state.NoPictures ? 0 : static_cast<uint32_t>(kPackedTextAt + packedSize);

  rt::File& out = state.Files.Add(DataFileName(state.IssueNumber));
  WriteBanner(out, state.IssueNumber);
  WritePictureAreaOffset(out, pictureArea);
  WriteScreen(out, CreditsScreen(state.IssueNumber));
  WriteScreen(out, TitleScreen(state.IssueNumber));
  WritePackedText(state, packed, out);
  if (state.NoPictures) con::WriteLn();
  else WritePictureArea(state, out);
  WriteClosingText(out, state.IssueNumber);
  state.CopyBuffer.clear();
  state.CopyBuffer.shrink_to_fit();
  state.Files.Commit();
}

}  // namespace issuepack
