#include "platform/pc.h"

#include <algorithm>
#include <cstring>

namespace pc {

Machine::Machine(Host& h) : host(h) {
  for (int i = 0; i < kTextBytes; i += 2) {
    text[i] = ' ';
    text[i + 1] = 7;
  }
}

// ---------------------------------------------------------------- BIOS video

void Machine::SetVideoMode(int newMode) {
  mode = newMode;
  if (mode == 0x13) {
    frame.fill(0);
  } else {
    mode = 3;
    rows = 25;
    for (int i = 0; i < kTextBytes; i += 2) {
      text[i] = ' ';
      text[i + 1] = 7;
    }
    cursorX = cursorY = 0;
    cursorStart = 6;
    cursorEnd = 7;
  }
  host.ModeChanged(*this);
}

void Machine::LoadFont8x8() {
  if (mode != 3) return;
  rows = 50;
  host.ModeChanged(*this);
}

void Machine::SetCursorShape(uint8_t start, uint8_t end) {
  cursorStart = start;
  cursorEnd = end;
}

void Machine::OutPort(uint16_t port, uint8_t value) {
  if (port == 0x3C8) {
    dacIndex_ = value;
    dacComponent_ = 0;
  } else if (port == 0x3C9) {
    dac[dacIndex_ * 3 + dacComponent_] = value & 0x3F;
    if (++dacComponent_ == 3) {
      dacComponent_ = 0;
      dacIndex_ = static_cast<uint8_t>(dacIndex_ + 1);
    }
  }
}

// ---------------------------------------------------------------- screen unit

void Machine::TextMode(int newRows) {
  SetVideoMode(3);
  if (newRows == 50) LoadFont8x8();
  textAttr = 7;
}

void Machine::TextColor(uint8_t colour) {
  // A colour above 15 (such as colour + 128, the run time's Blink) sets the blink bit.
  textAttr = static_cast<uint8_t>((textAttr & 0x70) | (colour & 0x0F) | ((colour & 0xF0) ? 0x80 : 0));
}

void Machine::TextBackground(uint8_t colour) {
  textAttr = static_cast<uint8_t>((textAttr & 0x8F) | ((colour & 7) << 4));
}

void Machine::GotoXY(int x, int y) {
  if (x < 1 || x > kColumns || y < 1 || y > rows) return;  // outside the window: ignored
  cursorX = x - 1;
  cursorY = y - 1;
}

void Machine::ClrScr() {
  for (int i = 0; i < rows * kRowBytes; i += 2) {
    text[i] = ' ';
    text[i + 1] = textAttr;
  }
  cursorX = cursorY = 0;
}

void Machine::ScrollUp() {
  std::memmove(text.data(), text.data() + kRowBytes, static_cast<std::size_t>((rows - 1) * kRowBytes));
  uint8_t* last = text.data() + (rows - 1) * kRowBytes;
  for (int i = 0; i < kRowBytes; i += 2) {
    last[i] = ' ';
    last[i + 1] = textAttr;
  }
}

void Machine::NewLine() {
  if (cursorY + 1 >= rows) ScrollUp();
  else ++cursorY;
}

void Machine::Write(std::string_view bytes) {
  for (unsigned char b : bytes) {
    switch (b) {
      case 7: Bell(); break;
      case 8:
        if (cursorX > 0) --cursorX;
        break;
      case 10: NewLine(); break;
      case 13: cursorX = 0; break;
      default: {
        uint8_t* cell = text.data() + cursorY * kRowBytes + cursorX * 2;
        cell[0] = b;
        cell[1] = textAttr;
        if (++cursorX == kColumns) {
          cursorX = 0;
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
  host.Poll(*this);
  return !keys_.empty();
}

uint8_t Machine::ReadKey() {
  while (keys_.empty()) host.WaitKey(*this);
  uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void Machine::Delay(int ms) {
  if (ms > 0) host.Sleep(*this, ms);
}

uint16_t Machine::BiosReadKey() {
  uint8_t ch = ReadKey();
  if (ch == 0) return static_cast<uint16_t>(ReadKey() << 8);
  return ch;
}

// ---------------------------------------------------------------- mouse driver

void Machine::MouseShow() {
  if (mouseLevel < 0) ++mouseLevel;
}

void Machine::MouseHide() { --mouseLevel; }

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

int Machine::MouseBottom() const { return mode == 0x13 ? kGfxHeight - 1 : rows * 8 - 1; }

void Machine::MousePressUsed() { usedButtons_ = mouseButtons_; }

// ---------------------------------------------------------------- input

void Machine::Deliver(const Input& in) {
  switch (in.kind) {
    case Input::Key: keys_.push_back(in.code); break;
    case Input::ExtendedKey:
      keys_.push_back(0);
      keys_.push_back(in.code);
      break;
    case Input::Mouse:
      mouseX_ = std::clamp(in.x, 0, kColumns * 8 - 1);
      mouseY_ = std::clamp(in.y, 0, MouseBottom());
      mouseButtons_ = in.buttons;
      usedButtons_ &= in.buttons;  // a released button counts again at its next press
      break;
  }
}

void Machine::Bell() { host.Bell(*this); }

// ---------------------------------------------------------------- beyond the PC

void Machine::ViewPicture(const Picture& picture) {
  picture_ = &picture;
  MousePressUsed();  // a button still held from the click that asked for it
  struct Restore {
    Machine& m;
    ~Restore() { m.picture_ = nullptr; }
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
