// The GIF unit: a single-image GIF87a writer and a reader of GIF-style LZW
// code streams, as three object types in one line of inheritance:
//
//   CodeStream  variable-width codes, least significant bit first, in GIF data
//               sub-blocks, written to a Sink or read from a Source
//   LzwCoder    GIF's LZW over a CodeStream, 4096-entry dictionary; encodes
//               pixels and decodes code streams
//   GifWriter   the GIF file: signature, screen descriptor, palette, image
//               descriptor, the image's code stream, trailer
//
// The unit does no file work of its own: the caller hands it a Sink (where
// the bytes go) or a Source (where they come from), two small objects of a
// few functions each. The run time's files come in through the adapter in
// platform/gif_file.h, which also has gif::GifFile, the writer on a named
// file, and WritePicture. The writing half (gif_writer.cpp) and the reading
// half (lzw_reader.cpp) share only lzw_coder.cpp: a program that only reads
// does not link the encoder, nor one that only writes the decoder.
//
// Writing a picture (the only order the calls come in):
//
//   gif::GifWriter gif;
//   gif.Create(sink, width, height, bits);   // Ok tells
//   gif.SetPalette(rgb);          // 3 x 2^bits bytes
//   gif.StartImage();
//   for (each row) gif.WriteRow(row);   // width bytes, top row first
//   gif.EndImage();
//   gif.Done();                   // trailer, sink closed
//
// Reading an LZW code stream from a source positioned at the first
// sub-block's length byte (the code size byte already read by the caller):
//
//   gif::LzwCoder lzw;
//   lzw.InitDecoder(8, source);
//   lzw.ReadBytes(palette, 768);        // false: the data ended or was refused
//   for (each row) lzw.ReadBytes(row, width);
//   lzw.Done();                         // source now behind the terminator
//
// Either half can work in memory instead, so that pictures can be decoded
// and encoded away from the thread that does the file work: the decoder
// reads a span of bytes, and the encoder gathers an EncodedStream that
// GifWriter::WriteEncoded later puts into its sink, write for write as if
// the encoder had written it there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gif {

// Where the writer's bytes go: the caller's output function, with the two
// other things a file does for a picture.
class Sink {
 public:
  virtual ~Sink() = default;
  // Takes up to n bytes (n > 0) at the current position and gives how many
  // it took; 0 is a failed write. The writer hands a short write's rest
  // over again.
  virtual std::size_t Write(const uint8_t* bytes, std::size_t n) = 0;
  // The next write goes to `pos` (the writer only goes back to rewrite the
  // screen descriptor); false when that failed.
  virtual bool Seek(uint64_t pos) = 0;
  // Nothing more comes; false when the bytes may not all have been kept.
  virtual bool Close() = 0;
  // The picture's data could not go on: a write of its code stream failed
  // (Write took nothing; `reason` is empty), or rows came without a
  // started image (`reason` says so). The sink may end the work here in
  // its own way, by an exception of its own layer; when it returns, the
  // writer drops the rest of the picture and Done reports the failure.
  virtual void Lost(std::string_view reason) { (void)reason; }
};

// Where the decoder's bytes come from: the caller's input function, with
// the position and size the decoder needs to stop right behind the data.
class Source {
 public:
  virtual ~Source() = default;
  // Up to n bytes from the current position; 0 at the end.
  virtual std::size_t Read(uint8_t* buffer, std::size_t n) = 0;
  virtual uint64_t Pos() const = 0;
  virtual uint64_t Size() const = 0;
  virtual void Seek(uint64_t pos) = 0;  // never beyond Size
  // The source ends inside the data sub-blocks. The source may end the work
  // here in its own way; when it returns, the decoder takes it as the end
  // of the data (CodeStream::WasCut tells it apart).
  virtual void Cut() {}
};

// Both signatures side by side; only the first six bytes are ever written.
inline constexpr std::string_view kSignatures{"GIF87aGIF89a", 12};

