// The state of one conversion and the run's scratch files: what the
// converter's steps (the text, the pictures, the work ahead, the data file
// writer) share while an old issue program becomes its data file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "issuepack/tables.h"
#include "platform/output_set.h"
#include "platform/runtime.h"

namespace issuepack {

// Scratch files of a run, in its private folder.
inline constexpr const char* kSwapText = "$swap.tmp";    // unpacked article text, issues 0 to 2
inline constexpr const char* kSwapPacked = "$swap.pak";  // packed article text
inline constexpr std::size_t kCopyBufferSize = 64000;

// The state of one conversion, owned by RunIssuepack.
struct ConverterState {
  int IssueNumber = -1;
  bool NoPictures = false;
  std::string OldProgramName;  // as found in the current directory, or as given
  std::string OutputFolder;    // where the data file goes: the old program's folder ("" the current one)
  uint64_t OldProgramSize = 0;
  std::vector<uint8_t> CopyBuffer;  // every file-to-file copy goes through it
  uint16_t ExtractProgress = 0;     // the old text decoder's counter
  // Issue 2: where each picture lies in the picture area (the "$PIC" operands),
  // and the GIF files made for them, kept in memory until they go into the
  // data file.
  std::array<int32_t, kPictureCount> PicturePositions{};
  std::vector<std::vector<uint8_t>> PictureFiles;
  int PicturesMoved = 0;            // entries whose position differs from the table
  bool PicturesLeftUnmade = false;  // the text was seen to end early first
  // The data file, written under a private name until it is complete, and
  // the run's scratch files ($swap.tmp, $swap.pak), in a private folder made
  // beside it. Whatever is not in place when the run
  // ends, fails or is ended by a signal is removed.
  rt::OutputSet Files;
  std::map<std::string, std::string> ScratchPaths;  // by scratch name
};

// The path of the data file the run writes: zoxel.N in its output folder.
std::string DataFilePath(const ConverterState& state);

// Copies the bytes from `start` (where `source` stands) up to `end`; fewer
// when the source ends earlier, none when `end` is not above `start`.
void CopyRange(ConverterState& state, rt::File& source, rt::File& dest, uint64_t start, uint64_t end);

// The path of the run's scratch file `name` (a swap file's name) in its
// private folder; EraseScratch deletes it (checked) once it has
// been copied on.
std::string ScratchPath(ConverterState& state, const std::string& name);
void EraseScratch(ConverterState& state, const std::string& name);

}  // namespace issuepack
