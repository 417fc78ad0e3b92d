#include "issuepack/packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "issuepack/lzh_coder.h"
#include "issuepack/tests/plain_reader.h"
#include "issuepack/tests/sample_text.h"
#include "platform/console.h"
#include "platform/workers.h"
#include "testing/console_run.h"
#include "testing/scratch_dir.h"

namespace issuepack {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::MakeArticleText;
using testing::MakeRandomBytes;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

using TempDir = zoxel::testing::ScratchDir;
using zoxel::testing::WriteFile;
Bytes ReadFile(const std::string& name) { return zoxel::testing::ReadBytes(name); }

// ------------------------------------------------------------ step reader
// A second reading of a packed stream that lists its steps. It shares only
// the Huffman model with the unit; bits and the position code are read here
// from the code table as the format gives it.

struct Step {
  int Symbol;
  int Position;  // -1 for a literal
  bool operator==(const Step&) const = default;
};

Step Lit(char c) { return {static_cast<uint8_t>(c), -1}; }
Step Copy(int length, int position) { return {253 + length, position}; }

struct PositionRow {
  int First, Last, Length;
  unsigned FirstCode;
};
// Upper 6 bits, code length, first code of the row.
constexpr PositionRow kPositionRows[] = {
    {0, 0, 3, 0b000},      {1, 3, 4, 0b0010},      {4, 11, 5, 0b01010},
    {12, 23, 6, 0b100100}, {24, 47, 7, 0b1100000}, {48, 63, 8, 0b11110000},
};

struct Parsed {
  uint32_t Length = 0;
  std::vector<Step> Steps;
  std::size_t BitsUsed = 0;
};

Parsed ParseSteps(const Bytes& packed) {
  Parsed out;
  out.Length = le::Get32(packed.data());
  std::size_t bit = 32;
  auto next = [&]() -> unsigned {
    if (bit >= packed.size() * 8) throw std::runtime_error("stream ended");
    unsigned b = packed[bit / 8] >> (7 - bit % 8) & 1;
    ++bit;
    return b;
  };
  LzhModel model;
  model.Init();
  uint32_t produced = 0;
  while (produced < out.Length) {
    int n = model.Child[lzh::kRoot];
    while (n < lzh::kNodes) n = model.Child[n + next()];
    int symbol = n - lzh::kNodes;
    model.Update(symbol);
    if (symbol < 256) {
      out.Steps.push_back({symbol, -1});
      ++produced;
      continue;
    }
    unsigned code = 0;
    int len = 0, upper = -1;
    while (upper < 0) {
      code = code << 1 | next();
      ++len;
      for (const auto& row : kPositionRows)
        if (row.Length == len && code >= row.FirstCode && code <= row.FirstCode + (row.Last - row.First))
          upper = row.First + static_cast<int>(code - row.FirstCode);
      if (len > 8) throw std::runtime_error("bad position code");
    }
    unsigned low = 0;
    for (int i = 0; i < 6; ++i) low = low << 1 | next();
    out.Steps.push_back({symbol, upper << 6 | static_cast<int>(low)});
    produced += static_cast<uint32_t>(symbol - 253);
  }
  out.BitsUsed = bit - 32;
  return out;
}

uint64_t Fnv1a(const Bytes& b) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
  return h;
}

// ------------------------------------------------------------ the position code

TEST(PositionCode, TablesFollowTheCodeTable) {
  for (const auto& row : kPositionRows) {
    for (int u = row.First; u <= row.Last; ++u) {
      EXPECT_EQ(lzh::kPosition.Length[u], row.Length) << u;
      EXPECT_EQ(lzh::kPosition.Code[u] >> (8 - row.Length), row.FirstCode + (u - row.First)) << u;
    }
  }
  for (unsigned v = 0; v < 256; ++v) {
    const int u = lzh::kPosition.UpperOf[v];
    const int len = lzh::kPosition.LengthOf[v];
    EXPECT_GE(len, 3);
    EXPECT_LE(len, 8);
    EXPECT_EQ(v >> (8 - len), unsigned(lzh::kPosition.Code[u]) >> (8 - len)) << v;
  }
}

