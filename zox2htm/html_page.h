// The HTML page of an exported article: the article read again from the
// source text, row by row as the text screen shows it, preformatted, with its
// colours as FONT tags, its marked headings as their pictures, buttons to
// articles as links and every other button as a centred picture with its
// caption, inside the site's fixed header and footer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_set.h"
#include "zox2htm/markup.h"
#include "zox2htm/page_names.h"
#include "zox2htm/state.h"

namespace zox2htm {

// The Czech letters of the Kamenicky code page as their Windows-1250 bytes,
// in one pass; every other byte passes unchanged.
std::string KamenickyToWindows(std::string_view text);

// The page's bytes for one byte of article text: the Windows-1250 byte where
// it shows the character the text screen shows (a converted letter, or the
// same character), else a numeric character reference to that character
// (box and block characters, the glyphs below 0x20, the other letters); "&",
// "<" and ">" as entities (and '"' too inside an attribute of the page).
std::string_view PageText(uint8_t kamenicky);

// What the page knows of the other pages: the source text's sections and
// the stems of their files. Without an index every button is a picture.
struct PageLinks {
  const SourceIndex* index = nullptr;
  const StemTable* stems = nullptr;
};

// Where a button with `target` leads on the page: the page of the article it
// names ("$" + target is an article of the source text), or back N pages
// in the browser for "|N" (N from 1); nothing for a picture (".gif" in it,
// or a picture section of that name) and for any other target, which keep
// their picture line.
std::optional<std::string> ButtonAddress(const PageLinks& links, std::string_view target);

// What one source line gives on the page, each line written with a line end.
struct PageLines {
  std::vector<std::string> lines;
};

// Converts one source line: foreground codes become colour tags (and set
// `pageColour`), background codes are dropped, "~~" becomes "~", a button to
// a page becomes a link in the line's text, and every other button its
// picture line and caption line between the text around it. Article text is
// written as PageText gives it.
PageLines ConvertPageLine(uint16_t& pageColour, std::string_view line, const PageLinks& links = {});

// Writes s.BaseName + ".htm" in the current directory for the article
// s.CurrentId of s.SourceName: its rows up to the directive that ends it,
// lines continued with "$" joined into their row as the text screen joins
// them, each run of marked rows replaced by its picture s.BaseName + n +
// ".gif" (n counting the runs from the top, as the heading pictures do), and
// the buttons linked through s.Index and s.Stems. The page colour starts
// from the renderer's light grey (7) on every page. When the article's id
// line is not in the source text, stops with the missing article message and
// exit code 1 before anything is written.
// The page is added to `files`; the second form commits it on its own.
void WriteHtmlPage(State& s, rt::OutputSet& files);
void WriteHtmlPage(State& s);

}  // namespace zox2htm
