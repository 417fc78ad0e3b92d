// Decoding what a terminal sends into keys and mouse events.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "platform/terminal_input.h"

namespace {

using pc::TermEvent;

// Events as short strings: K41 a key, X48 an extended key, M<action><button>@col,row.
std::string Describe(const std::vector<TermEvent>& ev) {
  std::string s;
  char t[32];
  // The action letter is picked from "PRAM" by the enum's value, so the order of the actions
  // matters: press, release, A for an X10 release, which names no button, and motion.
  for (const TermEvent& e : ev) {
    if (!s.empty()) s += ' ';
    if (e.Kind == TermEvent::Key) std::snprintf(t, sizeof t, "K%02X", e.Code);
    else if (e.Kind == TermEvent::Extended) std::snprintf(t, sizeof t, "X%02X", e.Code);
    else std::snprintf(t, sizeof t, "M%c%d@%d,%d", "PRAM"[e.Action], e.Button, e.Col, e.Row);
    s += t;
  }
  return s;
}

TEST(TerminalInput, DecodesKeysAndMouseReports) {
  // Reports count cells from 1, events from 0. An X10 report adds 32 to each value: 37 and 35 are
  // column 4 and row 2, button byte 32 is a left press and 35 a release. Buttons come out as a
  // mask, so the middle one, 1 in the report, becomes 4.
  struct Case {
    const char* What;
    std::string Bytes;
    std::string Events;
  } cases[] = {
      {"plain keys", "aZ ", "K61 K5A K20"},
      {"Enter, LF, backspace", "\r\n\x7f\x08", "K0D K0D K08 K08"},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", "X48 X50 X4D X4B"},
      {"arrows SS3", "\x1bOA\x1bOD", "X48 X4B"},
      {"Home End CSI H F", "\x1b[H\x1b[F", "X47 X4F"},
      {"Home End PgUp PgDn tilde", "\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[7~\x1b[8~", "X47 X4F X49 X51 X47 X4F"},
      {"Insert Delete", "\x1b[2~\x1b[3~", "X52 X53"},
      {"F1 F5 F10", "\x1bOP\x1b[15~\x1b[21~", "X3B X3F X44"},
      {"modified arrow", "\x1b[1;5C", "X4D"},
      {"unknown CSI dropped", "\x1b[200~x", "K78"},
      {"Esc then a key", "\x1bx", "K1B K78"},
      {"double Esc", "\x1b\x1b[A", "K1B X48"},
      {"Czech letters in UTF-8", "\xc4\x8d\xc5\xbe\xc3\xa1\xc5\xaf", "K87 K91 KA0 K96"},
      {"box char typed", "\xe2\x96\x91", "KB0"},
      {"character not in the code page", "\xe2\x82\xac!", "K21"},
      {"stray UTF-8 bytes", "\x80\xc4z", "K7A"},
      {"SGR press, drag, release", "\x1b[<0;11;6M\x1b[<32;12;6M\x1b[<0;12;6m", "MP1@10,5 MM1@11,5 MR1@11,5"},
      {"SGR right and middle", "\x1b[<2;1;1M\x1b[<1;2;2M", "MP2@0,0 MP4@1,1"},
      {"SGR motion without button", "\x1b[<35;80;25M", "MM0@79,24"},
      {"SGR wheel ignored", "\x1b[<64;5;5M", ""},
      {"X10 press and release",
       std::string("\x1b[M") + char(32) + char(33 + 4) + char(33 + 2) + "\x1b[M" + char(35) + char(33 + 4) +
           char(33 + 2),
       "MP1@4,2 MA0@4,2"},
  };
  for (const Case& c : cases) {
    std::vector<TermEvent> ev;
    // The result is the number of bytes used up. Bytes that give no event, such as the wheel
    // report or the stray UTF-8 ones, must be counted too, or they would come back with the next
    // input.
    EXPECT_EQ(pc::DecodeTerminalInput(c.Bytes, false, ev), c.Bytes.size()) << c.What;
    EXPECT_EQ(Describe(ev), c.Events) << c.What;
  }
}

TEST(TerminalInput, CutSequencesWaitForTheirRest) {
  const std::string cuts[] = {"\x1b", "\x1b[", "\x1b[1;5", "\x1b[<0;10", "\x1b[M !", "\x1bO", "\xc4"};
  for (const std::string& cut : cuts) {
    std::vector<TermEvent> ev;
    // The complete key before the cut is delivered at once. The result 1 tells the caller to keep
    // the rest and pass it in again with the bytes that follow.
    std::string bytes = "a" + cut;
    EXPECT_EQ(pc::DecodeTerminalInput(bytes, false, ev), 1u) << Describe(ev);
    EXPECT_EQ(Describe(ev), "K61");
  }
  // With no more bytes coming, a lone Esc is the Esc key; other cut sequences go.
  std::vector<TermEvent> ev;
  EXPECT_EQ(pc::DecodeTerminalInput("\x1b", true, ev), 1u);
  EXPECT_EQ(Describe(ev), "K1B");
  ev.clear();
  // All five bytes are used up without an event, so the tail of a cut sequence does not turn into
  // typed characters.
  EXPECT_EQ(pc::DecodeTerminalInput("\x1b[1;5", true, ev), 5u);
  EXPECT_EQ(Describe(ev), "");
}

}  // namespace
