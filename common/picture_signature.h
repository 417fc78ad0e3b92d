// Pictures of today told apart by the first bytes of their files, not by
// their names: PNG, JPEG and GIF each begin with a signature of several bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace picture {

enum class Kind { kOther, kPng, kJpeg, kGif };

// The bytes KindOf looks at; fewer are fine (a short file is kOther).
constexpr std::size_t kSignatureBytes = 8;

// PNG: its 8-byte signature; GIF: "GIF87a" or "GIF89a"; JPEG: the start of
// image marker FF D8 followed by the first marker of a segment (FF and a
// marker code from C0 to FE).
Kind KindOf(std::span<const uint8_t> first);

// The file's first bytes looked at; kOther when it cannot be read.
Kind KindOfFile(const std::string& name);

// "a PNG picture", "a JPEG picture", "a GIF picture".
std::string_view Describe(Kind kind);

}  // namespace picture