inline constexpr int kDictSize = 4096;  // codes 0 to 4095, at most 12 bits
inline constexpr int kMaxCodeBits = 12;
inline constexpr int kBlockData = 254;            // bytes in every full data sub-block
inline constexpr int kStackSize = 4096;           // decoder's string buffer
inline constexpr uint8_t kImageSeparator = 0x2C;  // ','
inline constexpr uint8_t kTrailer = 0x3B;         // ';'

// An image's code stream kept in memory: its bytes, and the size of every
// write the encoder would have made to a file, in order.
struct EncodedStream {
  std::vector<uint8_t> Bytes;
  std::vector<uint32_t> Writes;
  void Clear() {
    Bytes.clear();
    Writes.clear();
  }
};

// Codes packed least significant bit first into data sub-blocks. The stream
// never opens or closes its sink or source.
class CodeStream {
 public:
  CodeStream() = default;
  CodeStream(const CodeStream&) = delete;
  CodeStream& operator=(const CodeStream&) = delete;

  // Writing into `sink`, then Rewind.
  void Init(Sink& sink);
  // Reading from `source`, from its position on, then Rewind.
  void Init(Source& source);
  // Reading from memory: `bytes` stand for the file from the stream's
  // position on, their end for the end of the file (which is no error:
  // WasCut tells of it). Then Rewind.
  void Init(std::span<const uint8_t> bytes);
  // Writing into memory: every write the sink would have had goes to the
  // end of `memory` instead. Then Rewind.
  void Init(EncodedStream& memory);
  // Empties the block, the bit accumulator and the read-ahead.
  void Rewind();

  // Writing. A failing write goes to the sink's Lost.
  // `code` has no bits set above `bits` (1 to 16).
  void WriteCode(uint16_t code, uint8_t bits);
  // Writes BlockLen as one byte, then the BlockLen bytes of the block. The
  // sub-blocks reach the sink in batches; the zero-length terminator writes
  // out all that is gathered.
  void WriteBlock();
  // Puts the pending bits into the block (the last byte padded with 0 bits)
  // and writes it; with nothing pending it writes the zero-length terminator.
  void Flush();

  // Reading. Gives false when the zero-length terminator (or the end of the
  // source) comes before `bits` (1 to 16) bits are read; from then on every
  // call gives false. Sub-blocks of any length from 1 to 255 are accepted,
  // and a code may span two of them.
  bool ReadCode(uint16_t& code, uint8_t bits);
  // Moves the source behind the zero-length terminator, skipping the
  // sub-blocks after the one last read into Block. Once the terminator (or
  // the end of the source) has been met, the source is already just behind
  // it.
  void SkipBlocks();

  bool Writing = false;     // true when the stream writes
  Sink* Output = nullptr;   // writing: where the bytes go; nullptr in memory
  Source* Input = nullptr;  // reading: where they come from; nullptr from memory
  bool InMemory = false;    // writing into an EncodedStream, or reading bytes
  bool WasCut = false;      // reading: the source ended inside the sub-blocks
  bool WasLost = false;     // writing: a write failed, nothing more goes out
  // One data sub-block. Writing: its length byte at Block[0], the data from
  // Block[1]; reading: the data from Block[0]. Behind it, room for the
  // encoder's 4-byte stores past a full sub-block.
  std::array<uint8_t, 256 + 8> Block{};
  uint8_t BlockLen = 0;  // writing: bytes filled; reading: sub-block length
  uint8_t BlockPos = 0;  // reading: next byte of Block to take
  uint16_t Cursor = 0;   // writing: index in Block of the next 16-bit word
  uint16_t Acc = 0;      // bit accumulator
  uint8_t AccBits = 0;   // valid bits in Acc, 0 to 16
  bool AtEnd = false;    // reading: the terminator has been met

  static constexpr uint16_t kWriteStart = 1;  // writing: the data's start in Block

 protected:
  bool TakeCode(uint16_t& code, uint8_t bits);  // ReadCode, inlined into the decoder
  bool NextBlock();                             // the next sub-block into Block; false at the end
  // Writing: all n bytes into the sink, a short write's rest again; false
  // when the sink took nothing.
  bool WriteAll(const uint8_t* bytes, std::size_t n);
  // Writing: a failed write of picture data, or rows that may not come.
  void Lose(std::string_view reason);

