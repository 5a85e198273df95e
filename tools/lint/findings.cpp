#include "findings.h"

#include "tool_io.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstring>
#include <optional>
#include <vector>

namespace triplet::lint {
namespace {


constexpr std::array<Check, 14> CHECKS{{
    {"lf-line-ends", "no line ends with CR: the whole file is one header line and gives no records"},
    {"lone-lf", "an LF with no CR before it is data of the line, not its end"},
    {"unknown-mnemonic", "a first field that is no mnemonic keeps the operation code of the line before"},
    {"empty-line", "an empty line still gives a record"},
    {"non-digit", "an operand with a byte that is no digit is no numeral: each byte counts as (byte - '0') all the same"},
    {"operand-overflow", "an operand value of 256 or more is taken modulo 256"},
    {"double-mark", "only one operand mark is dropped: a second one counts as a byte of the numeral"},
    {"lone-mark", "a mark with a space behind it is a marked operand of value 0, and the space ends it"},
    {"empty-field", "two spaces, or a leading space, give an empty field"},
    {"tab", "a tab is no separator: it is a byte of its field"},
    {"fourth-field", "a fourth field, and all after it, is ignored"},
    {"long-line", "a line over 255 bytes is cut, and the rest skipped"},
    {"after-end-mark", "bytes after Ctrl-Z are never read"},
    {"code-overflow", "carrying has taken the operation code past 255, and the record keeps its low byte"},
}};

using tools::utf8_length;
using tools::ascii_prefix;

// A message is written piece by piece into the string it ends in, whose
// room is kept from one line's findings to the next: a flood of findings
// makes no string of its own for each.
inline void add_piece(std::string& text, std::string_view piece) { text += piece; }
template <std::integral Number>
void add_piece(std::string& text, Number number) {
  text += tools::decimal(number).view();
}
template <class... Pieces>
void add(std::string& text, const Pieces&... pieces) {
  (add_piece(text, pieces), ...);
}

// The bytes as a message shows them, escaped, and a long run cut after its
// first 24 bytes.
void add_quoted(std::string& text, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t SHOWN = 24;
  const std::span<const std::uint8_t> shown = bytes.first(std::min(bytes.size(), SHOWN));
  text += '\'';
  tools::append_escaped(tools::as_text(shown), text);
  text += bytes.size() > SHOWN ? "'..." : "'";
}

// One edit away: a letter changed, added or taken away.
bool one_edit_apart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (a.size() == b.size()) {
    // One letter changed, or two neighbours swapped.
    const bool swapped = i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] && a.substr(i + 2) == b.substr(i + 2);
    return i < a.size() && (a.substr(i + 1) == b.substr(i + 1) || swapped);
  }
  return a.substr(i) == b.substr(i + 1);
}

