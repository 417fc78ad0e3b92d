// Looking at a picture from the viewer: a button whose target is a picture
// section shows that picture from the picture data file, over the screen,
// until a key or a mouse button, and the view of the article stays as it was.
// The original showed the empty section instead; this is the host's, not the
// screen's: the text memory does not change.
#pragma once

#include <string>
#include <vector>

#include "common/outcome.h"
#include "platform/pc.h"
#include "zox2htm/state.h"

namespace zox2htm {

// The first image of a GIF file held in `bytes` (its six signature bytes are
// not looked at, as the data file keeps filler there): its pixels, in rows
// from the top, and its colour table; or why the bytes hold no whole picture.
zoxel::Outcome<pc::Picture> DecodeGif(const std::vector<uint8_t>& bytes);

// The picture of the section "$" + `name` out of s.DataName, found where the
// export would copy it from; or why the data file or the picture cannot be
// read.
zoxel::Outcome<pc::Picture> LoadSectionPicture(const State& s, const std::string& name);

// The left button on a button whose target `target` names a picture
// section: shows the picture and gives true. False when the target is no
// picture section, or when its picture cannot be shown (then with a status
// note saying why, and the viewer follows the button as before).
bool ShowPictureOf(State& s, pc::Machine& m, const std::string& target);

}  // namespace zox2htm
