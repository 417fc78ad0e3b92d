// The packer's tree workers: threads of a crew that each keep the search
// trees of some first bytes along the whole text, while the coding thread
// codes the steps from their matches. The stream is the one thread's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "issuepack/packer_trees.h"
#include "platform/workers.h"

namespace issuepack::packing {

// Each worker's match results for the coding thread, by text position
// modulo the window (length | position << 8); a worker waits when it is a
// window ahead of the coding thread, which keeps up easily. Each worker has
// a window of its own, so that no two threads write one cache line, and its
// memory is first touched by the worker itself, on its own processor.
constexpr uint32_t kWindow = 1u << 16;
// Positions between two progress reports of a worker.
constexpr uint32_t kChunk = 1024;
// Positions the coding thread lets the workers get ahead when it waits.
constexpr uint32_t kStretch = 8 * kChunk;
// Below this the threads cost more than they save.
constexpr std::size_t kSmallText = 32 * 1024;

struct TreeWork {
  std::span<const uint8_t> Text;
  std::atomic<uint32_t> Consumed{0};  // the coding thread needs no result below this
  std::atomic<bool> Stop{false};
};

// One worker: the trees of the first bytes it owns, along the whole text.
struct TreeWorker {
  explicit TreeWorker(std::span<const uint8_t> text)
      : Trees(std::make_unique<TextTrees>(text)), Results(new uint32_t[kWindow]), Own(new uint32_t[kOwnRing]) {}
  // Made by the coding thread, so that a failed allocation is its error.
  std::unique_ptr<TextTrees> Trees;
  std::unique_ptr<uint32_t[]> Results;  // the window, written before it is read
  // The worker's strings from the oldest still in its trees to the newest
  // of the stretch: at most a ring's worth and a stretch.
  static constexpr uint32_t kOwnRing = 8192;
  std::unique_ptr<uint32_t[]> Own;
  std::array<bool, 256> Owned{};
  alignas(64) std::atomic<uint32_t> Progress{0};  // every result below this is in place
  // The progress the coding thread sleeps for, so that it is woken once for
  // many reports (UINT32_MAX: it does not sleep).
  std::atomic<uint32_t> Wanted{UINT32_MAX};

  void Report(uint32_t t) {
    Progress.store(t);
    if (t >= Wanted.load()) Progress.notify_all();
  }

  // The coding thread: until every result below `a + 1` is in place. When
  // it has to sleep, it sleeps until a stretch of results is.
  void AwaitBeyond(uint32_t a, uint32_t end) {
    if (Progress.load(std::memory_order_acquire) > a) return;
    const uint32_t target = std::min(a + 1 + kStretch, end);
    Wanted.store(target);
    for (uint32_t p; (p = Progress.load()) < target;) Progress.wait(p);
    Wanted.store(UINT32_MAX);
  }

  void Run(TreeWork& w);

  static uint32_t Pack(TextTrees::Match m) {
    return static_cast<uint32_t>(m.Length) | static_cast<uint32_t>(m.Position) << 8;
  }
};

// The 256 trees in `workers` shares of about the same number of strings
// (the text's bytes, and the 60 strings of spaces in front of it), the
// largest first into the share that has least so far.
void ShareTrees(std::span<const uint8_t> text, std::vector<std::unique_ptr<TreeWorker>>& workers);

// The coding side of LzhEncode over the matches of tree workers on the
// crew's threads, one worker for each: the same steps, the same bytes to
// `put`, and `readEnd` called for each read attempt the byte-at-a-time
// coder makes after the end of the text. The crew has at least one thread.
template <class Put, class ReadEnd>
void EncodeWithWorkers(std::span<const uint8_t> text, rt::Crew& crew, Put&& put, ReadEnd&& readEnd) {
  TreeWork work;
  work.Text = text;
  std::vector<std::unique_ptr<TreeWorker>> workers;
  for (unsigned i = 0; i < crew.Size(); ++i) workers.push_back(std::make_unique<TreeWorker>(text));
  ShareTrees(text, workers);
  std::array<TreeWorker*, 256> owner{};  // the worker that keeps the tree of each first byte
  for (auto& w : workers)
    for (std::size_t b = 0; b < owner.size(); ++b)
      if (w->Owned[b]) owner[b] = w.get();
  // At the end, or when the coding side fails, the workers run on to the
  // end of the text or give up waiting, and the crew waits for them.
  struct Joiner {
    TreeWork& Work;
    rt::Crew& Crew;
    ~Joiner() {
      Work.Stop.store(true);
      Work.Consumed.store(UINT32_MAX / 2);
      Work.Consumed.notify_all();
      Crew.Stop();  // a worker not started yet keeps no tree the coding side waited for
      try {
        Crew.Wait();
      } catch (...) {}  // a worker throws nothing
    }
  } joiner{work, crew};
  crew.Start(workers.size(), [&](std::size_t i) { workers[i]->Run(work); });

  const uint32_t n = static_cast<uint32_t>(text.size());
  StepWriter writer(n, put, readEnd);
  uint32_t published = 0;
  for (uint32_t a = 0; a < n;) {
    TreeWorker& w = *owner[text[a]];  // the step's match is in the tree of its first byte
    w.AwaitBeyond(a, n + 1);
    const uint32_t m = w.Results[a & (kWindow - 1)];
    a += writer.Code(a, static_cast<int>(m & 0xFF), static_cast<int>(m >> 8), text[a]);
    if (a - published >= kChunk) {
      published = a;
      work.Consumed.store(a, std::memory_order_release);
      work.Consumed.notify_all();
    }
  }
  writer.Finish();
}

// Tree workers worth starting: up to four, one for each processor the run
// may use, when it may use three or more (the coding thread waits for the
// slowest worker, so a worker that has to share its processor holds up the
// whole; the coding thread itself mostly sleeps, and shares one). Other
// work on the machine does not count: the bytes are the same either way,
// and fewer workers than processors only make the run slower.
int WorkersFor(std::size_t textSize);

}  // namespace issuepack::packing