// ------------------------------------------------------------ edge cases

TEST(Packer, AbcIsTheLengthAndThreeLiterals) {
  const Bytes packed = PackText(B("abc"));
  ASSERT_GE(packed.size(), 5u);
  EXPECT_EQ(packed[0], 3);
  EXPECT_EQ(packed[1], 0);
  EXPECT_EQ(packed[2], 0);
  EXPECT_EQ(packed[3], 0);
  // In the starting tree leaf 97 sits under nodes 362, 495, 561, 594, 611,
  // 619, 623, 625 and the root: bits (odd node = 1) 1111 0110 1, root first.
  EXPECT_EQ(packed[4], 0b11110110);
  EXPECT_EQ(packed[5] >> 7, 1);
  const Parsed p = ParseSteps(packed);
  EXPECT_EQ(p.Steps, (std::vector<Step>{Lit('a'), Lit('b'), Lit('c')}));
  EXPECT_EQ(packed.size(), 4 + (p.BitsUsed + 7) / 8);
}

TEST(Packer, LeadingSpacesStartWithACopyFromTheRing) {
  struct Case {
    std::string Text;
    int Length;
  };
  for (const Case& c : {Case{"   x", 3}, Case{"      x", 6}, Case{std::string(100, ' '), 60}}) {
    const Parsed p = ParseSteps(PackText(B(c.Text)));
    ASSERT_FALSE(p.Steps.empty());
    EXPECT_EQ(p.Steps[0].Symbol, 253 + c.Length) << c.Text;
    EXPECT_GE(p.Steps[0].Position, 0);
    EXPECT_EQ(UnpackText(PackText(B(c.Text))), B(c.Text));
  }
}

TEST(Packer, ThreeRepeatedBytesAreACopyTwoAreLiterals) {
  struct Case {
    std::string Text;
    std::vector<Step> Steps;
  };
  const Case cases[] = {
      {"xyzQxyz", {Lit('x'), Lit('y'), Lit('z'), Lit('Q'), Copy(3, 3)}},
      {"xyQxy", {Lit('x'), Lit('y'), Lit('Q'), Lit('x'), Lit('y')}},
      {"abab", {Lit('a'), Lit('b'), Lit('a'), Lit('b')}},
      {"abcabcabc", {Lit('a'), Lit('b'), Lit('c'), Copy(6, 2)}},  // overlapping copy
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSteps(PackText(B(c.Text))).Steps, c.Steps) << c.Text;
}

TEST(Packer, TheNearerOfTwoEqualMatchesIsCoded) {
  // The third "abcde" matches both earlier ones by 5 bytes: 5 back (nearer)
  // or 11 back; the tree meets them in either order.
  for (const std::string text : {"abcde1abcde2abcde3", "abcde3abcde2abcde1"}) {
    const Parsed p = ParseSteps(PackText(B(text)));
    ASSERT_GE(p.Steps.size(), 3u) << text;
    EXPECT_EQ(p.Steps[p.Steps.size() - 2], Copy(5, 5)) << text;
    EXPECT_EQ(p.Steps.back(), Lit(text.back())) << text;
  }
}

TEST(Packer, LongestCopyFromFarthestBack) {
  // 4036 bytes without repeats, then their first 60 again: symbol 313 with
  // position 4035, a copy from 4036 bytes back.
  Bytes text = MakeRandomBytes(4036, 7);
  text.insert(text.end(), text.begin(), text.begin() + 60);
  const Parsed p = ParseSteps(PackText(text));
  EXPECT_EQ(p.Steps.back(), Copy(60, 4035));
  EXPECT_EQ(p.Steps.back().Symbol, 313);
  EXPECT_EQ(UnpackText(PackText(text)), text);
}

