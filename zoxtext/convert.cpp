/*
 * Converts text between code page bytes and UTF-8, one function for each direction. Both walk the
 * input once and keep a line and column as they go, which ToUtf8 uses to report where a Ctrl-Z
 * ended the text and FromUtf8 to begin its error messages. ToUtf8 has no failing path, while
 * FromUtf8 gives up at the first malformed byte, and at the first character without a usable byte
 * unless Replace is set.
 */
#include "zoxtext/convert.h"

#include <cstdio>

#include "common/codepage.h"
#include "common/utf8.h"

namespace zoxtext {

namespace {

constexpr char kCtrlZ = 0x1A;

// "line 3, column 14: "
std::string At(const Place& p) {
  return "line " + std::to_string(p.Line) + ", column " + std::to_string(p.Column) + ": ";
}

std::string Hex(char32_t c, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, static_cast<unsigned>(c));
  return buf;
}

// The byte of `c` in a text, or -1: the code page's bytes that end a line or
// the text cannot stand for the characters their glyphs show.
int TextByte(char32_t c) {
  const int b = cp::ByteOf(c);
  // The test on `c` lets a real CR or LF through and refuses only glyphs that share their bytes.
  if (c >= 0x80 && (b == '\r' || b == '\n')) return -1;
  if (b == kCtrlZ) return -1;
  return b;
}

}  // namespace

ToUtf8Result ToUtf8(std::string_view cpBytes) {
  ToUtf8Result r;
  r.Text.reserve(cpBytes.size() + cpBytes.size() / 4);
  Place at;
  for (std::size_t i = 0; i < cpBytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(cpBytes[i]);
    if (b == kCtrlZ) {
      r.CtrlZ = at;
      // The Ctrl-Z itself is not counted: at index 6 of 10 bytes, 3 lie behind it.
      r.BytesBehind = cpBytes.size() - i - 1;
      break;
    }
    if (b == '\r' && i + 1 < cpBytes.size() && cpBytes[i + 1] == '\n') continue;  // the LF ends the line
    // These bypass the glyph table and stay control characters; a lone CR takes a column but
    // starts no line.
    if (b == '\n' || b == '\r' || b == 0) {
      r.Text.push_back(static_cast<char>(b));
    } else {
      cp::AppendUtf8(r.Text, cp::kKamenickyToUnicode[b]);
    }
    if (b == '\n') {
      ++at.Line;
      at.Column = 1;
    } else {
      ++at.Column;
    }
  }
  return r;
}

zoxel::Outcome<FromUtf8Result> FromUtf8(std::string_view text, const FromUtf8Options& options) {
  FromUtf8Result r;
  r.Bytes.reserve(text.size() + text.size() / 16);
  Place at;
  std::size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < text.size()) {
    char32_t c = 0;
    const std::size_t n = utf8::SequenceAt(text, i, c);
    if (n == 0) {
      return zoxel::Failure{At(at) + "byte 0x" + Hex(static_cast<unsigned char>(text[i]), 2) +
                            " is no UTF-8 (is the file in the code page already?)"};
    }
    i += n;
    // `i` is already past `c`, so text[i] is the character after it.
    if (c == '\n' || (c == '\r' && i < text.size() && text[i] == '\n')) {
      if (c == '\r') ++i;
      r.Bytes += "\r\n";
      ++at.Line;
      at.Column = 1;
      continue;
    }
    const int b = TextByte(c);
    if (b >= 0) {
      r.Bytes.push_back(static_cast<char>(b));
    } else if (options.Replace) {
      r.Bytes.push_back('?');
      ++r.Replaced;
    } else {
      std::string shown;
      if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F)) {
        shown = "\"";
        cp::AppendUtf8(shown, c);
        shown += "\" ";
      }
      // A character that has a byte was refused by TextByte, hence the added reason.
      return zoxel::Failure{At(at) + "the code page has no " + shown + "(U+" + Hex(c, 4) + ")" +
                            (c == kCtrlZ || cp::ByteOf(c) >= 0 ? ", its byte would end the line or the text" : "")};
    }
    ++at.Column;
  }
  // TextByte lets no 0x1A through, so this one is the only one in Bytes.
  if (options.CtrlZ) r.Bytes.push_back(kCtrlZ);
  return r;
}

}  // namespace zoxtext
