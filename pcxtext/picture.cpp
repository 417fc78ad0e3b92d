/*
 * Turns 8-bit colours into the VGA's 6-bit ones and loads them.
 */
#include "pcxtext/picture.h"

namespace pcxtext {

void ProgramPalette(pc::Machine& m, const Palette8& raw, PcxPalette& palette) {
  for (int i = 0; i < 256; ++i) {
    Rgb& entry = palette[static_cast<std::size_t>(i)];
    for (int c = 0; c < 3; ++c)
      entry[static_cast<std::size_t>(c)] = static_cast<uint8_t>(raw[static_cast<std::size_t>(i * 3 + c)] >> 2);
    // The index port comes first; the three data writes then fill red, green, blue.
    m.OutPort(0x3C8, static_cast<uint8_t>(i));
    m.OutPort(0x3C9, entry[0]);
    m.OutPort(0x3C9, entry[1]);
    m.OutPort(0x3C9, entry[2]);
  }
}

}  // namespace pcxtext
