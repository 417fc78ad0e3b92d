/*
 * Checks the decoder of the old compressed text from the inside out: its code tree, then streams
 * held in memory, then ExtractArticles on real files with the console captured. RefTree and
 * HandStream restate the format on their own, so a mistake shared by encoder and decoder still
 * shows as a difference from their bytes. Decode turns a halt into an Outcome that can be
 * compared; Extract does the same for a whole run, giving exit code, screen and swap file.
 */
#include "issuepack/old_text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "issuepack/tests/old_text_encoder.h"
#include "issuepack/tests/sample_text.h"
#include "platform/console.h"
#include "testing/console_run.h"
#include "testing/scratch_dir.h"

namespace issuepack {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::EncodeOldText;
using testing::MakeArticleText;
using testing::MakeRandomBytes;
using testing::OldTextEncodeOptions;
using testing::OldTextWriter;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

using TempDir = zoxel::testing::ScratchDir;
using zoxel::testing::WriteFile;
Bytes ReadFile(const std::string& name) { return zoxel::testing::ReadBytes(name); }

using zoxel::testing::ConsoleCapture;

// The halt of a decode in memory: code and message; code -1 when it ran through.
struct Outcome {
  int Code = -1;
  std::string Message;
  bool EndsEarly = false;  // stopped as a stream that ends before its end code
  Bytes Text;
};
Outcome Decode(const Bytes& stream) {
  Outcome o;
  try {
    o.Text = DecodeOldText(stream);
  } catch (const oldtext::EndsEarly& h) {
    o.EndsEarly = true;
    o.Code = h.Code;
    o.Message = h.Message;
  } catch (const rt::Halt& h) {
    o.Code = h.Code;
    o.Message = h.Message;
  }
  return o;
}

// ------------------------------------------------------------ a second reading
// The code tree written out again from the format's own steps, in another
// shape (plain int arrays, codes found by a search from the root), and a bit
// writer: hand-made streams built from these share no code with the unit or
// the encoder.

struct RefTree {
  // Slot 0 is unused: node 1 is the root, 1 to 628 are inner nodes and 629 to 1257 the leaves. The
  // 629 leaves stand for 256 byte values, the end code and 6 ranges of 62 copy lengths (256 + 1 +
  // 372).
  int Parent[1258] = {};
  int Freq[1258] = {};
  int LeftChild[629] = {};
  int RightChild[629] = {};

  // Every node but the root starts at 1, inner ones too, so an inner count is not yet the sum of
  // its children; sums appear only along the paths that updates climb. The root stays 0 until the
  // first climb reaches it.
  RefTree() {
    for (int i = 2; i <= 1257; ++i) {
      Parent[i] = i / 2;
      Freq[i] = 1;
    }
    for (int i = 1; i <= 628; ++i) {
      LeftChild[i] = 2 * i;
      RightChild[i] = 2 * i + 1;
    }
  }
  int OtherChildOf(int p, int c) const { return LeftChild[p] == c ? RightChild[p] : LeftChild[p]; }

  // Sums upward from A, whose sibling must be B, until the root is written. The first update of
  // leaf 694 raises it to 2, so node 347 becomes 2 + 1 = 3, node 173 becomes 3 + 1 = 4, and so on.
  void UpdateFreq(int A, int B) {
    for (;;) {
      Freq[Parent[A]] = (Freq[A] + Freq[B]) & 0xFFFF;
      A = Parent[A];
      if (A == 1) break;
      B = OtherChildOf(Parent[A], A);
    }
    // Equality, not a limit: a root that jumps past 2000 is left alone. Halving drops the
    // remainder node by node, so a parent can then differ from the sum of its children until a
    // later climb passes it.
    if (Freq[1] == 2000)
      for (int i = 1; i <= 1257; ++i) Freq[i] >>= 1;
  }

