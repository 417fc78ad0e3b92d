// The archive's search, which runs in the reader's browser with no server:
// an index of every text row of every article, loaded as a script so that
// it works from a web server and from the disk (file://) alike, and the
// search page that finds rows in it through the tool set's search fold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zox2htm/site.h"

namespace zox2htm {

class SearchIndex {
 public:
  // The rows of an article page of issue `issue` (its path from the issue's
  // folder), with their colours.
  void Add(int issue, const WrittenPage& page);
  // search-index.js: the rows as one script.
  std::string Script() const;
  // The rows' text as UTF-8, against which the index's size is told.
  std::size_t TextBytes() const { return textBytes_; }

 private:
  std::string entries_;
  std::size_t textBytes_ = 0;
};

// search.js: the fold table, the search over the index and the list of hits.
std::string SearchScript();

// The script of an article page that a hit opens: the row that the address
// names ("#r12") scrolled into view and marked.
std::string_view RowMarkScript();

// Text for a script's string literal, quotes included.
std::string ScriptString(std::string_view utf8);

}  // namespace zox2htm
