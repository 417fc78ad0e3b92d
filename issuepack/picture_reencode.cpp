#include "issuepack/picture_reencode.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "common/gif.h"

namespace issuepack {

namespace {

// One decoder and one writer serve all 56 pictures, keeping their tables.
struct Coders {
  gif::LzwCoder lzw;
  gif::GifFile out;
};

// A GIF holds at most 65535 pixels a side; the old header can say 65536.
uint16_t GifSide(uint32_t side) { return static_cast<uint16_t>(side > 65535 ? 65535 : side); }

void ScalePalette(std::array<uint8_t, 768>& palette) {
  for (uint8_t& c : palette) c = static_cast<uint8_t>(c * 4);  // 6-bit to 8-bit, cut to 8 bits
}

// The GIF file up to its first picture data: created, palette, image started.
void OpenPicture(ConverterState& state, const PictureEntry& entry, gif::GifFile& out, const uint8_t* palette,
                 uint16_t width, uint16_t height) {
  AddTemporary(state, entry.PictureName);
  errno = 0;
  if (!out.Create(entry.PictureName, width, height, 8, true))
    rt::Fail(errno ? rt::DosErrorFromErrno(errno, true) : rt::kDiskWriteError, entry.PictureName,
             "cannot create the picture file");
  out.SetPalette(palette);
  if (out.Ok) out.StartImage();
  if (!out.Ok) rt::Fail(rt::kDiskWriteError, entry.PictureName, "cannot write the picture file");
}

// The trailer and the file closed; its size.
uint32_t ClosePicture(const PictureEntry& entry, gif::GifFile& out) {
  const uint64_t expected = out.TheFile.Pos() + 1;  // everything written so far, then the trailer
  out.Done();
  if (!out.Ok) rt::Fail(rt::kDiskWriteError, entry.PictureName, "cannot close the picture file");

  // The writer ignores a failed trailer write; a picture without its
  // trailer would go into the data file cut short. The file's size tells
  // whether the trailer is there; otherwise its last byte is looked at,
  // which names what is wrong.
  std::error_code ec;
  const uint64_t written = std::filesystem::file_size(entry.PictureName, ec);
  if (!ec && written == expected) return static_cast<uint32_t>(written);
  rt::File file;
  file.Open(entry.PictureName);
  const uint64_t size = file.Size();
  uint8_t last = 0;
  if (size > 0) {
    file.Seek(size - 1);
    file.ReadExact(&last, 1);
  }
  file.Close();
  if (last != gif::kTrailer) rt::Fail(rt::kDiskWriteError, entry.PictureName, "picture file written without its end");
  return static_cast<uint32_t>(size);
}

// One picture from the old program to its GIF file, row by row.
uint32_t ReencodePicture(ConverterState& state, rt::File& old, const PictureEntry& entry, Coders& coders) {
  gif::LzwCoder& lzw = coders.lzw;
  gif::GifFile& out = coders.out;
  old.Seek(static_cast<uint64_t>(PictureOffsets[2]) + static_cast<uint32_t>(entry.OldPictureOffset));
  uint8_t header[4];
  old.ReadExact(header, sizeof header);
  const uint32_t width = le::Get16(header) + 1u;
  const uint32_t height = le::Get16(header + 2) + 1u;

  // The results of the reads are not examined: a broken or short stream
  // still gives a picture of all its rows.
  lzw.InitDecoder(8, old);
  std::array<uint8_t, 768> palette{};
  lzw.ReadBytes(palette.data(), palette.size());
  ScalePalette(palette);

  const uint16_t gifHeight = GifSide(height);
  OpenPicture(state, entry, out, palette.data(), GifSide(width), gifHeight);
  // One row of the picture's own width: wide pictures are re-encoded whole.
  std::vector<uint8_t> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    lzw.ReadBytes(row.data(), width);
    if (y < gifHeight) out.WriteRow(row.data());
  }
  lzw.Done();
  out.EndImage();
  return ClosePicture(entry, out);
}

// ---------------------------------------------------------------- in parallel
//
// Worker threads decode the old pictures and encode them into memory; the
// calling thread writes the GIF files from those streams, picture by
// picture in table order, with exactly the file operations of
// ReencodePicture. A picture a worker could not finish cleanly (a failing
// read, data running past the picture's own room, a refused allocation, a
// stream beyond the memory allowed) is made by ReencodePicture instead, at
// its place in the order: whatever run-time error it meets, it meets there,
// as without workers. The workers read the old program through a
// SideReader and touch no other file, no console and no state of the run.

constexpr unsigned kMaxWorkers = 8;
constexpr std::size_t kHeldLimit = std::size_t{3} << 20;  // encoded bytes held by all pictures together

struct Encoded {
  bool ready = false;  // the worker is done with it (under Shared::lock)
  bool ok = false;     // false: made by ReencodePicture instead
  uint32_t width = 0, height = 0;
  std::array<uint8_t, 768> palette{};
  gif::EncodedStream stream;
  std::size_t held = 0;  // what it counts in Shared::held
};

}  // namespace

