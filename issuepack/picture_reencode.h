// Issue 2 keeps its 56 pictures in an old form: a 4-byte size header and one
// LZW code stream holding the 6-bit palette and then the pixels. They go into
// the data file as GIF files.
#pragma once

#include "issuepack/converter.h"
#include "platform/runtime.h"

namespace issuepack {

// Writes the GIF file of every PictureTable entry into the current directory
// under its PictureName, from the old pictures of issue 2's program, and
// records their sizes in state.PictureSizes. Each file is a temporary of the
// run. Prints nothing: the data file writer names the pictures as it copies
// them in.
void ReencodePictures(ConverterState& state, rt::File& oldProgram);

}  // namespace issuepack