 private:
  void PutWord(uint16_t word);  // writing: Acc's full word into Block
  // Reading goes through a read-ahead of the source; the stream's own
  // position is the source's position less what is still unread in it.
  bool Refill();              // the read-ahead from the source; false at its end
  bool NextByte(uint8_t& b);  // one byte of the stream; false at the end of the source
  void EndOfData();           // the source back at the stream's position
  void Ended();               // the source ended inside the data
  // The source, or the bytes standing for it (Input nullptr).
  std::size_t ReadSource(uint8_t* buffer, std::size_t n);
  uint64_t SourcePos() const;
  uint64_t SourceSize() const;
  void SeekSource(uint64_t pos);
  std::span<const uint8_t> Bytes;
  std::size_t BytesAt = 0;
  EncodedStream* Memory = nullptr;
  std::array<uint8_t, 4096> In{};
  uint16_t InPos = 0, InLen = 0;
  void DrainOut();  // writing: the gathered sub-blocks to the sink
  std::array<uint8_t, 16384> Out{};
  std::size_t OutLen = 0;
};

// GIF's LZW: clear code first, codes widening from code size + 1 up to 12
// bits, a clear code and a fresh dictionary when the dictionary is full, the
// end code in the width of the last code.
class LzwCoder : public CodeStream {
 public:
  LzwCoder();
  ~LzwCoder();

  // Flags bits.
  static constexpr uint8_t kFirstPixel = 0x01;  // encoder: no pixel seen yet
  static constexpr uint8_t kEnded = 0x01;       // decoder: end code read (or data ended)
  static constexpr uint8_t kOverflow = 0x02;    // decoder: code with the dictionary full
  static constexpr uint8_t kBadCode = 0x04;     // decoder: a code naming no entry, refused
  static constexpr uint8_t kJustReset = 0x80;   // the dictionary was just reset

  // Encoding. `codeSize` 1 to 8 (the pixel's bits). The coder's search
  // table (128 KiB) is allocated here, once: a coder used again keeps it.
  // Nothing is allocated while encoding into a sink.
  void InitEncoder(uint8_t codeSize, Sink& sink);
  // The same into memory (CodeStream::Init(memory)): after EncodeBytes,
  // Finish and Flush, `memory` holds the image's whole code stream.
  void InitEncoder(uint8_t codeSize, EncodedStream& memory);
  // Roots 0 to ClearCode - 1, NextCode ClearCode + 2, width InitBits.
  void ResetTable();
  // One pixel; a value of 2^codeSize or more counts by its low bits.
  void EncodeByte(uint8_t value);
  // The same as EncodeByte for each of the n bytes, in order.
  void EncodeBytes(const uint8_t* values, std::size_t n);
  // The last string's code and the end code, then the last sub-block.
  void Finish();

  // Decoding. `codeSize` is the LZW minimum code size (GIF allows 2 to 8; up
  // to 11 is decoded, a larger one refuses the stream). Allocates Stack. The
  // stream reads its source ahead in blocks of up to 4 KiB: between here and
  // Done (or the end of the data) the source's position runs ahead of it.
  void InitDecoder(uint8_t codeSize, Source& source);
  // The same from memory (CodeStream::Init(bytes)), `bytes` starting at the
  // first sub-block's length byte.
  void InitDecoder(uint8_t codeSize, std::span<const uint8_t> bytes);
  // True when exactly `count` bytes were stored in `buffer`; false when the
  // data ended or the stream was refused first (the unfilled part of
  // `buffer` is left unchanged, and every later call gives false). The
  // bytes follow on from those of the previous call, whatever the sizes.
  // A code above NextCode, a first code after a reset that is not below
  // ClearCode, and a code arriving with the dictionary full refuse the
  // stream.
  bool ReadBytes(uint8_t* buffer, std::size_t count);
  // A whole stream at once, from its start (straight after InitDecoder):
  // up to `count` bytes into `out`, which has kDecodeSlack more bytes of
  // room behind them that it may overwrite. Gives how many bytes were
  // stored: `count`, or fewer when the data ended or the stream was refused
  // first; they are the bytes that ReadBytes calls of any sizes would have
  // delivered, and Flags tell the same end. Each string is copied from where
  // it was delivered before, straight in `out`, so the dictionary is kept
  // apart from ReadBytes's window: only Done may follow.
  std::size_t DecodeAll(uint8_t* out, std::size_t count);
  static constexpr std::size_t kDecodeSlack = 16;

