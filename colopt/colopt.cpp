#include "colopt/colopt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "colopt/optimizer.h"
#include "platform/console.h"
#include "platform/runtime.h"

namespace colopt {

namespace {

constexpr std::size_t kBlock = 65535;  // the most that one write of the file takes

// The file a name stands for: a symbolic link is followed, so that the link
// still points at the optimized file afterwards.
std::string TargetOf(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(name.c_str(), nullptr)) {
      std::string target = real;
      std::free(real);
      return target;
    }
  }
  return name;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside the one it will replace, removed again unless kept.
class TempFile {
 public:
  // Creates it empty in `folder` with the owner and permissions of `like`.
  void Create(const std::string& folder, const struct stat& like) {
    std::string name = folder + "/.colopt-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
      int err = errno;
      rt::Fail(rt::DosErrorFromErrno(err, true), folder, std::strerror(err));
    }
    name_ = name;
    // The owner only where we may give it away; the permissions always.
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), like.st_gid);
    if (::fchmod(fd, like.st_mode & 07777) != 0) {
      int err = errno;
      ::close(fd);
      rt::Fail(rt::DosErrorFromErrno(err, true), name_, std::strerror(err));
    }
    ::close(fd);
  }
  ~TempFile() {
    if (!name_.empty()) rt::TryErase(name_);
  }
  void Keep() { name_.clear(); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// Writes `text` over the file `target` through a temporary file; false when a
// write stores less than it was given (the disk is full).
bool Replace(const std::string& target, const struct stat& like, const std::string& text) {
  TempFile temp;
  temp.Create(FolderOf(target), like);
  rt::File out;
  out.Open(temp.Name(), rt::File::Mode::ReadWrite);
  for (std::size_t at = 0; at < text.size(); at += kBlock) {
    std::size_t n = std::min(kBlock, text.size() - at);
    if (out.Write(text.data() + at, n) != n) return false;
  }
  out.Flush();
  out.Close();
  rt::Rename(temp.Name(), target);
  temp.Keep();
  return true;
}

}  // namespace

std::string StatisticsLine(uint64_t newSize, uint64_t oldSize) {
  uint64_t p = oldSize == 0 ? 10000
                            : static_cast<uint64_t>(static_cast<unsigned __int128>(newSize) * 10000 / oldSize);
  std::string hundredths = std::to_string(p % 100);
  if (hundredths.size() < 2) hundredths.insert(0, 1, '0');
  return "Optimization : " + std::to_string(newSize) + "/" + std::to_string(oldSize) + " (" +
         std::to_string(p / 100) + "." + hundredths + "%)";
}

int RunColopt(const std::vector<std::string>& args, std::istream& answers) {
  con::WriteLn();
  con::WriteLn("Zoxel Ansi Optimizer v.1.00 - rebuilt for the Zoxel tool set");
  if (args.size() < 2) {
    con::Write("\n");
    con::WriteLn("Parameter missing !");
    con::WriteLn("COLOPT.EXE file.00x");
    return kExitUsage;
  }
  const std::string& name = args[1];
  const std::string target = TargetOf(name);

  // Opened for writing as well, so that a file we may not change stops here.
  rt::File file;
  file.Open(target, rt::File::Mode::ReadWrite);
  struct stat like {};
  if (::stat(target.c_str(), &like) != 0) {
    int err = errno;
    rt::Fail(rt::DosErrorFromErrno(err), name, std::strerror(err));
  }
  const uint64_t oldSize = file.Size();

  std::string in, out;
  try {
    in.resize(oldSize);
  } catch (const std::bad_alloc&) {
    con::WriteLn("Not enough memory - need another " + std::to_string(2 * oldSize) + " bytes");
    return kExitUsage;
  }
  try {
    out.reserve(oldSize + 64);
  } catch (const std::bad_alloc&) {
    in = std::string();
    con::WriteLn("Not enough memory - need another " + std::to_string(oldSize) + " bytes");
    return kExitUsage;
  }

  const bool isLong = oldSize > kLongFile;
  if (isLong) {
    con::WriteLn("File is longer than 64k - it can be optimized in several parts.");
    con::WriteLn("Press \"Y\" if you want to optimize it, any other will stop the program.");
    con::Flush();
    std::string answer;
    if (!std::getline(answers, answer)) answer.clear();
    if (answer.empty() || std::toupper(static_cast<unsigned char>(answer[0])) != 'Y') return kExitDone;
  }

  file.ReadExact(in.data(), in.size());
  file.Close();

  const Statistics stats = Optimize(in, out);
  // A text that is already as short as it gets is left as it is.
  if (out != in && !Replace(target, like, out)) {
    con::WriteLn("Error writing data.");
    return kExitWriteFailed;
  }
  con::WriteLn("Done.");
  con::WriteLn(StatisticsLine(stats.newSize, stats.oldSize));
  if (isLong) con::WriteLn("We recomend re-optimization of this file.");
  return kExitDone;
}

}  // namespace colopt
