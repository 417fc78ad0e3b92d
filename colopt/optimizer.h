// The colour-code optimizer: rewrites article source text so that it carries
// as few colour codes as the screen needs, without changing what any article
// shows in the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace colopt {

struct Statistics {
  uint64_t oldSize = 0;  // bytes read
  uint64_t newSize = 0;  // bytes written, never more than oldSize
};

// Optimizes the whole text `in` as one stream into `out` (replaced; its
// capacity is reused, so repeated calls allocate nothing once it is large
// enough). What is kept unchanged, byte for byte:
//  - id and directive lines (every line that begins with "$") and the
//    operand lines of the directives;
//  - lines that begin with "#", and lines longer than the renderer reads;
//  - a "|" or "||" that the renderer does not read as a number, and buttons;
//  - everything the renderer never reads: text past column 80, past the 255th
//    character of a line, and behind a Ctrl-Z.
// Line ends are never added or removed.
Statistics Optimize(std::string_view in, std::string& out);

}  // namespace colopt
