/*
 * Derives a run's file paths from the conversion state and copies byte ranges between open files
 * through the state's one shared buffer.
 */
#include "issuepack/converter_state.h"

#include <algorithm>
#include <filesystem>

#include "issuepack/data_file.h"

namespace issuepack {

std::string DataFilePath(const ConverterState& state) {
  const std::string name = DataFileName(state.IssueNumber);
  return state.OutputFolder.empty() ? name : (std::filesystem::path(state.OutputFolder) / name).string();
}

std::string ScratchPath(ConverterState& state, const std::string& name) {
  auto [it, added] = state.ScratchPaths.try_emplace(name);
  // Files.Scratch is asked once per name; later calls, EraseScratch's among them, get the stored
  // path.
  if (added) it->second = state.Files.Scratch(DataFilePath(state), name);
  return it->second;
}

void EraseScratch(ConverterState& state, const std::string& name) { rt::Erase(ScratchPath(state, name)); }

void CopyRange(ConverterState& state, rt::File& source, rt::File& dest, uint64_t start, uint64_t end) {
  uint64_t position = start;
  while (position < end) {
    // CopyBuffer must already hold kCopyBufferSize bytes, as nothing here sizes it; 150000 bytes
    // go as 64000, 64000 and 22000.
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kCopyBufferSize, end - position));
    const std::size_t got = source.Read(state.CopyBuffer.data(), want);
    if (got == 0) return;
    dest.WriteExact(state.CopyBuffer.data(), got);
    position += got;
    if (got < want) return;
  }
}

}  // namespace issuepack
