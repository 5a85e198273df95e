#include "quick_fixes.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "findings.h"
#include "tool_io.h"

namespace triplet::lsp {
namespace {

// An edit of one line, in bytes from the line's start.
struct LineEdit {
  std::string title;
  std::size_t from;
  std::size_t to;
  std::string with;
  bool keeps_the_code;  // what the title promises
};

// The mending of a finding at `column` (from 0) of `line`, which is the
// whole of the line as the document holds it; `cut` is what a run reads of it.
std::optional<LineEdit> edit_for(std::string_view code, std::string_view line, std::string_view cut,
                                 std::size_t column) {
  const InstructionFields split = split_fields(cut);
  if (code == "unknown-mnemonic") {
    const std::string_view written = tools::as_text(split.fields[0]);
    const std::optional<std::string_view> meant = lint::mnemonic_meant(written);
    if (!meant) return std::nullopt;
    return LineEdit{"Write '" + std::string(*meant) + "' for '" + tools::escaped(written) + "'", 0, written.size(),
                    std::string(*meant), false};
  }
  if (code == "tab" && column < line.size() && line[column] == '\t') {
    return LineEdit{"Write a space for the tab", column, column + 1, " ", false};
  }
  if (code == "lone-mark" && column + 1 < line.size() && line[column] == '#' && line[column + 1] == ' ') {
    return LineEdit{"Join the mark to its numeral", column + 1, column + 2, "", false};
  }
  if (code == "fourth-field" && !split.ignored.empty()) {
    const std::size_t end = split.starts[2] + split.fields[2].size();
    return LineEdit{"Leave out the fourth field, which is ignored", end, line.size(), "", true};
  }
  return std::nullopt;
}

// The line with the edit made, as a run reads it: its first 255 bytes, the
// only ones made, however long the line.
std::string cut_after(std::string_view line, const LineEdit& edit) {
  std::string cut;
  for (const std::string_view part : {line.substr(0, edit.from), std::string_view(edit.with), line.substr(edit.to)}) {
    cut.append(part.substr(0, LONGEST_LINE - cut.size()));
  }
  return cut;
}

// A fix found, and what it does to the records after its line: a value it
// carries on changes every record up to the line that sets that value anew.
struct Found {
  std::size_t asked;
  LineEdit edit;
  std::size_t line_start;
  std::string old_record;
  std::string new_record;
  std::uint64_t line_number;  // of its line, among the instruction lines
  bool code_carried;          // the operation code carried on differs in the byte a record holds
  bool operand_carried;       // so does the second operand's value
  std::uint64_t code_until = 0;
  std::uint64_t operand_until = 0;
};

// Whether a line sets the operation code, and the second operand's value,
// whatever the lines before it left: it gives the same from two different states.
struct Resets {
  bool code;
  bool operand;
};
Resets resets_of(std::span<const std::uint8_t> text) {
  EncoderState one;
  EncoderState other{.operation_code = 1, .operand1 = 0, .operand2 = 1};
  translate_line(text, one);
  translate_line(text, other);
  return {one.operation_code == other.operation_code, one.operand2 == other.operand2};
}

std::string title_of(const Found& found) {
  const std::uint64_t code_later = found.code_carried ? found.code_until - found.line_number - 1 : 0;
  const std::uint64_t operand_later = found.operand_carried ? found.operand_until - found.line_number - 1 : 0;
  const std::uint64_t later = std::max(code_later, operand_later);
  const bool same = found.old_record == found.new_record;
  if (found.edit.keeps_the_code && (!same || later != 0)) return {};
  std::string title = found.edit.title;
  title += same ? " (the record stays " + found.old_record : " (record " + found.old_record + " becomes " + found.new_record;
  if (later != 0) {
    title += (same ? ", but " : ", and ") + std::to_string(later) +
             (later == 1 ? " later record changes" : " later records change");
  }
  return title + ")";
}

// The fixes being worked out in one reading of the document.
class FixFinder {
 public:
  FixFinder(std::string_view text, const std::vector<Asked>& asked, const DocumentPlace& from)
      : text_(text), asked_(asked), from_(from), order_(asked.size()) {
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) { return asked[a].offset < asked[b].offset; });
  }

