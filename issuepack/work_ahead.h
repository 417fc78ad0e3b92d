// Issue 2's slow work, started ahead on threads of its own: the 56 old
// pictures decoded and made into GIF files in memory, and the old articles
// decoded, while the main thread does the file work in its usual order. The main
// thread takes each result at its place. Whatever was not made cleanly
// ahead (a failing read, a stream running past its room, memory refused or
// beyond what the threads may hold) it makes itself there, the usual way,
// so that every file operation, message and run-time error comes where and
// as it comes without threads.
//
// The threads read the old program through a descriptor of their own and
// touch no other file, no console and no state of the run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/gif.h"
#include "issuepack/converter_state.h"
#include "issuepack/picture_reencode.h"

namespace rt {
class Crew;
}

namespace issuepack {

// A picture made ahead: its whole GIF file.
struct AheadPicture {
  gif::EncodedStream File;
};

class WorkAhead final : public PicturesMadeAhead {
 public:
  // Starts the threads for the old program of issue 2 in `state`; nothing
  // when the machine gives no threads or the work cannot be set up.
  static std::unique_ptr<WorkAhead> Start(const ConverterState& state);
  // Stops the threads (they give up what they are doing) and waits for them.
  ~WorkAhead() override;
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  // Picture `index`'s GIF file as made ahead, waiting for it, into `file`;
  // false when the caller must make it itself (always so for picture 0,
  // which the caller makes while the threads start).
  bool TakePicture(int index, std::vector<uint8_t>& file) override;

  // True once the articles decoded ahead were found to end before their
  // end code: the text step will fail, so the pictures need not be made.
  bool TextEndsEarly() const override;

  // The file work of ExtractArticles with the articles decoded ahead: the
  // old program opened at the text, the same blocks written to `text`, the
  // same counter after each full block. False, having done nothing, when
  // they could not be decoded ahead; ExtractArticles must run.
  bool WriteArticles(ConverterState& state, rt::File& text);

  struct Pictures;
  struct Articles;

 private:
  WorkAhead();
  std::unique_ptr<Pictures> pictures_;
  std::unique_ptr<Articles> articles_;
  std::unique_ptr<rt::Crew> crew_;  // last: its threads end before the rest goes
};

}  // namespace issuepack
