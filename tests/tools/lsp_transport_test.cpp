// The language server's framing and its reading of a message's JSON: the
// next message is always found, and no message can make the reader recurse
// without bound or hold many times its size.
#include "json_reading.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace triplet::lsp {
namespace {

using Kind = Frame::Kind;

// The input's bytes, `most` at a time, then a failed read where asked.
class ScriptedInput final : public ByteSource {
 public:
  // The most argument must be above zero: with zero, read would return 0 at once, which stands for
  // the end of the input.
  ScriptedInput(std::string bytes, std::size_t most, bool fails_at_end)
      : bytes_(std::move(bytes)), most_(most), fails_at_end_(fails_at_end) {}
  // Hands out the least of three amounts: the room in the caller's buffer, the bytes left and the
  // cap. With a cap of 1, a message arrives split at each byte, so the reader has to carry its
  // state from one read to the next.
  std::ptrdiff_t read(std::span<std::uint8_t> into) override {
    const std::size_t moved = std::min({into.size(), bytes_.size() - at_, most_});
    // Failure shows up once the bytes are used up, so whatever frames they complete are seen
    // before it. Without the flag the same spot returns 0, a plain end.
    if (moved == 0 && fails_at_end_) return -1;
    std::copy_n(bytes_.begin() + static_cast<long>(at_), moved, into.begin());
    at_ += moved;
    return static_cast<std::ptrdiff_t>(moved);
  }
  // Depends on the flag alone and not on whether a read has failed yet, so it means something only
  // after read has returned -1.
  [[nodiscard]] int error() const override { return fails_at_end_ ? EIO : 0; }

 private:
  std::string bytes_;
  // Index of the first byte not handed out yet. It grows by what was moved, so it never passes the
  // size of bytes_ and the unsigned subtraction in read cannot wrap.
  std::size_t at_ = 0;
  std::size_t most_;
  bool fails_at_end_;
};

// Each frame as "message:BODY", "unreadable:WHY", "ended" or "failed".
std::vector<std::string> frames_of(const std::string& input, std::size_t most = 4096, bool fails = false) {
  // The source and the buffer are declared before the reader that is given them, so they also
  // outlive it. The buffer is as large as the cap, which makes the chunk size the same from both
  // sides.
  ScriptedInput source(input, most, fails);
  std::vector<std::uint8_t> buffer(most);
  FrameReader reader(source, buffer);
  std::vector<std::string> seen;
  // Left through an end or a failure alone. An unreadable frame is recorded and reading goes on,
  // which is how the cases show that the next message is still found.
  for (;;) {
    const Frame frame = reader.next();
    switch (frame.kind) {
      case Kind::message:
        seen.push_back("message:" + frame.body);
        break;
      case Kind::unreadable:
        seen.push_back("unreadable:" + frame.why);
        break;
      case Kind::ended:
        seen.emplace_back("ended");
        return seen;
      case Kind::failed:
        // The number is the source's own error, EIO here, so the expected text "failed:5" relies
        // on EIO being 5.
        seen.push_back("failed:" + std::to_string(reader.error()));
        return seen;
    }
  }
}

const std::string NO_LENGTH = "unreadable:a header with no Content-Length";
// The reason quotes the offending line without its CR LF, so the expected text is built from the
// bare line.
std::string unreadable(const std::string& line) { return "unreadable:a header line that cannot be read: '" + line + "'"; }

TEST(LspFraming, FindsEveryMessageWhateverStandsBetween) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> frames;
  };
  // Where the length cannot be read, the size of the body is unknown, and the next header may
  // stand directly behind it with no line end between. In the negative length case, {"a":1} runs
  // straight into "Content-Length: 2"; one unreadable frame is expected for the bad header and its
  // body, then the message {}. The limit case uses 67108865, which is 64 * 1024 * 1024 + 1, the
  // smallest length refused.
  const std::vector<Case> cases = {
      {"two messages, other headers, any case, blanks around the length",
       "Content-Length: 2\r\n\r\n{}content-length:\t 3 \r\nContent-Type: x\r\n\r\n[1]",
       {"message:{}", "message:[1]", "ended"}},
      {"blank lines between messages", "\r\n\r\nContent-Length: 1\r\n\r\n1\r\n", {"message:1", "ended"}},
      {"a length of many digits", "Content-Length: 0000000000002\r\n\r\n{}", {"message:{}", "ended"}},
      {"a negative length", "Content-Length: -5\r\n\r\n{\"a\":1}Content-Length: 2\r\n\r\n{}",
       {unreadable("Content-Length: -5"), "message:{}", "ended"}},
      {"a signed length", "Content-Length: +12\r\n\r\n{}Content-Length: 2\r\n\r\n{}",
       {unreadable("Content-Length: +12"), "message:{}", "ended"}},
      {"digits and more", "Content-Length: 12abc\r\n\r\n{}Content-Length: 2\r\n\r\n{}",
       {unreadable("Content-Length: 12abc"), "message:{}", "ended"}},
      {"a space before the colon", "Content-Length : 2\r\n\r\n{}Content-Length: 2\r\n\r\n{}",
       {unreadable("Content-Length : 2"), "message:{}", "ended"}},
      {"no length at all", "X-Other: 1\r\n\r\n{}Content-Length: 2\r\n\r\n{}", {NO_LENGTH, "message:{}", "ended"}},
      {"a body with no header", "{\"id\":1}Content-Length: 2\r\n\r\n{}",
       {unreadable("{\"id\":1}"), "message:{}", "ended"}},
      {"a body longer than its length", "Content-Length: 1\r\n\r\n{}Content-Length: 2\r\n\r\n{}",
       {"message:{", unreadable("}"), "message:{}", "ended"}},
      {"an unreadable line with a length: its body passed over",
       "Content-Length: 2\r\nno colon\r\n\r\n{}Content-Length: 1\r\n\r\n1",
       {unreadable("no colon"), "message:1", "ended"}},
      {"a length over the limit: passed over unread",
       "Content-Length: 67108865\r\n\r\n" + std::string(67108865, 'x') + "Content-Length: 1\r\n\r\n1",
       {"unreadable:a message over 64 MiB is refused", "message:1", "ended"}},
      {"a length past 64 bits", "Content-Length: 99999999999999999999999\r\n\r\n{}",
       {"unreadable:a message over 64 MiB is refused", "ended"}},
      {"the input ends within a body", "Content-Length: 5\r\n\r\n{}", {"ended"}},
      {"the input ends within a header", "Content-Len", {"ended"}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(frames_of(test.input), test.frames) << test.what;
    // Leaves out the case with the body over 64 MiB, which would need more than 67 million reads
    // of one byte each.
    if (test.input.size() < 1000) {
      EXPECT_EQ(frames_of(test.input, 1), test.frames) << test.what << ", a byte a read";
    }
  }
}

