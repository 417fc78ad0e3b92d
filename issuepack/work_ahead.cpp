#include "issuepack/work_ahead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "issuepack/old_text.h"
#include "issuepack/picture_reencode.h"
#include "platform/gif_file.h"
#include "platform/runtime.h"
#include "platform/workers.h"

namespace issuepack {

namespace {

// The old program opened once more, for the threads: positioned reads
// through a plain descriptor, outside the run time's checked files, whose
// fault counters belong to the main thread. A failure only tells false;
// that work is then done again the checked way.
class SideReader {
 public:
  explicit SideReader(const std::string& name) : fd_(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~SideReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  SideReader(const SideReader&) = delete;
  SideReader& operator=(const SideReader&) = delete;
  bool IsOpen() const { return fd_ >= 0; }

  // Up to `n` bytes from `pos` on into `buffer`, fewer at the end of the
  // file; `got` tells how many. False on a read error. Any thread may read.
  bool ReadAt(uint64_t pos, uint8_t* buffer, std::size_t n, std::size_t& got) const {
    got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, buffer + got, n - got, static_cast<off_t>(pos + got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

constexpr unsigned kMaxWorkers = 8;
constexpr std::size_t kHeldLimit = std::size_t{3} << 20;      // encoded bytes held by all pictures together
constexpr std::size_t kArticlesLimit = std::size_t{2} << 20;  // a text of 300 KB is an issue's size

struct Encoded {
  bool Ready = false;  // the worker is done with it (under Pictures::Lock)
  bool Ok = false;     // false: made by the main thread instead
  AheadPicture Picture;
  std::size_t Held = 0;  // what it counts in Pictures::Held
};

struct WorkerCoders {
  gif::LzwCoder Lzw;
  gif::GifWriter Out;
  OldPictureDecoder Decoder;
  std::vector<uint8_t> Room;  // the picture's bytes in the old program
};

}  // namespace

// The pictures: workers decode the old pictures and encode them into
// memory, each taking the next picture not yet taken.
struct WorkAhead::Pictures {
  explicit Pictures(const std::string& program) : Old(program), Name(program) { SortLargestFirst(); }
  const SideReader Old;
  const std::string Name;  // the old program, for the decoder's errors
  // The pictures the workers make, largest first, so that the last ones to
  // be done are small and the threads end at about the same time; the
  // first picture is the main thread's.
  std::array<int, kPictureCount - 1> Order;
  std::atomic<int> Next{0};  // the next in `Order` that a worker takes
  std::atomic<std::size_t> Held{0};
  std::mutex Lock;
  std::condition_variable Done;
  std::array<Encoded, kPictureCount> Slots;

  void SortLargestFirst() {
    std::array<uint64_t, kPictureCount> pixels{};
    for (int i = 0; i < kPictureCount; ++i) {
      uint8_t header[4];
      std::size_t got = 0;
      if (Old.IsOpen() && Old.ReadAt(OldPictureStart(i), header, sizeof header, got) && got == sizeof header) {
        const OldPictureSize size = ReadOldPictureSize(header);
        pixels[static_cast<std::size_t>(i)] = uint64_t{size.Width} * size.Height;
      }
    }
    for (int k = 0; k < kPictureCount - 1; ++k) Order[static_cast<std::size_t>(k)] = k + 1;
    std::stable_sort(Order.begin(), Order.end(), [&](int a, int b) {
      return pixels[static_cast<std::size_t>(a)] > pixels[static_cast<std::size_t>(b)];
    });
  }

  // Counts the file's memory in `Held`; false once the limit is passed.
  bool Hold(Encoded& e) {
    const gif::EncodedStream& s = e.Picture.File;
    const std::size_t now = s.Bytes.capacity() + s.Writes.capacity() * sizeof(uint32_t);
    if (now != e.Held) {
      Held += now - e.Held;  // wraps round correctly when it shrinks
      e.Held = now;
    }
    return Held.load() <= kHeldLimit;
  }

  // The main thread's steps for one picture, into memory. False when the
  // main thread must make it instead (or the run is being abandoned).
  bool Encode(int index, WorkerCoders& coders, Encoded& e, const rt::Crew& crew) {
    const uint64_t start = OldPictureStart(index);
    const uint64_t end = OldPictureRoomEnd(index);
    if (end < start + 4) return false;
    coders.Room.resize(static_cast<std::size_t>(end - start));
    std::size_t got = 0;
    if (!Old.ReadAt(start, coders.Room.data(), coders.Room.size(), got) || got < 4) return false;
    // Running out of `bytes` is the end of the file when the file ended
    // there, and otherwise a stream past its room: both left to the main
    // thread, as is a size it refuses.
    const std::span<const uint8_t> bytes(coders.Room.data(), got);
    const OldPictureSize size = ReadOldPictureSize(bytes.data());
    if (!OldPictureFits(size, end - start)) return false;
    // About the old stream's size; a GIF coded alike comes out much the same.
    e.Picture.File.Bytes.reserve(got + 1024);
    gif::NamedBytes source(bytes.subspan(4), Name);
    coders.Lzw.InitDecoder(8, source);
    return MakePictureFile(coders.Lzw, coders.Decoder, coders.Out, size, e.Picture.File,
                           [&] { return Hold(e) && !crew.Stopping(); }) &&
           Hold(e);
  }

  // One worker's turn: pictures until none is left to take.
  void Work(const rt::Crew& crew) noexcept {
    if (!Old.IsOpen()) return;
    std::unique_ptr<WorkerCoders> coders;
    try {
      coders = std::make_unique<WorkerCoders>();
    } catch (...) {}
    for (;;) {
      const int k = Next.fetch_add(1);
      if (k >= kPictureCount - 1) return;
      const int i = Order[static_cast<std::size_t>(k)];
      Encoded e;
      bool ok = false;
      if (coders && !crew.Stopping()) {
        try {
          ok = Encode(i, *coders, e, crew);
        } catch (...) {
          // Memory refused, most likely: the coders may be half set up,
          // and the main thread needs the memory more. The pictures still
          // to come are left to it.
          ok = false;
          coders.reset();
        }
      }
      if (!ok) {
        Held -= e.Held;
        e.Picture.File = {};
        e.Held = 0;
      }
      {
        std::lock_guard<std::mutex> guard(Lock);
        Encoded& slot = Slots[i];
        slot.Ok = ok;
        slot.Picture = std::move(e.Picture);
        slot.Held = e.Held;
        slot.Ready = true;
      }
      Done.notify_all();
    }
  }
};

// The articles: DecodeArticles into memory, without its counter. Any
// failure on the way (a read, the stream itself, the memory allowed) leaves
// the text to ExtractArticles, so that every message and run-time error
// comes where and as it always came; a stream seen to end early is told at
// once, so that the main thread need not make pictures for a run that will
// fail.
struct WorkAhead::Articles {
  Articles(const std::string& program, uint32_t startOffset) : Reader(program), Start(startOffset) {}

  // Waits for the text; false when ExtractArticles must make it.
  bool Finish() {
    if (!Reader.IsOpen()) return false;
    Finished.wait(false);
    return Ok;
  }

  void Decode(const rt::Crew& crew) noexcept {
    if (!Reader.IsOpen()) return;
    struct Abandoned {};
    try {
      uint64_t pos = Start;
      DecodeArticles(
          [&](uint8_t* buffer, std::size_t n) {
            std::size_t got = 0;
            if (!Reader.ReadAt(pos, buffer, n, got)) throw Abandoned{};
            pos += got;
            return got;
          },
          [&](const uint8_t* buffer, std::size_t n) {
            if (crew.Stopping() || Bytes.size() + n > kArticlesLimit) throw Abandoned{};
            Bytes.insert(Bytes.end(), buffer, buffer + n);
            Blocks.push_back(static_cast<uint32_t>(n));
          },
          nullptr);
      Ok = true;
    } catch (const oldtext::EndsEarly&) { EndsEarly = true; } catch (...) {
    }
    Finished = true;
    Finished.notify_all();
  }

  const SideReader Reader;
  const uint64_t Start;
  std::vector<uint8_t> Bytes;    // the text
  std::vector<uint32_t> Blocks;  // the sizes of the blocks DecodeArticles wrote, in order
  bool Ok = false;               // written before `finished`
  std::atomic<bool> EndsEarly{false};
  std::atomic<bool> Finished{false};
};

WorkAhead::WorkAhead() = default;
WorkAhead::~WorkAhead() = default;

std::unique_ptr<WorkAhead> WorkAhead::Start(const ConverterState& state) {
  // The processors the run may use (taskset, a container's share), not
  // those of the machine: on one, threads only take turns with the main
  // thread, which then does the work itself. One thread decodes the
  // articles, the others make pictures.
  const unsigned cores = rt::UsableProcessors();
  if (cores <= 1) return nullptr;
  const unsigned pictureWorkers = std::min(cores, kMaxWorkers);
  std::unique_ptr<WorkAhead> ahead;
  try {
    ahead.reset(new WorkAhead);
    ahead->pictures_ = std::make_unique<Pictures>(state.OldProgramName);
    ahead->articles_ = std::make_unique<Articles>(state.OldProgramName, TextOffsets[2]);
    // Threads that cannot be had are done without; with none, nothing is
    // made ahead.
    ahead->crew_ = std::make_unique<rt::Crew>(1 + pictureWorkers);
    if (ahead->crew_->Size() == 0) return nullptr;
    WorkAhead& a = *ahead;
    a.crew_->Start(1 + pictureWorkers, [&a](std::size_t i) {
      if (i == 0) a.articles_->Decode(*a.crew_);
      else a.pictures_->Work(*a.crew_);
    });
  } catch (const std::exception&) {
    return nullptr;  // the main thread does it all
  }
  return ahead;
}

bool WorkAhead::TakePicture(int index, std::vector<uint8_t>& file) {
  if (index == 0 || !pictures_->Old.IsOpen()) return false;
  Encoded& e = pictures_->Slots[index];
  std::unique_lock<std::mutex> guard(pictures_->Lock);
  pictures_->Done.wait(guard, [&] { return e.Ready; });
  if (!e.Ok) return false;
  file = std::move(e.Picture.File.Bytes);
  pictures_->Held -= e.Held;
  e.Held = 0;
  e.Picture.File = {};
  return true;
}

bool WorkAhead::TextEndsEarly() const { return articles_->EndsEarly.load(); }

bool WorkAhead::WriteArticles(ConverterState& state, rt::File& text) {
  if (!articles_->Finish()) return false;
  rt::File oldProgram = OpenOldIssue(state.OldProgramName, TextOffsets[state.IssueNumber]);
  std::size_t at = 0;
  for (const uint32_t n : articles_->Blocks) {
    text.WriteExact(articles_->Bytes.data() + at, n);
    at += n;
    if (n == oldtext::kOutputBlock) CountExtractBlock(state.ExtractProgress);
  }
  oldProgram.Close();
  return true;
}

}  // namespace issuepack