  void UpdateModel(int S) {
    int A = S + 629;
    Freq[A] = (Freq[A] + 1) & 0xFFFF;
    // A leaf right under the root has no grandparent to move up to. It returns before any summing,
    // so its own count grows while the root's stays.
    if (Parent[A] == 1) return;
    int UA = Parent[A];
    UpdateFreq(A, OtherChildOf(UA, A));
    do {
      const int UUA = Parent[UA];
      const int B = OtherChildOf(UUA, UA);
      // B is the sibling of A's parent. A heavier A changes places with it, which makes the codes
      // through A one bit shorter and those through B one longer. On the first 'A', leaf 694 with
      // count 2 beats node 346 with 1: 694 moves under 173, 346 down under 347.
      if (Freq[A] > Freq[B]) {
        if (LeftChild[UUA] == UA) RightChild[UUA] = A;
        else LeftChild[UUA] = A;
        int Other;
        if (LeftChild[UA] == A) {
          LeftChild[UA] = B;
          Other = RightChild[UA];
        } else {
          RightChild[UA] = B;
          Other = LeftChild[UA];
        }
        Parent[B] = UA;
        Parent[A] = UUA;
        // The links must be in place first, as the climb follows Parent. UA has a new child, so
        // its sum and those above it are made again, and the test for 2000 runs once more.
        UpdateFreq(B, Other);
        A = B;
      }
      // With or without a swap this steps to the old parent: after a swap A is B, which now hangs
      // under UA. The loop ends when A is a child of the root.
      A = Parent[A];
      UA = Parent[A];
    } while (UA != 1);
  }

  // Root-first path to the leaf of S, by a search down from the root.
  std::vector<int> CodeOf(int S) const {
    std::vector<int> path;
    // Depth first: a bit is pushed for the side being tried, turned to 1 for the right side and
    // popped when neither side holds the leaf, so on success the path holds just the turns taken.
    std::function<bool(int)> find = [&](int node) {
      if (node == S + 629) return true;
      if (node > 628) return false;
      path.push_back(0);
      if (find(LeftChild[node])) return true;
      path.back() = 1;
      if (find(RightChild[node])) return true;
      path.pop_back();
      return false;
    };
    EXPECT_TRUE(find(1));
    return path;
  }
};

// 16-bit words, most significant bit first, stored little-endian.
class HandStream {
 public:
  void Bit(int b) { bits_.push_back(b); }
  void Symbol(int s) {
    for (int b : tree_.CodeOf(s)) Bit(b);
    tree_.UpdateModel(s);
  }
  void Literal(uint8_t c) { Symbol(c); }
  void End() { Symbol(256); }
  void CopyCode(int range, int length, unsigned extra) {
    // Range 5 with length 64 gives 257 + 310 + 61 = 628, the last symbol. Nothing is checked here,
    // so callers must keep to ranges 0 to 5 and lengths 3 to 64.
    Symbol(257 + range * 62 + length - 3);
    const int n = 4 + 2 * range;                        // 4, 6, 8, 10, 12, 14
    for (int i = 0; i < n; ++i) Bit((extra >> i) & 1);  // least significant first
  }
  Bytes Bytes_() const {
    Bytes out;
    for (std::size_t w = 0; w < bits_.size(); w += 16) {
      unsigned word = 0;
      for (std::size_t i = 0; i < 16; ++i) word = word << 1 | (w + i < bits_.size() ? bits_[w + i] : 0);
      out.push_back(static_cast<uint8_t>(word & 0xFF));
      out.push_back(static_cast<uint8_t>(word >> 8));
    }
    return out;
  }
  const RefTree& tree() const { return tree_; }

