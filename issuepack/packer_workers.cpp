#include "issuepack/packer_workers.h"

#include <algorithm>

#include "platform/runtime.h"

namespace issuepack::packing {

void TreeWorker::Run(TreeWork& w) {
  const std::span<const uint8_t> text = w.Text;
  const uint32_t n = static_cast<uint32_t>(text.size());
  uint32_t* const matches = Results.get();
  constexpr uint32_t mask = kWindow - 1;
  TextTrees& c = *Trees;
  // The worker's own strings in text order, as position + 60 (the 60
  // strings of spaces before the text first, as positions -60 to -1):
  // those from `gone` on are still in its trees, those from `done` on
  // are still to join them. The others' positions are passed over
  // without a look, so that the worker's time goes with its own share.
  uint32_t* const mine = Own.get();
  constexpr uint32_t mineMask = kOwnRing - 1;
  uint32_t gone = 0, done = 0, end = 0;
  // As InsertFirst: the 60 strings of spaces, then the first string.
  if (Owned[' ']) {
    c.InsertSpaces();
    for (uint32_t v = 0; v < kLookAhead; ++v) mine[end++] = v;
  }
  if (Owned[text[0]]) {
    matches[0] = Pack(c.InsertAt(0));
    mine[end++] = kLookAhead;
  }
  done = end;
  Report(1);
  // An insertion waits for the next one of another tree, so that the two
  // walks go side by side; it is made alone first when a string of its
  // tree is about to leave, when the next one is of the same tree, and
  // before progress is reported.
  uint32_t waiting = 0;  // its position, 0 for none
  uint8_t waitingTree = 0;
  auto insertWaiting = [&] {
    matches[waiting & mask] = Pack(c.InsertAt(waiting));
    waiting = 0;
  };
  uint32_t filled = 0;  // the ring has the bytes of every move up to this one
  auto fill = [&](uint32_t t) {
    if (t > filled) c.Fill(filled, t);
    filled = std::max(filled, t);
  };
  // The moves up to t: the worker's strings that leave on the way.
  auto leaveUpTo = [&](uint32_t t) {
    for (; gone != done; ++gone) {
      const uint32_t v = mine[gone & mineMask];
      const uint32_t at = v + TextTrees::kLeavesAfter;
      if (at > t) return;
      const uint32_t s = TextTrees::SlotOf(v);
      if (waiting != 0 && c.HoldsAt(waitingTree, s)) {
        fill(at - 1);
        insertWaiting();
      }
      c.Remove(s);
    }
  };
  for (uint32_t c0 = 1; c0 <= n;) {
    const uint32_t c1 = std::min((c0 / kChunk + 1) * kChunk, n + 1);  // this stretch: moves c0 to c1 - 1
    for (uint32_t t = c0, last = std::min(c1, n); t < last; ++t) {
      mine[end & mineMask] = t + kLookAhead;
      end += Owned[text[t]];
    }
    for (; done != end; ++done) {
      const uint32_t t = mine[done & mineMask] - kLookAhead;
      leaveUpTo(t);
      fill(t);
      const uint8_t tree = text[t];
      if (waiting != 0 && tree == waitingTree) insertWaiting();
      if (waiting == 0) {
        waiting = t;
        waitingTree = tree;
        continue;
      }
      const auto [m0, m1] = c.InsertTwoAt(waiting, t);
      matches[waiting & mask] = Pack(m0);
      matches[t & mask] = Pack(m1);
      waiting = 0;
    }
    leaveUpTo(c1 - 1);
    fill(c1 - 1);
    c0 = c1;
    if (c1 % kChunk == 0 && c1 <= n) {
      if (waiting != 0) insertWaiting();
      Report(c1);
      for (uint32_t k0; c1 >= (k0 = w.Consumed.load(std::memory_order_acquire)) + kWindow - kChunk;) {
        if (w.Stop.load()) return;
        w.Consumed.wait(k0);
      }
    }
  }
  if (waiting != 0) insertWaiting();
  Report(n + 1);
}

void ShareTrees(std::span<const uint8_t> text, std::vector<std::unique_ptr<TreeWorker>>& workers) {
  std::array<uint64_t, 256> count{};
  for (uint8_t b : text) ++count[b];
  count[' '] += kLookAhead;
  std::array<int, 256> order;
  for (int b = 0; b < 256; ++b) order[static_cast<std::size_t>(b)] = b;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[a] > count[b]; });
  std::vector<uint64_t> load(workers.size());
  for (int b : order) {
    const std::size_t least = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    workers[least]->Owned[static_cast<std::size_t>(b)] = true;
    load[least] += count[static_cast<std::size_t>(b)];
  }
}

int WorkersFor(std::size_t textSize) {
  if (textSize < kSmallText) return 0;
  const int cpus = static_cast<int>(rt::UsableProcessors());
  return cpus >= 3 ? std::min(cpus, 4) : 0;
}

}  // namespace issuepack::packing