TEST(Packer, PaddingBitsAreZero) {
  for (std::size_t n : {1, 2, 3, 17, 100, 5000}) {
    const Bytes packed = PackText(MakeArticleText(n, 3));
    const Parsed p = ParseSteps(packed);
    ASSERT_EQ(packed.size(), 4 + (p.BitsUsed + 7) / 8) << n;
    const int spare = static_cast<int>((8 - p.BitsUsed % 8) % 8);
    EXPECT_EQ(packed.back() & ((1 << spare) - 1), 0) << n;
  }
}

TEST(Packer, EmptySourceIsTheLengthFieldAlone) {
  EXPECT_EQ(PackText({}), Bytes(4, 0));
  EXPECT_EQ(UnpackText(Bytes(4, 0)), Bytes{});
}

// ------------------------------------------------------------ the model

TEST(LzhModel, RebuildComesAtTheStartOfTheUpdateAfterTheLimit) {
  LzhModel m;
  m.Init();
  EXPECT_EQ(m.RootFreq(), 314);
  // Each update adds 1 to the root: 32454 updates bring it to 32768.
  for (int i = 0; i < 32768 - 314; ++i) m.Update((i * 7) % 314);
  EXPECT_EQ(m.RootFreq(), 0x8000);
  const LzhModel before = m;
  // The symbol after the limit is still coded with the unchanged tree.
  const int symbol = 100;
  int lenBefore = 0;
  const uint64_t codeBefore = before.Code(symbol, lenBefore);
  unsigned halvedSum = 0;
  unsigned leafFreq = 0;
  for (int i = 0; i < lzh::kNodes; ++i) {
    if (before.Child[i] >= lzh::kNodes) {
      halvedSum += (before.Freq[i] + 1) / 2;
      if (before.Child[i] == symbol + lzh::kNodes) leafFreq = before.Freq[i];
    }
  }
  m.Update(symbol);
  // The update rebuilt first (halved frequencies), then counted the symbol.
  EXPECT_EQ(m.RootFreq(), halvedSum + 1);
  EXPECT_EQ(m.Freq[m.Parent[symbol + lzh::kNodes]], (leafFreq + 1) / 2 + 1);
  // A stream coding this symbol at this moment uses the code from before.
  int len = 0;
  EXPECT_EQ(before.Code(symbol, len), codeBefore);
  // Order and parent links are consistent after the rebuild.
  for (int i = 0; i + 1 < lzh::kNodes; ++i) EXPECT_LE(m.Freq[i], m.Freq[i + 1]) << i;
  for (int j = lzh::kSymbols; j < lzh::kNodes; ++j) {
    const int c = m.Child[j];
    EXPECT_EQ(m.Freq[j], m.Freq[c] + m.Freq[c + 1]) << j;
  }
}

TEST(Packer, StreamsAcrossTheRebuildReadBack) {
  // Random bytes are nearly all literals: far more than 32768 symbols.
  const Bytes text = MakeRandomBytes(200000, 11);
  const Bytes packed = PackText(text);
  EXPECT_GT(ParseSteps(packed).Steps.size(), 3u * 32768u);
  EXPECT_EQ(UnpackText(packed), text);
}

// ------------------------------------------------------------ PackFile

using zoxel::testing::ConsoleCapture;

const std::string kPackMessage = " \xFE Pan Huffman provede svoji pracicku:    ";

// The counters written in place ("\r", ESC "[" n "C", the text, "\r"):
// column (1-based) and the three characters.
std::vector<std::pair<int, std::string>> Counters(const std::string& screen) {
  std::vector<std::pair<int, std::string>> out;
  for (std::size_t at = screen.find("\r\x1b["); at != std::string::npos; at = screen.find("\r\x1b[", at + 1)) {
    const std::size_t c = screen.find('C', at);
    if (c == std::string::npos || c + 4 >= screen.size() || screen[c + 4] != '\r') continue;
    out.emplace_back(std::stoi(screen.substr(at + 3, c - at - 3)) + 1, screen.substr(c + 1, 3));
  }
  return out;
}

