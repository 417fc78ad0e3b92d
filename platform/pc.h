// One model of the PC the interactive programs ran on: the colour text memory,
// the video modes with the VGA graphics screen and its colour registers, the
// cursor, the keyboard, the mouse driver and the clock. Programs read and
// write it as they read and wrote the hardware; a Host decides where it lives
// (a real terminal, or a script with a virtual clock).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc {

constexpr int kColumns = 80;
constexpr int kRowBytes = 160;
constexpr int kTextBytes = 8000;  // 80 x 50 cells, the largest text mode used
constexpr int kGfxWidth = 320, kGfxHeight = 200;

enum MouseButton : uint8_t { kLeft = 1, kRight = 2, kMiddle = 4 };

// DOS scan codes of the extended keys the programs use.
enum Scan : uint8_t {
  kScanHome = 0x47,
  kScanUp = 0x48,
  kScanPgUp = 0x49,
  kScanLeft = 0x4B,
  kScanRight = 0x4D,
  kScanEnd = 0x4F,
  kScanDown = 0x50,
  kScanPgDn = 0x51,
};

class Host;

// A picture the host shows over the screen, beyond what the PC could: palette
// indices, top row first, and the palette in 8-bit red, green, blue.
struct Picture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  std::array<uint8_t, 768> Rgb{};
};

// Thrown by a scripted host when its script is used up and the program waits
// for input: the run ends with exit code 0.
struct ScriptEnd {};

class Machine {
 public:
  explicit Machine(pc::Host& host);

  // --- memory, read and written directly ---
  std::array<uint8_t, 0x8000> Text{};  // segment B800h (80 x 50 uses 8000)
  std::array<uint8_t, 64000> Frame{};  // segment A000h in mode 13h
  std::array<uint8_t, 768> Dac{};      // colour registers, 6-bit R, G, B

  // --- video state ---
  int Mode = 3;                            // 3 (colour text) or 0x13 (320 x 200 x 256)
  int Rows = 25;                           // text rows: 25, or 50 after loading the 8 x 8 font
  int CursorX = 0, CursorY = 0;            // 0-based hardware cursor
  uint8_t CursorStart = 6, CursorEnd = 7;  // bit 5 of start: invisible
  bool CursorVisible() const { return (CursorStart & 0x20) == 0; }

  // BIOS video service (INT 10h)
  void SetVideoMode(int newMode);                   // AH=0: 3 clears text, 13h clears frame
  void LoadFont8x8();                               // AX=1112h: 50 rows in mode 3
  void SetCursorShape(uint8_t start, uint8_t end);  // AH=1
  // VGA ports: 3C8h DAC write index, 3C9h DAC data (R, G, B in turn).
  void OutPort(uint16_t port, uint8_t value);

  // --- the run time's screen and keyboard unit (1-based coordinates) ---
  uint8_t TextAttr = 7;
  void TextMode(int newRows);      // 25 or 50: mode 3 (+8x8 font), attr 7
  void TextColor(uint8_t colour);  // foreground, bit 4 of colour -> blink
  void GotoXY(int x, int y);
  int WhereX() const { return CursorX + 1; }
  int WhereY() const { return CursorY + 1; }
  void Write(std::string_view bytes);  // 7 bell, 8 back, 10 down, 13 CR
  void WriteLn(std::string_view bytes = {});
  bool KeyPressed();
  uint8_t ReadKey();  // waits; extended: 0, then scan
  void Delay(int ms);
  uint64_t Now() const { return ClockMs; }

  // BIOS keyboard service (INT 16h, AH=0): waits, returns scan << 8 | char.
  uint16_t BiosReadKey();

  // --- mouse driver (INT 33h), positions in pixels, a text cell 8 x 8 ---
  void MouseShow();                                  // function 1
  void MouseHide();                                  // function 2
  void MouseRead(int& x, int& y, uint8_t& buttons);  // function 3
  void MouseSetPos(int x, int y);                    // function 4
  bool PointerVisible() const { return MouseLevel >= 0; }

  // --- input, as the hosts deliver it ---
  // One key, or the mouse as it is now: pointer position in the driver's
  // pixels (0..639 across, 0..rows*8-1 down in text modes, 0..199 in 13h)
  // and the buttons held.
  struct Input {
    enum Kind : uint8_t { Key, ExtendedKey, Mouse };
    Kind Kind = Key;
    uint8_t Code = 0;     // Key: the character; ExtendedKey: the scan code
    int X = 0, Y = 0;     // Mouse
    uint8_t Buttons = 0;  // Mouse: MouseButton bits held
    static Input KeyOf(uint8_t ch) { return {Key, ch, 0, 0, 0}; }
    static Input ExtendedKeyOf(uint8_t scan) { return {ExtendedKey, scan, 0, 0, 0}; }
    static Input MouseAt(int px, int py, uint8_t held) { return {Mouse, 0, px, py, held}; }
  };
  // The one way input reaches the machine, from either host.
  void Deliver(const Input& input);

