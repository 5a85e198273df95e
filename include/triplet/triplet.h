// triplet as a library: the translator's rules for programs of their own.
//
// Everything here follows exactly the rules of a run of the triplet program:
// the source's lines end with CR or CR LF, Ctrl-Z ends the text, a line holds
// at most 255 bytes; the first line is the header line, copied with CR LF;
// every line after it gives one three-byte record, and values carry from
// line to line. Nothing here allocates: the caller hands over every buffer.
#pragma once

// C++20 or nothing: without it, one message, and not the many that spans and
// the like would give.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "triplet/triplet.h needs C++20 (-std=c++20, or CMake's triplet::triplet, which asks for it)"
#else

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <ranges>
#include <string_view>
#include <type_traits>

// The version of this API. Within a major version, programs built on it keep
// building and working: a minor version adds, a patch version mends
// (docs/library-versions.md).
#define TRIPLET_VERSION_MAJOR 1
#define TRIPLET_VERSION_MINOR 0
#define TRIPLET_VERSION_PATCH 0

namespace triplet {
// Each major version in a namespace of its own, so that two can never be
// mixed in one program unnoticed.
inline namespace v1 {

struct Version {
  int major;
  int minor;
  int patch;
};
// The version of the library the program runs with. The library is static,
// linked into the program, so this is the header's version too; it is here
// for a program that reports it, as the companions' --version does.
Version version() noexcept;

// Bytes held in memory, however the caller holds them: as std::uint8_t
// (a std::span, a std::vector, a std::array) or as chars (a std::string, a
// std::string_view, a literal, a std::span<const char>). Every call that
// takes a source, a line or a field takes one; it is a view, so the bytes
// must outlive whatever keeps it.
class ByteView {
 public:
  constexpr ByteView() noexcept = default;
  constexpr ByteView(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}  // NOLINT: as a span converts
  ByteView(std::string_view text) noexcept  // NOLINT: as a span converts
      : bytes_(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) {}
  // A literal, or any text up to its closing 0.
  ByteView(const char* text) noexcept : ByteView(std::string_view(text)) {}  // NOLINT: as a span converts
  // Any other contiguous range of bytes or chars, but an array of chars,
  // which is a literal and is taken as text, without its closing 0.
  template <class Range>
    requires(std::ranges::contiguous_range<Range> && std::ranges::sized_range<Range> &&
             (std::is_same_v<std::ranges::range_value_t<Range>, std::uint8_t> ||
              (std::is_same_v<std::ranges::range_value_t<Range>, char> && !std::is_array_v<Range>)))
  ByteView(const Range& range) noexcept  // NOLINT: as a span converts
      : bytes_(reinterpret_cast<const std::uint8_t*>(std::ranges::data(range)), std::ranges::size(range)) {}

  [[nodiscard]] constexpr std::span<const std::uint8_t> bytes() const noexcept { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The bytes a ByteView holds, as a span.
inline std::span<const std::uint8_t> bytes_of(ByteView bytes) noexcept { return bytes.bytes(); }

// The size of a code file, and whether all of it went into the caller's span.
struct Translation {
  std::size_t size;
  bool fitted;
};

// Translates a source held in memory into the bytes of its code file, as a
// run would write them. Writes at most code.size() bytes into `code` and
// says how many the whole code file holds: a call with an empty span asks
// for the size. Nothing can fail.
Translation translate(ByteView source, std::span<std::uint8_t> code) noexcept;

// The values a run carries from one instruction line to the next; all 0 at
// the start of a run.
struct EncoderState {
  std::uint16_t operation_code = 0;  // wraps modulo 65536
  std::uint8_t operand1 = 0;
  std::uint8_t operand2 = 0;
};

using CodeRecord = std::array<std::uint8_t, 3>;

// The values a record holds: each byte is its value plus 1, modulo 256 (of
// the operation code, its low eight bits).
struct RecordValues {
  std::uint8_t operation_code;
  std::uint8_t operand1;
  std::uint8_t operand2;
};
constexpr RecordValues values_of(const CodeRecord& record) {
  return {static_cast<std::uint8_t>(record[0] - 1), static_cast<std::uint8_t>(record[1] - 1),
          static_cast<std::uint8_t>(record[2] - 1)};
}

// The text rules of a source and of a code file's header line: CR ends a
// line and an LF behind it belongs to the line end (the header line is
// written with both); Ctrl-Z ends the text; a line holds at most
// LONGEST_LINE bytes.
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t LF = 0x0A;
inline constexpr std::uint8_t END_MARK = 0x1A;
inline constexpr std::size_t LONGEST_LINE = 255;

// A mnemonic and the base code it sets the operation code to.
struct Mnemonic {
  std::string_view name;
  std::uint16_t base_code;
};

// The 22 mnemonics, from "add" (0) to "ifgoto" (22).
std::span<const Mnemonic> mnemonics();
// The base code of the mnemonic `word` is, as a run looks it up (exactly,
// case and all), or none where it is no mnemonic.
std::optional<std::uint16_t> base_code_of(ByteView word) noexcept;

// What an operand adds to the operation code: a plain first operand (also
// an empty one), and a plain second operand that is not empty. A marked
// operand, written with '#' in front, adds nothing; an empty second operand
// adds nothing and leaves the second value as the line before left it.
inline constexpr std::uint16_t FIRST_OPERAND_PLAIN = 1;
inline constexpr std::uint16_t SECOND_OPERAND_PLAIN = 32;
inline constexpr std::uint8_t OPERAND_MARK = '#';

// The record of one instruction line, given without its line end (at most
// 255 bytes are read of it), and the state it leaves.
CodeRecord translate_line(ByteView line, EncoderState& state);

// An instruction line's fields as translate_line scans them (of its first 255
// bytes): the mnemonic field, the first operand and the second, separated by
// single spaces. A field the line does not reach is empty; what stands behind
// the third field's space is ignored.
struct InstructionFields {
  std::array<std::span<const std::uint8_t>, 3> fields;  // views of the line
  std::array<std::size_t, 3> starts{};  // where each begins, from 0; the line's length for one not reached
  std::size_t reached = 0;              // how many fields the line reaches: 1 to 3
  std::span<const std::uint8_t> ignored;  // the fourth field and all after it
};
InstructionFields split_fields(ByteView line);

// What translate_line makes of an operand field: a mark in front is dropped
// and makes it marked; every byte of the numeral counts (byte - '0') times 10
// to the power of its place from the right, and the sum modulo 256 is the value.
struct OperandReading {
  bool marked = false;
  std::span<const std::uint8_t> numeral;  // the field less its mark
  std::int64_t sum = 0;  // before the modulo, where `exact`
  bool exact = true;     // false where the sum passes what 64 bits hold
  std::uint8_t value = 0;
};
OperandReading read_operand(ByteView field);

// Reading code back: for a record, and the state that the records before it
// leave (all 0 before the first), the simplest line that gives it. Simplest
// means a mnemonic before a carried code, plain and empty operands before
// marked ones, and the mnemonics in their order above.
enum class OperandForm : std::uint8_t { plain, marked, empty };
struct RecordReading {
  // How many lines' readings the bytes allow in all. 0 where no line gives
  // the record's operation code: it is no base code plus 0, 1, 32 or 33, nor
  // the code before plus these.
  int readings = 0;
  bool carried_code = false;    // no mnemonic: the code of the line before, plus the operands'
  std::uint8_t mnemonic = 0;    // when not carried_code: its place in mnemonics()
  std::uint16_t base_code = 0;  // the mnemonic's, or the code carried
  OperandForm first = OperandForm::plain;
  OperandForm second = OperandForm::empty;
  std::uint8_t value1 = 0;
  std::uint8_t value2 = 0;  // for an empty second operand: the value carried

  [[nodiscard]] bool found() const { return readings != 0; }
};
RecordReading read_record(const CodeRecord& record, const EncoderState& before);

// The state a run reaches with the line that gives `reading`.
EncoderState state_after(const RecordReading& reading);

// The text of that line, without a line end: "add 5 #7", or "carry 5 6" for
// a carried code ("carry" is no mnemonic).
struct LineText {
  std::array<char, 24> bytes{};
  std::size_t size = 0;
  [[nodiscard]] std::string_view view() const { return {bytes.data(), size}; }
};
LineText line_of(const RecordReading& reading);

// How a call of this library says that it failed, everywhere: by what it
// gives (a read's -1, a write's false, the end of a text as
// TextEnd::read_failed), and then the error() of the same object gives the
// cause as the system's error number (errno's), 0 where none is known.
// Nothing else fails: translate() and the readings of lines and records
// cannot.
//
// Where a reader that streams takes the source's bytes from: a file, a pipe,
// anything that reads. `read` puts up to into.size() bytes into `into` and
// returns how many, 0 at the end of the input, or -1 when reading failed;
// error() then gives the cause, as an error number (errno's), or 0 where the
// source cannot tell. A source that is a terminal says so: a run reads it as
// a terminal, where Enter (LF) ends a line as CR LF does and a read that
// brings nothing ends the text, even within a line.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::ptrdiff_t read(std::span<std::uint8_t> into) = 0;
  [[nodiscard]] virtual bool terminal() const { return false; }
  [[nodiscard]] virtual int error() const { return 0; }
};

// What a FileSource and a StandardOutput hold, as plain values of this
// header, so that each is exactly its state: the handle (a standard one by
// its number), the error that ended it, and what the system said of it. The
// way to the system is made for each call and holds nothing; no caller uses
// these.
namespace detail {

struct HandleState {
  int handle = -1;           // none until opened
  int error = 0;             // of the failed open, read, write or close
  bool owns_handle = false;  // opened by name, so closed with its owner
  bool terminal = false;
};

// A FileSource's handle and the caller's buffer, with the part of it that
// is read but not yet handed on.
struct FileSourceState {
  HandleState handle;
  std::span<std::uint8_t> buffer;
  std::size_t next = 0;
  std::size_t end = 0;
};

}  // namespace detail

// Holds each standard handle (0, 1 or 2) that is closed with a handle whose
// every read and write fails, so that no file the program opens later takes
// its place and stands in for it, as a run holds them. A program calls it
// once, at its start, before it opens a file; nothing else in the library
// changes the process's handles.
void hold_closed_standard_handles() noexcept;

// A named file, or standard input, read as a run reads its source: a read
// that a signal interrupts is made again, a non-blocking handle that is not
// ready is waited for (and "try again" from one that blocks is a failure),
// and a terminal is read as a terminal. A closed standard input fails its
// reads, as a run's does, once hold_closed_standard_handles() has held it.
class FileSource final : public ByteSource {
 public:
  // Opens `name`; an empty name is standard input. `buffer`, where given,
  // takes what a read brings beyond what the reader asks for, so that a
  // reader of small pieces makes few calls; a terminal is read as asked.
  explicit FileSource(const char* name, std::span<std::uint8_t> buffer = {}) noexcept;
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // The system's error number (errno's) of the failed open or read, 0 for
  // none: right after the constructor, 0 says that the open succeeded.
  [[nodiscard]] int error() const override;

  std::ptrdiff_t read(std::span<std::uint8_t> into) override;
  [[nodiscard]] bool terminal() const override;

 private:
  detail::FileSourceState state_;
};

// Standard output, written as a run writes its code file there: each write
// goes out whole or fails, and a write cut short, interrupted by a signal,
// or made on a non-blocking handle that is not ready is made on.
class StandardOutput {
 public:
  StandardOutput() noexcept;
  ~StandardOutput() = default;
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // False once a write or the close failed; error() then gives the
  // system's error number, and nothing more is written.
  bool write(std::span<const std::uint8_t> bytes);
  // Closes standard output, where a file system may report a failure late.
  bool close();
  [[nodiscard]] int error() const;
  // Whether standard output is a terminal, where a reader waits for each line.
  [[nodiscard]] bool terminal() const;

 private:
  detail::HandleState state_;
};

// Bytes held in memory, read as a file is.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(ByteView bytes) : bytes_(bytes.bytes()) {}
  std::ptrdiff_t read(std::span<std::uint8_t> into) override {
    const std::size_t moved = into.size() < bytes_.size() ? into.size() : bytes_.size();
    if (moved != 0) std::memcpy(into.data(), bytes_.data(), moved);
    bytes_ = bytes_.subspan(moved);
    return static_cast<std::ptrdiff_t>(moved);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A terminal's bytes as a run reads them, for a reader of other bytes than
// lines (a code file typed in): each Enter (LF) comes as the CR LF it stands
// for, and the first read that brings nothing ends the input, even within a
// line. SourceLines reads a terminal so by itself; this is the same rule for
// any reader. It says it is no terminal: its bytes are read as they come.
class TerminalBytes final : public ByteSource {
 public:
  explicit TerminalBytes(ByteSource& terminal) noexcept : terminal_(terminal) {}
  std::ptrdiff_t read(std::span<std::uint8_t> into) override;
  [[nodiscard]] int error() const override { return terminal_.error(); }

 private:
  ByteSource& terminal_;
  std::array<std::uint8_t, 128> typed_{};  // read, not yet given
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool lf_owed_ = false;  // a CR went out, the LF of its Enter not yet
  bool ended_ = false;
};

// A code file read back, as a run writes it: the header line up to its
// first CR, the CR LF behind it, and then three bytes a record, each read
// with the state the records before it leave. The code, held in memory or
// read from a ByteSource, must outlive the reader; one over a ByteSource
// reads CODE_READ bytes at a time, so memory stays flat for any code file.
// Its state is its members: nothing is allocated, and it is neither copied
// nor moved.

// How the header line ended, once header_piece() has given all its bytes.
struct CodeHeader {
  std::uint64_t length = 0;     // its bytes, up to the first CR
  bool holds_end_mark = false;  // a Ctrl-Z among them
  bool cr_lf = false;           // a CR LF behind it; without it, no record follows
  // Whether a source's first line gives this header: a run copies at most
  // LONGEST_LINE bytes of it, and Ctrl-Z would end the text.
  [[nodiscard]] bool from_a_source() const { return length <= LONGEST_LINE && !holds_end_mark; }
};

// A record as the reader gives it.
struct CodeFileRecord {
  std::uint64_t number = 0;  // from 1
  std::uint64_t offset = 0;  // of its first byte in the code file
  CodeRecord record{};
  EncoderState before;       // what the records before it leave
  RecordReading reading;     // not found() where no line gives it after `before`
};

// Why the records ended, once next() has given none.
enum class CodeEnd : std::uint8_t {
  not_yet,        // next() has not given none yet
  end_of_input,   // behind a whole record, or the CR LF of the header
  no_header_end,  // the code ended, or a byte other than LF came, before the header's CR LF
  cut_record,     // the code ended inside a record: cut_bytes() of its 3 came
  no_line_gives,  // the last record given has no reading: what follows it cannot be read
  read_failed,    // a read of the ByteSource failed: error() gives its cause
};

class CodeFile {
 public:
  static constexpr std::size_t CODE_READ = 128;

  explicit CodeFile(ByteView code) noexcept : memory_(code), source_(&memory_) {}
  explicit CodeFile(ByteSource& code) noexcept : source_(&code) {}
  CodeFile(const CodeFile&) = delete;
  CodeFile& operator=(const CodeFile&) = delete;
  ~CodeFile() = default;

  // The header line's next bytes, up to its CR: a piece of at most
  // CODE_READ bytes, and an empty one once all are given (header() then
  // says how the line ended).
  std::span<const std::uint8_t> header_piece();
  [[nodiscard]] const CodeHeader& header() const { return header_; }

  // The next record, read after the whole header line (whatever pieces of
  // it were not asked for), or none once the records have ended: end() then
  // says why.
  std::optional<CodeFileRecord> next();
  [[nodiscard]] CodeEnd end() const { return end_; }
  // For a record the code ended in (cut_record, or read_failed there): how
  // many of its bytes came.
  [[nodiscard]] std::size_t cut_bytes() const { return cut_bytes_; }
  // For a failed read: the ByteSource's error().
  [[nodiscard]] int error() const { return error_; }
  // The bytes read so far, and the records given (the last one too where
  // no line gives it).
  [[nodiscard]] std::uint64_t offset() const { return offset_; }
  [[nodiscard]] std::uint64_t records() const { return records_; }

 private:
  // Bytes up to `most` from the buffer, refilled when it is empty: none at
  // the end of the input or after a failed read.
  std::span<const std::uint8_t> take(std::size_t most);
  bool refill();
  void end_header();

  MemorySource memory_{ByteView{}};
  ByteSource* source_;
  std::array<std::uint8_t, CODE_READ> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_of_buffer_ = 0;
  std::uint64_t offset_ = 0;
  CodeHeader header_;
  bool in_header_ = true;
  bool failed_ = false;
  int error_ = 0;
  EncoderState state_;
  std::uint64_t records_ = 0;
  std::size_t cut_bytes_ = 0;
  CodeEnd end_ = CodeEnd::not_yet;
};

// How a source line ended.
enum class LineEnd : std::uint8_t {
  cr,            // a CR with no LF behind it
  cr_lf,
  end_mark,      // in front of Ctrl-Z, which ends the text and stays unread
  end_of_input,  // the input ended (or could not be read further)
};

// How many bytes of the source a line's end takes: CR 1, CR LF 2, none
// for the others (a Ctrl-Z stays unread).
constexpr std::uint64_t line_end_length(LineEnd end) {
  return end == LineEnd::cr ? 1 : end == LineEnd::cr_lf ? 2 : 0;
}

// A source line as a run reads it, and where it stands in the source.
struct Line {
  std::span<const std::uint8_t> text;  // without its line end, cut to 255 bytes
  std::uint64_t offset = 0;            // of its first byte, from 0
  std::uint64_t raw_length = 0;        // of all it takes of the source, its line end included
  std::uint64_t skipped = 0;           // bytes past the 255th, skipped up to its line end
  LineEnd end = LineEnd::end_of_input;
  bool header = false;                 // the first line, which a run copies: no record
};

// The lines an editor counts in a source, where a run counts only those a
// CR ends: an editor ends a line at CR, at LF, and at CR LF, which is one
// break. Fed a text's bytes in order, in pieces of any size, it hands each
// break on as it meets it: found(start, end), the offsets of the break's
// first byte and of the byte behind it, which starts the next line. A CR
// that ends a piece is handed on as a break of one byte; where the next
// piece starts with LF, that LF makes it a CR LF: grown(end), its new end.
class EditorLineBreaks {
 public:
  // A text whose first byte is at `offset`, with no CR in front of it whose
  // break an LF could grow (the start of a source, or a place behind a line
  // end of a run's).
  explicit EditorLineBreaks(std::uint64_t offset = 0) noexcept : offset_(offset) {}

  template <class Found, class Grown>
  void scan(ByteView piece, Found&& found, Grown&& grown) {
    const std::span<const std::uint8_t> bytes = piece.bytes();
    if (bytes.empty()) return;
    std::size_t at = 0;
    if (after_cr_ && bytes[0] == LF) {
      grown(offset_ + 1);
      at = 1;
    }
    after_cr_ = false;
    for (const std::size_t size = bytes.size(); (at = past_plain_bytes(bytes, at)) < size; ++at) {
      const std::uint64_t start = offset_ + at;
      if (bytes[at] == CR && at + 1 < size && bytes[at + 1] == LF) {
        found(start, start + 2);
        ++at;
      } else if (bytes[at] == CR || bytes[at] == LF) {
        found(start, start + 1);
        after_cr_ = bytes[at] == CR && at + 1 == size;
      }
    }
    offset_ += bytes.size();
  }
  // The offset of the byte behind those scanned.
  [[nodiscard]] std::uint64_t offset() const noexcept { return offset_; }

 private:
  // The first byte from `at` on that may end a line. CR and LF lie below
  // every printable byte: eight bytes at a time are passed over where none
  // of them is at or below CR.
  static std::size_t past_plain_bytes(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    constexpr std::uint64_t ONES = 0x0101010101010101U;
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080U;
    for (; bytes.size() - at >= 8; at += 8) {
      std::uint64_t word = 0;  // in either byte order: the test is of every byte
      std::memcpy(&word, bytes.data() + at, sizeof word);
      // The high bit of each byte below CR + 1 from the first one on; the
      // first one's, the lowest, is exact.
      const std::uint64_t low = (word - ONES * (CR + 1)) & ~word & HIGH_BITS;
      if (low == 0) continue;
      if constexpr (std::endian::native == std::endian::little) {
        return at + static_cast<std::size_t>(std::countr_zero(low)) / 8;
      }
      break;
    }
    while (at < bytes.size() && bytes[at] > CR) ++at;
    return at;
  }

  std::uint64_t offset_;
  bool after_cr_ = false;  // the last piece ended with a CR
};

// Why the text ended, once the reader's next() has given none.
enum class TextEnd : std::uint8_t {
  not_yet,       // next() has not given none yet
  end_of_input,  // the input ended
  end_mark,      // at a Ctrl-Z
  read_failed,   // a read of the ByteSource failed: error() gives its cause
};

// What a SourceLines holds, as plain types of this header, so that a reader
// is exactly its state and its size is the compiler's. The library's own
// reading of lines is built on them; no caller uses them.
namespace detail {

// How far the fast scans read past the bytes they count: one idea, stated
// once, and every margin derived from it. Scans take whole 16-byte blocks; a
// short line is one block; its last operand field is read as four bytes and
// may begin two bytes past the line, where the stand-ins for missing spaces
// put it. So every buffer those scans touch keeps OVER_READ readable bytes
// behind the last byte it counts, whatever they hold.
inline constexpr std::size_t SCAN_BLOCK = 16;
// The longest line translated in one step, read as one block.
inline constexpr std::size_t SHORT_LINE = SCAN_BLOCK;
// An operand field of up to this many bytes is read as one word of them.
inline constexpr std::size_t LONGEST_SHORT_FIELD = 4;
// Where a short line's missing operand fields begin, past its last byte.
inline constexpr std::size_t FIELDS_PAST_END = 2;
inline constexpr std::size_t SHORT_LINE_OVER_READ = FIELDS_PAST_END + LONGEST_SHORT_FIELD;
// From any counted byte a block may be read, and from a short line that
// ends at the last counted byte its over-read.
inline constexpr std::size_t OVER_READ = SCAN_BLOCK + SHORT_LINE_OVER_READ;

// The most bytes that a split keeps for the next window: a short line's, so
// that a short line cut by the window's end is split whole again once the
// next window joins it.
inline constexpr std::size_t CARRIED_BYTES = SHORT_LINE;
// The room a buffer of windows needs around the READ_SIZE bytes that each
// window brings: the kept bytes go just in front of them, and behind them
// OVER_READ readable bytes cover the splits' blocks (SCAN_BLOCK - 1 past
// the last byte) and a short line's translation.
template <std::size_t READ_SIZE>
inline constexpr std::size_t WINDOW_BUFFER_SIZE = CARRIED_BYTES + READ_SIZE + OVER_READ;
// What a reader of a stream asks of it at a time.
inline constexpr std::size_t STREAM_BUFFER_SIZE = 128;

// A byte string of 0 to 255 bytes that lives inside its owner: a source
// line, an operand field, a text written to a stream. Nothing about one is
// ever allocated.
class BoundedText {
 public:
  static constexpr std::size_t CAPACITY = LONGEST_LINE;
  // Room behind the last byte, so that a reader may copy whole blocks into
  // the text and count only the bytes that belong to it, and a scan may read
  // a block from anywhere in it.
  static constexpr std::size_t BLOCK_SLACK = SCAN_BLOCK;

  BoundedText() : bytes_{} {}
  // `bytes`, cut to CAPACITY, and the block behind them zeroed. A scan reads
  // no further than that block, so the rest of the buffer is left unwritten:
  // a reader of lines makes one of these for every line it translates.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): the rest is never read
  explicit BoundedText(std::span<const std::uint8_t> bytes) {
    const std::size_t taken = bytes.size() < CAPACITY ? bytes.size() : CAPACITY;
    if (taken != 0) std::memcpy(bytes_.data(), bytes.data(), taken);
    std::memset(bytes_.data() + taken, 0, BLOCK_SLACK);
    length_ = static_cast<std::uint8_t>(taken);
  }
  explicit BoundedText(std::string_view text)
      : BoundedText(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {}

  [[nodiscard]] std::size_t size() const { return length_; }
  [[nodiscard]] bool empty() const { return length_ == 0; }
  [[nodiscard]] bool full() const { return length_ == CAPACITY; }
  [[nodiscard]] const std::uint8_t* data() const { return bytes_.data(); }
  [[nodiscard]] std::uint8_t operator[](std::size_t index) const { return bytes_[index]; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {bytes_.data(), length_}; }

  void clear() { length_ = 0; }

  // Where the next byte goes; BLOCK_SLACK bytes past the capacity may be written.
  [[nodiscard]] std::uint8_t* end_for_copy() { return bytes_.data() + length_; }
  // Counts `count` more bytes, already copied to end_for_copy(), as the text's own.
  void grow(std::size_t count) { length_ = static_cast<std::uint8_t>(length_ + count); }

  // Appends as much of `more` as fits; the rest is cut.
  void append(std::span<const std::uint8_t> more) {
    const std::size_t taken = more.size() < CAPACITY - length_ ? more.size() : CAPACITY - length_;
    if (taken != 0) std::memcpy(bytes_.data() + length_, more.data(), taken);
    length_ = static_cast<std::uint8_t>(length_ + taken);
  }

  void assign(std::span<const std::uint8_t> bytes) {
    clear();
    append(bytes);
  }

  friend bool operator==(const BoundedText& a, const BoundedText& b) {
    return a.length_ == b.length_ && std::memcmp(a.bytes_.data(), b.bytes_.data(), a.length_) == 0;
  }

 private:
  std::uint8_t length_ = 0;
  std::array<std::uint8_t, CAPACITY + BLOCK_SLACK> bytes_;  // zeroed by the default constructor
};

// A buffer of lines that its input refills, and where a reader stands in it.
struct LineBufferData {
  // False while no Ctrl-Z can be in the buffer: the read that filled it
  // brought none, and the bytes kept in front of them hold none.
  bool may_hold_end_mark = true;
  LineEnd last_line_end = LineEnd::end_of_input;
  bool terminal = false;
  // A terminal read that brought nothing: the source ends there, even in the
  // middle of a line, and no read is made again.
  bool terminal_ended = false;
  std::size_t position = 0;  // the next byte to hand out
  std::size_t end = 0;       // one past the bytes the last read delivered
  // The bytes read, behind room for those a split keeps, and aligned for
  // the blocks the look for Ctrl-Z compares.
  alignas(SCAN_BLOCK) std::array<std::uint8_t, WINDOW_BUFFER_SIZE<STREAM_BUFFER_SIZE>> buffer{};
  // A terminal delivers LF for Enter where the line rules want CR LF. Bytes
  // read from a terminal wait here until their expansion fits the buffer.
  std::size_t terminal_position = 0;
  std::size_t terminal_end = 0;
  std::uint64_t terminal_crs = 0;  // put in front of LFs so far
  std::array<std::uint8_t, STREAM_BUFFER_SIZE> terminal_bytes{};
};

// A SourceLines's state: plain values, with no pointer into itself, so that
// a copy reads on from where the original stands.
struct SourceLinesState {
  LineBufferData buffer;
  ByteSource* source = nullptr;     // none for bytes in memory
  MemorySource memory{ByteView{}};  // the bytes in memory
  std::uint64_t read = 0;           // bytes the source gave in all
  bool failed = false;              // a read of it failed
  int error = 0;                    // with the source's cause
  std::uint64_t start = 0;          // the offset the reading started at
  BoundedText line;
  bool header_read = false;
  bool ended = false;
};

}  // namespace detail

// Where a translation stands between two lines, to go on from there: the
// offset of the next line, the number it has, where the code file holds its
// record, and the values carried into it. The place in front of the header
// line is the default one.
struct LinePlace {
  std::uint64_t offset = 0;
  std::uint64_t number = 1;
  std::uint64_t code_offset = 0;
  EncoderState state;

  // Whether it stands past the header line: every place but the start does.
  [[nodiscard]] constexpr bool past_header() const { return number > 1; }
};

// The lines of a source, as a run reads them: the header line first (always,
// even from an empty source), then every instruction line up to the end of
// the text. The source, held in memory or read from a ByteSource, must
// outlive the reader. A reader over a ByteSource reads as a run does, 128
// bytes at a time and only when a byte is wanted, so memory stays flat for
// any input.
class SourceLines {
 public:
  explicit SourceLines(ByteView source);
  explicit SourceLines(ByteSource& source);
  // Reads on from `from`, a place that a TranslatedLines of the same bytes
  // gave (its translation aside): past the header line, the header line is
  // not read again, and offsets and counts are still from the source's
  // start. From the default place, the start, it reads as above.
  SourceLines(ByteView source, const LinePlace& from);
  // The same for a source that streams: its next byte is the one at
  // from.offset.
  SourceLines(ByteSource& source, const LinePlace& from);
  ~SourceLines() = default;
  SourceLines(const SourceLines&) = delete;
  SourceLines& operator=(const SourceLines&) = delete;
  // The reader goes on in the new object from where it stood; the one moved
  // from has ended (next() gives none) and may only be destroyed or assigned.
  SourceLines(SourceLines&& other) noexcept;
  SourceLines& operator=(SourceLines&& other) noexcept;

  // The next line, or none once the text has ended; why it ended is then
  // end_reason()'s. A line's text is held in the reader: it stays valid
  // until the next call of next(), and a move of the reader (either way)
  // invalidates it too.
  std::optional<Line> next();

  // Once next() has given none: why the text ended, and for a failed read
  // the ByteSource's error(); the offset where the text ended (the Ctrl-Z's,
  // or the input's length); and how many bytes were read in all. Offsets and
  // counts are of the text as it is read: from a terminal, each Enter counts
  // as the CR LF it stands for.
  [[nodiscard]] TextEnd end_reason() const;
  [[nodiscard]] int error() const;
  [[nodiscard]] std::uint64_t text_end() const;
  [[nodiscard]] std::uint64_t bytes_read() const;

 private:
  friend class TranslatedLines;
  // The record of the line next() gave last, from the line as the reader
  // holds it, and the state that line leaves.
  CodeRecord translate_held_line(EncoderState& state) const;

  // Its buffers and the counts kept beside them: the reader is exactly its
  // state, which needs no allocation.
  detail::SourceLinesState state_;
};

// A source line as a run translates it: the line as SourceLines gives it,
// its number, the values carried into it and those it leaves, its record,
// and where the code file holds what the line gives (the header line's
// copy at 0, then each record behind the one before).
struct TranslatedLine {
  Line line;
  std::uint64_t number = 0;  // from 1, the header line's
  EncoderState before;       // what the lines before it leave
  EncoderState after;        // what it leaves
  CodeRecord record{};       // the instruction line's; none for the header line
  std::uint64_t code_offset = 0;
};

// The lines of a source with what a run makes of each, in the code file's
// order. The source, held in memory or read from a ByteSource, must outlive
// the reader; its state is its members, and it can be moved as SourceLines
// can.
class TranslatedLines {
 public:
  explicit TranslatedLines(ByteView source) : lines_(source) {}
  explicit TranslatedLines(ByteSource& source) : lines_(source) {}
  // Goes on from `from`, a place that a reader of the same bytes gave
  // (place()), as that reader would have gone on.
  TranslatedLines(ByteView source, const LinePlace& from);
  // The same for a source that streams: its next byte is the one at
  // from.offset.
  TranslatedLines(ByteSource& source, const LinePlace& from);

  // The next line, held in the reader until the next call (its text too, as
  // SourceLines's is), or null once the text has ended.
  const TranslatedLine* next();
  // Where the reader stands: behind the last line it gave.
  [[nodiscard]] const LinePlace& place() const { return place_; }
  // The reader beneath, for why and where the text ended.
  [[nodiscard]] const SourceLines& lines() const { return lines_; }

 private:
  SourceLines lines_;
  LinePlace place_;
  TranslatedLine line_;
};

// Where a reader of a document's lines stands: the run's place, and the
// editor's line (from 0) that the next line starts on. The start is the
// default one.
struct DocumentPlace {
  LinePlace run;
  std::uint64_t editor_line = 0;
};

// A line of a source held in memory, as a run translates it and as an
// editor holds it: the run's line (whose text a run cuts to 255 bytes),
// every byte of it up to its line end, and the editor's line (from 0) that
// its first byte stands on, as EditorLineBreaks counts the editor's lines.
struct DocumentLine {
  TranslatedLine translated;
  std::span<const std::uint8_t> bytes;  // uncut, without the line end: they lie in the source
  std::uint64_t editor_line = 0;
};

// The lines of a source held in memory, as TranslatedLines gives them, with
// the whole of each and the editor's line it starts on. (Only a source in
// memory has every byte of a long line to give: from one that streams, a
// Line holds the first 255 and counts the rest as skipped.) The source must
// outlive the reader.
class DocumentLines {
 public:
  explicit DocumentLines(ByteView source) : DocumentLines(source, DocumentPlace{}) {}
  // Goes on from `from`, a place that a reader of the same bytes gave
  // (place()), as that reader would have gone on.
  DocumentLines(ByteView source, const DocumentPlace& from);

  // The next line, held in the reader until the next call, or null once the
  // text has ended.
  const DocumentLine* next();
  // Where the reader stands: behind the last line it gave.
  [[nodiscard]] const DocumentPlace& place() const { return place_; }
  // The reader beneath, for why and where the text ended.
  [[nodiscard]] const TranslatedLines& lines() const { return lines_; }

 private:
  std::span<const std::uint8_t> source_;
  TranslatedLines lines_;
  DocumentPlace place_;
  DocumentLine line_;
};

}  // inline namespace v1
}  // namespace triplet

#endif  // C++20
