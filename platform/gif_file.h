// The GIF unit on the run time's files: a sink and a source over rt::File
// that turn a failed write or a file cut inside the picture data into the
// run time's errors, and the writer on a named file.
//
//   gif::GifFile gif;
//   gif.Create(name, width, height, bits, /*overwrite=*/true);   // Ok tells
//   ... as gif::GifWriter (common/gif.h) ...
//   gif.Done();                   // trailer, file closed
#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "common/gif.h"
#include "platform/runtime.h"

namespace gif {

// Writes into an open file (record size 1) that the caller keeps. A write
// the file refuses is kept and, when the picture's data is lost by it,
// thrown again: the run time's error 101 naming the file, as the file's
// own checked writes give it.
class FileSink final : public Sink {
 public:
  explicit FileSink(rt::File& file) : file_(&file) {}
  std::size_t Write(const uint8_t* bytes, std::size_t n) override;
  bool Seek(uint64_t pos) override;
  bool Close() override;
  // Rows without a started image: the run time's error 103 when the file
  // never opened, else 101.
  void Lost(std::string_view reason) override;

 private:
  rt::File* file_;
  std::exception_ptr failed_;  // the error of the write that took nothing
};

// Reads from an open file that the caller keeps, from its position on. The
// end of the file inside the data is the run time's read error 100.
class FileSource final : public Source {
 public:
  explicit FileSource(rt::File& file) : file_(&file) {}
  std::size_t Read(uint8_t* buffer, std::size_t n) override { return file_->Read(buffer, n); }
  uint64_t Pos() const override { return file_->Pos(); }
  uint64_t Size() const override { return file_->Size(); }
  void Seek(uint64_t pos) override { file_->Seek(pos); }
  [[noreturn]] void Cut() override;

 private:
  rt::File* file_;
};

// Bytes in memory read as a file named `name` would be: running out of
// them inside the data is the run time's read error 100 naming it.
class NamedBytes final : public Source {
 public:
  NamedBytes(std::span<const uint8_t> bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}
  std::size_t Read(uint8_t* buffer, std::size_t n) override;
  uint64_t Pos() const override { return at_; }
  uint64_t Size() const override { return bytes_.size(); }
  void Seek(uint64_t pos) override { at_ = static_cast<std::size_t>(pos); }
  [[noreturn]] void Cut() override;

 private:
  std::span<const uint8_t> bytes_;
  std::size_t at_ = 0;
  std::string name_;
};

// The writer on a file of its own: created under a name, or taken over
// from an rt::OutputSet, which then puts it in place or removes it.
class GifFile : public GifWriter {
 public:
  using GifWriter::Create;
  // Creates (or, with `overwrite`, truncates) the file `name`, the whole
  // name, and writes the signature and the logical screen descriptor.
  // Fails with `overwrite` false when the file exists (it keeps its
  // contents), when it cannot be created or a header write fails (the
  // partial file is removed), and for `bits` outside 1 to 8. After a failure
  // the caller calls nothing else but may still call Done; rows that come
  // anyway are the run time's "file not open".
  bool Create(std::string_view name, uint16_t width, uint16_t height, uint8_t bits, bool overwrite);
  // The same into `file`, open and empty, which the picture takes over;
  // `name` names it in errors. A failed header write leaves the file to its
  // owner.
  bool Create(rt::File&& file, std::string_view name, uint16_t width, uint16_t height, uint8_t bits);

  std::string FileName;  // the file's name, for errors
  rt::File TheFile;      // the file the picture is written into

 private:
  FileSink sink_{TheFile};
};

// A whole picture in one call: `pixels` holds height rows of width bytes,
// `palette` 3 x 2^bits bytes. Gives the result of Create and of every later
// step (false at the first that failed).
bool WritePicture(std::string_view name, uint16_t width, uint16_t height, uint8_t bits, const uint8_t* palette,
                  const uint8_t* pixels, bool overwrite = true);

}  // namespace gif
