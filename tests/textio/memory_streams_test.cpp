// The streams of a translation held in memory, and the view of the lines
// in a buffer that both sources hand the fast stage, at their edges: where
// a line stops being taken unchecked or whole, and a record that runs past
// the code buffer's end.
#include "textio/memory_streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace triplet::textio {
namespace {

// A window of `text`, with CRs behind it where a look may read a block: a
// take that trusted a byte past the window's end would find a line end.
std::vector<std::uint8_t> window_of(const std::string& text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  bytes.resize(text.size() + SCAN_BLOCK, CR);
  return bytes;
}

// Lines start unchecked only while more than SHORT_LINE bytes lie between
// them and the window's stop, so that an unchecked line never reaches it.
TEST(BufferedLines, LinesStartUncheckedUpToShortLineBytesBeforeTheStop) {
  const std::vector<std::uint8_t> bytes = window_of(std::string(3 * SHORT_LINE, 'x'));
  const std::uint8_t* const next = bytes.data();
  for (const std::size_t gap : {std::size_t{0}, SHORT_LINE - 1, SHORT_LINE}) {
    EXPECT_FALSE(BufferedLines::up_to(next, next + gap, next + gap + 1).unchecked()) << gap;
  }
  const BufferedLines one_byte = BufferedLines::up_to(next, next + SHORT_LINE + 1, next + SHORT_LINE + 2);
  EXPECT_TRUE(one_byte.unchecked());
}

// A short line is taken whole once its CR and the byte behind it lie in the
// window: an LF as the window's last byte is enough, a CR as its last is not.
TEST(BufferedLines, AShortLineIsTakenOnceTheByteBehindItsCrIsIn) {
  struct Case {
    std::string window;
    bool taken;
    std::size_t length;
    std::size_t consumed;
  };
  for (const Case& c : std::vector<Case>{{"add\r\n", true, 3, 5},
                                         {"add\rx", true, 3, 4},
                                         {"add\r", false, 0, 0},
                                         {"add", false, 0, 0},
                                         {"\r\n", true, 0, 2}}) {
    const std::vector<std::uint8_t> bytes = window_of(c.window);
    BufferedLines lines(bytes.data(), bytes.data(), bytes.data() + c.window.size());
    const std::uint8_t* line = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(lines.take(line, length), c.taken) << ::testing::PrintToString(c.window);
    EXPECT_EQ(length, c.length) << ::testing::PrintToString(c.window);
    EXPECT_EQ(static_cast<std::size_t>(lines.next() - bytes.data()), c.consumed) << ::testing::PrintToString(c.window);
  }
}

// Records put through the room, from each place in a record's cycle, run
// past the buffer's end by 0, 1 or 2 bytes: every byte lands in order.
TEST(SpanCode, RecordsThatRunPastTheBufferEndLandWhole) {
  constexpr std::size_t RECORDS = 3000;  // some buffers' worth
  for (const std::size_t header : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
    std::vector<std::uint8_t> want(header, 'h');
    std::vector<std::uint8_t> code(header + 3 * RECORDS);
    SpanCode sink(code);
    sink.write_text(want);
    BufferRoom room = sink.buffer_room();
    ASSERT_TRUE(room.writable());
    std::size_t fills = 0;
    for (std::size_t k = 0; k < RECORDS; ++k) {
      const std::array<std::uint8_t, 3> record{static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8),
                                               static_cast<std::uint8_t>(k * 7)};
      want.insert(want.end(), record.begin(), record.end());
      if (room.fills_with(record)) {
        ++fills;
        room = sink.write_out_full(room);
      }
    }
    sink.commit(room);
    EXPECT_EQ(sink.close(), want.size()) << header;
    EXPECT_EQ(code, want) << header;
    EXPECT_EQ(fills, want.size() / 4096) << header;  // the room is the whole buffer: it fills at each 4096th byte
  }
}

}  // namespace
}  // namespace triplet::textio
