#include "issuepack/converter.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "issuepack/data_file.h"
#include "issuepack/material/material.h"
#include "issuepack/old_text.h"
#include "issuepack/packer.h"
#include "issuepack/picture_reencode.h"
#include "issuepack/work_ahead.h"
#include "platform/console.h"

namespace issuepack {

namespace {

const std::string kSquare = "\xFE";

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The smallest old program whose table entries all lie inside it.
uint64_t NeededSize(int issue) {
  uint64_t needed = TextOffsets[issue];
  if (issue >= 4) needed += ClosingTextLengths[issue];
  return needed;
}

// The picture sections of issue 2, in front of its article text: name,
// "$PIC", the picture's offset in the picture area.
void WritePictureStubs(const ConverterState& state, rt::File& text) {
  std::string stubs;
  for (int i = 0; i < kPictureCount; ++i) {
    stubs += "$";
    stubs += PictureTable[i].PictureName;
    stubs += "\r\n$PIC\r\n";
    stubs += std::to_string(state.PicturePositions[i]);
    stubs += "\r\n";
  }
  text.WriteExact(stubs);
}

// Issue 2 with pictures: the GIF files are made before the text, so that the
// picture sections carry where each picture really lies. When the text is
// already known to end early, they are left unmade: the run fails at the
// text, as it would after them.
void PlaceIssue2Pictures(ConverterState& state, WorkAhead* ahead) {
  for (int i = 0; i < kPictureCount; ++i) state.PicturePositions[i] = PictureTable[i].PicturePosition;
  if (state.NoPictures) return;
  rt::File old;
  old.Open(state.OldProgramName);
  state.PicturesLeftUnmade = !ReencodePictures(state, old, ahead);
  old.Close();
  if (state.PicturesLeftUnmade) return;
  int64_t position = 0;
  for (int i = 0; i < kPictureCount; ++i) {
    if (position > INT32_MAX) rt::Fail(rt::kDiskWriteError, PictureTable[i].PictureName, "picture area too large");
    state.PicturePositions[i] = static_cast<int32_t>(position);
    if (state.PicturePositions[i] != PictureTable[i].PicturePosition) ++state.PicturesMoved;
    position += static_cast<int64_t>(state.PictureFiles[i].size());
  }
}

// Issues 0 to 2: the old program's compressed articles, decoded and packed.
void DecodeAndPack(ConverterState& state, WorkAhead* ahead) {
  rt::File text;
  text.Create(ScratchPath(state, kSwapText));
  if (state.IssueNumber == 2) WritePictureStubs(state, text);
  con::Write(" " + kSquare + " Nasel sem " + state.OldProgramName + ": konvertuju clanky do datovyho fajlu... ");
  if (ahead == nullptr || !ahead->WriteArticles(state, text))
    ExtractArticles(state.OldProgramName, TextOffsets[state.IssueNumber], text, state.ExtractProgress);
  // The text was read to its end after all: the program changed meanwhile.
  if (state.PicturesLeftUnmade)
    rt::Fail(rt::kReadPastEnd, state.OldProgramName, "the old program changed while it was read");
  text.Close();
  con::WriteLn();
  con::Write(" " + kSquare + " Pan Huffman provede svoji pracicku:    ");
  PackFile(ScratchPath(state, kSwapText), ScratchPath(state, kSwapPacked));
  EraseScratch(state, kSwapText);
}

// Issues 4 to 6: the packed text as the old program holds it.
void CopyPackedText(ConverterState& state) {
  con::Write(" " + kSquare + " Kopiruju zapakovanej text -> ");
  rt::File packed, old;
  packed.Create(ScratchPath(state, kSwapPacked));
  old.Open(state.OldProgramName);
  const uint64_t size = old.Size();
  const uint64_t start = TextOffsets[state.IssueNumber];
  old.Seek(start);
  CopyRange(state, old, packed, start, size - ClosingTextLengths[state.IssueNumber]);
  old.Close();
  packed.Close();
  con::WriteLn("OK");
}

// Issue 3: the replacement text, whatever the old program holds.
void WriteReplacementText(ConverterState& state) {
  con::Write(" " + kSquare + " Zoxel #3 ma chyby v datafajlu - pokusim se ji opravit... ");
  rt::File packed;
  packed.Create(ScratchPath(state, kSwapPacked));
  packed.WriteExact(ReplacementText.data(), ReplacementText.size());
  packed.Close();
  con::WriteLn("OK");
}

int Convert(ConverterState& state, const std::vector<std::string>& args) {
  con::WriteLn(" [" + kSquare + "] Radurozu Zoxelu #0 - #6 (plna verze) do datafajlu [" + kSquare + "] ");
  if (args.size() >= 2 && (args[1] == "S" || args[1] == "s")) {
    state.NoPictures = true;
    con::WriteLn(" " + kSquare + " Budu delat verzi bez obrazku ");
  }

  std::optional<std::string> found = FindOldIssue(state.IssueNumber);
  if (!found) {
    con::WriteLn(" " + kSquare + " Nenasel sem zadnou starou Zoxel... ");
    return 1;
  }
  state.OldProgramName = *found;
  {
    rt::File old;
    old.Open(state.OldProgramName);
    state.OldProgramSize = old.Size();
    old.Close();
  }
  // A program shorter than its table entries would give a cut data file.
  const uint64_t needed = NeededSize(state.IssueNumber);
  if (state.OldProgramSize < needed)
    rt::Stop(1, " " + kSquare + " " + state.OldProgramName + " je moc kratkej: ma " +
                    std::to_string(state.OldProgramSize) + " bajtu, Zoxel #" + std::to_string(state.IssueNumber) +
                    " potrebuje aspon " + std::to_string(needed) + " bajtu - nic sem nezapsal ");
  state.CopyBuffer.assign(kCopyBufferSize, 0);

  // Issue 2's pictures and articles are made ahead on threads of their own
  // while the main thread writes the files.
  std::unique_ptr<WorkAhead> ahead;
  if (state.IssueNumber == 2 && !state.NoPictures) {
    CheckOldPictures(state);
    ahead = WorkAhead::Start(state);
  }
  if (state.IssueNumber == 2) PlaceIssue2Pictures(state, ahead.get());
  if (state.IssueNumber <= 2) DecodeAndPack(state, ahead.get());
  else if (state.IssueNumber == 3) WriteReplacementText(state);
  else CopyPackedText(state);

  WriteDataFile(state);

  con::WriteLn(" " + kSquare + " " + state.OldProgramName +
               " muzes smazat - vytvoril sem EXE-nezavislej datafajl zoxel." + std::to_string(state.IssueNumber));
  if (state.NoPictures) con::WriteLn(" -> Pozor, jedna se pouze o verzi bez obrazku !");
  return 0;
}

}  // namespace

std::string ScratchPath(ConverterState& state, const std::string& name) {
  auto [it, added] = state.ScratchPaths.try_emplace(name);
  if (added) it->second = state.Files.Scratch(DataFileName(state.IssueNumber), name);
  return it->second;
}

void EraseScratch(ConverterState& state, const std::string& name) { rt::Erase(ScratchPath(state, name)); }

std::optional<std::string> FindOldIssue(int& issue) {
  // Names in other cases (ZOXEL2.EXE from a DOS disk) count as well; the
  // lower-case name is tried first.
  std::vector<std::string> entries;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec))
    entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  for (int digit = 0; digit < kIssueCount; ++digit) {
    const std::string name = "zoxel" + std::to_string(digit) + ".exe";
    std::vector<std::string> candidates = {name};
    for (const std::string& e : entries)
      if (e != name && Lower(e) == name) candidates.push_back(e);
    for (const std::string& candidate : candidates) {
      rt::File file;
      if (file.TryOpen(candidate)) {
        file.Close();
        issue = digit;
        return candidate;
      }
    }
  }
  return std::nullopt;
}

void CopyRange(ConverterState& state, rt::File& source, rt::File& dest, uint64_t start, uint64_t end) {
  uint64_t position = start;
  while (position < end) {
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kCopyBufferSize, end - position));
    const std::size_t got = source.Read(state.CopyBuffer.data(), want);
    if (got == 0) return;
    dest.WriteExact(state.CopyBuffer.data(), got);
    position += got;
    if (got < want) return;
  }
}

int RunIssuepack(const std::vector<std::string>& args) {
  ConverterState state;  // its files not in place go with it
  try {
    return Convert(state, args);
  } catch (rt::Halt& halt) {
    // Every foreseen end before the data file is complete is a failure.
    if (halt.code == 0) halt.code = 1;
    throw;
  }
}

}  // namespace issuepack
