#include "issuepack/converter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "issuepack/data_file.h"
#include "issuepack/material/material.h"
#include "issuepack/old_text.h"
#include "issuepack/packer.h"
#include "issuepack/picture_reencode.h"
#include "platform/console.h"

namespace issuepack {

namespace {

const std::string kSquare = "\xFE";

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

void RemoveTemporaries(ConverterState& state) {
  for (const std::string& name : state.Temporaries) rt::TryErase(name);
  state.Temporaries.clear();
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
// picture sections carry where each picture really lies.
void PlaceIssue2Pictures(ConverterState& state, PictureWorkers* workers) {
  for (int i = 0; i < kPictureCount; ++i) state.PicturePositions[i] = PictureTable[i].PicturePosition;
  if (state.NoPictures) return;
  rt::File old;
  old.Open(state.OldProgramName);
  ReencodePictures(state, old, workers);
  old.Close();
  int64_t position = 0;
  for (int i = 0; i < kPictureCount; ++i) {
    if (position > INT32_MAX) rt::Fail(rt::kDiskWriteError, PictureTable[i].PictureName, "picture area too large");
    state.PicturePositions[i] = static_cast<int32_t>(position);
    if (state.PicturePositions[i] != PictureTable[i].PicturePosition) ++state.PicturesMoved;
    position += state.PictureSizes[i];
  }
}

// The articles of an old program decoded in advance, on a thread of their
// own, while the pictures are made: DecodeArticles into memory, without its
// counter, reading through a SideReader. When the text is wanted, the file
// work of ExtractArticles is done with what it gave (ReplayArticles). Any
// failure on the way (a read, the stream itself, the memory allowed) leaves
// the text to ExtractArticles, so that every message and run-time error
// comes where and as it always came.
class ArticlesInAdvance {
 public:
  ArticlesInAdvance(const std::string& programName, uint32_t startOffset)
      : reader_(programName), start_(startOffset) {
    if (reader_.IsOpen()) thread_ = std::jthread([this](std::stop_token stop) { Decode(stop); });
  }
  // Waits for the text; false when ExtractArticles must make it.
  bool Finish() {
    if (!thread_.joinable()) return false;
    thread_.join();
    return ok_;
  }

  std::vector<uint8_t> Bytes;    // the text
  std::vector<uint32_t> Blocks;  // the sizes of the blocks DecodeArticles wrote, in order

 private:
  static constexpr std::size_t kLimit = std::size_t{2} << 20;  // a text of 300 KB is an issue's size
  struct Abandoned {};

  void Decode(const std::stop_token& stop) noexcept {
    try {
      uint64_t pos = start_;
      DecodeArticles(
          [&](uint8_t* buffer, std::size_t n) {
            std::size_t got = 0;
            if (!reader_.ReadAt(pos, buffer, n, got)) throw Abandoned{};
            pos += got;
            return got;
          },
          [&](const uint8_t* buffer, std::size_t n) {
            if (stop.stop_requested() || Bytes.size() + n > kLimit) throw Abandoned{};
            Bytes.insert(Bytes.end(), buffer, buffer + n);
            Blocks.push_back(static_cast<uint32_t>(n));
          },
          nullptr);
      ok_ = true;
    } catch (...) {
      ok_ = false;
    }
  }

  const SideReader reader_;
  const uint64_t start_;
  bool ok_ = false;
  std::jthread thread_;  // last: joined before the rest goes
};

// ExtractArticles with the text decoded in advance: the old program opened
// at the text as it opens it, the same writes of the same blocks to
// "$swap.tmp", and after each full block the counter as DecodeArticles
// shows it.
void ReplayArticles(ConverterState& state, const ArticlesInAdvance& articles, rt::File& text) {
  rt::File oldProgram = OpenOldIssue(state.OldProgramName, TextOffsets[state.IssueNumber]);
  std::size_t at = 0;
  for (const uint32_t n : articles.Blocks) {
    text.WriteExact(articles.Bytes.data() + at, n);
    at += n;
    if (n == oldtext::kOutputBlock) {
      state.ExtractProgress = static_cast<uint16_t>(state.ExtractProgress + oldtext::kProgressStep);
      char counter[8];
      std::snprintf(counter, sizeof counter, "%2u", static_cast<unsigned>(state.ExtractProgress));
      con::WriteAt(oldtext::kProgressColumn, counter, /*cursorAfter=*/true);
    }
  }
  oldProgram.Close();
}

// Issues 0 to 2: the old program's compressed articles, decoded and packed.
void DecodeAndPack(ConverterState& state, ArticlesInAdvance* articles) {
  rt::File text;
  AddTemporary(state, kSwapText);
  text.Create(kSwapText);
  if (state.IssueNumber == 2) WritePictureStubs(state, text);
  con::Write(" " + kSquare + " Nasel sem " + state.OldProgramName + ": konvertuju clanky do datovyho fajlu... ");
  if (articles != nullptr && articles->Finish())
    ReplayArticles(state, *articles, text);
  else
    ExtractArticles(state.OldProgramName, TextOffsets[state.IssueNumber], text, state.ExtractProgress);
  text.Close();
  con::WriteLn();
  con::Write(" " + kSquare + " Pan Huffman provede svoji pracicku:    ");
  AddTemporary(state, kSwapPacked);
  PackFile(kSwapText, kSwapPacked);
  EraseTemporary(state, kSwapText);
}

// Issues 4 to 6: the packed text as the old program holds it.
void CopyPackedText(ConverterState& state) {
  con::Write(" " + kSquare + " Kopiruju zapakovanej text -> ");
  rt::File packed, old;
  AddTemporary(state, kSwapPacked);
  packed.Create(kSwapPacked);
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
  AddTemporary(state, kSwapPacked);
  packed.Create(kSwapPacked);
  packed.WriteExact(ReplacementText.data(), ReplacementText.size());
  packed.Close();
  con::WriteLn("OK");
}

int Convert(ConverterState& state, const std::vector<std::string>& args) {
  con::WriteLn(" [" + kSquare + "] Radurozu Zoxelu #0 - #6 (plna verze) do datafajlu [" + kSquare + "] ");
  if (!args.empty() && (args[0] == "S" || args[0] == "s")) {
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
                    std::to_string(state.OldProgramSize) + " bajtu, Zoxel #" +
                    std::to_string(state.IssueNumber) + " potrebuje aspon " + std::to_string(needed) +
                    " bajtu - nic sem nezapsal ");
  state.CopyBuffer.assign(kCopyBufferSize, 0);

  // Issue 2's pictures are decoded and encoded, and its articles decoded,
  // on threads of their own while the main thread writes the files. When
  // there are no threads for them, it does that work itself.
  std::unique_ptr<PictureWorkers> pictures;
  std::unique_ptr<ArticlesInAdvance> articles;
  if (state.IssueNumber == 2 && !state.NoPictures && std::thread::hardware_concurrency() > 1) {
    try {
      pictures = std::make_unique<PictureWorkers>(state);
      articles = std::make_unique<ArticlesInAdvance>(state.OldProgramName, TextOffsets[2]);
    } catch (const std::exception&) {
      // Whatever could not be started is done on the main thread.
    }
  }
  if (state.IssueNumber == 2) PlaceIssue2Pictures(state, pictures.get());
  if (state.IssueNumber <= 2) DecodeAndPack(state, articles.get());
  else if (state.IssueNumber == 3) WriteReplacementText(state);
  else CopyPackedText(state);

  WriteDataFile(state);

  con::WriteLn(" " + kSquare + " " + state.OldProgramName +
               " muzes smazat - vytvoril sem EXE-nezavislej datafajl zoxel." +
               std::to_string(state.IssueNumber));
  if (state.NoPictures) con::WriteLn(" -> Pozor, jedna se pouze o verzi bez obrazku !");
  return 0;
}

}  // namespace

SideReader::SideReader(const std::string& name) : fd_(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {}

SideReader::~SideReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool SideReader::ReadAt(uint64_t pos, uint8_t* buffer, std::size_t n, std::size_t& got) const {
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

void AddTemporary(ConverterState& state, const std::string& name) {
  if (std::find(state.Temporaries.begin(), state.Temporaries.end(), name) == state.Temporaries.end())
    state.Temporaries.push_back(name);
}

void ForgetTemporary(ConverterState& state, const std::string& name) {
  std::erase(state.Temporaries, name);
}

void EraseTemporary(ConverterState& state, const std::string& name) {
  rt::Erase(name);
  ForgetTemporary(state, name);
}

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

void CopyRest(ConverterState& state, rt::File& source, rt::File& dest) {
  for (;;) {
    const std::size_t got = source.Read(state.CopyBuffer.data(), kCopyBufferSize);
    if (got == 0) return;
    // A short write is a full disk: a run-time error, never a cut file.
    dest.WriteExact(state.CopyBuffer.data(), got);
  }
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
  ConverterState state;
  try {
    int code = Convert(state, args);
    RemoveTemporaries(state);
    return code;
  } catch (rt::Halt& halt) {
    RemoveTemporaries(state);
    // Every foreseen end before the data file is complete is a failure.
    if (halt.code == 0) halt.code = 1;
    throw;
  } catch (...) {
    RemoveTemporaries(state);
    throw;
  }
}

}  // namespace issuepack