  // Writing: Finish and the zero-length terminator, then releases the search
  // table. Reading: SkipBlocks, then releases Stack. Either half sets how
  // its stream ends when it starts, so that neither links the other.
  void Done();

  uint16_t ClearCode = 0;  // 2^code size; EndCode is ClearCode + 1
  uint16_t NextCode = 0;   // next free entry
  uint16_t Prefix = 0;     // encoder: code of the string matched so far
  uint8_t InitBits = 0;    // code size + 1, the width after every reset
  uint8_t CodeBits = 0;    // current width, InitBits to 12
  uint8_t Flags = 0;

  // Decoder state. Stack is ReadBytes's window of decoded bytes: every
  // string since the last dictionary reset, each entry's string found where
  // it was decoded (Where), so that a string is a copy of bytes already
  // there rather than a walk along its prefix links. Made bytes are in it,
  // Given of them delivered; the window moves its bytes to the front (and
  // grows, for long strings) when the next string might not fit.
  std::unique_ptr<uint8_t[]> Stack;
  // Each entry's string: its window position (low half) and its length
  // (high half); a root's position is its byte.
  std::unique_ptr<uint64_t[]> Where;
  uint32_t WindowSize = 0;  // bytes in Stack
  uint32_t Made = 0, Given = 0;
  uint32_t ResetAt = 0;   // window position of the first string after the last reset
  uint64_t Pending = 0;   // the entry the next code adds: the last string and one byte more
  uint8_t FirstChar = 0;  // first byte of the last decoded string
  uint16_t Code = 0;      // code just read

  uint16_t EndCode() const { return static_cast<uint16_t>(ClearCode + 1); }

 private:
  // Encoder: the search table, open addressing over kSearchSlots slots
  // (probing in steps of 65, out of the cluster a prefix's strings form),
  // each holding a string's prefix, pixel and code and the Stamp of the
  // dictionary it belongs to. Slots of an earlier Stamp count as free, so a
  // dictionary reset only takes a new Stamp and clears nothing. At most
  // 4093 strings live in 16384 slots (128 KiB): a search ends after a probe
  // or two.
  static constexpr std::size_t kSearchSlots = 16384;
  static constexpr uint32_t kStampMask = (1u << 18) - 1;
  std::unique_ptr<uint64_t[]> Search;
  uint32_t Stamp = 0;
  void (*Ending)(LzwCoder&) = nullptr;  // Done's work for the half that started
  void NewStamp();                      // a fresh, empty search table
  void StartEncoder(uint8_t codeSize);  // InitEncoder after the stream's Init
  void StartDecoder(uint8_t codeSize);  // InitDecoder after the stream's Init
  void MakeRoom();                      // ReadBytes: room in the window for the longest string
  // The decoders' code reading, on the bit state they keep in locals.
  static bool TakeWide(LzwCoder& c, const uint8_t* block, uint64_t& acc, uint32_t& accBits, uint32_t& blockPos,
                       uint32_t& blockLen, uint32_t bits, uint32_t& code);
};

// A single-image GIF87a file with a global palette, written into a Sink or
// into memory. A plain object that the caller owns; Ok tells how the last
// header operation went.
class GifWriter : public LzwCoder {
 public:
  GifWriter();

