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

#include "common/outcome.h"
#include "platform/output_set.h"
#include "zox2htm/site_template.h"
#include "zox2htm/state.h"

namespace zox2htm {

// Whether the arguments (args[0] the program) ask for the web edition.
bool IsSite(const std::vector<std::string>& args);

// Writes the site and returns the exit code: 0, 1 when something was left
// out (each named on the console), 2 for a usage error. All files appear
// together.
int RunSite(const std::vector<std::string>& args);

std::string SiteUsageText();

// A page of the web edition as it was written, for what is built beside it
// (the archive's search index and site map).
struct WrittenPage {
  std::string Path;   // from the site's folder: "STEM.html", "pictures/NAME.html"
  std::string Title;  // UTF-8: the page's own title, the caption that leads to it
  bool Picture = false;
  std::span<const uint8_t> Cells;  // an article's rows 1 to `rows`, 160 bytes a row
  int Rows = 0;
};

// What a page of one site among several carries besides its own (see
// PageFrame): its description, icon and canonical address in its head, its
// ways to the issue and to the archive before or after its content.
struct PageContext {
  std::string Head, Before, After;
};

// What the pages of a site carry besides their screens, where the site is
// one of several (the archive's issues). A lone site has none, and its
// pages stay as they are.
class SiteContext {
 public:
  virtual ~SiteContext() = default;
  // The page's title from its own (UTF-8).
  virtual std::string Title(std::string_view title) const = 0;
  // The additions to the page at `path`, whose first text row is
  // `description`.
  virtual PageContext Context(const std::string& path, std::string_view description) const = 0;
  virtual void Written(const WrittenPage& page) = 0;
};

struct SiteRequest {
  std::string Source;      // the article source text
  std::string Data = "-";  // the picture data file; "-" none
  uint64_t DataAt = 0;     // where the picture data begins in it
  uint64_t DataEnd = 0;    // where it ends; 0: at the file's end
  std::string OutDir;
  std::string StartStem = "index";    // the page of "$BEGIN"
  std::vector<std::string> Reserved;  // further stems that no article takes
  SiteContext* Context = nullptr;
  // Nothing is written when "$BEGIN" cannot be rendered: a site with no
  // start page to lead to.
  bool StartRequired = false;
};

struct SiteResult {
  std::vector<zoxel::Failure> LeftOut;  // each named on the console as it was found
  int Pages = 0, Pictures = 0;
};

// Writes the site's files into `out`, which the caller commits: the
// folder, every page, the pictures that buttons name and their pages. The
// only failure is that of a required start article, with the renderer's
// reason.
zoxel::Outcome<SiteResult> WriteSite(const SiteRequest& request, rt::OutputSet& out);

// File stems for `names` (the ids without "$"), in order: a name made only of
// letters, digits, "_", "-" and inner dots keeps itself unless an earlier one
// took it in any case of letters; the others, and "index" which is the start
// page's, get such a name of their own with "-2", "-3", ... Empty for a name
// that can be no file name at all (empty, ".", "..", a slash).
std::vector<std::string> AssignStems(const std::vector<std::string>& names);

// Where a cell's link goes: an article page, a picture page or a back step.
struct CellLink {
  std::string Href;  // relative to the page
  int Back = 0;      // a back step: the pages to go back in the browser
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
