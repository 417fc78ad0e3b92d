// Issue 2 keeps its 56 pictures in an old form: a 4-byte size header and one
// LZW code stream holding the 6-bit palette and then the pixels. They go into
// the data file as GIF files.
#pragma once

#include <memory>
#include <thread>

#include "issuepack/converter.h"
#include "platform/runtime.h"

namespace issuepack {

// Threads that decode the old pictures and encode them into memory, started
// as early as the run allows, for ReencodePictures to write out. They touch
// no file but the old program (read through a SideReader), no console and
// no state of the run. When the machine gives no threads for them, they do
// nothing and ReencodePictures makes every picture itself.
class PictureWorkers {
 public:
  // For the old program `state.OldProgramName`.
  explicit PictureWorkers(const ConverterState& state);
  // Asks them to stop and waits for them.
  ~PictureWorkers();
  PictureWorkers(const PictureWorkers&) = delete;
  PictureWorkers& operator=(const PictureWorkers&) = delete;

  struct Shared;  // what they and ReencodePictures share
  Shared* Running() const { return thread_.joinable() ? shared_.get() : nullptr; }

 private:
  std::unique_ptr<Shared> shared_;
  std::jthread thread_;  // the first worker, which starts and joins the others
};

// Writes the GIF file of every PictureTable entry into the current directory
// under its PictureName, from the old pictures of issue 2's program, and
// records their sizes in state.PictureSizes. Each file is a temporary of the
// run. Prints nothing: the data file writer names the pictures as it copies
// them in. With `workers` (started for the same program), the files are
// written from what they made, with the same file operations in the same
// order as without.
void ReencodePictures(ConverterState& state, rt::File& oldProgram, PictureWorkers* workers = nullptr);

}  // namespace issuepack
