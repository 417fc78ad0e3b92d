// The optimizer over a whole text: one rewrite in order, or with a crew,
// the groups of articles of a large piece rewritten at once.
#include "colopt/optimizer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "colopt/rewriter.h"
#include "platform/workers.h"

namespace colopt {

// A group of articles rewritten on its own: the bytes from one directive
// line to the next group, and what its rewrite gave out meanwhile.
struct StreamOptimizer::Group {
  const uint8_t* P = nullptr;
  std::size_t N = 0;
  int Operands = 0;  // of its directive
  std::unique_ptr<colopt::Rewriter> Rewriter;
  std::vector<uint8_t> Out;
};

StreamOptimizer::StreamOptimizer(Writer write, unsigned threads, std::size_t group)
    : write_(std::move(write)), group_(std::max<std::size_t>(group, 1)), rewriter_(std::make_unique<Rewriter>(write_)) {
  if (threads > 1) {
    crew_ = std::make_unique<rt::Crew>(threads - 1);
    if (crew_->Size() == 0) crew_.reset();  // no thread could start: the feeding thread alone
  }
}

StreamOptimizer::~StreamOptimizer() = default;

void StreamOptimizer::Feed(const uint8_t* p, std::size_t n) {
  if (crew_ && n >= 2 * group_ && !rewriter_->Copying()) FeedInGroups(p, n);
  else rewriter_->Feed(p, n);
}

void StreamOptimizer::FeedInGroups(const uint8_t* p, std::size_t n) {
  // Groups begin at directive lines, each at least group_ bytes behind the
  // one before; what comes in front of the first goes on in the rewrite so far.
  // The groups of the last piece are used again, with their buffers.
  std::size_t count = 0;
  for (std::size_t at = group_; at < n;) {
    // The next line that begins with "$".
    const void* lf = ::memmem(p + at - 1, n - at + 1, "\n$", 2);
    if (!lf) break;
    const std::size_t start = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - p) + 1;
    at = start + 1;
    const std::size_t look = std::min<std::size_t>(n - start, 16);
    const void* end = std::memchr(p + start, '\n', look);
    if (!end) continue;
    std::size_t len = static_cast<std::size_t>(static_cast<const uint8_t*>(end) - p) - start;
    if (len > 0 && p[start + len - 1] == '\r') --len;
    if (const markup::Directive* d = FindDirective(p + start, len)) {
      if (count > 0) groups_[count - 1].N = start - static_cast<std::size_t>(groups_[count - 1].P - p);
      if (count == groups_.size()) groups_.emplace_back();
      Group& g = groups_[count++];
      g.P = p + start;
      g.N = n - start;
      g.Operands = d->Operands;
      at = start + group_;
    }
  }
  if (count == 0) {
    rewriter_->Feed(p, n);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Group& g = groups_[i];
    g.Out.clear();
    std::vector<uint8_t>* out = &g.Out;
    Writer collect = [out](const uint8_t* q, std::size_t k) { out->insert(out->end(), q, q + k); };
    if (g.Rewriter) g.Rewriter->Restart(std::move(collect));
    else g.Rewriter = std::make_unique<Rewriter>(std::move(collect));
  }
  const std::size_t front = static_cast<std::size_t>(groups_[0].P - p);
  crew_->Run(count + 1, [&](std::size_t i) {
    if (i == 0) rewriter_->Feed(p, front);
    else groups_[i - 1].Rewriter->Feed(groups_[i - 1].P, groups_[i - 1].N);
  });
  // In order: a group's rewrite is taken where the text in front of it lets
  // the directive start afresh, else the group is rewritten again behind it.
  for (std::size_t i = 0; i < count; ++i) {
    Group& g = groups_[i];
    if (rewriter_->StartsAfresh(g.Operands)) {
      rewriter_->Drain();
      readBefore_ += rewriter_->Read();
      givenBefore_ += rewriter_->Given();
      std::swap(rewriter_, g.Rewriter);  // the rewrite done with is kept for the next piece
      if (!g.Out.empty()) write_(g.Out.data(), g.Out.size());
      rewriter_->SetWriter(write_);
    } else {
      rewriter_->Feed(g.P, g.N);
    }
  }
}

Statistics StreamOptimizer::Finish() {
  const uint64_t n = rewriter_->Finish();
  return Statistics{readBefore_ + rewriter_->Read(), givenBefore_ + n};
}

Statistics Optimize(std::string_view in, std::string& out) {
  out.clear();
  StreamOptimizer opt([&out](const uint8_t* p, std::size_t n) { out.append(reinterpret_cast<const char*>(p), n); });
  opt.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size());
  Statistics s = opt.Finish();
  if (s.NewSize > s.OldSize) {
    // Cannot happen (every code written was taken from the input), but the
    // file must never grow.
    out.assign(in);
    s.NewSize = s.OldSize;
  }
  return s;
}

}  // namespace colopt
