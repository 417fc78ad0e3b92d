// The pictures an article's buttons name, copied out of the picture
// data file into GIF files of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zox2htm/export.h"
#include "zox2htm/state.h"

namespace zox2htm {

// Reads up to n bytes at pos of a file of `size` bytes; returns the count.
using ReadAtFn = std::function<std::size_t(uint64_t pos, uint8_t* buf, std::size_t n)>;

// Walks the blocks of a GIF file stored at `start` (its six signature bytes
// are not looked at): screen descriptor, colour table, then images,
// extensions and their data sub-blocks up to the trailer. Gives the offset
// just after the trailer, or nothing when the bytes there are no GIF file or
// it runs past `size`. Reads nothing at or beyond `size`.
std::optional<uint64_t> FindGifEnd(const ReadAtFn& read, uint64_t size, uint64_t start);
std::optional<uint64_t> FindGifEnd(std::span<const uint8_t> data, uint64_t start);

// The picture names in the lines of an article: from each line that holds a
// "[" and ".gif", the text between its first "[" and the first "]" after it.
// Lines are read from the one after `articleId` up to "$END".
std::vector<std::string> ArticlePictureNames(const std::string& sourceName, const std::string& articleId);

// Copies every picture that the article s.CurrentId names out of s.DataName
// into s.PictureOutputPath + name, with "GIF87a" written over the stored
// filler. Its console lines: the count, then each name; a name that is no
// file name in the output folder, that has no picture section, or whose
// picture cannot be found in the data file is skipped with a line saying
// why. A data file shorter than a section's end offset is run-time error 100.
void RipPictures(State& s, ExportConsole& console);

}  // namespace zox2htm
