/*
 * Emulates the PC's screen, palette, keyboard and mouse as plain state that the program changes
 * directly and a host displays. Write and its helpers put character and attribute pairs into Text
 * at the cursor, while OutPort fills the colour registers. Input comes in through Deliver, which
 * queues key bytes for ReadKey and stores the mouse state for MouseRead. KeyPressed, ReadKey and
 * Delay hand control to the host, so a loop that watches the mouse must keep calling one of them
 * to see it change.
 */
#include "platform/pc.h"

#include <algorithm>
#include <cstring>

namespace pc {

Machine::Machine(pc::Host& h) : Host(h) {
  for (int i = 0; i < kTextBytes; i += 2) {
    Text[i] = ' ';
    Text[i + 1] = 7;
  }
}

// ---------------------------------------------------------------- BIOS video

void Machine::SetVideoMode(int newMode) {
  Mode = newMode;
  if (Mode == 0x13) {
    Frame.fill(0);
  } else {
    Mode = 3;
    Rows = 25;
    // Blanks all 50 rows although 25 are in use, so the rows that LoadFont8x8 uncovers right
    // afterwards are empty.
    for (int i = 0; i < kTextBytes; i += 2) {
      Text[i] = ' ';
      Text[i + 1] = 7;
    }
    CursorX = CursorY = 0;
    CursorStart = 6;
    CursorEnd = 7;
  }
  Host.ModeChanged(*this);
}

void Machine::LoadFont8x8() {
  if (Mode != 3) return;
  Rows = 50;
  Host.ModeChanged(*this);
}

void Machine::SetCursorShape(uint8_t start, uint8_t end) {
  CursorStart = start;
  CursorEnd = end;
}

void Machine::OutPort(uint16_t port, uint8_t value) {
  if (port == 0x3C8) {
    dacIndex_ = value;
    dacComponent_ = 0;
  } else if (port == 0x3C9) {
    // The 8-bit index keeps this in bounds: register 255, component 2 gives 767, the last byte of
    // Dac.
    Dac[dacIndex_ * 3 + dacComponent_] = value & 0x3F;
    if (++dacComponent_ == 3) {
      dacComponent_ = 0;
      dacIndex_ = static_cast<uint8_t>(dacIndex_ + 1);
    }
  }
}

// ---------------------------------------------------------------- screen unit

void Machine::TextMode(int newRows) {
  SetVideoMode(3);
  // Must follow SetVideoMode, which puts Rows back to 25.
  if (newRows == 50) LoadFont8x8();
  TextAttr = 7;
}

void Machine::TextColor(uint8_t colour) {
  // A colour above 15 (such as colour + 128, the run time's Blink) sets the blink bit.
  TextAttr = static_cast<uint8_t>((TextAttr & 0x70) | (colour & 0x0F) | ((colour & 0xF0) ? 0x80 : 0));
}

void Machine::GotoXY(int x, int y) {
  if (x < 1 || x > kColumns || y < 1 || y > Rows) return;  // outside the window: ignored
  CursorX = x - 1;
  CursorY = y - 1;
}

void Machine::ScrollUp() {
  std::memmove(Text.data(), Text.data() + kRowBytes, static_cast<std::size_t>((Rows - 1) * kRowBytes));
  uint8_t* last = Text.data() + (Rows - 1) * kRowBytes;
  for (int i = 0; i < kRowBytes; i += 2) {
    last[i] = ' ';
    last[i + 1] = TextAttr;
  }
}

void Machine::NewLine() {
  // On the last row the text moves up and the cursor stays, so CursorY remains below Rows.
  if (CursorY + 1 >= Rows) ScrollUp();
  else ++CursorY;
}

void Machine::Write(std::string_view bytes) {
  for (unsigned char b : bytes) {
    switch (b) {
      case 7: Bell(); break;
      case 8:
        if (CursorX > 0) --CursorX;
        break;
      case 10: NewLine(); break;
      case 13: CursorX = 0; break;
      default: {
        uint8_t* cell = Text.data() + CursorY * kRowBytes + CursorX * 2;
        cell[0] = b;
        cell[1] = TextAttr;
        // The wrap happens at once, not at the next character: filling the bottom right cell
        // scrolls the screen, and 80 characters followed by WriteLn from column 1 move down two
        // rows.
        if (++CursorX == kColumns) {
          CursorX = 0;
          NewLine();
        }
      }
    }
  }
}

void Machine::WriteLn(std::string_view bytes) {
  Write(bytes);
  Write("\r\n");
}

bool Machine::KeyPressed() {
  Host.Poll(*this);
  return !keys_.empty();
}

uint8_t Machine::ReadKey() {
  while (keys_.empty()) Host.WaitKey(*this);
  uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void Machine::Delay(int ms) {
  if (ms > 0) Host.Sleep(*this, ms);
}

uint16_t Machine::BiosReadKey() {
  uint8_t ch = ReadKey();
  // An extended key is two queued bytes: 0 then 0x48 (up) returns 0x4800. An ordinary key has a
  // zero high byte.
  if (ch == 0) return static_cast<uint16_t>(ReadKey() << 8);
  return ch;
}

// ---------------------------------------------------------------- mouse driver

void Machine::MouseShow() {
  // Hides nest but shows stop at 0: after two hides from 0 the level is -2, and two shows are
  // needed.
  if (MouseLevel < 0) ++MouseLevel;
}

void Machine::MouseHide() { --MouseLevel; }

// Reads the state the host last delivered; input arrives at the keyboard polls.
void Machine::MouseRead(int& x, int& y, uint8_t& buttons) {
  x = mouseX_;
  y = mouseY_;
  buttons = static_cast<uint8_t>(mouseButtons_ & ~usedButtons_);
}

void Machine::MouseSetPos(int x, int y) {
  mouseX_ = std::clamp(x, 0, kColumns * 8 - 1);
  mouseY_ = std::clamp(y, 0, MouseBottom());
}

int Machine::MouseBottom() const { return Mode == 0x13 ? kGfxHeight - 1 : Rows * 8 - 1; }

void Machine::MousePressUsed() { usedButtons_ = mouseButtons_; }

// ---------------------------------------------------------------- input

void Machine::Deliver(const Input& in) {
  switch (in.Kind) {
    case Input::Key: keys_.push_back(in.Code); break;
    case Input::ExtendedKey:
      keys_.push_back(0);
      keys_.push_back(in.Code);
      break;
    case Input::Mouse:
      mouseX_ = std::clamp(in.X, 0, kColumns * 8 - 1);
      mouseY_ = std::clamp(in.Y, 0, MouseBottom());
      mouseButtons_ = in.Buttons;
      usedButtons_ &= in.Buttons;  // a released button counts again at its next press
      break;
  }
}

void Machine::Bell() { Host.Bell(*this); }

// ---------------------------------------------------------------- beyond the PC

void Machine::ViewPicture(const Picture& picture) {
  picture_ = &picture;
  MousePressUsed();  // a button still held from the click that asked for it
  // Clears the pointer on every way out, also when a host call throws ScriptEnd, so PictureShown
  // never outlasts the caller's picture.
  struct Restore {
    Machine& M;
    ~Restore() { M.picture_ = nullptr; }
  } restore{*this};
  for (;;) {
    if (KeyPressed()) {
      if (ReadKey() == 0) ReadKey();  // an extended key: its scan code too
      break;
    }
    int x = 0, y = 0;
    uint8_t buttons = 0;
    MouseRead(x, y, buttons);
    if (buttons != 0) {
      MousePressUsed();
      break;
    }
    Delay(10);
  }
}

}  // namespace pc
