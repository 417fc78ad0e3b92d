// Writes a synthetic old issue program, for the benchmark and for trying the
// tools by hand:  make_old_issue ISSUE PATH [TEXT_BYTES] [large] [damaged] [text=FILE]
// (text=FILE: the article source text it carries, FILE's bytes as they are)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "issuepack/tests/old_program_fixture.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_old_issue ISSUE PATH [TEXT_BYTES] [large] [damaged] [text=FILE]\n");
    return 2;
  }
  issuepack::fixture::OldProgram program;
  program.Issue = std::atoi(argv[1]);
  if (program.Issue < 0 || program.Issue > 6) {
    std::fprintf(stderr, "make_old_issue: the issue is 0 to 6\n");
    return 2;
  }
  if (argc > 3) program.TextSize = std::strtoul(argv[3], nullptr, 10);
  for (int i = 4; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "large") program.PictureSize = issuepack::fixture::PictureSize::Large;
    if (word == "damaged") program.Damaged = true;
    if (word.rfind("text=", 0) == 0) {
      const std::vector<uint8_t> text = issuepack::fixture::ReadFile(word.substr(5));
      program.Articles.assign(text.begin(), text.end());
    }
  }
  const auto written = issuepack::fixture::WriteOldProgram(argv[2], program);
  std::printf("%s: issue %d, %llu bytes, %zu bytes of article text, %zu pictures\n", argv[2], program.Issue,
              static_cast<unsigned long long>(written.Size), written.Articles.size(), written.Pictures.size());
  return 0;
}
