// Issue 2 keeps its 56 pictures in an old form: a 4-byte size header and one
// LZW code stream holding the 6-bit palette and then the pixels. They go into
// the data file as GIF files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/gif.h"
#include "issuepack/converter_state.h"
#include "platform/runtime.h"

namespace issuepack {

// Pictures that another thread may have made already (the converter's work
// ahead): the re-encoding takes each one it can from here.
class PicturesMadeAhead {
 public:
  virtual ~PicturesMadeAhead() = default;
  // Picture `index`'s GIF file, waiting for it, into `file`; false when the
  // caller must make it itself.
  virtual bool TakePicture(int index, std::vector<uint8_t>& file) = 0;
  // True once the text is known to end early, so that no picture is needed.
  virtual bool TextEndsEarly() const = 0;
};

// The largest picture side an old header may give.
inline constexpr uint32_t kMaxPictureSide = 4096;

// Where picture `index`'s old form lies in issue 2's program: from its
// start up to the next picture's start, or the text.
uint64_t OldPictureStart(int index);
uint64_t OldPictureRoomEnd(int index);

// The size an old header gives: each word plus 1.
struct OldPictureSize {
  uint32_t Width = 0, Height = 0;
};
OldPictureSize ReadOldPictureSize(const uint8_t* header);
// Whether a code stream in `room` bytes (behind the header) could fill the
// palette and the pixels, and no side exceeds kMaxPictureSide. A picture
// that passes keeps the usual handling of a stream that ends early.
bool OldPictureFits(OldPictureSize size, uint64_t room);

// Refuses, before anything is written, an issue 2 program one of whose
// picture headers cannot be met: a message naming the picture and its size,
// exit code 1.
void CheckOldPictures(const ConverterState& state);

// 6-bit palette values to 8 bits, cut to 8 bits.
void ScalePalette(std::array<uint8_t, 768>& palette);

// An old picture's palette and rows out of its code stream, as the palette
// and then each row read into one row buffer, zero at first, give them: a
// stream that ends early leaves the rest of its row as the row before had
// it, and every later row the same as that one. A picture of up to
// kWholePicture pixels is decoded at once, each string copied from where
// it came before; a larger one row by row.
class OldPictureDecoder {
 public:
  static constexpr std::size_t kWholePicture = std::size_t{4} << 20;

  // Takes the palette (scaled to 8 bits) from `lzw`, started on the
  // picture's code stream, and, for a picture decoded at once, the pixels.
  void Start(gif::LzwCoder& lzw, OldPictureSize size);
  // Row y, rows in order, valid until the next call.
  const uint8_t* Row(uint32_t y);

  std::array<uint8_t, 768> Palette{};

 private:
  gif::LzwCoder* lzw_ = nullptr;
  uint32_t width_ = 0;
  bool whole_ = false;
  std::vector<uint8_t> bytes_;  // whole: palette, pixels, the decoder's slack; else one row
};

// The GIF file of one old picture, made in memory in `file` from its code
// stream, on which `lzw` has just started: the palette, every row, the
// trailer. `goOn`, when given, is asked after each row; false leaves the
// file unfinished and gives false.
bool MakePictureFile(gif::LzwCoder& lzw, OldPictureDecoder& decoder, gif::GifWriter& out, OldPictureSize size,
                     gif::EncodedStream& file, const std::function<bool()>& goOn = {});

// Makes the GIF file of every PictureTable entry, in memory, from the old
// pictures of issue 2's program, into state.PictureFiles; the data file
// writer puts them in and names them. Prints nothing. With `ahead`, each
// picture made ahead is taken from it, the others made here, reading the
// old program the checked way. False when `ahead` found that the text ends
// early: the pictures are left unmade, as the run will fail at the text.
bool ReencodePictures(ConverterState& state, rt::File& oldProgram, PicturesMadeAhead* ahead = nullptr);

}  // namespace issuepack