 private:
  RefTree tree_;
  std::vector<int> bits_;
};

// ------------------------------------------------------------ the tree

TEST(CodeTree, StartsAsACompleteTree) {
  CodeTree t;
  t.Init();
  EXPECT_EQ(t.Left[1], 2);
  EXPECT_EQ(t.Right[1], 3);
  EXPECT_EQ(t.Left[628], 1256);
  EXPECT_EQ(t.Right[628], 1257);
  EXPECT_EQ(t.Parent[1257], 628);
  EXPECT_EQ(t.Freq[1257], 1);
  EXPECT_EQ(t.Freq[2], 1);
}

TEST(CodeTree, AgreesWithASecondReadingOverManyUpdates) {
  // Skewed symbols: many swaps, and the root passes 2000 again and again.
  CodeTree t;
  t.Init();
  RefTree ref;
  uint32_t x = 12345;
  int halvings = 0;
  for (int n = 0; n < 60000; ++n) {
    // The fixed start gives the same sequence on every run, so a failing update number can be
    // reached again. About a quarter of the symbols are spread over all 629; the rest come from 13
    // characters.
    x = x * 1103515245u + 12345u;
    const unsigned r = (x >> 16) & 0x7FFF;
    const int symbol = r % 4 == 0 ? static_cast<int>(r % 629) : static_cast<int>("etaoin shrdlu"[r % 13]);
    const unsigned rootBefore = t.Freq[1];
    t.Update(symbol);
    ref.UpdateModel(symbol);
    if (t.Freq[1] < rootBefore) ++halvings;
    for (int i = 1; i <= 1257; ++i) {
      ASSERT_EQ(t.Freq[i], ref.Freq[i]) << "update " << n << " node " << i;
      if (i >= 2) { ASSERT_EQ(t.Parent[i], ref.Parent[i]) << "update " << n << " node " << i; }
      if (i <= 628) {
        ASSERT_EQ(t.Left[i], ref.LeftChild[i]) << "update " << n << " node " << i;
        ASSERT_EQ(t.Right[i], ref.RightChild[i]) << "update " << n << " node " << i;
      }
    }
  }
  EXPECT_GT(halvings, 10);
}

TEST(CodeTree, HalvesOnlyWhenTheRootIsExactly2000) {
  struct Case {
    uint16_t Left, Right;
    bool Halved;
  };
  for (const Case& c : {Case{1999, 1, true}, Case{1000, 1000, true}, Case{2000, 1, false}, Case{1998, 1, false}}) {
    CodeTree t;
    t.Init();
    // Nodes 2 and 3 are the root's children, so one call sums them straight into it. With 1999 and
    // 1 the halves are 999 and 0 under a root of 1000; 2000 and 1 make 2001, and nothing is
    // halved.
    t.Freq[2] = c.Left;
    t.Freq[3] = c.Right;
    t.Freq[700] = 7;
    t.UpdateFreq(2, 3);
    const uint16_t root = static_cast<uint16_t>(c.Left + c.Right);
    if (c.Halved) {
      EXPECT_EQ(t.Freq[1], root / 2);
      EXPECT_EQ(t.Freq[2], c.Left / 2);  // the remainder dropped
      EXPECT_EQ(t.Freq[3], c.Right / 2);
      EXPECT_EQ(t.Freq[700], 3);
      EXPECT_EQ(t.Freq[1257], 0);
    } else {
      EXPECT_EQ(t.Freq[1], root);
      EXPECT_EQ(t.Freq[700], 7);
      EXPECT_EQ(t.Freq[1257], 1);
    }
  }
}

TEST(CodeTree, ALeafUnderTheRootOnlyCountsItself) {
  CodeTree t;
  t.Init();
  const int symbol = 'e';
  const int leaf = symbol + oldtext::kLeafBase;
  int updates = 0;
  // Repeating one symbol makes its leaf heavier until swaps have carried it up to the root. The
  // bound turns a tree where that never happens into a failure instead of an endless loop.
  while (t.Parent[leaf] != oldtext::kRoot) {
    t.Update(symbol);
    ASSERT_LT(++updates, 100000);
  }
  const CodeTree before = t;
  t.Update(symbol);
  for (int i = 1; i <= oldtext::kNodes; ++i) {
    EXPECT_EQ(t.Freq[i], before.Freq[i] + (i == leaf ? 1 : 0)) << i;
    if (i >= 2) { EXPECT_EQ(t.Parent[i], before.Parent[i]) << i; }
  }
  EXPECT_EQ(t.Left, before.Left);
  EXPECT_EQ(t.Right, before.Right);
}

// ------------------------------------------------------------ hand-made streams

TEST(OldText, OnlyTheEndCodeDecodesToNothing) {
  // End code 256 is leaf 885 = 1 101110101: from the root right, left, right,
  // right, right, left, right, left, right; then 7 zero bits.
  const Bytes stream = {0x80, 0xBA};
  HandStream h;
  h.End();
  // 885 is 1101110101 in binary. Its leading 1 is the root and not a stored bit; the nine bits
  // after it and the padding make the word 0xBA80, whose low byte is stored first.
  EXPECT_EQ(h.Bytes_(), stream);
  const Outcome o = Decode(stream);
  EXPECT_EQ(o.Code, -1);
  EXPECT_TRUE(o.Text.empty());
}

TEST(OldText, OneLiteralAfterTheTreeHasChanged) {
  // 'A' is leaf 694 = 1 010110110; after its update the end code is
  // 0101110101 (leaf 885 now under 2 -> 3). Words 0x5B2E and 0xA000.
  const Bytes stream = {0x2E, 0x5B, 0x00, 0xA0};
  HandStream h;
  h.Literal('A');
  // The end code has grown from nine bits to ten, so both codes take 19 bits and three run over
  // into the second word. Coded with the starting tree it would come out as other bits.
  h.End();
  EXPECT_EQ(h.Bytes_(), stream);
  EXPECT_EQ(Decode(stream).Text, B("A"));
}

TEST(OldText, CopiesOfEveryRangeAndLength) {
  // A text, then for each range and some lengths a copy whose distance part
  // is the range's lowest, highest and a middle value.
  const Bytes base = MakeRandomBytes(22000, 21);
  HandStream h;
  OldTextWriter w;
  Bytes expect;
  for (uint8_t c : base) {
    h.Literal(c);
    w.Literal(c);
    expect.push_back(c);
  }
  for (int range = 0; range < 6; ++range) {
    // The largest extra of the range: 15 for range 0, 16383 for range 5. The 22000 bytes written
    // first cover even the farthest distance, 21903, so no copy here reaches behind the start of
    // the text.
    const unsigned top = (1u << (4 + 2 * range)) - 1;
    for (int length : {3, 4, 17, 63, 64}) {
      for (unsigned extra : {0u, top / 2, top}) {
        h.CopyCode(range, length, extra);
        w.CopyCode(range, length, extra);
        const std::size_t distance = extra + length + oldtext::kCopyMin[range];
        const std::size_t from = expect.size() - distance;
        for (int i = 0; i < length; ++i) expect.push_back(expect[from + i]);
      }
    }
  }
  h.End();
  w.End();
  const Bytes stream = h.Bytes_();
  EXPECT_EQ(w.Finish(), stream);  // the encoder writes the hand-made stream
  const Outcome o = Decode(stream);
  EXPECT_EQ(o.Code, -1) << o.Message;
  EXPECT_EQ(o.Text, expect);
}

TEST(OldText, EveryLengthOfEveryRangeThroughTheEncoder) {
  OldTextWriter w;
  HandStream h;
  Bytes expect = MakeArticleText(21903, 4);
  for (uint8_t c : expect) {
    w.Literal(c);
    h.Literal(c);
  }
  for (int range = 0; range < 6; ++range) {
    for (int length = 3; length <= 64; ++length) {
      // The modulo keeps the extra inside the range, so Copy has to arrive at the same range by
      // itself. Range 0 with length 17 has extra 17 % 16 = 1 and distance 0 + 17 + 1 = 18.
      const int distance = oldtext::kCopyMin[range] + length + (range * 7 + length) % (1 << (4 + 2 * range));
      w.Copy(distance, length);
      h.CopyCode(range, length, static_cast<unsigned>(distance - length - oldtext::kCopyMin[range]));
      const std::size_t from = expect.size() - static_cast<std::size_t>(distance);
      for (int i = 0; i < length; ++i) expect.push_back(expect[from + i]);
    }
  }
  w.End();
  h.End();
  const Bytes stream = w.Finish();
  EXPECT_EQ(stream, h.Bytes_());
  EXPECT_EQ(DecodeOldText(stream), expect);
}

TEST(OldText, WholeRingCopy) {
  // Range 5, Length 64, all 14 bits set: 5456 + 16383 + 64 = 21903 back,
  // the whole ring; the source is the write position itself.
  const Bytes base = MakeRandomBytes(oldtext::kRingSize + 100, 22);
  HandStream h;
  for (uint8_t c : base) h.Literal(c);
  h.CopyCode(5, 64, 16383);
  h.End();
  Bytes expect = base;
  // The base is 100 bytes longer than the ring, so the source starts at byte 100. Bytes 0 to 99
  // are out of reach by then, and a source counted from the start of the text would give a
  // different result.
  const std::size_t from = base.size() - oldtext::kRingSize;
  expect.insert(expect.end(), base.begin() + static_cast<std::ptrdiff_t>(from),
                base.begin() + static_cast<std::ptrdiff_t>(from + 64));
  EXPECT_EQ(DecodeOldText(h.Bytes_()), expect);

  OldTextWriter w;
  for (uint8_t c : base) w.Literal(c);
  w.Copy(oldtext::kRingSize, 64);
  w.End();
  EXPECT_EQ(w.Finish(), h.Bytes_());
}

TEST(OldText, ACopyFromWhereNothingWasWrittenReadsZeros) {
  HandStream h;
  h.Literal('x');
  h.CopyCode(2, 10, 200);  // 290 bytes back, before the text began
  h.Literal('y');
  h.End();
  Bytes expect = B("x");
  // After one byte, 290 back lies 289 before the start, which is place 21903 - 289 = 21614 of the
  // ring, not yet written. The copy yields zeros and the decode goes on.
  expect.insert(expect.end(), 10, 0);
  expect.push_back('y');
  EXPECT_EQ(DecodeOldText(h.Bytes_()), expect);
}

// ------------------------------------------------------------ the end of the input

TEST(OldText, ACutStreamEndsWithUnexpectedEndOfFile) {
  const Bytes text = MakeArticleText(3000, 5);
  const Bytes stream = EncodeOldText(text);
  // Every cut before the last word loses bits the end code needs; an odd
  // byte at the end is no word and is not read.
  for (std::size_t cut = 0; cut < stream.size(); ++cut) {
    // Cut 0 counts too: an empty stream is an early end and not an empty text, which still has an
    // end code.
    const Outcome o = Decode(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
    ASSERT_EQ(o.Code, 1) << cut;
    EXPECT_EQ(o.Message, "UNEXPECTED END OF FILE") << cut;
    EXPECT_TRUE(o.EndsEarly) << cut;
  }
  EXPECT_EQ(Decode(stream).Text, text);
}

TEST(OldText, BytesAfterTheEndCodeAreNotRead) {
  const Bytes text = MakeArticleText(1000, 6);
  Bytes stream = EncodeOldText(text);
  stream.push_back(0x42);  // an odd byte
  EXPECT_EQ(DecodeOldText(stream), text);
  stream.insert(stream.end(), 20000, 0xFF);
  EXPECT_EQ(DecodeOldText(stream), text);
}

TEST(OldText, ShortReadsAreNotFilledFromTheOldBlock) {
  // Input given a few bytes at a time, odd counts included: the decoder
  // joins them into words and never reuses what an earlier block held.
  const Bytes text = MakeArticleText(30000, 7);
  const Bytes stream = EncodeOldText(text);
  std::size_t pos = 0;
  int call = 0;
  std::vector<std::size_t> asked;
  Bytes out;
  DecodeArticles(
      [&](uint8_t* b, std::size_t n) {
        asked.push_back(n);
        // Gives 1, 8, 2, 9, 3 bytes and so on, at most 13, and 0 only when the stream is used up.
        // Odd counts split a word between two calls.
        const std::size_t k = std::min({n, stream.size() - pos, std::size_t(1 + (call++ * 7) % 13)});
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(pos), k, b);
        pos += k;
        return k;
      },
      [&](const uint8_t* b, std::size_t n) { out.insert(out.end(), b, b + n); }, nullptr);
  EXPECT_EQ(out, text);
  // One byte less than a block is allowed, since half a word may be waiting for its other byte.
  // Short answers must not make the later requests smaller.
  for (std::size_t n : asked) EXPECT_GE(n, oldtext::kInputBlock - 1);
}

TEST(OldText, InputBlocksOf8192OutputBlocksOf4096) {
  const Bytes text = MakeArticleText(50000, 8);
  const Bytes stream = EncodeOldText(text);
  std::size_t pos = 0;
  std::vector<std::size_t> asked, written;
  Bytes out;
  DecodeArticles(
      [&](uint8_t* b, std::size_t n) {
        asked.push_back(n);
        const std::size_t k = std::min(n, stream.size() - pos);
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(pos), k, b);
        pos += k;
        return k;
      },
      [&](const uint8_t* b, std::size_t n) {
        written.push_back(n);
        out.insert(out.end(), b, b + n);
      },
      nullptr);
  EXPECT_EQ(out, text);
  for (std::size_t n : asked) EXPECT_EQ(n, 8192u);
  // Rounded up, with no read beyond that: the end code stops the decoder, which needs no empty
  // block to learn that the input is over.
  EXPECT_EQ(asked.size(), (stream.size() + 8191) / 8192);
  ASSERT_EQ(written.size(), 50000 / 4096 + 1);
  for (std::size_t i = 0; i + 1 < written.size(); ++i) EXPECT_EQ(written[i], 4096u);
  // 50000 bytes are 12 full blocks and a rest of 848, which has to be written at the end code
  // though its block is not full.
  EXPECT_EQ(written.back(), 50000u % 4096);
}