// LzhEncode's stream for `text` (the byte-at-a-time coder behind the
// callbacks); `readsAfterEnd` gets its read attempts after the end.
Bytes PackByBytes(const Bytes& text, int* readsAfterEnd = nullptr) {
  Bytes out(4);
  le::Put32(out.data(), static_cast<uint32_t>(text.size()));
  std::size_t pos = 0;
  int after = 0;
  uint32_t size = 0;
  LzhEncode(
      size,
      [&](uint8_t* b, uint16_t, uint16_t& got) {
        got = 0;
        if (pos < text.size()) {
          *b = text[pos++];
          got = 1;
        } else {
          ++after;
        }
      },
      [&](const uint8_t* b, uint16_t, uint16_t& w) {
        out.push_back(*b);
        w = 1;
      });
  EXPECT_EQ(size, text.size());
  if (readsAfterEnd != nullptr) *readsAfterEnd = after;
  return out;
}

// Read attempts after the source's end that LzhEncode makes for `text`.
int ReadsAfterEnd(const Bytes& text) {
  int after = 0;
  PackByBytes(text, &after);
  return after;
}

// Packs `text` from dir/src into dir/dst behind the packing message, as on
// a terminal; gives what the console showed.
std::string PackOnTerminal(const TempDir& dir, const Bytes& text) {
  WriteFile(dir.File("src"), text);
  ConsoleCapture cap(/*terminal=*/true);
  con::Write(kPackMessage);
  PackFile(dir.File("src"), dir.File("dst"));
  return cap.Text;
}

TEST(PackFile, CounterFor10000Bytes) {
  TempDir dir;
  const Bytes text = MakeRandomBytes(10000, 5);  // ends in literals
  const std::string screen = PackOnTerminal(dir, text);
  const int after = ReadsAfterEnd(text);
  EXPECT_EQ(after, 60);  // each of the last 60 literals asks once more
  const auto counters = Counters(screen);
  ASSERT_EQ(counters.size(), static_cast<std::size_t>(3 + after));
  for (std::size_t i = 0; i < counters.size(); ++i) {
    char expect[24];
    std::snprintf(expect, sizeof expect, "%3zu", i + 1);
    EXPECT_EQ(counters[i].second, expect) << i;
    // The last three of the message's four blanks.
    EXPECT_EQ(counters[i].first, static_cast<int>(kPackMessage.size()) - 2) << i;
  }
  EXPECT_EQ(ReadFile(dir.File("dst")), PackText(text));
}

TEST(PackFile, CounterWrapsAt256AndIsLeftOutOffATerminal) {
  TempDir dir;
  const Bytes text = MakeRandomBytes(255 * 4096, 9);  // the 256th attempt finds the end
  const std::string screen = PackOnTerminal(dir, text);
  const auto counters = Counters(screen);
  ASSERT_GT(counters.size(), 257u);
  EXPECT_EQ(counters[254].second, "255");
  EXPECT_EQ(counters[255].second, "  0");
  EXPECT_EQ(counters[256].second, "  1");
  EXPECT_EQ(UnpackText(ReadFile(dir.File("dst"))), text);

  std::string plain;
  {
    ConsoleCapture cap(/*terminal=*/false);
    con::Write(kPackMessage);
    PackFile(dir.File("src"), dir.File("dst2"));
    plain = cap.Text;
  }
  EXPECT_EQ(plain, con::ToUtf8(kPackMessage));
}

TEST(PackFile, WritesTheSourceSizeAndTheSameStreamAsInMemory) {
  TempDir dir;
  for (std::size_t n : {0, 1, 4095, 4096, 4097, 8192, 12345}) {
    const Bytes text = MakeArticleText(n, 2);
    WriteFile(dir.File("src"), text);
    ConsoleCapture cap(false);
    PackFile(dir.File("src"), dir.File("dst"));
    const Bytes packed = ReadFile(dir.File("dst"));
    EXPECT_EQ(packed, PackText(text)) << n;
    EXPECT_EQ(UnpackText(packed), text) << n;
  }
}

TEST(PackFile, MissingSourceIsARuntimeError) {
  TempDir dir;
  try {
    PackFile(dir.File("none"), dir.File("dst"));
    FAIL() << "no error";
  } catch (const rt::RuntimeError& e) { EXPECT_EQ(e.Code, rt::kFileNotFound); }
}