struct PictureWorkers::Shared {
  explicit Shared(const std::string& program) : old(program), name(program) {}
  const SideReader old;
  const std::string name;         // the old program, for the decoder's errors
  // Where each picture's room in the old program ends: the next picture's
  // start, or the text.
  std::array<uint64_t, kPictureCount> roomEnd{};
  std::atomic<int> next{1};       // the next picture a worker takes; the first is the main thread's
  std::atomic<std::size_t> held{0};
  std::mutex lock;
  std::condition_variable done;
  std::array<Encoded, kPictureCount> pictures;
};

namespace {

using Shared = PictureWorkers::Shared;

struct WorkerCoders {
  gif::LzwCoder lzw;
  gif::LzwCoder encoder;
  std::vector<uint8_t> room;  // the picture's bytes in the old program
  std::vector<uint8_t> row;
};

// Counts the stream's memory in Shared::held; false once the limit is passed.
bool Hold(Shared& shared, Encoded& e) {
  const std::size_t now = e.stream.Bytes.capacity() + e.stream.Writes.capacity() * sizeof(uint32_t);
  if (now != e.held) {
    shared.held += now - e.held;  // wraps round correctly when it shrinks
    e.held = now;
  }
  return shared.held.load() <= kHeldLimit;
}

// ReencodePicture's steps, into memory. False when the picture must be made
// by ReencodePicture instead (or the run is being abandoned).
bool EncodePicture(Shared& shared, int index, WorkerCoders& coders, Encoded& e, const std::stop_token& stop) {
  const uint64_t start = static_cast<uint64_t>(PictureOffsets[2]) + static_cast<uint32_t>(PictureTable[index].OldPictureOffset);
  const uint64_t end = shared.roomEnd[index];
  if (end < start + 4) return false;
  coders.room.resize(static_cast<std::size_t>(end - start));
  std::size_t got = 0;
  if (!shared.old.ReadAt(start, coders.room.data(), coders.room.size(), got) || got < 4) return false;
  // Running out of `bytes` is the end of the file when the file ended
  // there, and otherwise a stream past its room: both left to ReencodePicture.
  const std::span<const uint8_t> bytes(coders.room.data(), got);
  e.width = le::Get16(bytes.data()) + 1u;
  e.height = le::Get16(bytes.data() + 2) + 1u;

  gif::LzwCoder& lzw = coders.lzw;
  lzw.InitDecoder(8, bytes.subspan(4), shared.name);
  lzw.ReadBytes(e.palette.data(), e.palette.size());
  ScalePalette(e.palette);

  const uint16_t gifWidth = GifSide(e.width), gifHeight = GifSide(e.height);
  gif::LzwCoder& encoder = coders.encoder;
  // About the old stream's size; a GIF coded alike comes out much the same.
  e.stream.Bytes.reserve(got);
  e.stream.Writes.reserve(got / 16384 + 2);
  encoder.InitEncoder(8, e.stream);
  coders.row.assign(e.width, 0);  // a fresh row, as ReencodePicture's
  for (uint32_t y = 0; y < e.height; ++y) {
    lzw.ReadBytes(coders.row.data(), e.width);
    if (y < gifHeight) encoder.EncodeBytes(coders.row.data(), gifWidth);  // WriteRow's Width() pixels
    if (!Hold(shared, e) || stop.stop_requested()) return false;
  }
  lzw.Done();
  encoder.Finish();  // EndImage
  encoder.Flush();
  return Hold(shared, e);
}

void Work(const std::stop_token& stop, Shared& shared) noexcept {
  std::unique_ptr<WorkerCoders> coders;
  try {
    coders = std::make_unique<WorkerCoders>();
  } catch (...) {
  }
  for (;;) {
    const int i = shared.next.fetch_add(1);
    if (i >= kPictureCount) return;
    Encoded e;
    bool ok = false;
    if (coders && !stop.stop_requested()) {
      try {
        ok = EncodePicture(shared, i, *coders, e, stop);
      } catch (...) {
        ok = false;
      }
    }
    if (!ok) {
      shared.held -= e.held;
      e.stream = {};
      e.held = 0;
    }
    {
      std::lock_guard<std::mutex> guard(shared.lock);
      Encoded& slot = shared.pictures[i];
      slot.ok = ok;
      slot.width = e.width;
      slot.height = e.height;
      slot.palette = e.palette;
      slot.stream = std::move(e.stream);
      slot.held = e.held;
      slot.ready = true;
    }
    shared.done.notify_all();
  }
}

void FindRooms(Shared& shared) {
  for (int i = 0; i < kPictureCount; ++i) {
    const int32_t at = PictureTable[i].OldPictureOffset;
    uint64_t end = TextOffsets[2];
    for (const PictureEntry& other : PictureTable)
      if (other.OldPictureOffset > at)
        end = std::min<uint64_t>(end, static_cast<uint64_t>(PictureOffsets[2]) + static_cast<uint32_t>(other.OldPictureOffset));
    shared.roomEnd[i] = end;
  }
}

// The first worker starts the others (the main thread has its files to
// write meanwhile) and joins them when the pictures are done; they all stop
// with it. Threads that cannot be had are done without.
void FirstWork(const std::stop_token& stop, Shared& shared, unsigned count) noexcept {
  std::vector<std::jthread> others;
  try {
    others.reserve(count - 1);
    for (unsigned k = 1; k < count; ++k) others.emplace_back([&shared, stop] { Work(stop, shared); });
  } catch (...) {
  }
  Work(stop, shared);
}

unsigned WorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(cores, kMaxWorkers);
}

}  // namespace

