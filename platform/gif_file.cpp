// The GIF unit's sink and source on the run time's files.
#include "platform/gif_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace gif {

namespace {
constexpr const char* kCutShort = "end of file inside picture data";
}  // namespace

// Only run-time errors are held back: the writer sees 0 bytes taken, and the kept exception lets
// Lost report the true cause later.
std::size_t FileSink::Write(const uint8_t* bytes, std::size_t n) {
  try {
    return file_->Write(bytes, n);
  } catch (const rt::RuntimeError&) {
    failed_ = std::current_exception();
    return 0;
  }
}

bool FileSink::Seek(uint64_t pos) {
  try {
    file_->Seek(pos);
    return true;
  } catch (const rt::RuntimeError&) { return false; }
}

bool FileSink::Close() {
  try {
    file_->Close();
    return true;
  } catch (const rt::RuntimeError&) { return false; }
}

// Picks the most telling error: a given reason first, then the kept write error, then a plain disk
// write error.
void FileSink::Lost(std::string_view reason) {
  if (!reason.empty())
    rt::Fail(file_->IsOpen() ? rt::kDiskWriteError : rt::kFileNotOpen, file_->Name(), std::string(reason));
  if (failed_) {
    // Emptied before the throw, so that a second Lost does not report the same old error again.
    const std::exception_ptr failed = std::exchange(failed_, nullptr);
    std::rethrow_exception(failed);
  }
  rt::Fail(rt::kDiskWriteError, file_->Name(), "disk write error (disk full?)");
}

void FileSource::Cut() { rt::Fail(rt::kReadPastEnd, file_->Name(), kCutShort); }

// Gives what is left when fewer than n bytes remain: with 10 bytes and at_ = 8, asking for 4 gives
// 2, and the next call gives 0. The subtraction needs at_ to be no greater than the size.
std::size_t NamedBytes::Read(uint8_t* buffer, std::size_t n) {
  n = std::min(n, bytes_.size() - at_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

void NamedBytes::Cut() { rt::Fail(rt::kReadPastEnd, name_, kCutShort); }

bool GifFile::Create(std::string_view name, uint16_t width, uint16_t height, uint8_t bits, bool overwrite) {
  FileName = std::string(name);
  Target = &sink_;  // rows after a failed Create are the run time's "file not open"
  if (!Begin(bits)) return false;
  if (!overwrite) {
    rt::File existing;
    if (existing.TryOpen(FileName)) return false;  // left as it was
  }
  // This empties a file that is already there, so the test for an existing one has to come before
  // it.
  if (!TheFile.TryCreate(FileName)) return false;
  if (GifWriter::Create(sink_, width, height, bits)) return true;
  rt::TryErase(FileName);  // no half-written picture stays behind
  return false;
}

bool GifFile::Create(rt::File&& file, std::string_view name, uint16_t width, uint16_t height, uint8_t bits) {
  FileName = std::string(name);
  Target = &sink_;
  // Tested before the move, so when bits is refused the caller still holds its open file.
  if (!Begin(bits)) return false;
  TheFile = std::move(file);
  return GifWriter::Create(sink_, width, height, bits);  // a failed one: the file's owner removes it
}

bool WritePicture(std::string_view name, uint16_t width, uint16_t height, uint8_t bits, const uint8_t* palette,
                  const uint8_t* pixels, bool overwrite) {
  auto gif = std::make_unique<GifFile>();
  if (!gif->Create(name, width, height, bits, overwrite)) return false;
  gif->SetPalette(palette);
  bool ok = gif->Ok;
  if (ok) gif->StartImage();
  ok = ok && gif->Ok;
  if (ok) {
    for (uint32_t y = 0; y < height; ++y) gif->WriteRow(pixels + static_cast<std::size_t>(y) * width);
    gif->EndImage();
  }
  // Reached after a failed palette or image start too, so that the file is closed. The result
  // joins the earlier ok with Ok as it stands after this call.
  gif->Done();
  return ok && gif->Ok;
}

}  // namespace gif