  std::vector<QuickFix> run() {
    DocumentLines lines(text_, from_);
    // No line is read once nothing is asked of it or waits for it.
    const auto wanted = [this] { return next_ < order_.size() || waiting(); };
    for (const DocumentLine* read; wanted() && (read = lines.next()) != nullptr;) {
      const TranslatedLine& translated = read->translated;
      const Line& line = translated.line;
      if (line.header) {
        pass_over(line);
        continue;
      }
      if (waiting()) settle(line.text, translated.number);
      while (next_ < order_.size() && holds(line, asked_[order_[next_]].offset)) {
        consider(order_[next_++], *read);
      }
    }
    // The number the next line would have.
    settle_at_end(lines.place().run.number);
    return fixes();
  }

 private:
  void pass_over(const Line& line) {
    while (next_ < order_.size() && holds(line, asked_[order_[next_]].offset)) ++next_;
  }
  [[nodiscard]] bool waiting() const { return !code_waiting_.empty() || !operand_waiting_.empty(); }

  void consider(std::size_t asked, const DocumentLine& read) {
    const TranslatedLine& line = read.translated;
    const auto start = static_cast<std::size_t>(line.line.offset);
    const std::string_view whole = tools::as_text(read.bytes);
    const std::optional<LineEdit> edit =
        edit_for(asked_[asked].code, whole, tools::as_text(line.line.text), asked_[asked].offset - start);
    if (!edit) return;
    EncoderState fixed_after = line.before;
    const CodeRecord fixed_record = translate_line(cut_after(whole, *edit), fixed_after);
    Found found{asked, *edit, start, hex_of(line.record), hex_of(fixed_record), line.number,
                ((fixed_after.operation_code ^ line.after.operation_code) & 0xFF) != 0,
                fixed_after.operand2 != line.after.operand2};
    if (found.code_carried) code_waiting_.push_back(found_.size());
    if (found.operand_carried) operand_waiting_.push_back(found_.size());
    found_.push_back(std::move(found));
  }

  // Each value a fix carries on is carried up to the first line that sets it anew.
  void settle(std::span<const std::uint8_t> text, std::uint64_t number) {
    const Resets resets = resets_of(text);
    if (resets.code) settle(code_waiting_, &Found::code_until, number);
    if (resets.operand) settle(operand_waiting_, &Found::operand_until, number);
  }
  void settle(std::vector<std::size_t>& waiting, std::uint64_t Found::*until, std::uint64_t number) {
    for (const std::size_t index : waiting) found_[index].*until = number;
    waiting.clear();
  }
  void settle_at_end(std::uint64_t lines) {
    settle(code_waiting_, &Found::code_until, lines);
    settle(operand_waiting_, &Found::operand_until, lines);
  }

  std::vector<QuickFix> fixes() {
    std::vector<QuickFix> fixes;
    for (Found& found : found_) {
      std::string title = title_of(found);
      if (title.empty()) continue;
      fixes.push_back({found.asked, std::move(title), found.line_start + found.edit.from,
                       found.line_start + found.edit.to, std::move(found.edit.with)});
    }
    std::sort(fixes.begin(), fixes.end(), [](const QuickFix& a, const QuickFix& b) { return a.asked < b.asked; });
    return fixes;
  }

  std::string_view text_;
  const std::vector<Asked>& asked_;
  DocumentPlace from_;  // where the reading starts: in front of the first line asked of
  std::vector<std::size_t> order_;  // the findings asked, by offset
  std::size_t next_ = 0;
  std::vector<Found> found_;
  std::vector<std::size_t> code_waiting_;     // fixes whose operation code is still carried on
  std::vector<std::size_t> operand_waiting_;  // and whose second operand's value is
};

}  // namespace

std::size_t text_end_of(const Line& line) {
  return static_cast<std::size_t>(line.offset + line.raw_length - line_end_length(line.end));
}

bool holds(const Line& line, std::size_t offset) {
  const std::uint64_t end = line.offset + line.raw_length;
  const bool ends_text = line.end == LineEnd::end_of_input || line.end == LineEnd::end_mark;
  return offset < end || (offset == end && ends_text);
}

std::string hex_of(const CodeRecord& record) {
  std::string text;
  for (const std::uint8_t byte : record) {
    if (!text.empty()) text += ' ';
    tools::append_hex(byte, text);
  }
  return text;
}

std::vector<QuickFix> quick_fixes(std::string_view text, const std::vector<Asked>& asked, const DocumentPlace& from) {
  return FixFinder(text, asked, from).run();
}

}  // namespace triplet::lsp