  // The program has acted on the mouse buttons now held (followed a button,
  // went back): until each is released, the driver reports it as up. A
  // terminal click lasts longer than the programs' waits, and without this
  // one press would act twice. The keyboard is not affected.
  void MousePressUsed();

  bool KeyQueued() const { return !keys_.empty(); }
  std::size_t KeysQueued() const { return keys_.size(); }
  int MouseX() const { return mouseX_; }
  int MouseY() const { return mouseY_; }
  uint8_t MouseButtonsHeld() const { return mouseButtons_; }  // before MousePressUsed's mask

  int MouseLevel = -1;  // the driver's show counter; shown when >= 0
  uint64_t ClockMs = 0;

  void Bell();

  // --- beyond the PC: what the host shows around the screen ---
  // A line about the program's state (code page bytes), which the terminal
  // host shows below the screen where there is a spare row. It is no part of
  // the text memory, so saved screens never hold it.
  void SetStatus(std::string_view text) { status_.assign(text); }
  const std::string& Status() const { return status_; }
  // Shows `picture` in place of the screen until a key or a mouse button is
  // pressed; that key or press is used up. The text memory, the video mode
  // and the pointer stay as they were.
  void ViewPicture(const Picture& picture);
  const Picture* PictureShown() const { return picture_; }
  // The program wants text row `row` (0-based) seen: on a terminal smaller
  // than the screen the window moves to show it, as it follows the pointer.
  void RevealRow(int row) {
    revealRow_ = row;
    ++revealCount_;
  }
  int RevealedRow() const { return revealRow_; }
  unsigned RevealCount() const { return revealCount_; }
  // The same for the columns `first` to `last` (0-based) of the screen: on a
  // terminal narrower than it the window moves so that all of them show (or,
  // when they are wider than the terminal, the first ones).
  void RevealColumns(int first, int last) {
    revealColumns_ = {first, last};
    ++revealColumnsCount_;
  }
  std::pair<int, int> RevealedColumns() const { return revealColumns_; }
  unsigned RevealColumnsCount() const { return revealColumnsCount_; }

  pc::Host& Host;

 private:
  void ScrollUp();
  void NewLine();
  int MouseBottom() const;
  std::deque<uint8_t> keys_;     // bytes as ReadKey gives them
  int mouseX_ = 0, mouseY_ = 0;  // pixels
  uint8_t mouseButtons_ = 0;     // held
  uint8_t usedButtons_ = 0;      // held since MousePressUsed: reported as up
  std::string status_;
  const Picture* picture_ = nullptr;
  int revealRow_ = 0;
  unsigned revealCount_ = 0;
  std::pair<int, int> revealColumns_{0, 0};
  unsigned revealColumnsCount_ = 0;
  uint8_t dacIndex_ = 0;
  int dacComponent_ = 0;
};

// Where the machine lives. The machine calls the host whenever the program
// polls input, sleeps or waits, so the host can show the current picture and
// deliver input.
class Host {
 public:
  virtual ~Host() = default;
  // The program looked for a key (KeyPressed): show the machine
  // as it is now and move arrived input into it. Must not block for long.
  virtual void Poll(Machine& m) = 0;
  // The program blocks until a key is queued.
  virtual void WaitKey(Machine& m) = 0;
  // The program lets `ms` milliseconds pass.
  virtual void Sleep(Machine& m, int ms) = 0;
  virtual void Bell(Machine&) {}
  // The machine switched video mode or text rows.
  virtual void ModeChanged(Machine&) {}
};

// A program that drives the machine: gets the machine and its arguments
// (args[0] is the program's own path) and returns its exit code.
using Program = std::function<int(Machine&, const std::vector<std::string>& args)>;

// Runs an interactive program. Takes the host options off the front of the
// arguments ("--script FILE" picks the scripted host; the terminal host is the
// default; "--no-status" leaves out the terminal host's status line), runs the program, restores the terminal on every
// path and turns Halt, RuntimeError, ScriptEnd and std::bad_alloc into exit codes.
// `refuse`, when given, looks at the program's arguments (the host options
// taken off) before any host is made: a reason it gives is printed on
// standard error and the run ends with exit code 1, with nothing shown.
using Refusal = std::function<std::optional<std::string>(const std::vector<std::string>& args)>;
int RunInteractive(int argc, char** argv, const Program& program, const Refusal& refuse = {});

}  // namespace pc
