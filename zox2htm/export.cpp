/*
 * Writes the files of one exported article. ExportFiles settles the stem, makes the picture folder
 * and then gathers the text dump, heading pictures, page and ripped pictures in one output set,
 * which is committed at the end. ExportArticle wraps it for the viewer, switching the screen to
 * the console and back, while the batch export calls it directly. The article must already be
 * parsed into the State, and s.Stems must cover its id.
 */
#include "zox2htm/export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/runtime.h"
#include "zox2htm/heading_pictures.h"
#include "zox2htm/html_page.h"
#include "zox2htm/rip_pictures.h"

namespace zox2htm {

void WriteTextDump(const State& s) {
  rt::OutputSet files;
  WriteTextDump(s, files);
  files.Commit();
}

void WriteTextDump(const State& s, rt::OutputSet& files) {
  rt::TextWriter& out = files.AddText(s.BaseName + ".txt");
  std::string line(80, ' ');
  // Short articles have MaxTop 1 and so give 25 lines, blank ones included; the cap keeps the loop
  // inside the buffer.
  const int last = std::min<int>(s.MaxTop + 24, kBufferRows);
  for (int r = 1; r <= last; ++r) {
    const uint8_t* row = s.Row(r);
    for (int c = 0; c < 80; ++c) {
      uint8_t ch = row[c * 2];
      if (ch == 0) ch = ' ';
      else if (ch == '\'') ch = '`';
      line[static_cast<std::size_t>(c)] = static_cast<char>(ch);
    }
    out.WriteLn(line);
  }
}

namespace {

// The folder part of a picture path: up to its last "/", without it; "/"
// for the root; empty when the pictures go to the current folder.
std::string FolderOf(const std::string& path) {
  // "pics/a//" gives "pics/a", "/img" gives "/", and "pics/x" gives "pics", where x is the start
  // of the picture names.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  std::string folder = path.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "/" : folder;
}

}  // namespace

bool MakePictureFolder(const State& s, ExportConsole& console) {
  const std::string folder = FolderOf(s.PictureOutputPath);
  if (folder.empty()) return true;
  struct stat st {};
  int err = 0;
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    // Something that is no folder has the name; stat succeeded and set no errno, so the reason is
    // chosen here.
    err = ENOTDIR;
  } else if (::mkdir(folder.c_str(), 0777) == 0) {
    console.WriteLn(" Making the picture folder " + folder + " ...");
    return true;
  } else {
    // Kept at once, since later calls may change errno. mkdir makes one level only, so a missing
    // parent folder ends up here too.
    err = errno;
  }
  console.WriteLn(" \xFE Chyba: adresar obrazku \"" + folder + "\" nejde vytvorit (" + std::strerror(err) +
                  "), nic nezapisuji !");
  console.Pause();
  return false;
}

bool ExportFiles(State& s, ExportConsole& console) {
  s.BaseName = s.Stems.StemOf(s.CurrentId);
  // Checked before the folder is made, so a refused name leaves nothing behind on the disk.
  if (std::string why = UnsafeNameReason(s.BaseName); !why.empty()) {
    console.WriteLn(" \xFE Chyba: clanek " + s.CurrentId + " nelze exportovat:");
    console.WriteLn("   jmeno souboru \"" + s.BaseName + "\" " + why + ", nic nezapisuji !");
    console.Pause();
    return false;
  }
  if (!MakePictureFolder(s, console)) return false;
  // The article's files appear together when all of them are complete.
  rt::OutputSet files;
  console.WriteLn(" Exporting text ...");
  WriteTextDump(s, files);
  console.WriteLn(" Generating pictures ...");
  // This also puts the saved cells of marked rows back into s.ScreenBuffer, so the steps after it
  // find the article's own colours there.
  GenerateHeadingPictures(s, console, files);
  console.WriteLn(" Converting ...");
  WriteHtmlPage(s, files);
  const int skipped = RipPictures(s, console, files);
  s.ExportedPictures = static_cast<int>(files.size()) - 2;  // all but the text dump and the page
  files.Commit();
  if (skipped > 0) console.Pause();
  return true;
}

void ExportArticle(State& s, pc::Machine& m) {
  s.LastKey = kNoKey;
  const int16_t top = s.Top;
  m.SetVideoMode(3);  // clears the screen and shows the cursor
  m.TextAttr = 7;
  m.MouseHide();
  ExportConsole console = ScreenConsole(m);
  // The result is not needed: on a refusal the reason has been shown with a pause, and the view
  // comes back either way.
  ExportFiles(s, console);
  m.SetCursorShape(0x20, 0);
  s.Top = top;
  m.MouseShow();
}

}  // namespace zox2htm