TEST(PackFile, FullDiskIsADiskWriteError) {
  TempDir dir;
  WriteFile(dir.File("src"), MakeArticleText(50000, 4));
  rt::faults::Reset();
  rt::faults::FailWriteAt(3);  // the length field, one block, then the disk is full
  try {
    ConsoleCapture cap(false);
    PackFile(dir.File("src"), dir.File("dst"));
    rt::faults::Reset();
    FAIL() << "no error";
  } catch (const rt::RuntimeError& e) {
    rt::faults::Reset();
    EXPECT_EQ(e.Code, rt::kDiskWriteError);
    EXPECT_EQ(e.File, dir.File("dst"));
  }
}

// ------------------------------------------------------------ round trips

struct NamedText {
  const char* Name;
  Bytes Text;
};

std::vector<NamedText> RoundTripTexts() {
  std::vector<NamedText> v;
  v.push_back({"one byte", B("Z")});
  v.push_back({"look-ahead less one", MakeArticleText(59, 1)});
  v.push_back({"look-ahead", MakeArticleText(60, 1)});
  v.push_back({"look-ahead plus one", MakeArticleText(61, 1)});
  v.push_back({"ring less one", MakeArticleText(4095, 1)});
  v.push_back({"ring", MakeArticleText(4096, 1)});
  v.push_back({"ring plus one", MakeArticleText(4097, 1)});
  v.push_back({"two blocks", MakeArticleText(8192, 1)});
  v.push_back({"article", MakeArticleText(310000, 1)});
  v.push_back({"run of a", Bytes(100000, 'a')});
  v.push_back({"run of spaces", Bytes(70000, ' ')});
  v.push_back({"run of zeros", Bytes(9000, 0)});
  Bytes all;
  for (int k = 0; k < 40; ++k)
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>((i * 37 + k) & 0xFF));
  v.push_back({"all byte values", all});
  Bytes mixed = MakeArticleText(30000, 8);
  const Bytes noise = MakeRandomBytes(30000, 8);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), 5000, '=');
  v.push_back({"text, noise, run", mixed});
  return v;
}

TEST(Packer, RoundTrips) {
  for (const auto& [name, text] : RoundTripTexts()) {
    const Bytes packed = PackText(text);
    EXPECT_EQ(UnpackText(packed), text) << name;
  }
}

TEST(Packer, ArticleTextPacksWell) {
  const Bytes text = MakeArticleText(310000, 1);
  const Bytes packed = PackText(text);
  EXPECT_LT(packed.size(), text.size() / 2);
}

// The streams of fixed texts, pinned: the coder may get faster, never
// different.
TEST(Packer, StreamsArePinned) {
  struct Case {
    const char* Name;
    Bytes Text;
    uint64_t Hash;
  };
  const Case cases[] = {
      {"article", MakeArticleText(310000, 1), 10979970435067599282ull},
      {"random", MakeRandomBytes(50000, 3), 8882715969783679985ull},
      {"run", Bytes(20000, 'a'), 14654987193574491977ull},
  };
  for (const Case& c : cases) EXPECT_EQ(Fnv1a(PackText(c.Text)), c.Hash) << c.Name;
}

// The trees kept by worker threads give the lone coder's stream: texts that
// reach back to the ring's start, full matches that replace nodes, more
// positions than the workers may run ahead, every byte value.
TEST(Packer, WorkersGiveTheStreamOfOneCoder) {
  Bytes cycle(70000);
  for (std::size_t i = 0; i < cycle.size(); ++i) cycle[i] = static_cast<uint8_t>(i * 7 + i / 300);
  const std::pair<const char*, Bytes> texts[] = {
      {"short", B("abc")},
      {"one block", MakeArticleText(4097, 3)},
      {"article", MakeArticleText(200000, 4)},
      {"random", MakeRandomBytes(40000, 5)},
      {"run", Bytes(70000, 'a')},
      {"spaces", Bytes(5000, ' ')},
      {"cycle", cycle},
  };
  for (const auto& [name, text] : texts) {
    const Bytes alone = PackTextWith(text, 0);
    for (int workers = 1; workers <= 4; ++workers)
      EXPECT_EQ(PackTextWith(text, workers), alone) << name << " " << workers;
  }
}

