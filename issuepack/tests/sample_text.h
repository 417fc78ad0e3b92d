// Test support: deterministic texts for the codec tests, benchmarks and
// fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace issuepack::testing {

// Text that reads like an issue's article source: Czech words (some with
// Kamenicky letters), lines of at most 77 characters ended by CR LF, colour
// codes such as "|0F", indented headings, blank lines and button lines.
std::vector<uint8_t> MakeArticleText(std::size_t size, uint32_t seed = 1);

// Bytes of a fixed pseudo-random sequence, every value equally likely.
std::vector<uint8_t> MakeRandomBytes(std::size_t size, uint32_t seed = 1);

}  // namespace issuepack::testing
