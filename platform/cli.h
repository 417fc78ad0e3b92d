// What every program does the same way with its command line before its own
// arguments are read: --help (or -h) prints the program's own usage text, the
// options we added, the files it touches and its exit codes; --version
// prints the version (and says whose the banner's version is); both end with
// exit code 0. An argument that looks like
// an option (it begins with "-" and is not a lone "-") but that the program
// does not know gives the program's usage and exit code 2, instead of being
// taken for a file name.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

#ifndef ZOXEL_VERSION
#define ZOXEL_VERSION "1.0.0"
#endif

namespace cli {

// An option the program knows, and how many of the following arguments are
// its values. An option that starts a mode of its own (--export, --save,
// --png) leaves the arguments behind it to that mode's parser, which names
// its own bad options with its own usage.
struct Option {
  std::string_view Name;
  int Values = 0;
  bool StartsMode = false;
};

// The options of the interactive programs' hosts, taken off by pc::RunInteractive.
inline constexpr Option kScriptOption{"--script", 1};
inline constexpr Option kNoStatusOption{"--no-status", 0};

struct Program {
  std::string_view Name;    // as --version prints it
  std::string_view Help;    // the --help text, UTF-8
  int UsageParagraphs = 1;  // how much of the help text is the program's usage
  std::initializer_list<Option> Options = {};
  // The version the program's own banner shows, the original program's
  // ("v0.6"); --version explains it beside the tool set's. Empty: none.
  std::string_view BannerVersion = {};
};

// The program's usage: the first paragraphs of its help text.
inline std::string_view Usage(const Program& p) {
  std::size_t end = 0;
  for (int k = 0; k < p.UsageParagraphs; ++k) {
    const std::size_t at = p.Help.find("\n\n", end);
    if (at == std::string_view::npos) return p.Help;
    end = at + 2;
  }
  return p.Help.substr(0, end - 1);
}

// Handles --help, -h, --version and unknown options; nothing when the
// program should go on with its arguments.
inline std::optional<int> CommonOptions(int argc, char** argv, const Program& p) {
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    std::fwrite(p.Help.data(), 1, p.Help.size(), stdout);
    if (!p.Help.empty() && p.Help.back() != '\n') std::fputc('\n', stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("%.*s %s\n", static_cast<int>(p.Name.size()), p.Name.data(), ZOXEL_VERSION);
    if (!p.BannerVersion.empty())
      std::printf("The banner's %.*s is the original program's version; %s is the Zoxel tools'.\n",
                  static_cast<int>(p.BannerVersion.size()), p.BannerVersion.data(), ZOXEL_VERSION);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const Option* known = nullptr;
    for (const Option& o : p.Options)
      if (arg == o.Name) known = &o;
    if (known && known->StartsMode) break;
    if (known) {
      i += known->Values;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      const std::string_view usage = Usage(p);
      const std::string line = con::MessageText(std::string(p.Name) + ": unknown option '" + std::string(arg) + "'");
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fwrite(usage.data(), 1, usage.size(), stderr);
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace cli