  // Writes the signature and the logical screen descriptor into `sink`,
  // open, empty and at its start, which must outlive the picture. Fails
  // for `bits` outside 1 to 8 and when a header write fails (the sink is
  // closed then, and what it holds is its owner's to remove). After a
  // failure the caller calls nothing else but may still call Done.
  bool Create(Sink& sink, uint16_t width, uint16_t height, uint8_t bits);
  // The same into memory: the whole file's bytes go into `memory.Bytes`
  // (emptied first), which the picture fills up to Done; nothing can fail
  // but `bits` outside 1 to 8.
  bool Create(EncodedStream& memory, uint16_t width, uint16_t height, uint8_t bits);
  // `palette`: 3 x 2^Bits bytes, red, green, blue per entry. Rewrites the
  // screen descriptor with the global colour table flag and size, followed
  // by the table. Ok := no write failed.
  void SetPalette(const uint8_t* palette);
  // Image descriptor and code size byte; starts the encoder. Ok false on a
  // failed write, and then no rows may follow.
  void StartImage();
  // Width palette indexes, left to right. Rows go top row first. A failing
  // sub-block write goes to the sink's Lost, and so do rows without a
  // started image.
  void WriteRow(const uint8_t* pixels);
  // The image's last codes, its last sub-block and the terminator.
  void EndImage();
  // In place of the rows and EndImage: a whole image's code stream, encoded
  // beforehand into memory (InitEncoder(Bits, memory), EncodeBytes of
  // Width() pixels per row, Finish, Flush), written as the encoder would
  // have written it: the same bytes in the same writes, a failing one
  // going to the sink's Lost.
  void WriteEncoded(const EncodedStream& stream);
  // The trailer, then closes the sink; Ok := the trailer was written, no
  // data was lost and the close succeeded.
  void Done();

  std::array<uint8_t, 7> Screen{};  // logical screen descriptor, as written
  uint8_t Bits = 0;                 // bits per pixel, the LZW code size
  uint16_t GlobalCount = 0;         // palette entries, 0 until SetPalette
  std::array<uint8_t, 768> GlobalPalette{};
  std::array<uint8_t, 9> Image{};  // image descriptor, as written
  bool Ok = false;

  uint16_t Width() const { return static_cast<uint16_t>(Screen[0] | Screen[1] << 8); }
  uint16_t Height() const { return static_cast<uint16_t>(Screen[2] | Screen[3] << 8); }

 protected:
  // The sink of the picture, or nullptr (none yet, or in memory). Set
  // before a Create fails, it still hears of rows that come anyway.
  Sink* Target = nullptr;
  bool Begin(uint8_t bits);  // false for bits outside 1 to 8

 private:
  bool Encoding = false;                               // StartImage succeeded, EndImage not yet called
  EncodedStream* Memory = nullptr;                     // the file's bytes, when it is made in memory
  bool WriteHeaders(uint16_t width, uint16_t height);  // signature and screen descriptor
  bool WriteHeader(const void* bytes, std::size_t n);  // false on a failed write
  bool NoImage();                                      // rows without a started image: true, and the sink told
  bool WriteSignature();
  bool WriteScreenDescriptor();
  bool WriteGlobalColourTable();
  bool WriteImageDescriptor();
  bool WriteCodeSize();
  bool WriteTrailer();
};

// ---------------------------------------------------------------- block walk
// Finding where a stored GIF file ends by walking its blocks, for copying a
// picture out of a larger file.

inline constexpr uint8_t kExtensionIntroducer = 0x21;  // '!'

// Reads up to n bytes at pos of the file being walked; returns the count.
using ReadAtFn = std::function<std::size_t(uint64_t pos, uint8_t* buf, std::size_t n)>;

// Walks the blocks of a GIF file stored at `start` (its six signature bytes
// are not looked at): screen descriptor, colour table, then images,
// extensions and their data sub-blocks up to the trailer. Gives the offset
// just after the trailer, or nothing when the bytes there are no GIF file or
// it runs past `size`. Reads nothing at or beyond `size`.
std::optional<uint64_t> FindGifEnd(const ReadAtFn& read, uint64_t size, uint64_t start);
std::optional<uint64_t> FindGifEnd(std::span<const uint8_t> data, uint64_t start);

// The same walk, up to the first image: the offset just after its image
// separator, where its descriptor begins; nothing when the trailer (or
// anything that is no block) comes first or the bytes end before.
std::optional<uint64_t> FindFirstImage(std::span<const uint8_t> data, uint64_t start);

}  // namespace gif