// ------------------------------------------------------------ ExtractArticles

struct Extraction {
  int Code = 0;
  std::string Screen;
  Bytes Swap;
};

// Runs ExtractArticles as the converter does, on `program` (written to a
// file) from `offset`, appending to a swap file that already holds `before`.
Extraction Extract(const TempDir& dir, const Bytes* program, uint32_t offset, uint16_t& progress,
                   const Bytes& before = {}, bool terminal = true) {
  const std::string name = dir.File("zoxel0.exe");
  // A null program writes nothing. The file name is the same for every call on one directory, so
  // the case of a missing file must run before a call that creates it.
  if (program) WriteFile(name, *program);
  Extraction e;
  {
    ConsoleCapture cap(terminal);
    // A halt inside the body becomes the exit code here, so the code below still runs and the
    // tests can see what a failed extraction left in the swap file.
    e.Code = rt::RunMain([&] {
      rt::File swap;
      swap.Create(dir.File("$swap.tmp"));
      swap.WriteExact(before.data(), before.size());
      con::Write(" \xFE Nasel sem zoxel0.exe: konvertuju clanky do datovyho fajlu... ");
      ExtractArticles(name, offset, swap, progress);
      swap.Close();
      return 0;
    });
    e.Screen = cap.Text;
  }
  e.Swap = ReadFile(dir.File("$swap.tmp"));
  return e;
}

