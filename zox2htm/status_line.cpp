/*
 * Builds the viewer's status text and the note after an export by joining fields of State; an
 * empty title or note leaves out its separator too.
 */
#include "zox2htm/status_line.h"

namespace zox2htm {

std::string ViewerStatus(const State& s) {
  std::string text = " " + s.CurrentId;
  if (!s.ShownTitle.empty()) text += " " + s.ShownTitle;
  // Top counts from 0, so a Top of 0 starts at row 1.
  text += " | rows " + std::to_string(s.Top + 1) + "-" + std::to_string(s.Top + kViewRows);
  if (!s.StatusNote.empty()) text += " | " + s.StatusNote;
  text += s.Reading ? " | Space/b page, / search, n/N next/previous, right button back, q quit"
                    : " | Space export, Esc quit, right button back, / search";
  return text;
}

std::string ExportNote(const State& s) {
  const int n = s.ExportedPictures;
  return s.BaseName + ".htm, " + s.BaseName + ".txt, " + std::to_string(n) + (n == 1 ? " picture" : " pictures");
}

}  // namespace zox2htm
