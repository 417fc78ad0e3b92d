#include "scrview/screen_viewer.h"

#include <algorithm>

#include "common/picture_signature.h"
#include "platform/console.h"
#include "platform/runtime.h"

namespace scrview {

void ShowScreenImage(pc::Machine& m, const std::string& fileName) {
  rt::File f;
  f.Open(fileName, rt::File::Mode::Read);
  const uint64_t size = f.Size();
  // A 50-row image is shown in the 50-row mode: the 8 x 8 font loaded, the
  // text memory left as it is.
  const bool fiftyRows = size >= kFiftyRowScreenBytes;
  if (fiftyRows) m.LoadFont8x8();
  const auto n = static_cast<std::size_t>(std::min<uint64_t>(size, fiftyRows ? kFiftyRowScreenBytes : kScreenBytes));
  f.ReadExact(m.Text.data(), n);
  f.Close();
}

std::optional<std::string> PictureRefusal(const std::string& fileName) {
  const picture::Kind kind = picture::KindOfFile(fileName);
  if (kind == picture::Kind::kOther) return std::nullopt;
  std::string how = "pcxtext --save NAME " + fileName + " makes a screen image NAME.BIN of it";
  if (kind == picture::Kind::kGif)
    how = "convert it to PNG first (convert " + fileName + " picture.png), then " +
          "pcxtext --save NAME picture.png makes a screen image NAME.BIN of it";
  return fileName + " is " + std::string(picture::Describe(kind)) + ", not a screen image; " + how;
}

std::optional<std::string> RefuseArguments(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1].empty()) return std::nullopt;
  return PictureRefusal(args[1]);
}

int RunScrview(pc::Machine& m, const std::vector<std::string>& args) {
  // A missing argument is a usage error (exit code 2), not a success.
  if (args.size() < 2 || args[1].empty()) rt::Stop(2, kUsage);
  ShowScreenImage(m, args[1]);
  m.SetStatus(" " + con::CodePageText(args[1]) + " | any key ends");
  m.BiosReadKey();
  return 0;
}

}  // namespace scrview
