// The export's pictures are read back with giflib, an independent reader.
#pragma once

#include "testing/giflib_reader.h"

namespace zox2htm::testing {

using PeerGif = zoxel::testing::GiflibPicture;
using zoxel::testing::ReadWithGiflib;

}  // namespace zox2htm::testing
