// Pictures on the terminal, mode 13h's 320 x 200 and the pictures the host
// shows over the screen: scaled into half blocks, in 24-bit colour where the
// terminal has it, else in the nearest of the xterm 256 colours.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/terminal_host.h"

namespace pc {

namespace {

// The nearest colour of the xterm 256-colour palette.
int Xterm256(int r, int g, int b) {
  auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  static constexpr int kSteps[6] = {0, 95, 135, 175, 215, 255};
  int lr = level(r), lg = level(g), lb = level(b);
  int cube = 16 + 36 * lr + 6 * lg + lb;
  int cr = kSteps[lr], cg = kSteps[lg], cb = kSteps[lb];
  int grey = (r + g + b) / 3;
  int gi = grey > 238 ? 23 : grey < 8 ? 0 : (grey - 8) / 10;
  int gv = 8 + gi * 10;
  auto dist = [&](int x, int y, int z) { return (x - r) * (x - r) + (y - g) * (y - g) + (z - b) * (z - b); };
  return dist(gv, gv, gv) < dist(cr, cg, cb) ? 232 + gi : cube;
}

}  // namespace

void TerminalHost::PresentGraphics(Machine& m) {
  // Unchanged frame and colour registers: nothing to do.
  if (shownFrame_.size() == m.Frame.size() + m.Dac.size() &&
      std::memcmp(shownFrame_.data(), m.Frame.data(), m.Frame.size()) == 0 &&
      std::memcmp(shownFrame_.data() + m.Frame.size(), m.Dac.data(), m.Dac.size()) == 0)
    return;
  shownFrame_.assign(m.Frame.begin(), m.Frame.end());
  shownFrame_.insert(shownFrame_.end(), m.Dac.begin(), m.Dac.end());
  std::array<uint8_t, 768> rgb;
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((m.Dac[i] & 63) * 255 / 63);
  DrawPicture(m.Frame.data(), kGfxWidth, kGfxHeight, rgb.data(), FitMode13(cols_, lines_), 0, 0);
}

// A picture over the screen: centred in the terminal, above a line saying
// how to come back when the status line is wanted and there is room for it.
void TerminalHost::PresentPicture(const Picture& p) {
  if (shownPicture_ == &p) return;
  shownPicture_ = &p;
  const bool status = opt_.StatusLine && lines_ >= 3;
  const int lines = status ? lines_ - 1 : lines_;
  const PictureFit fit = FitPicture(cols_, lines, p.Width, p.Height);
  DrawPicture(p.Pixels.data(), p.Width, p.Height, p.Rgb.data(), fit, (lines - fit.Lines()) / 2, (cols_ - fit.Cols) / 2);
  if (!status) return;
  std::string text =
      " Picture " + std::to_string(p.Width) + " x " + std::to_string(p.Height) + " | any key or mouse button returns";
  text.resize(static_cast<std::size_t>(cols_), ' ');
  WriteOut("\x1b[" + std::to_string(lines_) + ";1H\x1b[0;7m" + text + "\x1b[0m");
}

// Draws `width` x `height` palette indices as `fit` says, from terminal
// row `top` and column `left`: a cell is two square-ish pixels high, its upper
// half drawn by "▀" in the foreground colour, each the average of the pixels
// it covers.
void TerminalHost::DrawPicture(const uint8_t* pixels, int width, int height, const uint8_t* rgb, const PictureFit& fit,
                               int top, int left) {
  const int w = fit.Cols, h = fit.HalfRows;
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
  auto sample = [&](int cx, int hy, int& r, int& g, int& b) {
    const int x0 = static_cast<int>(int64_t{cx} * width / w);
    const int x1 = std::max(x0 + 1, static_cast<int>(int64_t{cx + 1} * width / w));
    const int y0 = static_cast<int>(int64_t{hy} * height / h);
    const int y1 = std::max(y0 + 1, static_cast<int>(int64_t{hy + 1} * height / h));
    long sr = 0, sg = 0, sb = 0, n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint8_t* c = rgb + 3 * pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
        sr += c[0];
        sg += c[1];
        sb += c[2];
        ++n;
      }
    }
    r = static_cast<int>(sr / n);
    g = static_cast<int>(sg / n);
    b = static_cast<int>(sb / n);
  };
  gfx_.clear();
  int lastRow = -1, lastCol = -1;
  uint32_t lastFg = ~0u, lastBg = ~0u;
  char seq[64];
  for (int row = 0; row * 2 < h && top + row < lines_; ++row) {
    for (int col = 0; col < w && left + col < cols_; ++col) {
      int r1, g1, b1, r2 = 0, g2 = 0, b2 = 0;
      sample(col, row * 2, r1, g1, b1);
      if (row * 2 + 1 < h) sample(col, row * 2 + 1, r2, g2, b2);
      uint32_t fg, bg;
      if (trueColour_) {
        fg = static_cast<uint32_t>(r1 << 16 | g1 << 8 | b1);
        bg = static_cast<uint32_t>(r2 << 16 | g2 << 8 | b2);
      } else {
        fg = static_cast<uint32_t>(Xterm256(r1, g1, b1));
        bg = static_cast<uint32_t>(Xterm256(r2, g2, b2));
      }
      Cell want{fg, bg};
      Cell& have = shadow_[static_cast<std::size_t>((top + row) * cols_ + left + col)];
      if (have == want) continue;
      have = want;
      if (row != lastRow || col != lastCol) {
        std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", top + row + 1, left + col + 1);
        gfx_ += seq;
      }
      if (fg != lastFg || bg != lastBg) {
        if (trueColour_)
          std::snprintf(seq, sizeof seq, "\x1b[38;2;%u;%u;%u;48;2;%u;%u;%um", fg >> 16, (fg >> 8) & 255, fg & 255,
                        bg >> 16, (bg >> 8) & 255, bg & 255);
        else std::snprintf(seq, sizeof seq, "\x1b[38;5;%u;48;5;%um", fg, bg);
        gfx_ += seq;
        lastFg = fg;
        lastBg = bg;
      }
      gfx_ += "\xE2\x96\x80";  // ▀
      lastRow = row;
      lastCol = col + 1;
    }
  }
  if (!gfx_.empty()) {
    gfx_ += "\x1b[0m";
    WriteOut(gfx_);
  }
}

}  // namespace pc
