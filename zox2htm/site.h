// The web edition of an issue: every article of the source text as a page
// that shows it as the viewer draws it, for any browser.
//
//   zox2htm --site SOURCE DATA OUTDIR
//
// writes OUTDIR/index.html (the start article "$BEGIN"), one page per article
// (STEM.html, the id's own name where it is a safe file name), and for each
// picture that a button names the picture and its page (OUTDIR/pictures/).
// DATA "-" is an issue without pictures.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zox2htm/state.h"

namespace zox2htm {

// Whether the arguments (args[0] the program) ask for the web edition.
bool IsSite(const std::vector<std::string>& args);

// Writes the site and returns the exit code: 0, 1 when something was left
// out (each named on the console), 2 for a usage error. All files appear
// together.
int RunSite(const std::vector<std::string>& args);

std::string SiteUsageText();

// File stems for `names` (the ids without "$"), in order: a name made only of
// letters, digits, "_", "-" and inner dots keeps itself unless an earlier one
// took it in any case of letters; the others, and "index" which is the start
// page's, get such a name of their own with "-2", "-3", ... Empty for a name
// that can be no file name at all (empty, ".", "..", a slash).
std::vector<std::string> AssignStems(const std::vector<std::string>& names);

// Where a cell's link goes: an article page, a picture page or a back step.
struct CellLink {
  std::string href;  // relative to the page
  int back = 0;      // a back step: the pages to go back in the browser
};

// The rows 1 to `rows` of a rendered article (`cells`, 160 bytes a row from
// row 1) as the <pre> block of its page: runs of equal attributes as one
// element, the caption cells of each button that has a link (links[b] for
// buttons[b]) as that link. Marks `used` for each attribute it writes.
std::string ScreenBlock(std::span<const uint8_t> cells, int rows, const std::vector<ButtonRecord>& buttons,
                        const std::vector<std::optional<CellLink>>& links, std::array<bool, 256>& used);

// The rows a page shows: every row the viewer can scroll to.
int PageRows(uint8_t maxTop);

}  // namespace zox2htm
