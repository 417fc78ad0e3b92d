// The colour-code optimizer: rewrites article source text so that it carries
// as few colour codes as the screen needs, without changing what any article
// shows in the renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt {
class Crew;
}

namespace colopt {

class Rewriter;

struct Statistics {
  uint64_t OldSize = 0;  // bytes read
  uint64_t NewSize = 0;  // bytes written, never more than oldSize
};

// Optimizes the whole text `in` as one stream into `out` (replaced; its
// capacity is reused, so repeated calls allocate nothing once it is large
// enough). What is kept unchanged, byte for byte:
//  - id and directive lines (every line that begins with "$") and the
//    operand lines of the directives;
//  - lines that begin with "#", and lines longer than the renderer reads;
//  - a "|" or "||" that the renderer does not read as a number, and buttons;
//  - everything the renderer never reads: text past column 80, past the 255th
//    character of a line, and behind a Ctrl-Z.
// Line ends are never added or removed.
Statistics Optimize(std::string_view in, std::string& out);

// The same for a text that arrives in pieces: Feed gives the next bytes,
// Finish says the text has ended. The optimized text leaves through `write`
// in order, in pieces of 65535 bytes or more (the last one shorter), while
// the input is fed; what is held in memory does not grow with the text.
// Optimize(in, out) gives the same bytes. A change held back across more
// than 8 MiB of output is written where its code stood.
//
// With `threads` above 1, the articles of a large piece are rewritten on that
// many threads at once, in groups of about `group` bytes that each begin with
// a directive line (which starts every rendering afresh, so the rewrite
// behind it does not depend on the text in front of it); where it would (a
// Ctrl-Z in front, a directive that is an operand line), the group is
// rewritten again in order. The bytes are the same as with one thread;
// `write` is only ever called on the thread that feeds.
class StreamOptimizer {
 public:
  using Writer = std::function<void(const uint8_t*, std::size_t)>;
  explicit StreamOptimizer(Writer write, unsigned threads = 1, std::size_t group = 256u << 10);
  ~StreamOptimizer();
  StreamOptimizer(const StreamOptimizer&) = delete;
  StreamOptimizer& operator=(const StreamOptimizer&) = delete;

  void Feed(const uint8_t* p, std::size_t n);
  // The bytes fed and the bytes given out.
  Statistics Finish();

 private:
  struct Group;
  void FeedInGroups(const uint8_t* p, std::size_t n);

  Writer write_;
  std::size_t group_;
  std::unique_ptr<Rewriter> rewriter_;  // the rewrite of the text so far
  std::unique_ptr<rt::Crew> crew_;      // the other threads, when there are any
  std::vector<Group> groups_;
  uint64_t readBefore_ = 0, givenBefore_ = 0;  // counts of the rewrites done with
};

}  // namespace colopt
