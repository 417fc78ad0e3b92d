/*
 * Runs the program from the argument list to exit: it loads a picture into the graphics screen,
 * copies its palette indices, maps the palette to text cells and then loops over keys. Each turn
 * of the loop draws the view from that copy, waits for a key, changes the ViewState and clamps it.
 * Drawing does not check bounds, so the clamp has to come before the next draw. The save prompt
 * borrows row 0 of the text memory, and the file is written directly from that memory.
 */
#include "pcxtext/viewer.h"

#include <algorithm>
#include <cstring>

#include "pcxtext/picture_loader.h"
#include "platform/console.h"
#include "platform/output_set.h"
#include "platform/runtime.h"

namespace pcxtext {

namespace {

constexpr uint8_t kEsc = 27, kEnter = 13, kBackspace = 8;
constexpr std::size_t kMaxSaveName = 8;

void ShowHelp(pc::Machine& m) {
  // The first call ends the row on which the palette progress stopped; the next two leave blank
  // rows.
  m.WriteLn();
  m.WriteLn();
  m.WriteLn();
  m.TextColor(15);
  m.WriteLn(TitleBanner());
  m.WriteLn(std::string(57, '='));
  m.WriteLn();
  m.TextColor(10);
  m.WriteLn("While viewing the ANSi, use the following hotkeys:");
  m.WriteLn();
  m.WriteLn();
  m.TextColor(12);
  m.WriteLn("Cursor: Move around           ESC  : Quit");
  m.WriteLn();
  m.WriteLn("+/-   : Zoom in/out           SPACE: Toggle 25/50 rows mode");
  m.WriteLn();
  m.WriteLn("S     : Save as binary file");
  m.WriteLn();
  m.WriteLn();
  m.TextColor(10);
  m.WriteLn("Press any key to start!");
}

// Writes the current view as NAME.BIN; a name the file system refuses rings
// the bell and saves nothing.
void SaveScreen(pc::Machine& m, const std::string& name, int rows) {
  rt::OutputSet set;
  rt::File* f = set.TryAdd(name + ".BIN");
  if (!f) {
    m.Write("\x07");
    return;
  }
  // Saves the text memory as it stands, character and attribute bytes in turn, so the caller must
  // have put row 0 back first.
  f->WriteExact(m.Text.data(), static_cast<std::size_t>(rows * pc::kRowBytes));
  set.Commit();
}

}  // namespace

std::string ReadKeyString(pc::Machine& m) {
  if (!m.KeyPressed()) return std::string(1, '\0');
  uint8_t ch = m.ReadKey();
  if (ch != 0) return std::string(1, static_cast<char>(ch));
  std::string key(1, '\0');
  // An extended key takes two reads, zero and then the scan code. Left unread, the code would pass
  // for an ordinary key next time.
  key.push_back(static_cast<char>(m.ReadKey()));
  return key;
}

std::string WaitKeyString(pc::Machine& m) {
  // Blocking in the host between polls spares the processor; the key read is
  // the same as polling until one arrives.
  while (!m.KeyPressed()) m.Host.WaitKey(m);
  return ReadKeyString(m);
}

// At step 2 with 50 rows the limits are 320 - 160 = 160 and 200 - 100 = 100. For steps 1, 2 and 4
// they are not below 0.
void ClampView(ViewState& v) {
  int maxX = pc::kGfxWidth - pc::kColumns * v.Step;
  int maxY = pc::kGfxHeight - v.Rows * v.Step;
  if (v.X0 > maxX) v.X0 = static_cast<int16_t>(maxX);
  if (v.X0 < 0) v.X0 = 0;
  if (v.Y0 > maxY) v.Y0 = static_cast<int16_t>(maxY);
  if (v.Y0 < 0) v.Y0 = 0;
}

namespace {

// Calls visit(row, column, palette index) for the pixel of every cell.
template <class Visit>
void ForEachCell(const PcxTextState& st, Visit visit) {
  const ViewState& v = st.View;
  for (int r = 0; r < v.Rows; ++r) {
    // At step 4 with 50 rows the last cell reads index 320 * 196 + 316 = 63036, still inside the
    // 64000 pixels.
    const uint8_t* src = st.PictureCopy.data() + pc::kGfxWidth * (v.Y0 + v.Step * r) + v.X0;
    for (int c = 0; c < pc::kColumns; ++c) visit(r, c, src[v.Step * c]);
  }
}

}  // namespace

void DrawView(pc::Machine& m, const PcxTextState& st) {
  ForEachCell(st, [&](int r, int c, uint8_t index) {
    uint8_t* cell = m.Text.data() + r * pc::kRowBytes + 2 * c;
    Cell k = CellFor(st.CellMap, index);
    cell[0] = k.Character;
    cell[1] = k.Attribute;
  });
}

ColourSet ColoursInView(const PcxTextState& st) {
  ColourSet used{};
  // Shares ForEachCell with DrawView, so both sample the same pixels.
  ForEachCell(st, [&](int, int, uint8_t index) { used[index] = true; });
  return used;
}

// From Y0 = 10 at step 2 with 50 rows, the last sampled row is 108, so 109 rows are needed.
int RowsInView(const ViewState& v) { return v.Y0 + v.Step * (v.Rows - 1) + 1; }

void ApplyViewerKey(pc::Machine& m, ViewState& v, const std::string& key) {
  // An arrow moves by two cells whatever the zoom. The result may lie outside the picture until
  // ClampView runs.
  int move = 2 * v.Step;
  if (key.size() > 1) {
    switch (static_cast<uint8_t>(key[1])) {
      case pc::kScanRight: v.X0 = static_cast<int16_t>(v.X0 + move); break;
      case pc::kScanLeft: v.X0 = static_cast<int16_t>(v.X0 - move); break;
      case pc::kScanDown: v.Y0 = static_cast<int16_t>(v.Y0 + move); break;
      case pc::kScanUp: v.Y0 = static_cast<int16_t>(v.Y0 - move); break;
      default: break;
    }
    return;
  }
  switch (key.empty() ? 0 : static_cast<uint8_t>(key[0])) {
    case ' ':
      v.Rows = v.Rows == 50 ? 25 : 50;
      // Row count and text mode change together, since drawing and saving both rely on Rows
      // matching the screen.
      m.TextMode(v.Rows);
      break;
    case '-':
      if (v.Step < 4) v.Step = static_cast<uint8_t>(v.Step * 2);
      break;
    case '+':
      if (v.Step > 1) v.Step = static_cast<uint8_t>(v.Step / 2);
      break;
    default: break;
  }
}

std::string SavePrompt(pc::Machine& m, const ViewState& v) {
  uint8_t backup[pc::kRowBytes];
  std::memcpy(backup, m.Text.data(), sizeof backup);
  std::memset(m.Text.data(), 0, sizeof backup);
  m.TextColor(15);
  std::string name;
  for (;;) {
    m.GotoXY(1, 1);
    // Rewriting the whole prompt on each turn blanks a character that backspace has just removed.
    m.Write("SAVE AS:         .BIN");
    m.GotoXY(10, 1);
    m.Write(name);
    std::string key = WaitKeyString(m);
    uint8_t ch = static_cast<uint8_t>(key[0]);
    if (ch == kBackspace) {
      if (!name.empty()) name.pop_back();
    } else if (ch >= '!' && ch <= '{') {
      // Once the name holds 8 characters, a further one replaces the last.
      if (name.size() < kMaxSaveName) name.push_back(static_cast<char>(ch));
      else name.back() = static_cast<char>(ch);
    } else if (ch == kEnter) {
      // Row 0 must be back before the save, or the file would hold the prompt instead of the
      // picture's top row.
      std::memcpy(m.Text.data(), backup, sizeof backup);
      SaveScreen(m, name, v.Rows);
      return key;
    } else if (ch == kEsc) {
      // Row 0 stays overwritten here, as Esc ends the loop and the text mode is set anew.
      return key;
    }
  }
}

std::string ViewStatus(const ViewState& v) {
  static constexpr const char* kZoom[] = {"", "every pixel", "every 2nd pixel", "", "every 4th pixel"};
  return " zoom " + std::string(kZoom[v.Step]) + " | " + std::to_string(v.Rows) + " rows | pixel " +
         std::to_string(v.X0) + "," + std::to_string(v.Y0) + " top left | arrows move, +/- zoom, Space rows, " +
         "S save, Esc quit";
}

void ViewerLoop(pc::Machine& m, PcxTextState& st) {
  for (;;) {
    m.SetStatus(ViewStatus(st.View));
    DrawView(m, st);
    std::string key = WaitKeyString(m);
    // The help screen says "S : Save as binary file": either case saves.
    if (key == "s" || key == "S") key = SavePrompt(m, st.View);
    // Catches Esc from the view and from the prompt alike, because SavePrompt's key has replaced
    // the s.
    if (key.size() == 1 && key[0] == static_cast<char>(kEsc)) return;
    ApplyViewerKey(m, st.View, key);
    ClampView(st.View);
  }
}

int RunPcxText(pc::Machine& m, const std::vector<std::string>& args) {
  // --fit in front of the picture's name scales it into the screen.
  const bool fit = args.size() > 1 && args[1] == "--fit";
  const std::size_t file = fit ? 2 : 1;
  // With --fit alone, size and file are both 2, so this also reports a missing name.
  if (args.size() <= file) ShowErrorAndExit(m, kNoFileMessage, 2);
  PcxTextState st;
  BuildCandidateTable(st.Candidates);
  m.SetVideoMode(0x13);
  const PictureSize size = LoadPictureOrExit(m, args[file], st.Palette, fit);
  // Said on the console before the terminal shows the picture: it stays
  // there, above the last screen, when the program ends.
  if (std::string note = CutNote(args[file], size, fit); !note.empty()) {
    con::WriteLn(note);
    con::Flush();
  }
  // Later views sample this copy, so it is taken while the graphics screen still holds the
  // picture.
  st.PictureCopy.assign(m.Frame.begin(), m.Frame.end());
  WaitKeyString(m);  // the picture in its own colours until a key
  m.TextMode(25);
  m.TextMode(50);
  BuildCellMap(m, st.Candidates, st.Palette, st.CellMap);
  ShowHelp(m);
  WaitKeyString(m);
  st.View = ViewState{};
  // 80 * 4 = 320 and 50 * 4 = 200, so the view covers the screen exactly.
  if (fit) st.View.Step = 4;  // the picture scaled into the screen is seen whole
  ViewerLoop(m, st);
  m.TextMode(25);
  return 0;
}

}  // namespace pcxtext
