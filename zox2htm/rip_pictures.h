// The pictures an article's buttons name, copied out of the picture
// data file into GIF files of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/gif.h"
#include "common/outcome.h"
#include "platform/output_set.h"
#include "zox2htm/export_console.h"
#include "zox2htm/state.h"

namespace zox2htm {

// The picture names in the lines of an article: from each line that holds a
// "[" and ".gif", the text between its first "[" and the first "]" after it.
// Lines are read from the one after `articleId` up to the directive line
// that ends the article.
std::vector<std::string> ArticlePictureNames(SourceIndex& index, const std::string& sourceName,
                                             const std::string& articleId);
std::vector<std::string> ArticlePictureNames(const std::string& sourceName, const std::string& articleId);

// Where the picture of `section` lies in the data file of `size` bytes: from
// its offset to the next section's offset, the GIF file there ending by then;
// or, with no usable end offset (the last picture), to its GIF
// trailer; or why it cannot be copied.
struct PictureSpan {
  uint64_t start = 0, end = 0;
};
zoxel::Outcome<PictureSpan> LocatePicture(const PictureSection& section, const gif::ReadAtFn& readAt, uint64_t size,
                                          const std::string& dataName);

// Copies every picture that the article s.CurrentId names out of s.DataName
// into s.PictureOutputPath + name, with "GIF87a" written over the stored
// filler; nothing with s.WithoutPictures. Its console lines: the count, then
// each name. A picture that cannot be copied is skipped with a line saying
// why: a name that is no file name in the output folder, no picture section
// for it, a data file that cannot be opened or ends before the picture's end
// offset, no GIF file at the start offset or one that runs past the end
// offset. Gives the number skipped and sets s.PicturesSkipped when it is not 0.
// The pictures are added to `files`; the first form commits them itself.
int RipPictures(State& s, ExportConsole& console);
int RipPictures(State& s, ExportConsole& console, rt::OutputSet& files);

}  // namespace zox2htm
