// The HTML page of an exported article: the article read again from the
// source text, line by line, preformatted, with its colours as FONT tags, its
// marked headings as their pictures and every button as a centred picture
// with its caption, inside the site's fixed header and footer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zox2htm/state.h"

namespace zox2htm {

// The Czech letters of the Kamenicky code page as their Windows-1250 bytes,
// in one pass; every other byte passes unchanged.
std::string KamenickyToWindows(std::string_view text);

// What one source line gives on the page.
struct PageLines {
  std::vector<std::string> lines;  // each is written with a line end
  bool endsBody = false;           // the line holds "$END": the body ends
};

// Converts one source line: foreground codes become colour tags (and set
// `pageColour`), background codes are dropped, "~~" becomes "~", and each
// button becomes its picture line and caption line between the text around
// it. Article text is escaped for HTML.
PageLines ConvertPageLine(uint16_t& pageColour, std::string_view line);

// Writes s.BaseName + ".htm" in the current directory for the article
// s.CurrentId of s.SourceName, with s.MarkTable's headings as the pictures
// s.BaseName + n + ".gif". Keeps s.PageColour for the next export. When the
// article's id line is no longer in the source text, stops with the missing
// article message and exit code 1.
void WriteHtmlPage(State& s);

}  // namespace zox2htm
