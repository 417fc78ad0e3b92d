#include "issuepack/old_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common/bytes.h"
#include "platform/console.h"

namespace issuepack {

using namespace oldtext;

// ---------------------------------------------------------------- tree

void CodeTree::Init() {
  Parent[0] = Freq[0] = Freq[1] = 0;  // freq[1] is set by the first update
  for (int i = 2; i <= kNodes; ++i) {
    Parent[i] = static_cast<uint16_t>(i / 2);
    Freq[i] = 1;
  }
  Left[0] = Right[0] = 0;
  for (int i = 1; i <= kInner; ++i) {
    Left[i] = static_cast<uint16_t>(2 * i);
    Right[i] = static_cast<uint16_t>(2 * i + 1);
  }
}

void CodeTree::UpdateFreq(int a, int b) {
  do {
    Freq[Parent[a]] = static_cast<uint16_t>(Freq[a] + Freq[b]);
    a = Parent[a];
    if (a != kRoot) b = Sibling(a);
  } while (a != kRoot);
  if (Freq[kRoot] == kMaxFreq)
    for (int i = 1; i <= kNodes; ++i) Freq[i] >>= 1;
}

void CodeTree::Update(int symbol) {
  int a = symbol + kLeafBase;
  ++Freq[a];
  if (Parent[a] == kRoot) return;
  int ua = Parent[a];
  UpdateFreq(a, Left[ua] == a ? Right[ua] : Left[ua]);
  do {
    const int uua = Parent[ua];
    const int b = Left[uua] == ua ? Right[uua] : Left[uua];  // A's uncle
    if (Freq[a] > Freq[b]) {
      // A takes its uncle's place, the uncle takes A's.
      if (Left[uua] == ua) Right[uua] = static_cast<uint16_t>(a);
      else Left[uua] = static_cast<uint16_t>(a);
      int other;
      if (Left[ua] == a) {
        Left[ua] = static_cast<uint16_t>(b);
        other = Right[ua];
      } else {
        Right[ua] = static_cast<uint16_t>(b);
        other = Left[ua];
      }
      Parent[b] = static_cast<uint16_t>(ua);
      Parent[a] = static_cast<uint16_t>(uua);
      UpdateFreq(b, other);
      a = b;
    }
    a = Parent[a];
    ua = Parent[a];
  } while (ua != kRoot);
}

// ---------------------------------------------------------------- decoder

namespace {

[[noreturn]] void EndOfInput() { throw EndsEarly{{1, kUnexpectedEnd, {}}}; }

class Decoder {
 public:
  Decoder(const BlockReader& read, const BlockWriter& write, uint16_t* progress)
      : read_(read), write_(write), progress_(progress) {}

  void Run() {
    in_ = std::make_unique<uint8_t[]>(kInputBlock);
    out_ = std::make_unique<uint8_t[]>(kOutputBlock);
    tree_ = std::make_unique<CodeTree>();
    tree_->Init();
    // Zeroed, so that a broken stream copying from where nothing was
    // written reads zeros rather than whatever the memory held.
    std::unique_ptr<uint8_t[]> ring(new (std::nothrow) uint8_t[kRingSize]());
    if (!ring) rt::Stop(1, "Error allocating memory");
    uint8_t* const history = ring.get();
    int pos = 0;
    for (;;) {
      const int symbol = DecodeSymbol();
      if (symbol < kEndCode) {
        PutByte(static_cast<uint8_t>(symbol));
        history[pos] = static_cast<uint8_t>(symbol);
        if (++pos == kRingSize) pos = 0;
        continue;
      }
      if (symbol == kEndCode) break;
      const int k = symbol - kFirstCopy;
      const int range = k / kLengths;
      const int length = k % kLengths + kMinCopy;
      const int distance = static_cast<int>(ReadCopyBits(kCopyBits[range])) + length + kCopyMin[range];
      int src = pos - distance;
      if (src < 0) src += kRingSize;
      int dst = pos;
      if (src + length <= kRingSize && dst + length <= kRingSize) {
        // Neither end goes round the ring: one move (a copy reaching back the
        // whole ring reads each byte before it is written, as a move does).
        std::memmove(history + dst, history + src, static_cast<std::size_t>(length));
        PutBytes(history + dst, static_cast<std::size_t>(length));
        pos = dst + length == kRingSize ? 0 : dst + length;
        continue;
      }
      // Distance is at least Length: the copy never reads what it writes.
      for (int i = 0; i < length; ++i) {
        const uint8_t b = history[src];
        PutByte(b);
        history[dst] = b;
        if (++src == kRingSize) src = 0;
        if (++dst == kRingSize) dst = 0;
      }
      pos = dst;
    }
    if (fill_ > 0) write_(out_.get(), fill_);
    fill_ = 0;
  }

 private:
  // The next word of the input block; a new block when these are used up.
  // Only whole words that the input gave are read: a short block is not
  // filled out with what the buffer held before.
  uint16_t NextWord() {
    if (wordIndex_ == words_) Refill();
    const std::size_t i = 2 * wordIndex_++;
    return le::Get16(&in_[i]);
  }