TEST(LspFraming, AFailedReadIsNoEnd) {
  EXPECT_EQ(frames_of("Content-Length: 2\r\n\r\n{}", 4096, true), (std::vector<std::string>{"message:{}", "failed:5"}));
  // The same bytes without the failure give "ended" in the test above, so a broken input is told
  // from one that closed in the middle of a body.
  EXPECT_EQ(frames_of("Content-Length: 5\r\n\r\n{}", 4096, true), (std::vector<std::string>{"failed:5"}));
}

// A short body is made once and held; a long one is made twice, counted
// and then written, and is never held.
TEST(LspBodies, ALongBodyIsCountedThenWrittenNeverHeld) {
  // Three pieces make 3000 bytes, which are held. The other count is one piece more than HELD_MOST
  // holds in whole thousands, so its total is past HELD_MOST whatever that constant's value is.
  for (const std::size_t pieces : {std::size_t{3}, HELD_MOST / 1000 + 1}) {
    std::size_t made = 0;
    std::string sent;
    std::size_t said = 0;
    send_made([&](const Body& body) {
      // The size is known before the first byte is written, as a header in front of the body needs
      // it. For a long body it comes from the counting run.
      said = body.size;
      std::size_t largest = 0;
      body.write([&](std::string_view piece) {
        largest = std::max(largest, piece.size());
        sent += piece;
      });
      // A held body goes out whole, a long one in the pieces it is made in.
      EXPECT_EQ(largest, pieces == 3 ? 3000U : 1000U);
    }, [&](const Put& put) {
      // Counts the runs of the producer. It has to put the same bytes each time it runs, because
      // the size counted in the first run is announced for what the second one writes.
      ++made;
      // Each piece is filled with its own letter, starting again after 26, so pieces that are lost
      // or out of order can be noticed.
      for (std::size_t piece = 0; piece < pieces; ++piece) put(std::string(1000, static_cast<char>('a' + piece % 26)));
    });
    EXPECT_EQ(said, 1000 * pieces);
    EXPECT_EQ(sent.size(), said);
    // Byte 1000 is where the second piece starts, so the letter b there shows that the first piece
    // was written once and in its place.
    EXPECT_EQ(sent.substr(1000, 3), "bbb");
    EXPECT_EQ(made, pieces == 3 ? 1U : 2U);
  }
}

