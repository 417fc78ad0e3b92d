// The archive's search, which runs in the reader's browser with no server:
// an index of every text row of every article, loaded as a script so that
// it works from a web server and from the disk (file://) alike, and the
// search page that finds rows in it through the tool set's search fold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/runtime.h"
#include "zox2htm/site.h"

namespace zox2htm {

// search-index.js, written as the pages come into `file` (a file of the
// archive's output set), so that the index is not held in memory.
class SearchIndex {
 public:
  explicit SearchIndex(rt::File& file);
  // The rows of an article page of issue `issue` (its path from the issue's
  // folder), with their colours.
  void Add(int issue, const WrittenPage& page);
  // The end of the script; closes the file.
  void Finish();
  // The rows' text as UTF-8, and the script's size, to tell one against the
  // other.
  std::size_t TextBytes() const { return textBytes_; }
  std::size_t ScriptBytes() const { return scriptBytes_; }

 private:
  void Write(const std::string& bytes);
  rt::File& file_;
  bool first_ = true;
  std::string entry_;
  std::size_t textBytes_ = 0, scriptBytes_ = 0;
};

// search.js: the fold table, the search over the index and the list of hits.
std::string SearchScript();

// The script of an article page that a hit opens: the row that the address
// names ("#r12") scrolled into view and marked.
std::string_view RowMarkScript();

// Text for a script's string literal, quotes included.
std::string ScriptString(std::string_view utf8);

}  // namespace zox2htm
