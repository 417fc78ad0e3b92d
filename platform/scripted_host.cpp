/*
 * Turns a script of words such as key, move, click and wait into a flat list of input events and
 * plays it to a Machine in place of a keyboard and mouse. ParseScript builds the list; Poll and
 * WaitKey hand it out through Step, sharing next_ (the event to play) and dueAt_ (the clock time
 * before which nothing plays). Time is the Machine's ClockMs, moved on here rather than waited
 * for. When the script is used up, ScriptEnd unwinds the program and RunOn turns it into exit code
 * 0.
 */
#include "platform/scripted_host.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <new>

#include "common/codepage.h"
#include "platform/output_set.h"
#include "platform/runtime.h"

namespace pc {

ScriptError::ScriptError(int l, const std::string& what)
    : std::runtime_error("script line " + std::to_string(l) + ": " + what), Line(l) {}

namespace {

struct NamedKey {
  const char* Name;
  uint8_t Ch;
  uint8_t Scan;
};

constexpr NamedKey kKeys[] = {
    {"esc", 27, 0},         {"escape", 27, 0},          {"enter", 13, 0},
    {"return", 13, 0},      {"space", ' ', 0},          {"tab", 9, 0},
    {"backspace", 8, 0},    {"up", 0, kScanUp},         {"down", 0, kScanDown},
    {"left", 0, kScanLeft}, {"right", 0, kScanRight},   {"home", 0, kScanHome},
    {"end", 0, kScanEnd},   {"pgup", 0, kScanPgUp},     {"pageup", 0, kScanPgUp},
    {"pgdn", 0, kScanPgDn}, {"pagedown", 0, kScanPgDn},
};

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    std::size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

int Number(std::string_view w, int line, int lo, int hi) {
  int v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  // The parse must use up the whole word, so 12x is refused, and so is +5, since from_chars takes
  // no plus sign.
  if (ec != std::errc() || p != w.data() + w.size() || v < lo || v > hi)
    throw ScriptError(line,
                      "bad number '" + std::string(w) + "' (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
  return v;
}

uint8_t Button(std::string_view w, int line) {
  std::string b = Lower(w);
  if (b == "left") return kLeft;
  if (b == "right") return kRight;
  if (b == "middle") return kMiddle;
  throw ScriptError(line, "unknown button '" + std::string(w) + "' (left, right or middle)");
}

ScriptEvent KeyEvent(std::string_view w, int line) {
  ScriptEvent e;
  e.Kind = ScriptEvent::Key;
  e.Line = line;
  // Tested before lowering, so a single character keeps its case, and a digit is a character: A
  // gives 65 and 5 gives 53.
  if (w.size() == 1) {
    e.Ch = static_cast<uint8_t>(w[0]);
    return e;
  }
  std::string name = Lower(w);
  for (const NamedKey& k : kKeys) {
    if (name == k.Name) {
      e.Ch = k.Ch;
      e.Scan = k.Scan;
      return e;
    }
  }
  if (name.size() == 4 && name[0] == '0' && name[1] == 'x') {  // a byte in hex: 0x41
    int v = 0;
    auto [p, ec] = std::from_chars(name.data() + 2, name.data() + 4, v, 16);
    if (ec == std::errc() && p == name.data() + 4) {
      e.Ch = static_cast<uint8_t>(v);
      return e;
    }
  }
  throw ScriptError(line, "unknown key '" + std::string(w) + "'");
}

// The bytes of a quoted text: \" \\ \n and \xNN escapes.
std::string QuotedText(std::string_view rest, int line) {
  // The text runs from the first quote on the line to the last, so a quote in between needs no
  // backslash.
  std::size_t a = rest.find('"');
  std::size_t b = rest.rfind('"');
  if (a == std::string_view::npos || b == a) throw ScriptError(line, "text needs a quoted string");
  std::string out;
  for (std::size_t i = a + 1; i < b; ++i) {
    char c = rest[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= b) throw ScriptError(line, "bad escape at the end of the text");
    char n = rest[i];
    if (n == 'n') out.push_back('\r');
    else if (n == 'x') {
      // Both digits must lie before the closing quote at b. For "\x41" the x is at 2 and b at 5,
      // so 4 passes; for "\x4" b is 4 and the escape is refused.
      if (i + 2 >= b) throw ScriptError(line, "bad \\x escape (two hex digits)");
      int v = 0;
      auto [p, ec] = std::from_chars(rest.data() + i + 1, rest.data() + i + 3, v, 16);
      if (ec != std::errc() || p != rest.data() + i + 3) throw ScriptError(line, "bad \\x escape");
      out.push_back(static_cast<char>(v));
      i += 2;
    } else out.push_back(n);
  }
  return out;
}

}  // namespace

std::vector<ScriptEvent> ParseScript(std::string_view text) {
  std::vector<ScriptEvent> events;
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t first = line.find_first_not_of(" \t");
    std::vector<std::string_view> w = Words(line);
    // A line of blanks (any kind, form feeds included) or a comment.
    if (first == std::string_view::npos || line[first] == '#' || w.empty()) {
      if (end == text.size()) break;
      continue;
    }
    std::string verb = Lower(w[0]);
    auto need = [&](std::size_t n) {
      if (w.size() != n) throw ScriptError(lineNo, "'" + verb + "' takes " + std::to_string(n - 1) + " value(s)");
    };
    ScriptEvent e;
    // The wait branch relies on this kind and sets only Ms; the other branches that use e replace
    // it.
    e.Kind = ScriptEvent::Wait;
    e.Line = lineNo;
    if (verb == "key") {
      if (w.size() < 2) throw ScriptError(lineNo, "'key' needs at least one key name");
      for (std::size_t i = 1; i < w.size(); ++i) events.push_back(KeyEvent(w[i], lineNo));
    } else if (verb == "text") {
      // Taken from the raw line, past the four letters of the verb, because the split into words
      // would lose the blanks inside the quotes.
      for (char c : QuotedText(line.substr(first + 4), lineNo)) {
        ScriptEvent k;
        k.Kind = ScriptEvent::Key;
        k.Line = lineNo;
        k.Ch = static_cast<uint8_t>(c);
        events.push_back(k);
      }
    } else if (verb == "move") {
      need(3);
      e.Kind = ScriptEvent::Move;
      e.X = Number(w[1], lineNo, 0, 79);
      e.Y = Number(w[2], lineNo, 0, 49);
      events.push_back(e);
    } else if (verb == "press" || verb == "release") {
      need(2);
      e.Kind = verb == "press" ? ScriptEvent::Press : ScriptEvent::Release;
      e.Button = Button(w[1], lineNo);
      events.push_back(e);
    } else if (verb == "click") {
      if (w.size() != 2 && w.size() != 4)
        throw ScriptError(lineNo, "'click' takes a button and optionally a column and row");
      uint8_t button = Button(w[1], lineNo);
      if (w.size() == 4) {
        // The move goes first so that the press falls on the given cell; without a position the
        // click happens where the mouse is.
        ScriptEvent m;
        m.Kind = ScriptEvent::Move;
        m.Line = lineNo;
        m.X = Number(w[2], lineNo, 0, 79);
        m.Y = Number(w[3], lineNo, 0, 49);
        events.push_back(m);
      }
      ScriptEvent p;
      p.Kind = ScriptEvent::Press;
      p.Line = lineNo;
      p.Button = button;
      events.push_back(p);
      p.Kind = ScriptEvent::Release;
      events.push_back(p);
    } else if (verb == "wait") {
      need(2);
      e.Ms = Number(w[1], lineNo, 0, 100000000);
      events.push_back(e);
    } else if (verb == "save") {
      need(2);
      e.Kind = ScriptEvent::Save;
      e.File = std::string(w[1]);
      events.push_back(e);
    } else {
      throw ScriptError(lineNo, "unknown word '" + std::string(w[0]) + "'");
    }
    if (end == text.size()) break;
  }
  return events;
}

ScriptedHost::ScriptedHost(std::vector<ScriptEvent> events) : events_(std::move(events)) {}

// Applies the script's events that are due, one input event at a time, so the
// program sees every key, move and button change at least once.
void ScriptedHost::Step(Machine& m) {
  // A wait counts from the clock at which it is reached: met at 100, wait 50 sets dueAt_ to 150
  // and the loop stops until then. Waits and saves give the program no input, so the loop runs on
  // past them; an input event ends the call.
  while (next_ < events_.size() && m.ClockMs >= dueAt_) {
    const ScriptEvent& e = events_[next_];
    switch (e.Kind) {
      case ScriptEvent::Wait:
        dueAt_ = m.ClockMs + static_cast<uint64_t>(e.Ms);
        ++next_;
        continue;
      case ScriptEvent::Save: {
        rt::OutputSet set;  // the screen image appears whole or not at all
        set.Add(e.File).WriteExact(m.Text.data(), static_cast<std::size_t>(m.Rows * kRowBytes));
        set.Commit();
        ++next_;
        continue;
      }
      case ScriptEvent::Key:
        // next_ stays put, so this key is tried again at the next call, and later events, mouse
        // ones included, keep their order behind it.
        if (m.KeyQueued()) return;  // the program has not taken the last key yet
        m.Deliver(e.Ch == 0 ? Machine::Input::ExtendedKeyOf(e.Scan) : Machine::Input::KeyOf(e.Ch));
        break;
      // Script cells are 8 by 8 mouse units, so column 79 becomes 632. The held buttons are passed
      // on, which makes a move between press and release a drag.
      case ScriptEvent::Move: m.Deliver(Machine::Input::MouseAt(e.X * 8, e.Y * 8, m.MouseButtonsHeld())); break;
      case ScriptEvent::Press:
        m.Deliver(Machine::Input::MouseAt(m.MouseX(), m.MouseY(), m.MouseButtonsHeld() | e.Button));
        break;
      case ScriptEvent::Release:
        m.Deliver(
            Machine::Input::MouseAt(m.MouseX(), m.MouseY(), static_cast<uint8_t>(m.MouseButtonsHeld() & ~e.Button)));
        break;
    }
    ++next_;
    return;
  }
}

void ScriptedHost::Poll(Machine& m) {
  // Recorded before the end check, so a picture first seen on the last poll still counts. The
  // pointer comparison enters it once, however many polls it stays up.
  if (const Picture* p = m.PictureShown(); p && p != lastPicture_) PicturesShown.emplace_back(p->Width, p->Height);
  lastPicture_ = m.PictureShown();
  if (Finished() && !m.KeyQueued()) throw ScriptEnd{};
  std::size_t before = next_;
  Step(m);
  // Without this a program that only polls would never reach dueAt_. One poll takes up a wait of
  // 5, the next five move the clock on by 5, and the one after them plays the next event.
  if (next_ == before) m.ClockMs += 1;  // a busy poll lets a millisecond pass
}

// With no key queued Step is not held back, so each round uses up at least one event, and the loop
// ends with a key or with ScriptEnd.
void ScriptedHost::WaitKey(Machine& m) {
  while (!m.KeyQueued()) {
    if (Finished()) throw ScriptEnd{};
    if (m.ClockMs < dueAt_) m.ClockMs = dueAt_;  // blocked: time runs on to the next event
    Step(m);
  }
}

// Plays nothing itself: events that fall due during the sleep are left to later calls of Poll or
// WaitKey.
void ScriptedHost::Sleep(Machine& m, int ms) { m.ClockMs += static_cast<uint64_t>(ms); }

Outcome RunOn(Machine& m, const Program& program, const std::vector<std::string>& args) {
  // With no slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  const std::string self = args.empty() ? "program" : args[0].substr(args[0].find_last_of('/') + 1);
  return rt::RunClassified(
      [&] {
        // Caught inside the body, so that RunClassified sees a plain return and not an exception.
        try {
          return program(m, args);
        } catch (const ScriptEnd&) {
          return 0;  // the script used up while the program waited: a normal end
        }
      },
      self);
}

// Each cell is two bytes, of which only the first, the character, is read. Blanks at line ends and
// empty rows at the bottom are dropped, so a blank screen gives an empty string; empty rows
// between lines stay.
std::string ScreenText(const Machine& m) {
  std::vector<std::string> lines;
  for (int r = 0; r < m.Rows; ++r) {
    std::string line;
    for (int c = 0; c < kColumns; ++c) cp::AppendUtf8(line, cp::kKamenickyToUnicode[m.Text[r * kRowBytes + c * 2]]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

}  // namespace pc
