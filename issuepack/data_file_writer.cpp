#include "issuepack/data_file_writer.h"

#include <algorithm>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "issuepack/data_file.h"
#include "issuepack/material/material.h"
#include "platform/console.h"

namespace issuepack {

namespace {

const std::string kSquare = "\xFE";

// The sections of the file, in file order. The sections made in memory go
// to the file in one write: a file written in many calls takes longer to
// put on disk, and that is most of the time it takes to write.

using Pieces = std::vector<std::span<const uint8_t>>;

std::array<uint8_t, kScreenSize> StoredScreen(std::span<const uint8_t, kScreenSize> screen) {
  std::array<uint8_t, kScreenSize> stored;
  for (std::size_t i = 0; i < kScreenSize; ++i) stored[i] = ScreenScramble(screen[i]);
  return stored;
}

// Issue 2: the GIF files made from the old pictures, each with the filler
// over its signature, after `pieces`.
void AddIssue2Pictures(ConverterState& state, Pieces& pieces) {
  for (int i = 0; i < kPictureCount; ++i) {
    con::Write(std::string(PictureTable[i].PictureName) + ",");
    std::vector<uint8_t>& gif = state.PictureFiles[i];
    std::copy_n(PictureFiller.begin(), std::min(PictureFiller.size(), gif.size()), gif.begin());
    pieces.emplace_back(gif);
  }
}

// The other issues: the pictures as the old program holds them.
void CopyOldPictures(ConverterState& state, rt::File& out) {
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

}  // namespace

void WriteDataFile(ConverterState& state) {
  const int issue = state.IssueNumber;
  rt::File packed;
  packed.Open(ScratchPath(state, kSwapPacked));
  const uint64_t packedSize = packed.Size();
  if (kPackedTextAt + packedSize > UINT32_MAX)
    rt::Fail(rt::kDiskWriteError, kSwapPacked, "packed text too long for the data file");
  const uint32_t pictureArea = state.NoPictures ? 0 : static_cast<uint32_t>(kPackedTextAt + packedSize);
  std::vector<uint8_t> packedText(static_cast<std::size_t>(packedSize));
  packed.ReadExact(packedText.data(), packedText.size());
  packed.Close();
  EraseScratch(state, kSwapPacked);

  rt::File& out = state.Files.Add(DataFilePath(state));
  const auto banner = Banner(issue);
  uint8_t field[4];
  le::Put32(field, pictureArea);
  const auto credits = StoredScreen(CreditsScreen(issue));
  const auto title = StoredScreen(TitleScreen(issue));
  Pieces pieces = {banner, field, credits, title, packedText};
  if (state.NoPictures) {
    con::WriteLn();
  } else {
    con::Write(" " + kSquare + " Pripojim obrazky -> ");
    if (issue == 2) {
      AddIssue2Pictures(state, pieces);
    } else {
      out.WriteExact(pieces);
      pieces.clear();
      CopyOldPictures(state, out);
    }
  }
  pieces.push_back(ClosingText(issue));
  out.WriteExact(pieces);
  if (!state.NoPictures) {
    con::WriteLn("OK");
    if (issue == 2 && state.PicturesMoved > 0)
      con::WriteLn(" " + kSquare + " " + std::to_string(state.PicturesMoved) +
                   " obrazku ma jinou velikost nez v tabulce - v textu jsou jejich skutecne pozice");
  }
  pieces.clear();
  for (std::vector<uint8_t>& gif : state.PictureFiles) std::vector<uint8_t>().swap(gif);
  state.CopyBuffer.clear();
  state.CopyBuffer.shrink_to_fit();
  state.Files.Commit();
}

}  // namespace issuepack