// The counters written at column 66 ("\r", ESC "[65C", digits and blanks).
std::vector<std::string> ProgressShown(const std::string& screen) {
  std::vector<std::string> out;
  const std::string at66 = "\r\x1b[65C";
  for (std::size_t at = screen.find(at66); at != std::string::npos; at = screen.find(at66, at + 1)) {
    const std::size_t from = at + at66.size();
    // The blank before a one-digit number is kept, so the tests see the padding as well.
    const std::size_t end = screen.find_first_not_of(" 0123456789", from);
    out.push_back(screen.substr(from, end == std::string::npos ? std::string::npos : end - from));
  }
  return out;
}

TEST(ExtractArticles, OnlyTheEndCodeAddsNothing) {
  TempDir dir;
  Bytes program = MakeRandomBytes(1000, 1);
  const Bytes stream = {0x80, 0xBA};
  program.insert(program.end(), stream.begin(), stream.end());
  uint16_t progress = 0;
  const Extraction e = Extract(dir, &program, 1000, progress, B("held before"));
  EXPECT_EQ(e.Code, 0);
  EXPECT_EQ(e.Swap, B("held before"));
  EXPECT_TRUE(ProgressShown(e.Screen).empty());
}

TEST(ExtractArticles, AppendsBehindWhatTheFileHolds) {
  TempDir dir;
  const Bytes text = MakeArticleText(3000, 9);
  Bytes program = MakeRandomBytes(777, 2);
  const Bytes stream = EncodeOldText(text);
  program.insert(program.end(), stream.begin(), stream.end());
  program.insert(program.end(), 500, 0xEE);  // whatever follows in the program
  uint16_t progress = 0;
  const Extraction e = Extract(dir, &program, 777, progress, B("$PIC\r\n"));
  EXPECT_EQ(e.Code, 0);
  Bytes expect = B("$PIC\r\n");
  expect.insert(expect.end(), text.begin(), text.end());
  EXPECT_EQ(e.Swap, expect);
  EXPECT_TRUE(ProgressShown(e.Screen).empty());  // under 4096 bytes: no counter
  EXPECT_EQ(progress, 0);
}

