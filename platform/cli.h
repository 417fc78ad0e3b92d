// The options every program answers the same way: --help prints the
// program's own usage text, the options we added, the files it touches and
// its exit codes; --version prints the version. Both end with exit code 0 and
// are only taken as the first argument, so a program's own arguments are read
// as they always were.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

#ifndef ZOXEL_VERSION
#define ZOXEL_VERSION "1.0.0"
#endif

namespace cli {

inline std::optional<int> InfoOptions(int argc, char** argv, std::string_view name, std::string_view help) {
  if (argc < 2) return std::nullopt;
  std::string_view first = argv[1];
  if (first == "--help") {
    std::fwrite(help.data(), 1, help.size(), stdout);
    if (!help.empty() && help.back() != '\n') std::fputc('\n', stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("%.*s %s\n", static_cast<int>(name.size()), name.data(), ZOXEL_VERSION);
    return 0;
  }
  return std::nullopt;
}

}  // namespace cli