// Four workers asked for and fewer threads to be had, down to none: the
// workers that run keep all the trees, or the calling thread codes alone.
TEST(Packer, RefusedThreadsGiveTheSameStream) {
  const Bytes text = MakeArticleText(100000, 6);
  const Bytes alone = PackTextWith(text, 0);
  for (long refuseFrom : {1, 2, 4}) {
    rt::faults::RefuseThreadsFrom(refuseFrom);
    EXPECT_EQ(PackTextWith(text, 4), alone) << "threads refused from the " << refuseFrom << "th";
  }
  rt::faults::RefuseThreadsFrom(0);
}

// The coder of a text in memory walks its trees in its own order; every
// stream stays LzhEncode's. Texts of many kinds, at the lengths where the
// look-ahead, the ring and the pairing of walks change: runs (full matches
// that replace nodes), few letters (deep trees, long equal prefixes),
// noise, repeats from near and from the ring's far end, NULs like the ring
// beyond a short text.
TEST(Packer, TheInMemoryCoderGivesTheByteAtATimeStream) {
  using Make = Bytes (*)(std::size_t, uint32_t);
  const std::pair<const char*, Make> kinds[] = {
      {"article", [](std::size_t n, uint32_t seed) { return MakeArticleText(n, seed); }},
      {"random", [](std::size_t n, uint32_t seed) { return MakeRandomBytes(n, seed); }},
      {"run with flaws",
       [](std::size_t n, uint32_t seed) {
         Bytes t(n, 'a');
         for (std::size_t i = seed % 37; i < n; i += 97 + seed % 50) t[i] = 'b';
         return t;
       }},
      {"two letters",
       [](std::size_t n, uint32_t seed) {
         Bytes t = MakeRandomBytes(n, seed);
         for (uint8_t& c : t) c = 'x' + (c & 1);
         return t;
       }},
      {"blocks",
       [](std::size_t n, uint32_t seed) {
         Bytes t(n);
         for (std::size_t i = 0; i < n; ++i) t[i] = (i / (1 + seed % 70)) % 2 ? ' ' : 'q';
         return t;
       }},
      {"article with noise",
       [](std::size_t n, uint32_t seed) {
         Bytes t = MakeArticleText(n, seed);
         const Bytes noise = MakeRandomBytes(n, seed + 1);
         for (std::size_t i = 0; i < n; ++i)
           if (noise[i] < 2) t[i] = noise[(i + 1) % n];
         return t;
       }},
      {"repeated block",
       [](std::size_t n, uint32_t seed) {
         const std::size_t period = std::size_t{4030} + seed % 12;  // about the ring's reach
         const Bytes base = MakeRandomBytes(period, seed);
         Bytes t(n);
         for (std::size_t i = 0; i < n; ++i) t[i] = base[i % period];
         return t;
       }},
      {"spaces and NULs",
       [](std::size_t n, uint32_t seed) {
         Bytes t(n, ' ');
         for (std::size_t i = seed % 7; i < n; i += 1 + (i * 31 + seed) % 90) t[i] = i % 3 ? ' ' : 0;
         return t;
       }},
  };
  const std::size_t sizes[] = {1, 2, 3, 59, 60, 61, 62, 119, 4035, 4036, 4037, 4096, 4097, 4156, 8192, 30011};
  uint32_t seed = 1;
  for (const auto& [name, make] : kinds) {
    for (std::size_t n : sizes) {
      const Bytes text = make(n, seed++);
      EXPECT_EQ(PackTextWith(text, 0), PackByBytes(text)) << name << ", " << n << " bytes";
    }
  }
}