TEST(ExtractArticles, CounterTwiceFor8192Bytes) {
  TempDir dir;
  const Bytes text = MakeArticleText(8192, 10);
  const Bytes stream = EncodeOldText(text);
  uint16_t progress = 0;
  const Extraction e = Extract(dir, &stream, 0, progress);
  EXPECT_EQ(e.Code, 0);
  EXPECT_EQ(e.Swap, text);
  // Each full block of 4096 bytes adds 3, shown at least two columns wide: 3 after the first
  // block, 6 after the second. Nothing is left over, and the end adds no further step.
  EXPECT_EQ(ProgressShown(e.Screen), (std::vector<std::string>{" 3", " 6"}));
  EXPECT_EQ(progress, 6);
  // The counter is never reset: a second extraction goes on from 6, and
  // grows wider past 99.
  progress = 96;
  const Extraction again = Extract(dir, &stream, 0, progress);
  EXPECT_EQ(ProgressShown(again.Screen), (std::vector<std::string>{"99", "102"}));
}

TEST(ExtractArticles, ACutStreamStopsWithExitCode1) {
  TempDir dir;
  const Bytes text = MakeArticleText(20000, 11);
  const Bytes stream = EncodeOldText(text);
  const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() * 3 / 4));
  uint16_t progress = 0;
  const Extraction e = Extract(dir, &cut, 0, progress, {}, /*terminal=*/false);
  EXPECT_EQ(e.Code, 1);
  EXPECT_NE(e.Screen.find("UNEXPECTED END OF FILE\n"), std::string::npos) << e.Screen;
  // "$swap.tmp" keeps the full blocks written before the end.
  ASSERT_GT(e.Swap.size(), 0u);
  EXPECT_EQ(e.Swap.size() % 4096, 0u);
  // Only as much of the text as was written is compared; what was decoded after the last full
  // block is lost with the halt.
  EXPECT_TRUE(std::equal(e.Swap.begin(), e.Swap.end(), text.begin()));
}