// A depth of 2 gives [[]]. The text is valid JSON from a depth of 1 up; a depth of 0 gives an
// empty text.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(LspJsonReading, RefusesWhatNestsTooDeepOrWouldTakeTooMuch) {
  struct Case {
    const char* what;
    std::string body;
    int error;
  };
  // The text is only 900001 bytes long: 300000 pairs of braces, 299999 commas and the two
  // brackets. It is refused for what so many values would take once held, not for its length.
  std::string objects = "[";
  for (int at = 0; at < 300000; ++at) objects += at == 0 ? "{}" : ",{}";
  objects += "]";
  // The two extra bytes become the quotes, which leaves a string of exactly 20 MiB. It is far
  // longer than the array of objects and still accepted, since it is a single value.
  std::string long_string((std::size_t{20} << 20) + 2, 'x');
  long_string.front() = long_string.back() = '"';
  const std::vector<Case> cases = {
      {"as deep as taken", nested(MAX_DEPTH), 0},
      {"one level deeper", nested(MAX_DEPTH + 1), INVALID_REQUEST},
      {"far deeper", "{\"id\":1,\"params\":" + nested(100000) + "}", INVALID_REQUEST},
      {"many small values", objects, INVALID_REQUEST},
      {"a long string is its own size", long_string, 0},
      {"no JSON", "{oops", PARSE_ERROR},
      {"text after the value", "{} {}", PARSE_ERROR},
      {"a number past a double", "[1e400]", INVALID_REQUEST},
  };
  for (const Case& test : cases) {
    const ReadMessage read = read_message(test.body);
    EXPECT_EQ(read.error, test.error) << test.what << ": " << read.why;
    // The message is discarded exactly when there is an error, so a caller can test either one.
    EXPECT_EQ(read.message.is_discarded(), test.error != 0) << test.what;
  }
}

TEST(LspJsonReading, KeepsTheIdAsItWasWritten) {
  struct Case {
    std::string body;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {R"({"id":123456789012345678901,"method":"m"})", "123456789012345678901"},
      {R"({"id":-7})", "-7"},
      {R"({"id":1.50})", "1.50"},
      {R"({"id":"\u0041b"})", R"("Ab")"},
      {R"({"id":null})", "null"},
      {R"({"id":true})", std::nullopt},
      {R"({"id":{"id":3}})", std::nullopt},
      {R"({"params":{"id":3}})", std::nullopt},
      {R"({"id":4,"params":[1e400]})", "4"},  // read before the number that cannot be taken
      {R"({"id":1e400})", std::nullopt},
  };
  for (const Case& test : cases) EXPECT_EQ(read_message(test.body).id, test.id) << test.body;
}