// ASCII's letters alone, whatever the locale: a mnemonic is ASCII.
char ascii_lower(char byte) { return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

void add_hint(std::string& text, std::string_view field) {
  const std::optional<std::string_view> meant = mnemonic_meant(field);
  if (meant) add(text, "; did you mean '", *meant, "'?");
}

// The source as the line reader reads it, with the editor's lines counted in
// it by the library's rule (EditorLineBreaks). Each line break is kept with
// where it starts and ends, the last few hundred of them, enough to place
// any offset within what the reader has read ahead of the line it gives.
// From a terminal, Enter (LF) stands for CR LF, as in the reader's offsets.
// It also notes the first LF of what is read while the header line is: a
// file with no CR is named by it, wherever it stands.
class EditorLines final : public ByteSource {
 public:
  // From where `from` starts, a source's next byte being the one there:
  // `editor_line` starts there, behind a line break of `break_length` bytes.
  EditorLines(ByteSource& source, const LintFrom& from, std::size_t break_length)
      : source_(source), terminal_(source.terminal()),
        breaks_(from.place.past_header() ? from.place.offset : 0) {
    if (!from.place.past_header()) return;
    count_ = from.editor_line - 1;
    kept_[(count_ - 1) % KEPT] = {from.place.offset - break_length, from.place.offset};
    looking_ = false;
  }
  std::ptrdiff_t read(std::span<std::uint8_t> into) override {
    const std::ptrdiff_t got = source_.read(into);
    if (got <= 0) return got;
    const std::span<const std::uint8_t> piece = into.first(static_cast<std::size_t>(got));
    if (looking_ && !first_lf_) {
      const auto* const lf = static_cast<const std::uint8_t*>(std::memchr(piece.data(), LF, piece.size()));
      if (lf != nullptr) first_lf_ = breaks_.offset() + static_cast<std::uint64_t>(lf - piece.data());
    }
    if (terminal_) {
      scan_typed(piece);
    } else {
      scan(piece);
    }
    return got;
  }
  [[nodiscard]] bool terminal() const override { return terminal_; }
  [[nodiscard]] int error() const override { return source_.error(); }
  [[nodiscard]] std::optional<std::uint64_t> first_lf() const { return first_lf_; }
  // Once the header line is done, where an LF stands no longer matters.
  void stop_looking() { looking_ = false; }

  // The editor's place of `offset`, within what was read of late: its line
  // (from 1) and where that line starts.
  struct Place {
    std::uint64_t line;
    std::uint64_t line_start;
  };
  [[nodiscard]] Place place_of(std::uint64_t offset) const {
    std::uint64_t later = 0;  // breaks that start at `offset` or after it
    std::uint64_t line_start = 0;
    for (std::size_t back = 1; back <= std::min<std::uint64_t>(count_, KEPT); ++back) {
      const Break& seen = kept_[(count_ - back) % KEPT];
      if (seen.start < offset) {
        line_start = seen.end;
        break;
      }
      ++later;
    }
    return {count_ - later + 1, line_start};
  }

 private:
  struct Break {
    std::uint64_t start;
    std::uint64_t end;
  };
  static constexpr std::size_t KEPT = 512;

  void scan(std::span<const std::uint8_t> bytes) {
    breaks_.scan(
        bytes,
        [this](std::uint64_t start, std::uint64_t end) {
          kept_[count_ % KEPT] = {start, end};
          ++count_;
        },
        [this](std::uint64_t end) { kept_[(count_ - 1) % KEPT].end = end; });
  }
  // A terminal's bytes, each Enter as the CR LF it stands for.
  void scan_typed(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 2> ENTER{CR, LF};
    for (;;) {
      const auto lf = static_cast<std::size_t>(std::find(bytes.begin(), bytes.end(), LF) - bytes.begin());
      scan(bytes.first(lf));
      if (lf == bytes.size()) return;
      scan(ENTER);
      bytes = bytes.subspan(lf + 1);
    }
  }

  ByteSource& source_;
  bool terminal_;
  EditorLineBreaks breaks_;
  std::uint64_t count_ = 0;  // breaks met
  std::array<Break, KEPT> kept_{};
  bool looking_ = true;
  std::optional<std::uint64_t> first_lf_;
};

// How many columns the first `count` bytes of `text` take, each a UTF-8
// character or a byte that starts none (a byte within a character stands in
// that character's column).
std::uint64_t columns_before(std::span<const std::uint8_t> text, std::size_t count) {
  // ASCII, most of any line, a byte a column.
  std::size_t at = ascii_prefix(text.first(count));
  std::uint64_t columns = at;
  while (at < count) {
    if (text[at] < 0x80) {
      ++at;
      ++columns;
      continue;
    }
    const std::size_t length = utf8_length(text.subspan(at));
    if (at + length > count) break;  // `count` falls within this character
    at += length;
    ++columns;
  }
  return columns;
}

class Linter {
 public:
  // The lines from `from` on (behind a line break of `break_length` bytes),
  // up to the one numbered `stop`, where given: all of them by default.
  Linter(ByteSource& source, const std::function<void(const Finding&)>& found,
         const std::function<void(const Listed&)>& listed, const std::function<bool(std::string_view)>& wanted,
         const LintFrom& from = {}, std::size_t break_length = 0, std::optional<std::uint64_t> stop = {})
      : source_(source, from, break_length), next_editor_line_(from.editor_line), found_(found), listed_(listed),
        wanted_(wanted), from_(from.place), stop_(stop) {}

  bool run() {
    TranslatedLines lines(source_, from_);
    Line line;  // the last line read, kept for what follows a Ctrl-Z
    std::uint64_t number = from_.number - 1;
    for (const TranslatedLine* next; (next = lines.next()) != nullptr;) {
      if (stop_ && next->number == *stop_) return true;
      line = next->line;
      number = next->number;
      // Where the line starts in the editor's lines: where the line before
      // ended, its skipped bytes and line end counted.
      editor_line_ = number == 1 ? 1 : next_editor_line_;
      next_editor_line_ = after_line(line);
      // Only the header line and a long line have anything to say of themselves.
      if (number == 1 || line.skipped != 0) [[unlikely]] check_line_itself(number, line);
      if (line.header) {
        if (listed_) listed_({editor_line_, 1, true, 0, {}, line.text});
        source_.stop_looking();
        hand_on(line);
        continue;
      }
      // Most lines are clean: known so here, without the checks' call.
      if (!detail::clean_lines_first || !clean(line.text)) check_fields(number, line.text);
      if (next->after.operation_code > 255) {
        add(report(number, 1, "code-overflow"), "carrying has taken the operation code to ",
            next->after.operation_code, ": the record keeps ", next->after.operation_code & 0xFF);
      }
      if (listed_) listed_({editor_line_, number, false, next->code_offset, next->record, line.text});
      hand_on(line);
    }
    const bool read_whole = check_after_end_mark(lines.lines(), number, line);
    hand_on(line);
    return read_whole && lines.lines().end_reason() != TextEnd::read_failed;
  }

 private:
  // A finding waits for its line to be done, and is then handed on with the
  // line's others, in the order of their columns. What report() gives is its
  // message, empty, to be written in place.
  std::string& report(std::uint64_t line, std::uint64_t column, std::string_view name) {
    return wait_for_line({}, 0, {0, 0, 0, line, column, name});
  }
  // The same at `offset` of the source, whose place in the editor's lines
  // the line in hand does not tell.
  std::string& report_at(const EditorLines::Place& place, std::uint64_t offset, std::uint64_t line,
                         std::uint64_t column, std::string_view name) {
    return wait_for_line(place, offset, {place.line, offset - place.line_start + 1, 0, line, column, name});
  }
  // The findings waiting keep their messages' room for the next line's.
  std::string& wait_for_line(const EditorLines::Place& place, std::uint64_t offset, const FindingPlace& placed) {
    if (waiting_ == pending_.size()) pending_.emplace_back();
    Pending& pending = pending_[waiting_++];
    static_cast<FindingPlace&>(pending.finding) = placed;
    pending.finding.message.clear();
    pending.place = place;
    pending.offset = offset;
    return pending.finding.message;
  }

  // The editor's line after `line`: the one its line end begins, counted
  // from its text where it was read whole, and from the breaks read where
  // bytes of it were skipped.
  [[nodiscard]] std::uint64_t after_line(const Line& line) const {
    if (line.skipped != 0) return source_.place_of(line.offset + line.raw_length).line;
    // Most lines hold no LF: one look says so.
    const bool any_lf = !line.text.empty() && std::memchr(line.text.data(), LF, line.text.size()) != nullptr;
    const auto lfs = any_lf ? static_cast<std::uint64_t>(std::count(line.text.begin(), line.text.end(), LF)) : 0;
    const bool ends_line = line_end_length(line.end) != 0;
    return editor_line_ + lfs + (ends_line ? 1 : 0);
  }

  // The findings of `line`, each placed in the editor's lines (those with
  // no place yet lie within its text or just behind it) and in characters
  // too, and said where the translator counts another line. Most lines
  // have none.
  void hand_on(const Line& line) {
    if (waiting_ != 0) [[unlikely]] hand_on_pending(line);
  }
  [[gnu::noinline]] void hand_on_pending(const Line& line) {
    const std::span<Pending> waiting(pending_.data(), waiting_);
    waiting_ = 0;
    for (Pending& pending : waiting) {
      Finding& finding = pending.finding;
      if (finding.line == 0) {
        place_in_text(line.text, finding);
      } else {
        finding.character_column = characters_to(line, pending.place.line_start, pending.offset);
      }
      if (finding.line != finding.source_line && finding.source_line == 1) {
        add(finding.message, "; the translator reads this as the header line");
      } else if (finding.line != finding.source_line) {
        add(finding.message, "; the translator reads this as line ", finding.source_line, ", record ",
            finding.source_line - 1);
      }
    }
    // In order, the order of finding kept among equals: a line has few, and
    // an insertion sort makes no copy of them.
    const auto before = [](const Pending& a, const Pending& b) {
      return a.finding.line != b.finding.line ? a.finding.line < b.finding.line : a.finding.column < b.finding.column;
    };
    for (std::size_t next = 1; next < waiting.size(); ++next) {
      for (std::size_t at = next; at > 0 && before(waiting[at], waiting[at - 1]); --at) {
        std::swap(waiting[at], waiting[at - 1]);
      }
    }
    // What follows a Ctrl-Z is said on the line behind the last one: where
    // that is the line a lint of part of the source stops at, it is not
    // this lint's to say.
    for (const Pending& pending : waiting) {
      if (!stop_ || pending.finding.source_line < *stop_) found_(pending.finding);
    }
  }

  // The character column of `offset` on the editor's line that starts at
  // `line_start`, both within `line` or at its end: characters where they
  // lie in its text, and a byte each past it.
  static std::uint64_t characters_to(const Line& line, std::uint64_t line_start, std::uint64_t offset) {
    const std::uint64_t text_end = line.offset + line.text.size();
    const std::uint64_t from = std::max(line_start, line.offset);
    const std::uint64_t counted_to = std::min(offset, text_end);
    std::uint64_t columns = 1 + (offset - std::max(counted_to, from));
    if (from < counted_to) {
      columns += columns_before(line.text.subspan(static_cast<std::size_t>(from - line.offset)),
                                static_cast<std::size_t>(counted_to - from));
    }
    return columns;
  }

  // A finding of the line whose text is `text`, at or before its end: its
  // editor line is the line's, one on for each lone LF in front of it.
  void place_in_text(std::span<const std::uint8_t> text, Finding& finding) const {
    const std::uint64_t before = finding.source_column - 1;
    const auto in_text = static_cast<std::size_t>(std::min<std::uint64_t>(before, text.size()));
    const auto front = text.first(in_text);
    std::size_t line_start = 0;
    std::uint64_t lfs = 0;
    // Most lines hold no LF: one look says so.
    if (!front.empty() && std::memchr(front.data(), LF, front.size()) != nullptr) {
      const auto last_lf = std::find(front.rbegin(), front.rend(), LF);
      line_start = static_cast<std::size_t>(front.rend() - last_lf);
      lfs = static_cast<std::uint64_t>(std::count(front.begin(), front.end(), LF));
    }
    finding.line = editor_line_ + lfs;
    finding.column = before - line_start + 1;
    finding.character_column =
        columns_before(text.subspan(line_start), in_text - line_start) + (before - in_text) + 1;
  }
  [[nodiscard]] bool wanted(std::string_view name) const { return !wanted_ || wanted_(name); }

  // What the line reader says of the line beyond its text: LFs that end no
  // line, bytes past the 255th.
  [[gnu::noinline]] void check_line_itself(std::uint64_t number, const Line& line) {
    bool lone_lfs_said = false;
    // No CR in all the text: the whole file is the header line, which an LF
    // anywhere in it, cut or not, shows to be a file of LF line ends.
    const std::optional<std::uint64_t> first_lf = source_.first_lf();
    if (number == 1 && first_lf && *first_lf < line.raw_length &&
        (line.end == LineEnd::end_mark || line.end == LineEnd::end_of_input)) {
      // No line break stands before the first LF: it ends the editor's first line.
      add(report_at({1, 0}, *first_lf, 1, *first_lf + 1, "lf-line-ends"),
          "no line ends with CR: the whole file is one header line and gives no records; convert it "
          "with sed 's/\\r*$/\\r/' or unix2dos");
      lone_lfs_said = wanted("lf-line-ends");
    }
    if (number == 1 && !lone_lfs_said) {
      report_lone_lfs(number, line.text, 0, [](std::string& text) { add(text, "the header line, copied as it is"); });
    }
    if (line.skipped != 0) {
      add(report(number, line.text.size() + 1, "long-line"), "a line of ", line.text.size() + line.skipped,
          " bytes: the bytes past the 255th are skipped");
    }
  }

  // Where a Ctrl-Z ended the text, what stands behind it, counted to the
  // input's end: at the end of the `last` line (number `number`), or at the
  // start of the next. False when a read failed on the way.
  bool check_after_end_mark(const SourceLines& lines, std::uint64_t number, const Line& last) {
    if (lines.end_reason() != TextEnd::end_mark) return true;
    // Placed before the rest is read: the Ctrl-Z lies within what was read.
    const EditorLines::Place mark = source_.place_of(lines.text_end());
    std::uint64_t total = lines.bytes_read();
    // A terminal is not read on: what follows the Ctrl-Z is what was typed with it.
    std::array<std::uint8_t, 4096> chunk{};
    for (std::ptrdiff_t got; !source_.terminal() && (got = source_.read(chunk)) != 0;) {
      if (got < 0) return false;
      total += static_cast<std::uint64_t>(got);
    }
    const std::uint64_t behind = total - lines.text_end() - 1;
    if (behind == 0) return true;
    const bool on_last_line = last.end == LineEnd::end_mark;
    add(report_at(mark, lines.text_end(), on_last_line ? number : number + 1,
                  on_last_line ? last.raw_length + 1 : 1, "after-end-mark"),
        behind, " bytes after Ctrl-Z are never read");
    return true;
  }

  // Each lone LF of `bytes`, which start at `start` of the line, named once,
  // with what it does where it stands: a byte of `where`, and for the first
  // one `effect`, where it says anything. Each writes its words behind a
  // message's, and only for a field that holds an LF.
  template <class Where, class Effect>
  void report_lone_lfs(std::uint64_t number, std::span<const std::uint8_t> bytes, std::size_t start,
                       const Where& where, const Effect& effect) {
    bool first = true;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      if (bytes[at] != LF) continue;
      std::string& text = report(number, start + at + 1, "lone-lf");
      add(text, "an LF with no CR before it is data of the line, not its end: a byte of ");
      where(text);
      if (first) {
        const std::size_t said_at = text.size();
        add(text, "; ");
        effect(text);
        if (text.size() == said_at + 2) text.resize(said_at);  // it said nothing
      }
      first = false;
    }
  }
  template <class Where>
  void report_lone_lfs(std::uint64_t number, std::span<const std::uint8_t> bytes, std::size_t start,
                       const Where& where) {
    report_lone_lfs(number, bytes, start, where, [](std::string&) {});
  }

  // Out of the loop that most lines take, which it would only make slower.
  [[gnu::noinline]] void check_fields(std::uint64_t number, std::span<const std::uint8_t> text) {
    if (text.empty()) {
      add(report(number, 1, "empty-line"), "an empty line still gives a record: the operation code and the "
                                           "second value carry over, the first value is 0, and 1 is added to the code");
      return;
    }
    // The fields as the run scans them: the library's split.
    const InstructionFields split = split_fields(text);
    const std::size_t ignored_at = split.ignored.empty() ? text.size() : split.starts[2] + split.fields[2].size();
    if (!split.ignored.empty()) {
      std::string& said = report(number, ignored_at + 2, "fourth-field");
      add(said, "a fourth field is ignored: ");
      add_quoted(said, split.ignored);
    }
    for (std::size_t byte = 0; byte < ignored_at; ++byte) {
      if (text[byte] == '\t') add(report(number, byte + 1, "tab"), "a tab is no separator: it is a byte of its field");
    }
    for (std::size_t field = 0; field < split.reached; ++field) {
      // An empty field with a space behind it: two spaces, or a leading one.
      if (split.fields[field].empty() && split.starts[field] < text.size()) {
        add_empty_field_message(report(number, split.starts[field] + 1, "empty-field"), split, field);
      }
    }
    const std::span<const std::uint8_t> mnemonic = split.fields[0];
    report_lone_lfs(number, mnemonic, 0, [&](std::string& said) {
      add(said, "the mnemonic field ");
      add_quoted(said, mnemonic);
    });
    if (!split.ignored.empty()) {
      report_lone_lfs(number, split.ignored, static_cast<std::size_t>(split.ignored.data() - text.data()),
                      [](std::string& said) { add(said, "the fourth field, which is ignored"); });
    }
    if (!mnemonic.empty() && !base_code_of(mnemonic)) {
      std::string& said = report(number, 1, "unknown-mnemonic");
      add_quoted(said, mnemonic);
      add(said, " is no mnemonic: the operation code carries over from the line before");
      add_hint(said, tools::as_text(mnemonic));
    }
    for (std::size_t field = 1; field < split.reached; ++field) {
      check_operand(number, split.starts[field], split.fields[field], field == 1 ? "first" : "second");
      check_lone_mark(number, text, split, field);
    }
  }

  // A mark with a space behind it: meant for the numeral after the space,
  // which is the next field instead.
  void check_lone_mark(std::uint64_t number, std::span<const std::uint8_t> text, const InstructionFields& split,
                       std::size_t field) {
    const std::size_t start = split.starts[field];
    const bool lone = split.fields[field].size() == 1 && split.fields[field][0] == OPERAND_MARK &&
                      start + 1 < text.size() && text[start + 1] == ' ';
    if (!lone) return;
    const std::span<const std::uint8_t> next = field == 1 ? split.fields[2] : split.ignored;
    std::string& said = report(number, start + 1, "lone-mark");
    add(said, "the mark stands alone: '#' is a marked operand of value 0, and the space behind it ends the operand");
    if (!next.empty()) {
      add(said, ", and ");
      add_quoted(said, next);
      add(said, field == 1 ? " is the second operand" : " is ignored");
    }
  }

  // A line that no check can find anything in, known without them: a
  // mnemonic, then up to two operands of one to three digits worth at most
  // 255, each with at most one mark in front, single spaces between them
  // and nothing behind. Most lines of a source are such lines; any other
  // goes through every check. The fuzzers hold the two ways to the same
  // findings.
  static bool clean(std::span<const std::uint8_t> text) {
    const auto space = std::find(text.begin(), text.end(), ' ');
    if (space == text.begin() || !base_code_of(text.first(static_cast<std::size_t>(space - text.begin())))) return false;
    auto at = space;
    for (int operand = 0; operand < 2 && at != text.end(); ++operand) {
      ++at;  // the single space in front of the operand
      if (at != text.end() && *at == OPERAND_MARK) ++at;
      unsigned value = 0;
      int digits = 0;
      for (; at != text.end() && static_cast<unsigned>(*at - '0') < 10; ++at) {
        if (++digits > 3) return false;
        value = value * 10 + static_cast<unsigned>(*at - '0');
      }
      if (digits == 0 || value > 255 || (at != text.end() && *at != ' ')) return false;
    }
    return at == text.end();
  }

  // Which text becomes which operand once an empty field has taken a place,
  // and what is dropped.
  static void add_empty_field_message(std::string& said, const InstructionFields& split, std::size_t field) {
    if (field == 0) {
      add(said, "a leading space makes the mnemonic field empty: the operation code carries over");
      if (split.reached >= 2) {
        add(said, ", and ");
        add_quoted(said, split.fields[1]);
        add(said, " is the first operand");
      }
      return;
    }
    if (field == 1) {
      add(said, "two spaces give an empty first operand (plain, value 0)");
      if (split.reached == 3) {
        add(said, ": ");
        add_quoted(said, split.fields[2]);
        add(said, " is the second operand");
      }
    } else {
      add(said, "two spaces give an empty second operand: the second value carries over from the line before");
    }
    if (!split.ignored.empty()) {
      add(said, ", and ");
      add_quoted(said, split.ignored);
      add(said, " is dropped");
    }
  }

  // What the operand is worth, as the library reads it.
  // Of `subject`, the numeral unless another is named.
  static void add_worth(std::string& text, const OperandReading& reading, std::string_view subject = {}) {
    if (subject.empty()) {
      add_quoted(text, reading.numeral);
    } else {
      add(text, subject);
    }
    add(text, reading.exact ? " is worth " : " is worth more than 64 bits hold");
    if (reading.exact) add(text, reading.sum);
    const bool wraps = !reading.exact || reading.sum < 0 || reading.sum > 255;
    if (wraps) add(text, ", taken modulo 256");
    add(text, ": the value is ", reading.value);
  }

  // What the operand's value is, said once for the field: where a byte that
  // is no digit (a lone LF aside) makes it no numeral, where a lone LF is
  // a byte of it, or where it is worth 256 or more.
  void check_operand(std::uint64_t number, std::size_t start, std::span<const std::uint8_t> field,
                     std::string_view which) {
    const OperandReading reading = read_operand(field);
    const std::size_t from = reading.marked ? 1 : 0;
    const bool second_mark = reading.marked && !reading.numeral.empty() && reading.numeral[0] == OPERAND_MARK;
    const auto digits = reading.numeral.subspan(second_mark ? 1 : 0);
    const auto odd = std::find_if(digits.begin(), digits.end(),
                                  [](std::uint8_t b) { return (b < '0' || b > '9') && b != LF; });
    const bool said_by_odd_byte = odd != digits.end();
    if (second_mark) {
      std::string& said = report(number, start + 2, "double-mark");
      add(said, "only one mark is dropped: the second '#' counts as a byte of the numeral");
      if (!said_by_odd_byte) {
        add(said, "; ");
        add_worth(said, reading);
      }
    }
    if (said_by_odd_byte) {
      std::string& said = report(
          number, start + from + (second_mark ? 1 : 0) + static_cast<std::size_t>(odd - digits.begin()) + 1,
          "non-digit");
      add_quoted(said, reading.numeral);
      add(said, " is no numeral: each byte counts as (byte - '0') times its place's weight; ");
      add_worth(said, reading, "it");
    }
    const bool holds_lf = std::find(field.begin(), field.end(), LF) != field.end();
    report_lone_lfs(
        number, field, start,
        [&](std::string& said) {
          add(said, "the ", which, " operand ");
          add_quoted(said, field);
        },
        [&](std::string& said) {
          if (!said_by_odd_byte) add_worth(said, reading);
        });
    if (!said_by_odd_byte && !holds_lf && (!reading.exact || reading.sum >= 256)) {
      add_worth(report(number, start + from + 1, "operand-overflow"), reading);
    }
  }

  EditorLines source_;
  std::uint64_t editor_line_ = 1;       // where the line in hand starts, in the editor's lines
  std::uint64_t next_editor_line_ = 1;  // where the next one will
  const std::function<void(const Finding&)>& found_;
  const std::function<void(const Listed&)>& listed_;
  const std::function<bool(std::string_view)>& wanted_;
  LinePlace from_;                     // where the lint starts: the start, or a place a translation passes
  std::optional<std::uint64_t> stop_;  // the line it stops in front of, where it stops early
  // A finding waiting for its line to be done, and where one placed already stands.
  struct Pending {
    Finding finding;
    EditorLines::Place place{};
    std::uint64_t offset = 0;
  };
  std::vector<Pending> pending_;  // the first `waiting_` wait; the rest keep their room
  std::size_t waiting_ = 0;
};

}  // namespace

