// The run time's screen unit on the PC model.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "platform/scripted_host.h"

namespace {

// Drives a pc::Machine over a scripted host with an empty script, and checks the attribute byte,
// the text memory and the cursor its screen calls leave behind.
TEST(ScreenUnit, TextColorAboveFifteenBlinks) {
  pc::ScriptedHost host("");
  pc::Machine m(host);
  struct Case {
    uint8_t Colour;
    // Colour 16 + 4 gives 0x84: the low four bits stay, and a value above 15 sets bit 7.
    uint8_t Attr;
  } cases[] = {{15, 0x0F}, {12, 0x0C}, {15 + 128, 0x8F}, {16 + 4, 0x84}, {0, 0x00}};
  for (const Case& c : cases) {
    m.TextAttr = 0x10;  // blue background stays
    m.TextColor(c.Colour);
    EXPECT_EQ(m.TextAttr, 0x10 | c.Attr) << int(c.Colour);
  }
}

TEST(ScreenUnit, WriteScrollsAtTheLastRow) {
  pc::ScriptedHost host("");
  pc::Machine m(host);
  m.GotoXY(1, 25);
  m.TextAttr = 0x1E;
  m.WriteLn("last");
  m.Write("next");
  EXPECT_EQ(pc::ScreenText(m), std::string(23, '\n') + "last\nnext\n");
  EXPECT_EQ(m.Text[24 * 160 + 1], 0x1E);
  EXPECT_EQ(m.WhereY(), 25);
  EXPECT_EQ(m.WhereX(), 5);
}

}  // namespace