// The faster lexer reads every text as the library's lexer does: the same
// values of the same types, the same id, and the same error with the same
// words, most of all where RapidJSON alone would take the text (a lone low
// surrogate) or would read it otherwise.
TEST(LspJsonReading, ReadsAsTheLibrarysLexerReads) {
  struct Case {
    std::string body;
    int error;
  };
  // As an integer of 400 digits this is past the largest double, about 1.8e308, though it has no
  // exponent.
  const std::string digits(400, '7');
  // Texts with a NUL byte are given their length, or the string would stop at that byte. The
  // number with 100000 zeros is 1e-100001 times 1e99999, which is 0.01: its huge exponent alone
  // must not get it refused. In the last case the nesting is refused before "oops" is reached, so
  // the error is INVALID_REQUEST and not PARSE_ERROR.
  const std::vector<Case> cases = {
      {R"({"a":"\udc00"})", PARSE_ERROR},
      {R"({"a":"\ud800"})", PARSE_ERROR},
      {R"({"a":"\ud800x"})", PARSE_ERROR},
      {R"({"a":"\ud83d\ude00 \u00e9\u0000\/\b\f\n\r\t\"\\"})", 0},
      {R"({"a":"\'"})", PARSE_ERROR},
      {std::string("{}\0x", 4), 0},  // both take a NUL byte for the end
      {std::string("[1\0]", 4), PARSE_ERROR},
      {std::string("{\"a\":\"\0\"}", 9), PARSE_ERROR},
      {"\xEF\xBB\xBF{}", 0},
      {"{\"a\":\"\xC0\x80\"}", PARSE_ERROR},
      {"{\"a\":\"\xED\xA0\x80\"}", PARSE_ERROR},
      {"{\"a\":\"\xF4\x90\x80\x80\"}", PARSE_ERROR},
      {"{\"a\":\"\xE2\x82\"}", PARSE_ERROR},
      {"{\"\xFF\":1}", PARSE_ERROR},
      {"{\"a\":\"\x01\"}", PARSE_ERROR},
      {"{\"\xE2\x82\xAC\":\"\xF0\x9F\x98\x80\x7F\"}", 0},
      {R"([0,-0,-0.0,1.5e3,1E-2,2.50,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809])", 0},
      {R"({"id":0e400,"a":1e-400,"b":4.9e-324})", 0},
      {"[1e400]", INVALID_REQUEST},
      {"[-1e309]", INVALID_REQUEST},
      {"[9.9e308]", INVALID_REQUEST},  // RapidJSON takes it, and strtod gives infinity
      {"[1.7976931348623157e308,2.2250738585072014e-308]", 0},
      {"[" + digits + "]", INVALID_REQUEST},
      {"[0." + std::string(100000, '0') + "1e99999]", 0},
      {R"({"id":"x","id":7,"a":{"b":1,"b":[true,false,null]}})", 0},
      {" \t\r\n{ \"a\" : [ ] } \r\n\t ", 0},
      {"\v{}", PARSE_ERROR},
      {"", PARSE_ERROR},
      {"  ", PARSE_ERROR},
      {"[1,]", PARSE_ERROR},
      {R"({"a":1,})", PARSE_ERROR},
      {"[NaN]", PARSE_ERROR},
      {"[01]", PARSE_ERROR},
      {"[1.]", PARSE_ERROR},
      {"[.5]", PARSE_ERROR},
      {"[+1]", PARSE_ERROR},
      {"[1e]", PARSE_ERROR},
      {"[-]", PARSE_ERROR},
      {"[tru]", PARSE_ERROR},
      {"true false", PARSE_ERROR},
      {"[1] /* */", PARSE_ERROR},
      {R"({"id":5,"params":)" + nested(MAX_DEPTH + 1) + "}", INVALID_REQUEST},
      {R"({"id":5,"params":)" + nested(MAX_DEPTH + 1) + "oops", INVALID_REQUEST},
  };
  for (const Case& test : cases) {
    const ReadMessage fast = read_message(test.body);
    const ReadMessage library = read_message_by_library(test.body);
    // The expected error is checked apart from the comparison, so that both lexers being wrong in
    // the same way would still fail.
    EXPECT_EQ(fast.error, test.error) << test.body << ": " << fast.why;
    EXPECT_EQ(fast.error, library.error) << test.body;
    EXPECT_EQ(fast.why, library.why) << test.body;
    EXPECT_EQ(fast.id, library.id) << test.body;
    // Comparing dumps also compares number types, since a double of whole value is written with
    // ".0" and an integer is not. A discarded message has a dump too, so refused texts can go
    // through the same line.
    EXPECT_EQ(fast.message.dump(), library.message.dump()) << test.body;
  }
}

// Each diagnostic as it is handed on: its text, or "restart" where an array of them begins.
class RecordingTaker final : public DiagnosticsTaker {
 public:
  // Recorded rather than clearing the list, so the tests see how often and when an array begins. A
  // taker that wants the final diagnostics has to drop what it took before the latest restart.
  void restart() override { seen.emplace_back("restart"); }
  void take(const nlohmann::json& diagnostic, std::string_view text) override {
    // The text handed over is the library's dump of the value, with sorted keys and no blanks, and
    // not the bytes of the message.
    EXPECT_EQ(text, diagnostic.dump());
    // Makes a string of its own from the view, so the record does not depend on how long the text
    // handed in lives.
    seen.emplace_back(text);
  }
  std::vector<std::string> seen;
};

