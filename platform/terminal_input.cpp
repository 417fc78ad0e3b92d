#include "platform/terminal_input.h"

#include "common/codepage.h"
#include "platform/console.h"
#include "platform/pc.h"

namespace pc {

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kScanInsert = 0x52, kScanDelete = 0x53;

TermEvent KeyEv(uint8_t ch) {
  TermEvent e;
  e.Kind = TermEvent::Key;
  e.Code = ch;
  return e;
}

TermEvent ExtEv(uint8_t scan) {
  TermEvent e;
  e.Kind = TermEvent::Extended;
  e.Code = scan;
  return e;
}

// Final letter of a cursor-key sequence (CSI x or SS3 x) to its scan code.
uint8_t LetterScan(char c) {
  switch (c) {
    case 'A': return kScanUp;
    case 'B': return kScanDown;
    case 'C': return kScanRight;
    case 'D': return kScanLeft;
    case 'H': return kScanHome;
    case 'F': return kScanEnd;
    case 'P': return 0x3B;  // F1 to F4 (SS3 P to S)
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    default: return 0;
  }
}

// CSI n ~ to its scan code.
uint8_t TildeScan(int n) {
  switch (n) {
    case 1:
    case 7: return kScanHome;
    case 2: return kScanInsert;
    case 3: return kScanDelete;
    case 4:
    case 8: return kScanEnd;
    case 5: return kScanPgUp;
    case 6: return kScanPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<uint8_t>(0x3B + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<uint8_t>(0x40 + n - 17);
    case 23: return 0x85;
    case 24: return 0x86;
    default: return 0;
  }
}

uint8_t ButtonOf(int low2) {
  switch (low2) {
    case 0: return kLeft;
    case 1: return kMiddle;
    case 2: return kRight;
    default: return 0;
  }
}

// Mouse report: `b` the button byte (without the X10 offset), 1-based x, y.
void MouseEv(int b, int x, int y, bool sgrRelease, bool sgr, std::vector<TermEvent>& out) {
  if (b & 64) return;  // wheel: the mouse driver had none
  TermEvent e;
  e.Kind = TermEvent::Mouse;
  e.Col = x - 1;
  e.Row = y - 1;
  int low = b & 3;
  if (b & 32) {
    e.Action = TermEvent::Motion;
    if (sgr) {
      e.ButtonsKnown = true;
      e.Button = ButtonOf(low);
    }
  } else if (sgrRelease) {
    e.Action = TermEvent::Release;
    e.Button = ButtonOf(low);
  } else if (low == 3) {
    e.Action = TermEvent::ReleaseAll;  // X10 reports do not say which button
  } else {
    e.Action = TermEvent::Press;
    e.Button = ButtonOf(low);
  }
  out.push_back(e);
}

// Length of a UTF-8 sequence from its first byte; 0 for a stray byte.
int Utf8Length(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::size_t DecodeTerminalInput(std::string_view s, bool flush, std::vector<TermEvent>& out) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto at = [&](std::size_t k) { return static_cast<uint8_t>(s[k]); };
  while (i < n) {
    uint8_t b = at(i);
    if (b == kEsc) {
      if (i + 1 >= n) {
        if (!flush) return i;
        out.push_back(KeyEv(kEsc));
        return n;
      }
      uint8_t next = at(i + 1);
      if (next == 'O') {  // SS3: keypad cursor and F1 to F4
        if (i + 2 >= n) {
          if (!flush) return i;
          out.push_back(KeyEv(kEsc));
          i += 1;
          continue;
        }
        if (uint8_t scan = LetterScan(s[i + 2])) out.push_back(ExtEv(scan));
        i += 3;
        continue;
      }
      if (next != '[') {  // Esc on its own, followed by another key
        out.push_back(KeyEv(kEsc));
        i += 1;
        continue;
      }
      // CSI: parameters and intermediates, then a final byte 0x40 to 0x7E.
      std::size_t j = i + 2;
      if (j < n && at(j) == 'M') {  // X10 mouse report: three more bytes
        if (j + 3 >= n) {
          if (!flush) return i;
          i = n;  // a cut report: dropped
          continue;
        }
        MouseEv(at(j + 1) - 32, at(j + 2) - 32, at(j + 3) - 32, false, false, out);
        i = j + 4;
        continue;
      }
      bool lt = j < n && at(j) == '<';
      if (lt) ++j;
      int params[4] = {0, 0, 0, 0};
      int count = 0;
      bool any = false;
      while (j < n && ((at(j) >= '0' && at(j) <= '9') || at(j) == ';')) {
        if (at(j) == ';') {
          if (count < 3) ++count;
        } else if (params[count] < 100000) {
          params[count] = params[count] * 10 + (at(j) - '0');
          any = true;
        }
        ++j;
      }
      while (j < n && at(j) >= 0x20 && at(j) <= 0x2F) ++j;  // intermediates
      if (j >= n) {
        if (!flush) return i;
        i = n;  // a cut sequence: dropped
        continue;
      }
      char fin = static_cast<char>(at(j));
      i = j + 1;
      if (lt) {
        if ((fin == 'M' || fin == 'm') && count >= 2) MouseEv(params[0], params[1], params[2], fin == 'm', true, out);
        continue;
      }
      if (fin == '~') {
        if (uint8_t scan = TildeScan(params[0])) out.push_back(ExtEv(scan));
      } else if (uint8_t scan = LetterScan(fin)) {
        // CSI 1 ; modifiers X: the key without its modifiers
        if (fin < 'P' || any) out.push_back(ExtEv(scan));
      }
      continue;
    }
    if (b < 0x80) {
      if (b == 0x7F) b = 8;        // the terminal's backspace
      else if (b == '\n') b = 13;  // Enter
      out.push_back(KeyEv(b));
      ++i;
      continue;
    }
    int len = Utf8Length(b);
    if (len == 0) {
      ++i;  // a stray byte
      continue;
    }
    if (i + static_cast<std::size_t>(len) > n) {
      if (!flush) return i;
      i = n;
      continue;
    }
    char32_t c = b & (0xFF >> (len + 1));
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      uint8_t cont = at(i + static_cast<std::size_t>(k));
      if ((cont & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cont & 0x3F);
    }
    if (!ok) {
      ++i;
      continue;
    }
    i += static_cast<std::size_t>(len);
    if (uint8_t k = con::CodePageByte(c)) out.push_back(KeyEv(k));
  }
  return n;
}

}  // namespace pc