PictureWorkers::PictureWorkers(const ConverterState& state) {
  const unsigned count = WorkerCount();
  if (count == 0) return;
  shared_ = std::make_unique<Shared>(state.OldProgramName);
  if (!shared_->old.IsOpen()) return;
  FindRooms(*shared_);
  try {
    thread_ = std::jthread([&s = *shared_, count](std::stop_token stop) { FirstWork(stop, s, count); });
  } catch (const std::system_error&) {
    // No thread: ReencodePictures makes the pictures one after the other.
  }
}

PictureWorkers::~PictureWorkers() = default;

void ReencodePictures(ConverterState& state, rt::File& oldProgram, PictureWorkers* workers) {
  state.PictureSizes.clear();
  auto coders = std::make_unique<Coders>();
  Shared* const shared = workers != nullptr ? workers->Running() : nullptr;
  for (int i = 0; i < kPictureCount; ++i) {
    const PictureEntry& entry = PictureTable[i];
    if (shared == nullptr || i == 0) {  // the first while the workers start
      state.PictureSizes.push_back(ReencodePicture(state, oldProgram, entry, *coders));
      continue;
    }
    Encoded& e = shared->pictures[i];
    {
      std::unique_lock<std::mutex> guard(shared->lock);
      shared->done.wait(guard, [&] { return e.ready; });
    }
    uint32_t size = 0;
    if (e.ok) {
      OpenPicture(state, entry, coders->out, e.palette.data(), GifSide(e.width), GifSide(e.height));
      coders->out.WriteEncoded(e.stream);
      size = ClosePicture(entry, coders->out);
    } else {
      size = ReencodePicture(state, oldProgram, entry, *coders);
    }
    state.PictureSizes.push_back(size);
    shared->held -= e.held;
    e.stream = {};
  }
}

}  // namespace issuepack
