// Fixtures of the colopt tests: a scratch directory and file helpers.
#pragma once

#include "testing/scratch_dir.h"

namespace colopt::fixture {

// A fresh directory, removed with everything in it at the end.
class ScratchDir : public zoxel::testing::ScratchDir {
 public:
  ScratchDir() : zoxel::testing::ScratchDir("colopt") {}
};

using zoxel::testing::ReadFile;
using zoxel::testing::WriteFile;

}  // namespace colopt::fixture
