/*
 * Turns code page bytes into UTF-8 and sends them through one shared state, which holds the
 * pending output, the cursor column and an optional capture string. Write, WriteLn and WriteAt
 * translate their text and hand it to Emit, which appends it to the capture string or to a buffer
 * that Flush writes to descriptor 1. Buffered bytes go out only when Flush runs, so a caller
 * flushes before it waits or ends. The message and name conversions touch none of this state, but
 * Warn flushes first.
 */
#include "platform/console.h"

#include <unistd.h>

#include "common/codepage.h"
#include "common/utf8.h"

namespace con {

namespace {

struct State {
  std::string* Sink = nullptr;
  bool SinkIsTerminal = false;
  int Column = 1;
  std::string Out;  // pending bytes for standard output
};

State& S() {
  static State s;
  return s;
}

bool IsTerminal() {
  State& s = S();
  if (s.Sink) return s.SinkIsTerminal;
  static const bool tty = ::isatty(1) != 0;
  return tty;
}

void Emit(std::string_view utf8) {
  State& s = S();
  if (s.Sink) s.Sink->append(utf8);
  else s.Out.append(utf8);
  if (s.Out.size() > 4096) Flush();
}

// The column counts characters shown, not UTF-8 bytes: a byte other than newline, carriage return
// and bell moves it by one. From column 1, "ab\rc" leaves it at 2, also off a terminal, where the
// return itself is dropped.
std::string Translate(std::string_view cpBytes, int& column, bool tty) {
  std::string text;
  for (unsigned char b : cpBytes) {
    switch (b) {
      case '\n':
        text.push_back('\n');
        column = 1;
        break;
      case '\r':
        if (tty) text.push_back('\r');
        column = 1;
        break;
      case 7:
        if (tty) text.push_back('\a');
        break;
      default: cp::AppendUtf8(text, cp::kKamenickyToUnicode[b]); ++column;
    }
  }
  return text;
}

}  // namespace

std::string ToUtf8(std::string_view cpBytes) {
  std::string text;
  for (unsigned char b : cpBytes) cp::AppendUtf8(text, cp::kKamenickyToUnicode[b]);
  return text;
}

std::string MessageText(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    char32_t c = 0;
    if (b >= 0x20 && b < 0x7F) {
      text.push_back(static_cast<char>(b));
      ++i;
    } else if (std::size_t n = b >= 0x80 ? utf8::SequenceAt(bytes, i, c) : 0; n > 0 && c > 0x9F) {
      text.append(bytes.substr(i, n));
      i += n;
    } else if (n > 0) {  // a C1 control written in UTF-8: its code page byte
      // Here c is at most 0x9F, so it can index the table: the bytes C2 9B give c = 0x9B and that
      // byte's character.
      cp::AppendUtf8(text, cp::kKamenickyToUnicode[c]);
      i += n;
    } else {
      cp::AppendUtf8(text, cp::kKamenickyToUnicode[b]);
      ++i;
    }
  }
  return text;
}

void Warn(std::string_view line) {
  Flush();
  const std::string text = MessageText(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

uint8_t CodePageByte(char32_t c) {
  // From U+0080 up only the letters and signs of the upper half: the glyph
  // of a control byte stands for no key and no letter of a name.
  const int b = cp::ByteOf(c);
  return c < 0x80 || b >= 0x80 ? static_cast<uint8_t>(b) : 0;
}

std::string CodePageText(std::string_view bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    const std::size_t n = static_cast<unsigned char>(bytes[i]) >= 0x80 ? utf8::SequenceAt(bytes, i, c) : 0;
    if (n == 0) {
      text.push_back(bytes[i++]);
      continue;
    }
    const uint8_t b = CodePageByte(c);
    text.push_back(b != 0 ? static_cast<char>(b) : '?');
    i += n;
  }
  return text;
}

void Write(std::string_view cpBytes) {
  State& s = S();
  Emit(Translate(cpBytes, s.Column, IsTerminal()));
}

void WriteLn(std::string_view cpBytes) {
  Write(cpBytes);
  Emit("\n");
  S().Column = 1;
}

int WhereX() { return S().Column; }

void WriteAt(int x, std::string_view cpBytes, bool cursorAfter) {
  State& s = S();
  if (x < 1) x = 1;
  int before = s.Column;
  int col = x;
  if (IsTerminal()) {
    std::string seq = "\r";
    // The escape moves right from column 1, so x = 5 needs a move of 4. For x = 1 it is left out,
    // as terminals take a count of 0 as 1.
    if (x > 1) seq += "\x1b[" + std::to_string(x - 1) + "C";
    seq += Translate(cpBytes, col, true);
    if (!cursorAfter) {
      seq += "\r";
      if (before > 1) seq += "\x1b[" + std::to_string(before - 1) + "C";
    }
    Emit(seq);
  } else {
    // Run only for its effect on col, so that with cursorAfter WhereX answers as it would on a
    // terminal.
    Translate(cpBytes, col, false);  // left out of non-terminal output
  }
  s.Column = cursorAfter ? col : before;
}

void Flush() {
  State& s = S();
  if (s.Sink || s.Out.empty()) return;
  std::size_t done = 0;
  while (done < s.Out.size()) {
    ssize_t r = ::write(1, s.Out.data() + done, s.Out.size() - done);
    if (r <= 0) break;  // a closed pipe: nothing more can be shown
    done += static_cast<std::size_t>(r);
  }
  s.Out.clear();
}

void CaptureTo(std::string* sink, bool isTerminal) {
  // Must come before the sink is set, since Flush does nothing while there is one.
  Flush();
  S().Sink = sink;
  S().SinkIsTerminal = isTerminal;
  S().Column = 1;
}

void Release() {
  S().Sink = nullptr;
  S().Column = 1;
}

}  // namespace con
