// Terminal input as the PC keyboard and mouse driver report it: the bytes a
// terminal sends (UTF-8 text, cursor and function key sequences, xterm mouse
// reports) decoded into key codes and mouse events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pc {

struct TermEvent {
  enum Kind : uint8_t { Key, Extended, Mouse };
  enum Action : uint8_t { Press, Release, ReleaseAll, Motion };
  Kind Kind = Key;
  uint8_t Code = 0;  // Key: the character byte; Extended: the DOS scan code
  Action Action = Motion;
  uint8_t Button = 0;         // Press, Release: one MouseButton; Motion: buttons held
  bool ButtonsKnown = false;  // Motion: `button` tells the buttons held
  int Col = 0, Row = 0;       // Mouse: 0-based terminal cell
};

// Decodes `bytes` into events appended to `out` and returns how many bytes it
// used. A sequence cut off at the end is left for the next call unless
// `flush` is true (no more bytes came in time): then a lone Esc is the Esc key.
std::size_t DecodeTerminalInput(std::string_view bytes, bool flush, std::vector<TermEvent>& out);

}  // namespace pc
