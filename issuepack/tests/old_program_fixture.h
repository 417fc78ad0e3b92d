// Synthetic old issue programs for the converter's tests and benchmark, laid
// out as the converter reads them: the picture area between PictureOffsets
// and TextOffsets (for issue 2 the 56 old-form pictures at their
// OldPictureOffset), the old compressed text or the packed text at
// TextOffsets, the closing tail at the end. Full size, made at run time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace issuepack::fixture {

// An old-form picture of issue 2 before coding: 768 palette bytes (6-bit
// values, a few above 63 to show the cut to 8 bits) and width x height pixels.
struct OldPicture {
  uint16_t Width = 0;
  uint16_t Height = 0;
  std::vector<uint8_t> Palette;
  std::vector<uint8_t> Pixels;
};

enum class PictureSize {
  Small,  // a few kilobytes each: quick to convert
  Large,  // filling most of the room the table gives each picture
};

struct OldProgram {
  int Issue = 0;
  // Issue 3: the damaged program of exactly 1211822 bytes.
  bool Damaged = false;
  // The article source text carried (issues 0 to 2 and 4 to 6); empty: a
  // generated text of about `textSize` bytes.
  std::string Articles;
  std::size_t TextSize = 6000;
  issuepack::fixture::PictureSize PictureSize = PictureSize::Small;
  // Issue 2: picture 0 made this wide (0: as usual).
  uint16_t FirstPictureWidth = 0;
  // Issue 2: this picture's code stream is missing (zeros behind its size
  // header), as in a damaged program; -1 for none.
  int BrokenPicture = -1;
  // Cut the finished program to this many bytes (0: not cut).
  uint64_t CutTo = 0;
};

// The pictures that buttons of issue 2's "$BEGIN" show: the first, two
// between, and the last, which has no picture section after it.
inline constexpr const char* kArticlePictures[] = {"civ1.gif", "dh0.gif", "quake01.gif", "konec2.gif"};

// The article source text of a synthetic issue: "$BEGIN" with buttons to
// its articles and, for issue 2, to pictures; ends with CR LF.
std::string MakeArticles(int issue, std::size_t size);

struct WrittenProgram {
  std::string Articles;  // the article text it carries
  // Issue 2: the 56 pictures in table order, as a reader of the program
  // gets them (a broken one as all zeros: palette and pixels).
  std::vector<OldPicture> Pictures;
  uint64_t Size = 0;
};

// Writes the program to `path`.
WrittenProgram WriteOldProgram(const std::string& path, const OldProgram& program);

// A fresh directory that is the current one while the object lives.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // The names in it, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
  std::string previous_;
};

std::vector<uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Runs a program's body as its main would, the console captured: gives the
// exit code and, in `console`, what it printed (UTF-8).
int RunCaptured(const std::function<int()>& body, std::string& console);

// The byte that the synthetic programs hold at `offset` outside pictures
// and text (picture areas of issues other than 2, the header, the tails).
uint8_t FillerAt(int issue, uint64_t offset);

}  // namespace issuepack::fixture