std::span<const Check> checks() { return CHECKS; }

std::optional<std::string_view> mnemonic_meant(std::string_view field) {
  for (const Mnemonic& mnemonic : mnemonics()) {
    if (same_ignoring_case(field, mnemonic.name)) return mnemonic.name;
  }
  for (const Mnemonic& mnemonic : mnemonics()) {
    if (one_edit_apart(field, mnemonic.name)) return mnemonic.name;
  }
  return std::nullopt;
}

bool lint(ByteSource& source, const std::function<void(const Finding&)>& found,
          const std::function<void(const Listed&)>& listed, const std::function<bool(std::string_view)>& wanted) {
  return Linter(source, found, listed, wanted).run();
}

void lint(std::span<const std::uint8_t> source, const std::function<void(const Finding&)>& found,
          const std::function<void(const Listed&)>& listed, const std::function<bool(std::string_view)>& wanted) {
  MemorySource memory(source);
  lint(memory, found, listed, wanted);
}

void lint_lines(std::span<const std::uint8_t> source, const LintFrom& from, std::optional<std::uint64_t> stop,
                const std::function<void(const Finding&)>& found, const std::function<bool(std::string_view)>& wanted) {
  const auto at = static_cast<std::size_t>(from.place.past_header() ? from.place.offset : 0);
  // The line break in front of the place: a CR LF or a CR.
  const std::size_t break_length = at >= 2 && source[at - 1] == LF && source[at - 2] == CR ? 2 : 1;
  MemorySource rest(source.subspan(at));
  Linter(rest, found, {}, wanted, from, break_length, stop).run();
}

}  // namespace triplet::lint
