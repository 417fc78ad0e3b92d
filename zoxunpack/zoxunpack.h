// zoxunpack: reads a data file zoxel.N back into the files our other tools
// take: the article source text, the picture data file, the two screen
// images and the closing text.
#pragma once

#include <string>
#include <vector>

namespace issuepack {

// args[0] is the program's path, then its parameter: one data file. Writes
// beside it zoxelN.txt, zoxelN.dat (with pictures), zoxelN-credits.bin,
// zoxelN-title.bin and zoxelN-closing.txt. A file that is no data file is
// refused with exit code 1 before anything is written.
int RunZoxunpack(const std::vector<std::string>& args);

}  // namespace issuepack
