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
  const SourceIndex* Index = nullptr;
  const StemTable* Stems = nullptr;
};

// Where a button with `target` leads on the page: the page of the article it
// names ("$" + target is an article of the source text), or back N pages
// in the browser for "|N" (N from 1); nothing for a picture (".gif" in it,
// or a picture section of that name) and for any other target, which keep
// their picture line.
std::optional<std::string> ButtonAddress(const PageLinks& links, std::string_view target);

// What one source line gives on the page, each line written with a line end.
struct PageLines {
  std::vector<std::string> Lines;
};

// Converts one source line read alone from column 1, as the renderer reads
// it, with foreground `pageColour` on black: the cells it draws (up to
// column 80) become the line's text, written as PageText gives it;
// foreground codes become colour tags (and set `pageColour`), as does any
// other change of the colour the cells are drawn in; a button to a page
// becomes a link in the line's text, and every other button its picture
// line (its address percent-encoded) and caption line between the text
// around it. A button the screen cannot draw stops with the renderer's
// message.
PageLines ConvertPageLine(uint16_t& pageColour, std::string_view line, const PageLinks& links = {});

// Writes s.BaseName + ".htm" in the current directory for the article
// s.CurrentId of s.SourceName: its rows as the renderer reads them (the
// markup's reading: lines cut at 255, joined where they end in "$", 80
// columns, up to the directive that ends the article; a row that the end
// leaves open is not shown, as the screen does not show it), each run of
// marked rows replaced by its picture s.BaseName + n + ".gif" (n counting
// the runs from the top, as the heading pictures do), and the buttons linked
// through s.Index and s.Stems. Every address is percent-encoded from the
// bytes of the file it names. The page colour starts from the renderer's
// light grey (7) on every page. When the article's id line is not in the
// source text, stops with the missing article message and exit code 1
// before anything is written.
// The page is added to `files`; the second form commits it on its own.
void WriteHtmlPage(State& s, rt::OutputSet& files);
void WriteHtmlPage(State& s);

}  // namespace zox2htm
