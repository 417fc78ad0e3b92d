// What the parts of the terminal host share: the clock, unbroken writes and
// the terminal library's numbers for the PC's colours.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::terminal {

// Milliseconds of a steady clock.
uint64_t NowMs();

// Writes all `n` bytes to `fd`, going on after interruptions; allocates
// nothing, so that a signal handler can use it.
void WriteAll(int fd, const char* p, std::size_t n);

// DOS colour numbers (blue = 1, red = 4) to the terminal library's (red = 1, blue = 4).
extern const int kCursesColour[8];

}  // namespace pc::terminal
