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
#include <string>
#include <string_view>
#include <vector>

namespace pc {

constexpr int kColumns = 80;
constexpr int kRowBytes = 160;
constexpr int kTextBytes = 8000;   // 80 x 50 cells, the largest text mode used
constexpr int kGfxWidth = 320, kGfxHeight = 200;

enum MouseButton : uint8_t { kLeft = 1, kRight = 2, kMiddle = 4 };

// DOS scan codes of the extended keys the programs use.
enum Scan : uint8_t {
  kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49, kScanLeft = 0x4B,
  kScanRight = 0x4D, kScanEnd = 0x4F, kScanDown = 0x50, kScanPgDn = 0x51,
};

class Host;

// Thrown by a scripted host when its script is used up and the program waits
// for input: the run ends with exit code 0.
struct ScriptEnd {};

class Machine {
 public:
  explicit Machine(Host& host);

  // --- memory, read and written directly ---
  std::array<uint8_t, 0x8000> text{};       // segment B800h (80 x 50 uses 8000)
  std::array<uint8_t, 64000> frame{};       // segment A000h in mode 13h
  std::array<uint8_t, 768> dac{};           // colour registers, 6-bit R, G, B
  uint8_t* TextMem() { return text.data(); }

  // --- video state ---
  int mode = 3;     // 3 (colour text) or 0x13 (320 x 200 x 256)
  int rows = 25;    // text rows: 25, or 50 after loading the 8 x 8 font
  int cursorX = 0, cursorY = 0;  // 0-based hardware cursor
  uint8_t cursorStart = 6, cursorEnd = 7;  // bit 5 of start: invisible
  bool CursorVisible() const { return (cursorStart & 0x20) == 0; }

  // BIOS video service (INT 10h)
  void SetVideoMode(int newMode);             // AH=0: 3 clears text, 13h clears frame
  void LoadFont8x8();                         // AX=1112h: 50 rows in mode 3
  void SetCursorShape(uint8_t start, uint8_t end);  // AH=1
  // VGA ports: 3C8h DAC write index, 3C9h DAC data (R, G, B in turn).
  void OutPort(uint16_t port, uint8_t value);

  // --- the run time's screen and keyboard unit (1-based coordinates) ---
  uint8_t textAttr = 7;
  void TextMode(int newRows);                 // 25 or 50: mode 3 (+8x8 font), attr 7
  void TextColor(uint8_t colour);             // foreground, bit 4 of colour -> blink
  void TextBackground(uint8_t colour);
  void GotoXY(int x, int y);
  int WhereX() const { return cursorX + 1; }
  int WhereY() const { return cursorY + 1; }
  void ClrScr();
  void Write(std::string_view bytes);         // 7 bell, 8 back, 10 down, 13 CR
  void WriteLn(std::string_view bytes = {});
  bool KeyPressed();
  uint8_t ReadKey();                          // waits; extended: 0, then scan
  void Delay(int ms);
  uint64_t Now() const { return clockMs; }

  // BIOS keyboard service (INT 16h, AH=0): waits, returns scan << 8 | char.
  uint16_t BiosReadKey();

  // --- mouse driver (INT 33h), positions in pixels, a text cell 8 x 8 ---
  void MouseShow();                                   // function 1
  void MouseHide();                                   // function 2
  void MouseRead(int& x, int& y, uint8_t& buttons);   // function 3
  void MouseSetPos(int x, int y);                     // function 4
  bool PointerVisible() const { return mouseLevel >= 0; }

  // --- input and time as the host delivers them ---
  std::deque<uint8_t> keys;     // bytes as ReadKey gives them
  int mouseX = 0, mouseY = 0;   // pixels, 0..639 x 0..rows*8-1
  uint8_t mouseButtons = 0;
  int mouseLevel = -1;          // the driver's show counter; shown when >= 0
  uint64_t clockMs = 0;

  void PushKey(uint8_t ch);          // an ordinary key
  void PushExtendedKey(uint8_t scan);
  void Bell();

  Host& host;

 private:
  void ScrollUp();
  void NewLine();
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
// default), runs the program, restores the terminal on every path and turns
// Halt, RuntimeError, ScriptEnd and std::bad_alloc into exit codes.
int RunInteractive(int argc, char** argv, const Program& program);

}  // namespace pc