// PackFile reads a large source ahead for the workers (when the machine has
// the processors for them); the counter still counts as the coder reads.
TEST(PackFile, ALargeSourceCountsAsTheCoderReads) {
  TempDir dir;
  const Bytes text = MakeArticleText(100000, 8);
  const auto counters = Counters(PackOnTerminal(dir, text));
  EXPECT_EQ(counters.size(), static_cast<std::size_t>((text.size() + 4095) / 4096 + ReadsAfterEnd(text)));
  EXPECT_EQ(ReadFile(dir.File("dst")), PackText(text));
}

// ------------------------------------------------------------ the reader

TEST(PackedReader, AStreamCutShortSaysSo) {
  const Bytes text = MakeArticleText(20000, 6);
  const Bytes packed = PackText(text);
  for (std::size_t cut : {std::size_t{4}, std::size_t{5}, std::size_t{100}, packed.size() / 2, packed.size() - 1}) {
    const Bytes cutStream(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
    try {
      UnpackText(cutStream);
      FAIL() << "no error at " << cut;
    } catch (const PackedStreamError& e) {
      EXPECT_NE(std::string(e.what()).find("predcasne"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("z 20000 bajtu"), std::string::npos) << e.what();
    }
    // What was decoded before the end is the text's beginning.
    std::vector<uint8_t> partial;
    EXPECT_THROW(LzhDecode(std::span(cutStream).subspan(4), 20000, partial), PackedStreamError);
    ASSERT_LE(partial.size(), text.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), text.begin())) << cut;
  }
  for (std::size_t cut = 0; cut < 4; ++cut)
    EXPECT_THROW(UnpackText(Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut))),
                 PackedStreamError);
}

TEST(PackedReader, EveryCutOfASmallStreamFailsCleanly) {
  const Bytes text = MakeArticleText(3000, 12);
  const Bytes packed = PackText(text);
  // Only cuts that drop bits the text needs fail: the last byte holds at
  // most 7 padding bits, so every shorter stream fails.
  for (std::size_t cut = 0; cut < packed.size(); ++cut)
    EXPECT_THROW(UnpackText(Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut))),
                 PackedStreamError)
        << cut;
}

TEST(PackedReader, BytesAfterTheStreamAreIgnored) {
  const Bytes text = MakeArticleText(5000, 13);
  Bytes packed = PackText(text);
  packed.insert(packed.end(), {0xFF, 0x00, 0x55});
  EXPECT_EQ(UnpackText(packed), text);
}

// Any code is some string of steps: the reader, which takes the upper
// levels of the tree from a table it keeps in step with the updates, gives
// what the plain reader gives, a bit at a time, and what the second reading
// of the steps finds. Random code reaches tree shapes and rebuilds that
// packed text rarely does.
TEST(PackedReader, AnyCodeReadsAsThePlainReaderReadsIt) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    const Bytes code = MakeRandomBytes(120000, seed);
    std::vector<uint8_t> text, plain;
    EXPECT_THROW(LzhDecode(code, UINT32_MAX, text), PackedStreamError);
    EXPECT_FALSE(testing::PlainUnpack(code, UINT32_MAX, plain));
    EXPECT_EQ(text, plain) << "seed " << seed;
    Bytes packed(4);
    le::Put32(packed.data(), static_cast<uint32_t>(text.size()));
    packed.insert(packed.end(), code.begin(), code.end());
    EXPECT_GT(ParseSteps(packed).Steps.size(), 2u * lzh::kMaxFreq) << "too few steps for a rebuild";
    EXPECT_EQ(UnpackText(packed), text) << "seed " << seed;
  }
}

TEST(PackedReader, AStreamLongerThanItsTextStopsAtTheLength) {
  // A length field smaller than the coded text: the reader gives exactly
  // that many bytes, even in the middle of a copy.
  const Bytes text(300, 'q');
  Bytes packed = PackText(text);
  for (uint32_t n : {1u, 2u, 10u, 299u}) {
    le::Put32(packed.data(), n);
    EXPECT_EQ(UnpackText(packed), Bytes(n, 'q')) << n;
  }
}

}  // namespace
}  // namespace issuepack