  void Refill() {
    do {
      // An odd byte left by a short read starts the next block.
      const std::size_t carry = have_ - 2 * words_;
      if (carry) in_[0] = in_[have_ - 1];
      const std::size_t got = read_(in_.get() + carry, kInputBlock - carry);
      if (got == 0) EndOfInput();
      have_ = carry + got;
      words_ = have_ / 2;
      wordIndex_ = 0;
    } while (words_ == 0);
  }

  unsigned ReadBit() {
    if (bitsLeft_ == 0) {
      bitWord_ = NextWord();
      bitsLeft_ = 16;
    }
    --bitsLeft_;
    const unsigned bit = bitWord_ >> 15;
    bitWord_ = static_cast<uint16_t>(bitWord_ << 1);
    return bit;
  }

  // The first bit read is the least significant.
  unsigned ReadCopyBits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v |= ReadBit() << i;
    return v;
  }

  int DecodeSymbol() {
    const CodeTree& t = *tree_;
    unsigned word = bitWord_;
    int bits = bitsLeft_;
    int node = kRoot;
    while (node <= kInner) {
      if (bits == 0) {
        word = NextWord();
        bits = 16;
      }
      --bits;
      node = (word & 0x8000) ? t.Right[node] : t.Left[node];
      word <<= 1;
    }
    bitWord_ = static_cast<uint16_t>(word);
    bitsLeft_ = bits;
    const int symbol = node - kLeafBase;
    tree_->Update(symbol);
    return symbol;
  }

  // PutByte for each of `n` bytes.
  void PutBytes(const uint8_t* b, std::size_t n) {
    while (n > 0) {
      const std::size_t k = std::min(n, kOutputBlock - fill_);
      std::memcpy(out_.get() + fill_, b, k);
      fill_ += k;
      b += k;
      n -= k;
      if (fill_ < kOutputBlock) return;
      write_(out_.get(), fill_);
      fill_ = 0;
      if (progress_) CountExtractBlock(*progress_);
    }
  }

  void PutByte(uint8_t b) {
    out_[fill_++] = b;
    if (fill_ < kOutputBlock) return;
    write_(out_.get(), fill_);
    fill_ = 0;
    if (progress_) CountExtractBlock(*progress_);
  }

  const BlockReader& read_;
  const BlockWriter& write_;
  uint16_t* progress_;
  std::unique_ptr<uint8_t[]> in_;
  std::unique_ptr<uint8_t[]> out_;
  std::unique_ptr<CodeTree> tree_;
  std::size_t have_ = 0;       // bytes in the input block
  std::size_t words_ = 0;      // whole words among them
  std::size_t wordIndex_ = 0;  // the next word to take
  uint16_t bitWord_ = 0;       // the current word, its next bit on top
  int bitsLeft_ = 0;           // bits of bitWord_ not yet read
  std::size_t fill_ = 0;       // bytes in the output block
};

}  // namespace

void CountExtractBlock(uint16_t& extractProgress) {
  extractProgress = static_cast<uint16_t>(extractProgress + kProgressStep);
  char text[8];
  std::snprintf(text, sizeof text, "%2u", static_cast<unsigned>(extractProgress));
  con::WriteAt(kProgressColumn, text, /*cursorAfter=*/true);
}

void DecodeArticles(const BlockReader& read, const BlockWriter& write, uint16_t* extractProgress) {
  Decoder(read, write, extractProgress).Run();
}

void DecodeArticles(rt::File& oldProgram, rt::File& swapFile, uint16_t& extractProgress) {
  DecodeArticles([&](uint8_t* b, std::size_t n) { return oldProgram.Read(b, n); },
                 [&](const uint8_t* b, std::size_t n) { swapFile.WriteExact(b, n); }, &extractProgress);
}

rt::File OpenOldIssue(const std::string& programName, uint32_t startOffset) {
  rt::File f;
  bool ok = f.TryOpen(programName);
  if (ok) {
    try {
      ok = startOffset <= f.Size();
      if (ok) f.Seek(startOffset);
    } catch (const rt::RuntimeError&) { ok = false; }
  }
  if (!ok) rt::Stop(1, "Error: opening input file " + programName);
  return f;
}

void ExtractArticles(const std::string& programName, uint32_t startOffset, rt::File& swapFile,
                     uint16_t& extractProgress) {
  rt::File oldProgram = OpenOldIssue(programName, startOffset);
  DecodeArticles(oldProgram, swapFile, extractProgress);
  oldProgram.Close();
}

std::vector<uint8_t> DecodeOldText(std::span<const uint8_t> stream) {
  std::vector<uint8_t> text;
  std::size_t pos = 0;
  DecodeArticles(
      [&](uint8_t* b, std::size_t n) {
        const std::size_t k = std::min(n, stream.size() - pos);
        if (k) std::memcpy(b, stream.data() + pos, k);
        pos += k;
        return k;
      },
      [&](const uint8_t* b, std::size_t n) { text.insert(text.end(), b, b + n); }, nullptr);
  return text;
}

}  // namespace issuepack
