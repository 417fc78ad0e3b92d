// The program-wide state of zox2htm: the article on show, the viewer's
// position, marks and history, and the names an export works with. One State
// is owned by the run function and passed by reference to every unit.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "zox2htm/markup.h"
#include "zox2htm/page_names.h"

namespace zox2htm {

constexpr int kBufferRows = 200;                       // rows 1 to 200
constexpr int kRowBytes = 160;                         // 80 cells of char, attribute
constexpr int kBufferBytes = kBufferRows * kRowBytes;  // 32000
constexpr int kViewRows = 25;
constexpr int kViewBytes = kViewRows * kRowBytes;  // 4000, one screen

// Put in front of every picture reference in the HTML page; it does not
// follow PictureOutputPath.
inline constexpr const char* kPictureUrlPrefix = "../../pictures/";

// One button of the rendered article: the caption cells it covers and the
// article (or picture, or back step "|N") it leads to.
struct ButtonRecord {
  uint16_t Row = 0;     // row that holds it; 0 = the unshown first row
  uint16_t Column = 0;  // 1 to 80, first caption cell
  uint16_t Width = 0;   // caption characters, also those past column 80
  std::string Caption;  // at most 80 characters
  std::string Target;   // at most 80 characters
};

// A row marked as a heading keeps its own cells for the way back.
struct MarkEntry {
  uint8_t Marked = 0;
  std::array<uint8_t, kRowBytes> SavedRow{};
};

// The view of an article the reader left by following a button.
struct HistoryEntry {
  int16_t Top = 0;
  uint16_t PointerColumn = 0;
  uint16_t PointerRow = 0;
  std::string ArticleId;
  std::string ShownTitle;  // what the status line called it
};

// Where a search found its words: the cells of a row of an article, shown
// marked while that article is on show.
struct SearchHit {
  std::string ArticleId;  // empty: no hit
  int Row = 0;            // 1 to 200, as in the screen buffer
  int Column = 0;         // 0 to 79
  int Length = 0;
};

// The viewer's key variable holds this when no key is pending.
constexpr uint8_t kNoKey = 0;

struct State {
  // --- command line ---
  std::string SourceName;  // article source text
  std::string DataName;    // picture data file, opened only by the export
  std::string CurrentId = "$BEGIN";
  std::string PictureOutputPath;  // joined to picture file names as it is
  std::string Title;              // caption of the last button followed
  std::string ShownTitle;         // the title of the article on show, for the status line
  std::string BaseName;           // stem of one export's file names
  // Where each article of SourceName begins; rebuilt when the file changes.
  SourceIndex Index;
  // The stems --export-all gives articles whose ids would share one.
  StemTable Stems;

  // --- the rendered article (ParseArticle) ---
  // Rows 1 to 200, row r at byte (r - 1) * 160.
  std::vector<uint8_t> ScreenBuffer = std::vector<uint8_t>(kBufferBytes, 0);
  // Every button of the article, button b at index b - 1; ButtonCount is its
  // size. The table grows as far as the article needs.
  std::vector<ButtonRecord> ButtonTable;
  uint8_t MaxTop = 1;  // scroll limit

  // --- the viewer ---
  int16_t Top = 0;                                     // rows above the view
  std::array<MarkEntry, kBufferRows + 1> MarkTable{};  // index 1 to 200
  // History[k] is the article left at depth k (index 0 unused); it grows with
  // the depth, which has no fixed limit.
  std::vector<HistoryEntry> History = std::vector<HistoryEntry>(1);
  int HistoryLevel = 1;  // depth of the article on show
  uint8_t LastKey = kNoKey;
  // What the status line says beside the view: what the last export wrote,
  // or why a picture cannot be shown. Cleared when another article opens.
  std::string StatusNote;
  // The reader's mode: no key writes a file and no click marks a row.
  bool Reading = false;
  std::string SearchText;  // the last words searched for, code page bytes
  SearchHit Hit;

  // --- the export ---
  std::array<uint8_t, 768> HeadingPalette{};  // 8-bit after start-up
  uint16_t PageColour = 0;                    // last foreground colour the page writer converted
  bool WithoutPictures = false;               // DataName "-": an issue without pictures, nothing to rip
  bool PicturesSkipped = false;               // a picture could not be ripped in this run
  int ExportedPictures = -1;                  // GIF files the last export wrote; -1 before one

  std::size_t ButtonCount() const { return ButtonTable.size(); }
  uint8_t* Row(int r) { return ScreenBuffer.data() + (r - 1) * kRowBytes; }
  const uint8_t* Row(int r) const { return ScreenBuffer.data() + (r - 1) * kRowBytes; }
  bool IsMarked(int r) const { return r >= 1 && r <= kBufferRows && MarkTable[r].Marked != 0; }
};

}  // namespace zox2htm
