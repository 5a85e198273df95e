// The reading side on its own, as a build for a machine with no operating
// system takes it: a source in memory translated, its lines read and each
// record read back, with no exception, no allocation and no I/O. It prints
// nothing: its status says whether every record gives its line's own back.
#include <array>
#include <cstdint>
#include <optional>

#include "triplet/triplet.h"

int main() {
  constexpr const char* SOURCE = "demo 1\r\nadd 5 #7\r\nsub #255\r\nx 3\r\n\x1a";
  std::array<std::uint8_t, 64> code{};
  const triplet::Translation translation = triplet::translate(SOURCE, code);
  if (!translation.fitted || translation.size != 8 + 3 * 3) return 1;
  triplet::SourceLines lines(SOURCE);
  triplet::EncoderState state;
  std::size_t at = 8;
  std::optional<triplet::Line> line = lines.next();  // the header line
  while ((line = lines.next())) {
    const triplet::CodeRecord record{code[at], code[at + 1], code[at + 2]};
    if (triplet::translate_line(line->text, state) != record) return 2;
    at += 3;
  }
  // Read back: the simplest line of the first record gives that record again.
  triplet::EncoderState before;
  const triplet::CodeRecord first{code[8], code[9], code[10]};
  const triplet::RecordReading reading = triplet::read_record(first, before);
  return triplet::translate_line(triplet::line_of(reading).view(), before) == first &&
                 lines.end_reason() == triplet::TextEnd::end_mark
             ? 0
             : 3;
}
