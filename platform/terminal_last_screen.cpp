// The last text screen as the terminal keeps it when the host ends: lines of
// UTF-8 with ANSI colours, no wider than the terminal, built without
// allocating so that the signal handler can print it too.
#include <algorithm>
#include <cstring>

#include "common/codepage.h"
#include "platform/terminal_host.h"

namespace pc {

namespace {

// DOS colour numbers to the ANSI colour numbers of SGR 30 to 37.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool Blank(uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

// Bounded appends.
struct Out {
  char* Buf;
  std::size_t Cap, Len = 0;
  void Put(const char* s, std::size_t n) {
    if (Len + n > Cap) n = Cap - Len;
    std::memcpy(Buf + Len, s, n);
    Len += n;
  }
  void Put(const char* s) { Put(s, std::strlen(s)); }
  void Num(int v) {
    char t[12];
    int k = 0;
    do {
      t[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v > 0 && k < 11);
    while (k > 0) Put(&t[--k], 1);
  }
  void Utf8(char32_t c) {
    char t[4];
    std::size_t k = 0;
    if (c < 0x80) t[k++] = static_cast<char>(c);
    else if (c < 0x800) {
      t[k++] = static_cast<char>(0xC0 | (c >> 6));
      t[k++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      t[k++] = static_cast<char>(0xE0 | (c >> 12));
      t[k++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      t[k++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    Put(t, k);
  }
};

}  // namespace

std::size_t TerminalHost::RenderAnsi(const Machine& m, char* buf, std::size_t cap, int cols) {
  Out o{buf, cap};
  if (m.Mode != 3) return 0;
  const int rows = std::clamp(m.Rows, 1, 50);
  auto blankCell = [&](int r, int c) {
    const uint8_t* cell = m.Text.data() + r * kRowBytes + c * 2;
    return Blank(cell[0]) && (cell[1] & 0xF0) == 0;
  };
  int lastRow = rows - 1;
  while (lastRow >= 0) {
    bool blank = true;
    for (int c = 0; c < kColumns && blank; ++c) blank = blankCell(lastRow, c);
    if (!blank) break;
    --lastRow;
  }
  for (int r = 0; r <= lastRow; ++r) {
    int end = std::clamp(cols, 1, kColumns);
    while (end > 0 && blankCell(r, end - 1)) --end;
    int prev = -1;
    for (int c = 0; c < end; ++c) {
      uint8_t ch = m.Text[static_cast<std::size_t>(r * kRowBytes + c * 2)];
      uint8_t at = m.Text[static_cast<std::size_t>(r * kRowBytes + c * 2 + 1)];
      if (at != prev) {
        int fg = at & 15, bg = (at >> 4) & 7;
        o.Put("\x1b[0;");
        o.Num((fg < 8 ? 30 : 90) + kAnsiColour[fg & 7]);
        o.Put(";");
        o.Num(40 + kAnsiColour[bg]);
        if (at & 0x80) o.Put(";5");
        o.Put("m");
        prev = at;
      }
      o.Utf8(cp::kKamenickyToUnicode[ch]);
    }
    o.Put(prev >= 0 ? "\x1b[0m\n" : "\n");
  }
  return o.Len;
}

std::string TerminalHost::RenderAnsi(const Machine& m, int cols) {
  std::string s(200000, '\0');
  s.resize(RenderAnsi(m, s.data(), s.size(), cols));
  return s;
}

}  // namespace pc
