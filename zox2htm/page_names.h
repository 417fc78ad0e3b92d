// The names of an export's files: the stem an article's id gives, the test
// that a name stays in the folder it is written to, and stems of their own
// for articles whose ids would give the same one.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zox2htm {

// The stem an id gives: the id without its "$", and of more than six
// characters the first five and the last one ("$ABCDEFG" gives ABCDEG), so
// that with one- or two-digit picture numbers the names fit the DOS 8.3 form.
std::string IdStem(std::string_view id);

// Why `name` cannot be used as the name of a file in the current directory
// (empty, "..", or holding "/", "\" or a NUL byte), as a phrase of a
// message; empty when it can be used.
std::string UnsafeNameReason(std::string_view name);

// The stem of every article's files in one export run. An article that was
// given no stem of its own uses IdStem of its id.
class StemTable {
 public:
  // For the ids of a run in the order they are exported: the first article
  // to give a stem keeps it; every later one whose stem is taken gets the
  // stem's first characters and a number (ABCDEG, then ABCDE2, ABCDE3, ...),
  // never a stem that another id of the list gives by itself.
  static StemTable Unique(const std::vector<std::string>& ids);

  std::string StemOf(std::string_view id) const;

  // The ids that got a stem of their own, with that stem, in export order.
  const std::vector<std::pair<std::string, std::string>>& Renamed() const { return renamed_; }

 private:
  std::unordered_map<std::string, std::string> stems_;
  std::vector<std::pair<std::string, std::string>> renamed_;
};

}  // namespace zox2htm
