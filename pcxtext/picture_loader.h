// The picture of a run onto the graphics screen, whatever its format: a PCX
// file through its own loader, byte for byte as ever; a PNG or JPEG file
// (told apart by its first bytes, not by its name) decoded, cut to the
// screen or scaled into it, and its colours brought down to 256.
#pragma once

#include <string>

#include "common/outcome.h"
#include "pcxtext/picture.h"
#include "platform/pc.h"

namespace pcxtext {

struct LoadOptions {
  bool Fit = false;                // scale the whole picture into the screen
  uint32_t Rows = pc::kGfxHeight;  // rows of the screen that are used, from the top (a PCX is decoded no further)
};

// Loads the named file onto the graphics screen (the caller has switched to
// mode 13h), programs the colour registers and fills `palette`. Returns the
// picture's size in its file, or the message to show (lines apart by "\n").
zoxel::Outcome<PictureSize> LoadPicture(pc::Machine& m, const std::string& name, PcxPalette& palette,
                                        const LoadOptions& options = {});

// LoadPicture for the interactive program: a bad file ends it with its message.
PictureSize LoadPictureOrExit(pc::Machine& m, const std::string& name, PcxPalette& palette, bool fit);

// The console line for a picture larger than the screen that is cut to it:
// empty when it fits or is scaled.
std::string CutNote(const std::string& name, PictureSize size, bool fit);

}  // namespace pcxtext
