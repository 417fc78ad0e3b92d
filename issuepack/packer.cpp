/*
 * Packs text into the length-prefixed stream, from memory into a byte vector or from one file into
 * another. Both ways put the 32-bit length first, then run either the one-thread pass or a crew of
 * tree workers, which give way to the one-thread pass when no thread starts. The file way moves
 * its blocks through PackBuffers, whose read counter also covers reads the coder would have made.
 */
#include "issuepack/packer.h"

#include <cstdio>
#include <optional>

#include "common/bytes.h"
#include "issuepack/lzh_coder.h"
#include "issuepack/packer_trees.h"
#include "issuepack/packer_workers.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/workers.h"

namespace issuepack {

using namespace lzh;
using packing::EncodeWithWorkers;
using packing::PackInMemory;
using packing::WorkersFor;

// ---------------------------------------------------------------- PackFile

bool RefillSourceBlock(PackBuffers& pb) {
  // The counter grows even when the read brings nothing, so the attempt that finds the end counts
  // too; PackFile relies on this.
  pb.InputCount = static_cast<int>(pb.Source.Read(pb.Input.get(), kBlock));
  pb.ReadPos = 0;
  ++pb.Progress;
  char text[8];
  std::snprintf(text, sizeof text, "%3u", static_cast<unsigned>(pb.Progress));
  con::WriteAt(con::WhereX() - 3, text);
  return pb.InputCount > 0;
}

// WritePos is 0 afterwards, so a second call in a row writes nothing.
void FlushPackedBlock(PackBuffers& pb) {
  // A full disk is a run-time error here rather than a silently short file.
  if (pb.WritePos > 0) pb.Dest.WriteExact(pb.Output.get(), static_cast<std::size_t>(pb.WritePos));
  pb.WritePos = 0;
}

namespace {
std::vector<uint8_t> PackTextAlone(std::span<const uint8_t> text) {
  std::vector<uint8_t> out(4);
  out.reserve(text.size() / 2 + 64);
  // A text of 300 bytes starts with 2C 01 00 00; an empty one gives four zero bytes and no code.
  le::Put32(out.data(), static_cast<uint32_t>(text.size()));
  if (!text.empty())
    PackInMemory(
        text, [&](uint8_t b) { out.push_back(b); }, [] {});
  return out;
}
}  // namespace

std::vector<uint8_t> PackText(std::span<const uint8_t> text) { return PackTextWith(text, WorkersFor(text.size())); }

std::vector<uint8_t> PackTextWith(std::span<const uint8_t> text, int workers) {
  if (workers <= 0 || text.empty()) return PackTextAlone(text);
  rt::Crew crew(static_cast<unsigned>(workers));
  if (crew.Size() == 0) return PackTextAlone(text);  // no thread could be had
  std::vector<uint8_t> out(4);
  out.reserve(text.size() / 2 + 64);
  le::Put32(out.data(), static_cast<uint32_t>(text.size()));
  EncodeWithWorkers(
      text, crew, [&](uint8_t b) { out.push_back(b); }, [] {});
  return out;
}

void PackFile(const std::string& sourceName, const std::string& destName) {
  PackBuffers pb;
  pb.Source.Open(sourceName);
  pb.Dest.Create(destName);
  pb.Input = std::make_unique<uint8_t[]>(kBlock);
  pb.Output = std::make_unique<uint8_t[]>(kBlock);
  uint8_t field[4];
  const uint64_t size = pb.Source.Size();
  // Written before the text is read, so the source must not change size while it is packed.
  le::Put32(field, static_cast<uint32_t>(size));
  pb.Dest.WriteExact(field, sizeof field);
  auto put = [&pb](const uint8_t* b, uint16_t n, uint16_t& written) { WritePackedBlock(pb, b, n, written); };
  // The text is read first, block by block with the counter as the coder
  // would read it; the coder's further attempts after the end are counted
  // as it makes them.
  std::vector<uint8_t> text;
  text.reserve(size);
  while (RefillSourceBlock(pb)) text.insert(text.end(), pb.Input.get(), pb.Input.get() + pb.InputCount);
  bool first = true;  // the attempt that found the end is counted already
  auto readEnd = [&] {
    // Refilling overwrites pb.Input, which is harmless because `text` holds its own copy. For a
    // 100-byte source the loop above counts two reads (100 bytes, then 0); the coder's first call
    // adds nothing, each later one adds 1.
    if (!first) RefillSourceBlock(pb);
    first = false;
  };
  auto putByte = [&](uint8_t b) {
    uint16_t written = 0;
    put(&b, 1, written);
  };
  std::optional<rt::Crew> crew;
  if (const int workers = WorkersFor(text.size()); workers > 0) crew.emplace(static_cast<unsigned>(workers));
  // An empty source runs neither pass.
  if (crew && crew->Size() > 0) EncodeWithWorkers(text, *crew, putByte, readEnd);
  else if (!text.empty()) PackInMemory(text, putByte, readEnd);
  uint16_t written = 0;
  WritePackedBlock(pb, nullptr, 0, written);
  pb.Input.reset();
  pb.Output.reset();
  pb.Source.Close();
  pb.Dest.Close();
}

}  // namespace issuepack