TEST(ExtractArticles, AProgramThatCannotBeOpenedOrPositionedStopsWithExitCode1) {
  TempDir dir;
  uint16_t progress = 0;
  const Extraction missing = Extract(dir, nullptr, 0, progress, {}, false);
  EXPECT_EQ(missing.Code, 1);
  EXPECT_NE(missing.Screen.find("Error: opening input file " + dir.File("zoxel0.exe") + "\n"), std::string::npos)
      << missing.Screen;
  const Bytes small(100, 0);
  // One past the end of the 100 bytes is refused with the same message as a missing file, before
  // any decoding; offset 100 itself is still accepted.
  const Extraction beyond = Extract(dir, &small, 101, progress, {}, false);
  EXPECT_EQ(beyond.Code, 1);
  EXPECT_NE(beyond.Screen.find("Error: opening input file "), std::string::npos);
  // At the very end: opened and positioned, then nothing to read.
  const Extraction atEnd = Extract(dir, &small, 100, progress, {}, false);
  EXPECT_EQ(atEnd.Code, 1);
  EXPECT_NE(atEnd.Screen.find("UNEXPECTED END OF FILE"), std::string::npos);
}

// ------------------------------------------------------------ round trips

TEST(OldText, RoundTrips) {
  struct Case {
    const char* Name;
    Bytes Text;
    OldTextEncodeOptions Options;
  };
  Bytes all;
  // The first row, 0 to 255, repeats nothing and is coded as 256 literals, so every byte value
  // passes through the tree. The XOR reorders later rows: the one for 4 begins 4, 5, 6, 7, 0, 1,
  // 2, 3.
  for (int k = 0; k < 30; ++k)
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i ^ k));
  Bytes mixed = MakeArticleText(40000, 3);
  const Bytes noise = MakeRandomBytes(25000, 3);
  // The 25000 bytes of noise are longer than the ring, so no copy made after them can reach back
  // to the article text.
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), 3000, '-');
  const Case cases[] = {
      {"empty", {}, {}},
      {"one byte", B("x"), {}},
      {"under a block", MakeArticleText(4095, 1), {}},
      {"a block", MakeArticleText(4096, 1), {}},
      {"over two input blocks", MakeArticleText(20000, 1), {}},
      {"article", MakeArticleText(310000, 1), {}},
      {"article, literals only", MakeArticleText(30000, 2), {.Copies = false}},
      {"article, short copies", MakeArticleText(30000, 2), {.Copies = true, .MaxChain = 4, .MaxLength = 5}},
      {"run", Bytes(100000, 'a'), {}},
      {"all byte values", all, {}},
      {"text, noise, run", mixed, {}},
  };
  for (const Case& c : cases) {
    const Bytes stream = EncodeOldText(c.Text, c.Options);
    const Outcome o = Decode(stream);
    EXPECT_EQ(o.Code, -1) << c.Name << ": " << o.Message;
    EXPECT_EQ(o.Text, c.Text) << c.Name;
  }
}

TEST(OldText, ExtractionOfALargeTextThroughFiles) {
  TempDir dir;
  const Bytes text = MakeArticleText(100000, 12);
  Bytes program = MakeRandomBytes(5000, 3);
  const Bytes stream = EncodeOldText(text);
  program.insert(program.end(), stream.begin(), stream.end());
  uint16_t progress = 0;
  const Extraction e = Extract(dir, &program, 5000, progress, {}, false);
  EXPECT_EQ(e.Code, 0);
  EXPECT_EQ(e.Swap, text);
  // 100000 bytes hold 24 full blocks, which gives 72; the rest of 1696 bytes is written but does
  // not move the counter.
  EXPECT_EQ(progress, 3 * (100000 / 4096));
}

}  // namespace
}  // namespace issuepack