TEST(LspJsonReading, HandsOnTheContextsDiagnosticsOneAtATime) {
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::string> seen;
    std::string message;  // as it is left
  };
  // The way is params, context, diagnostics from the outermost object, through objects and ending
  // in an array. Anything else stays in the message untouched, such as diagnostics that is an
  // object. When context comes twice, both arrays are handed on with a restart before each, so
  // what follows the last restart, 2 and 3, agrees with the later key winning.
  const std::vector<Case> cases = {
      {"each as the library writes it, an empty array left",
       R"({"params":{"context":{"diagnostics":[{"z":1, "a":[2.50,"\u0041"]},7,[]],"only":[1]}},"id":3})",
       {"restart", R"({"a":[2.5,"A"],"z":1})", "7", "[]"},
       R"({"id":3,"params":{"context":{"diagnostics":[],"only":[1]}}})"},
      {"the last array holds",
       R"({"params":{"context":{"diagnostics":[1]},"context":{"diagnostics":[2,3]}}})",
       {"restart", "1", "restart", "2", "3"},
       R"({"params":{"context":{"diagnostics":[]}}})"},
      {"none off their way",
       R"({"diagnostics":[1],"params":{"diagnostics":[2],"context":{"diagnostics":{"x":[3]},"a":{"diagnostics":[4]}}}})",
       {},
       R"({"diagnostics":[1],"params":{"context":{"a":{"diagnostics":[4]},"diagnostics":{"x":[3]}},"diagnostics":[2]}})"},
      {"nor of an array of params", R"({"params":[{"context":{"diagnostics":[1]}}]})", {},
       R"({"params":[{"context":{"diagnostics":[1]}}]})"},
  };
  for (const Case& test : cases) {
    RecordingTaker taker;
    const ReadMessage read = read_message(test.body, &taker);
    EXPECT_EQ(read.error, 0) << test.what << ": " << read.why;
    EXPECT_EQ(taker.seen, test.seen) << test.what;
    // The array that was handed on stays behind as [], so the message keeps its shape without
    // holding the diagnostics a second time.
    EXPECT_EQ(read.message.dump(), test.message) << test.what;
  }
}

// Diagnostics handed on are counted as their text, not as values that are
// all held: a request with as many as a client is sent is read, and one
// diagnostic too large to hold still refuses the message.
TEST(LspJsonReading, CountsTheDiagnosticsHandedOnAsTheirText) {
  std::string many = R"({"id":1,"params":{"context":{"diagnostics":[)";
  for (int at = 0; at < 30000; ++at) {
    if (at != 0) many += ',';
    const std::string line = std::to_string(at);
    many += R"({"code":"tab","message":"","range":{"end":{"character":4,"line":)";
    many += line;
    many += R"(},"start":{"character":3,"line":)";
    many += line;
    many += "}}}";
  }
  many += "]}}}";
  // With no taker the same body is refused, which shows that it is the handing on that makes it
  // fit.
  EXPECT_EQ(read_message(many).error, INVALID_REQUEST) << "held as values";
  RecordingTaker taker;
  const ReadMessage read = read_message(many, &taker);
  EXPECT_EQ(read.error, 0) << read.why;
  // One restart for the single array, then the 30000 diagnostics.
  EXPECT_EQ(taker.seen.size(), 30001U);
  // The second bracket opens a diagnostic that is itself an array, so its 300000 objects must be
  // held together before it could be handed on.
  std::string wide = R"({"id":1,"params":{"context":{"diagnostics":[[)";
  for (int at = 0; at < 300000; ++at) wide += at == 0 ? "{}" : ",{}";
  wide += "]]}}}";
  EXPECT_EQ(read_message(wide, &taker).error, INVALID_REQUEST) << "one diagnostic of many values";
}

// Where the faster lexer gives up past diagnostics it handed on, the taker
// starts again, and keeps what the library's lexer hands it.
TEST(LspJsonReading, StartsTheDiagnosticsAgainWhereTheFasterLexerGivesUp) {
  // The lone low surrogate stands behind the diagnostics, so the faster lexer has already handed
  // on 1 and 2 when it meets it.
  RecordingTaker taker;
  const ReadMessage read = read_message(R"({"params":{"context":{"diagnostics":[1,2]}},"x":"\udc00"})", &taker);
  EXPECT_EQ(read.error, PARSE_ERROR);
  // Two restarts stand side by side: one for the fallback to the library's lexer, one for the
  // array beginning again under it. A taker must therefore accept a restart with nothing taken
  // since the last. The diagnostics are handed on even though the message ends in an error, so the
  // error has to be looked at before they are used.
  const std::vector<std::string> seen = {"restart", "1", "2", "restart", "restart", "1", "2"};
  EXPECT_EQ(taker.seen, seen);
}

}  // namespace
}  // namespace triplet::lsp
