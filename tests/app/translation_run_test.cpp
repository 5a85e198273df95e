/*
 * Runs the whole translator on a fake platform and checks the exit status, the bytes of the code
 * file, the sizes of the writes and the failure report; a few tests call the record and report
 * builders directly. A test gives a platform its files or standard streams, adds an on_call hook
 * where a call is to fail, runs the translator once on it and then reads the results back.
 * Expected bytes are spelled out, taken from the reference model or taken from a clean run. Reads
 * and the code buffer are both 128 bytes long, which is why many sources have carefully chosen
 * lengths.
 */
#include "app/translation_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/reference_model.h"
#include "support/report.h"

namespace triplet::app {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::Call;
using testing::CallKind;
using testing::FakePlatform;
using testing::Fault;
using testing::loop_forms_here;
using testing::run_translator;
using testing::report;
using testing::StreamKind;

const std::string DEMO = "demo 1\r\nadd 5 #7\r\nsub #255\r\n";
// The header line keeps its 8 bytes with CR LF, then each instruction line gives 3 bytes, each one
// more than the value it stands for: "add 5 #7" ends in 06 08. The 255 of the second line wraps to
// 00, and as that line has no second operand, its last byte repeats the 08 of the record before
// it.
const Bytes DEMO_CODE{0x64, 0x65, 0x6D, 0x6F, 0x20, 0x31, 0x0D, 0x0A, 0x02, 0x06, 0x08, 0x02, 0x00, 0x08};

// Takes `first` by value, so the shared DEMO_CODE stays as it is. A literal passed as `second`
// becomes a std::string and ends at its first NUL, so the added bytes can't include 00 that way.
Bytes joined(Bytes first, const std::string& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// A run over `source` from standard input, into a file and into a device,
// gives the reference model's code file; `what` names the case.
// Written to a file and to a device, by each form of the line loop.
void expect_the_reference_code(const std::string& source, const std::string& what) {
  for (const std::string_view form : loop_forms_here()) {
    // Named, so that it lives to the end of the loop body and covers both the file run and the
    // device run.
    const testing::ForcedLineLoop forced(form);
    for (const StreamKind kind : {StreamKind::file, StreamKind::device}) {
      FakePlatform platform;
      platform.set_standard_input(bytes_of(source));
      platform.set_standard_output(kind);
      const std::string where = what + ", " + std::string(form) + " loop";
      EXPECT_EQ(run_translator(platform, {}), 0) << where;
      EXPECT_EQ(platform.standard_output(), testing::reference_run(bytes_of(source), kind == StreamKind::device).code)
          << where;
    }
  }
}

// CTest runs the suites that make runs once more in the general form, named
// to the test process: every run of it then takes that form.
TEST(Run, AFormNamedToTheTestProcessIsEveryRunsForm) {
  const char* const named = std::getenv("TRIPLET_TEST_LINE_LOOP");
  // A variable that is set but empty counts as no form named, the same as one that is not set.
  const bool one_named = named != nullptr && *named != '\0';
  EXPECT_EQ(testing::forced_by_environment(), one_named);
  if (!one_named) return;
  const common::LineLoop chosen = common::chosen_line_loop();
  const auto form = std::find_if(common::LINE_LOOP_FORMS.begin(), common::LINE_LOOP_FORMS.end(),
                                 [&](const common::LineLoopForm& f) { return f.loop == chosen; });
  // Has to be an ASSERT: the next line dereferences `form`, which must not be the end of the
  // table.
  ASSERT_NE(form, common::LINE_LOOP_FORMS.end());
  EXPECT_EQ(form->name, named);
}

// Values wider than a byte are cut to their low byte: 300 is 0x12C, so 0x2C plus one gives 0x2D,
// and 65535 gives 0x00 just as 255 does. A value of 12 gives 0x0D, so a record may hold a byte
// that looks like a CR.
TEST(CodeRecord, EachValuePlusOneModulo256) {
  EXPECT_EQ(core::make_code_record({255, 255, 254}), (CodeRecord{0x00, 0x00, 0xFF}));
  EXPECT_EQ(core::make_code_record({65535, 0, 0}), (CodeRecord{0x00, 0x01, 0x01}));
  EXPECT_EQ(core::make_code_record({300, 12, 0x0C}), (CodeRecord{0x2D, 0x0D, 0x0D}));
}

TEST(FailureReport, ThirtyThreeBytesWithThreeDigitsAndTheSiteLocation) {
  const auto text = [](std::uint16_t code, CheckSite site) {
    const auto bytes = failure_report(code, site);
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(text(2, CheckSite::open_source), report(2, CheckSite::open_source));
  EXPECT_EQ(text(101, CheckSite::write_record), report(101, CheckSite::write_record));
  // A code above 255 comes out within a byte: 0x1FF, which is 511, is reported as 255.
  EXPECT_EQ(text(0x1FF, CheckSite::close_code), report(255, CheckSite::close_code));
  std::vector<std::string_view> locations;
  // The cast relies on the sites being numbered 1 to 9 without a gap; a site numbered beyond 9
  // would not be covered until this bound is raised. Comparing each location with those before it
  // proves that no two sites share one, so a report names its site without doubt.
  for (int site = 1; site <= 9; ++site) {
    const std::string_view location = site_location(static_cast<CheckSite>(site));
    EXPECT_EQ(location.size(), 9U);
    for (const std::string_view seen : locations) EXPECT_NE(location, seen);
    locations.push_back(location);
  }
}

// An empty name stands for the standard stream just as a missing one does, and parameters after
// the second change nothing.
TEST(Run, NamedFilesStandardStreamsAndIgnoredParameters) {
  struct Case {
    std::vector<std::string> arguments;
    bool code_to_standard_output;
  };
  for (const Case& c : std::vector<Case>{{{"demo.src", "demo.code"}, false},
                                         {{"demo.src", "demo.code", "more", "-x"}, false},
                                         {{"demo.src"}, true},
                                         {{}, true},
                                         {{"", ""}, true}}) {
    FakePlatform platform;
    platform.add_file("demo.src", bytes_of(DEMO));
    // The file and standard input hold the same source, so one expected code file serves every
    // case, whichever of the two the arguments select.
    platform.set_standard_input(bytes_of(DEMO));
    EXPECT_EQ(run_translator(platform, c.arguments), 0);
    EXPECT_TRUE(platform.break_handler_installed());
    if (c.code_to_standard_output) {
      EXPECT_EQ(platform.standard_output(), DEMO_CODE);
    } else {
      EXPECT_EQ(platform.file("demo.code"), DEMO_CODE);
      EXPECT_TRUE(platform.standard_output().empty());
    }
    EXPECT_EQ(platform.file("demo.src"), bytes_of(DEMO));
    EXPECT_EQ(platform.open_handles(), 0U);
  }
}

TEST(Run, CodeFilesOfSmallSources) {
  // An empty source still gives a header line end, and a last line without a line end counts as a
  // whole line. An empty line gives a record of its own, again with the 08 of the record before
  // it. A lone LF ends no line: it stays inside the header "h\nx". The literal is split behind
  // \x1a because the hex escape would otherwise take the letters of "add" as further digits.
  const std::vector<std::pair<std::string, Bytes>> cases{
      {"", bytes_of("\r\n")},
      {"abc", bytes_of("abc\r\n")},
      {"abc\r\n", bytes_of("abc\r\n")},
      {DEMO + "\r\n", joined(DEMO_CODE, "\x03\x01\x08")},
      {DEMO + "\x1a" "add 1 2\r\n", DEMO_CODE},
      {"h\nx\r\nadd 5 6", bytes_of("h\nx\r\n\x22\x06\x07")},
  };
  for (const auto& [source, code] : cases) {
    FakePlatform platform;
    platform.set_standard_input(bytes_of(source));
    EXPECT_EQ(run_translator(platform, {}), 0);
    EXPECT_EQ(platform.standard_output(), code) << testing::text_of(bytes_of(source));
  }
}

TEST(Run, WritesFilesInWholeBuffersAndDevicesRecordByRecord) {
  std::string source = "0123456789\r\n";
  for (int line = 0; line < 50; ++line) source += "add 1 2\r\n";
  for (const StreamKind kind : {StreamKind::file, StreamKind::device}) {
    FakePlatform platform;
    platform.set_standard_input(bytes_of(source));
    platform.set_standard_output(kind);
    EXPECT_EQ(run_translator(platform, {}), 0);
    // 12 header bytes and 50 records of 3 make 162: one full buffer of 128 and the 34 left over
    // for the close.
    std::vector<std::size_t> expected{128, 34};
    if (kind == StreamKind::device) {
      // A device gets the header line in one write, each record in a write of its own, and at the
      // end a write of no bytes.
      expected = {12};
      expected.insert(expected.end(), 50, 3);
      expected.push_back(0);
    }
    EXPECT_EQ(platform.write_sizes(Platform::STANDARD_OUTPUT), expected);
    EXPECT_EQ(platform.standard_output().size(), 162U);
  }
}

// A Ctrl-Z ends the text wherever it stands: in any line of any read, just
// behind a CR, within the 18 bytes in front of a read's end, where lines
// are taken without looking for it, or as a read's first or last byte.
TEST(Run, ACtrlZAnywhereEndsTheText) {
  std::string lines = "header\r\n";
  // The lines are 10 and 9 bytes long in turn, so their starts drift against the 128-byte reads.
  // With the header they make 388 bytes, enough to reach into a fourth read.
  for (int line = 0; line < 40; ++line) lines += line % 2 == 0 ? "add 1 #2\r\n" : "sub 300\r\n";
  for (std::size_t at = 0; at < lines.size(); ++at) {
    // The Ctrl-Z is put between bytes and replaces none, so all the text behind it is still there
    // and would show up as extra code if the mark were missed.
    expect_the_reference_code(lines.substr(0, at) + '\x1a' + lines.substr(at), "Ctrl-Z at " + std::to_string(at));
  }
}

// Lines of every length up to and past the 16 bytes taken in one step, ended
// by CR LF, a CR alone and a CR LF with a further LF behind, their starts
// shifted against the reads' ends by headers of every length up to 16.
TEST(Run, LinesOfEveryShortLengthAndEitherLineEnd) {
  const std::array<std::string, 2> texts{"ifgoto 234 #2005678", "mov 12 3456789012345"};
  const std::array<std::string, 3> ends{"\r\n", "\r", "\r\n\n"};
  std::string lines;
  for (std::size_t length = 0; length <= 18; ++length) {
    // Both texts are longer than 18 characters, so substr cuts each to exactly `length`. The sum
    // switches the text from one line end to the next, and from one length to the next, so each
    // text meets each kind of line end.
    for (std::size_t end = 0; end < ends.size(); ++end) lines += texts[(length + end) % 2].substr(0, length) + ends[end];
  }
  for (std::size_t header = 0; header <= 16; ++header) {
    // One copy of `lines` is 627 bytes, 115 more than four reads, so the second copy meets the
    // reads' ends at other places than the first.
    expect_the_reference_code(std::string(header, 'h') + "\r\n" + lines + lines,
                              "header of " + std::to_string(header));
  }
}

// Header lines that leave the code buffer 1 to 5 bytes short of full, so
// that the buffered loop starts with no room for a record: the first record
// it puts fills the buffer or runs past its end, and the file still gets
// whole buffers.
TEST(Run, TheBufferedLoopWithNoRoomForARecord) {
  // With its CR LF the header line takes 123 to 128 bytes of the buffer. At 121 one record still
  // fits and the next is split, 2 bytes before the boundary and 1 behind it; at 123 the first
  // record fills the buffer exactly; at 126 the header line alone does.
  for (std::size_t header = 121; header <= 126; ++header) {
    std::string source = std::string(header, 'h') + "\r\n";
    for (int line = 0; line < 50; ++line) source += "add 1 2\r\n";
    FakePlatform platform;
    platform.set_standard_input(bytes_of(source));
    platform.set_standard_output(StreamKind::file);
    EXPECT_EQ(run_translator(platform, {}), 0) << header;
    Bytes expected = bytes_of(std::string(header, 'h') + "\r\n");
    for (int line = 0; line < 50; ++line) expected.insert(expected.end(), {0x22, 0x02, 0x03});
    EXPECT_EQ(platform.standard_output(), expected) << header;
    // The code is 273 to 278 bytes long, so two full buffers always go out and the last write has
    // 17 to 22 bytes.
    EXPECT_EQ(platform.write_sizes(Platform::STANDARD_OUTPUT),
              (std::vector<std::size_t>{128, 128, expected.size() - 256})) << header;
  }
}

// The report goes out whole even when the platform takes it a few bytes at a time.
TEST(Run, AReportTakenInPiecesIsWrittenWhole) {
  FakePlatform platform;
  platform.add_file("out", {});
  // The hook looks at the handle as well as the kind, so that only writes to standard output are
  // cut short and those to the code file "out" are left alone.
  platform.on_call = [](std::size_t, const Call& call) -> std::optional<Fault> {
    if (call.kind == CallKind::write && call.handle == Platform::STANDARD_OUTPUT) return Fault{.take = 5};
    return std::nullopt;
  };
  EXPECT_EQ(run_translator(platform, {"missing", "out"}), 2);
  EXPECT_EQ(testing::text_of(platform.standard_output()), report(2, CheckSite::open_source));
  // Each write offers all that is still left, 5 bytes less than the one before. The seventh offers
  // 3, fewer than the hook's 5, and ends the report.
  EXPECT_EQ(platform.write_sizes(Platform::STANDARD_OUTPUT), (std::vector<std::size_t>{33, 28, 23, 18, 13, 8, 3}));
}

// A header line and 60 lines of 11 bytes: the first read ends right behind a
// line, so the second comes from an end test and the third from inside a line.
std::string long_source() {
  std::string source = "heade\r\n";
  // Counting from 10 to 69 keeps every number at two digits and so every line at 11 bytes: 7 + 11
  // * 11 is exactly 128, the end of the first read. Changing the header or the lines moves every
  // range that the failure test expects.
  for (int line = 10; line < 70; ++line) source += "mov " + std::to_string(line) + " #3\r\n";
  return source;
}

// The code that an undisturbed run gives, as the yardstick for runs that are stopped. The check is
// an EXPECT because GoogleTest's ASSERT macros can't be used in a function that returns a value.
Bytes clean_code(const std::string& source) {
  FakePlatform platform;
  platform.set_standard_input(bytes_of(source));
  EXPECT_EQ(run_translator(platform, {}), 0);
  return platform.standard_output();
}

// True for the n-th call of `kind` and for no other: calls of other kinds don't reach the counter.
// The count lives inside the function object, so a copy goes on from the count it was copied with,
// and one object must see all the calls of a run.
std::function<bool(const Call&)> nth_call(CallKind kind, int n) {
  return [kind, n, seen = 0](const Call& call) mutable { return call.kind == kind && ++seen == n; };
}

TEST(Run, StopsAtTheSiteOfTheFirstFailure) {
  struct Piece {
    std::size_t from, to;  // a range of the clean run's code file
  };
  struct Case {
    const char* what;
    std::function<bool(const Call&)> fails;
    int error;
    std::string report;
    std::vector<Piece> code;
  };
  const Bytes clean = clean_code(long_source());
  ASSERT_EQ(clean.size(), 7U + 60 * 3);
  // The first read ends behind 11 lines, so a failing second read leaves 7 + 33 = 40 bytes. 256
  // bytes hold 22 whole lines, so a failing third read leaves 7 + 66 = 73. The 41st record covers
  // bytes 127 to 130 and runs 2 past the first buffer, which is why {128, 130} survives when that
  // buffer is lost. A failed open leaves nothing, because the code file has already been emptied.
  // The same EIO is reported as 161 from a read and as 162 from a close.
  const std::vector<Case> cases{
      {"open", nth_call(CallKind::open_existing, 1), ENOENT, report(2, CheckSite::open_source), {}},
      {"header read", nth_call(CallKind::read, 1), EIO, report(161, CheckSite::read_header), {}},
      {"end test read", nth_call(CallKind::read, 2), EIO, report(161, CheckSite::test_end), {{0, 40}}},
      {"line read", nth_call(CallKind::read, 3), EACCES, report(5, CheckSite::read_line), {{0, 73}}},
      // The failed write of the first full buffer loses it; the close writes the rest.
      {"record write", nth_call(CallKind::write, 1), ENOSPC, report(101, CheckSite::write_record), {{128, 130}}},
      {"last write", nth_call(CallKind::write, 2), EFBIG, report(101, CheckSite::close_code), {{0, 128}}},
      {"source close", nth_call(CallKind::close, 1), EIO, report(162, CheckSite::close_source), {{0, 187}}},
      {"code close", nth_call(CallKind::close, 2), EBADF, report(6, CheckSite::close_code), {{0, 187}}},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.add_file("in", bytes_of(long_source()));
    platform.add_file("out", bytes_of("old contents"));
    // The copy does the counting, so the table's own counter stays at zero. It is declared outside
    // the hook, which refers to it, so the count carries over from one call to the next.
    auto fails = c.fails;
    platform.on_call = [&](std::size_t, const Call& call) -> std::optional<Fault> {
      if (fails(call)) return Fault{.error = c.error};
      return std::nullopt;
    };
    const int status = run_translator(platform, {"in", "out"});
    EXPECT_EQ(testing::text_of(platform.standard_output()), c.report) << c.what;
    // The three digits at offset 14 of the report are the code, so this ties the exit status to
    // the number reported. Leading zeros do no harm: "002" reads as 2.
    EXPECT_EQ(status, std::stoi(c.report.substr(14, 3))) << c.what;
    Bytes expected;
    for (const Piece& piece : c.code) {
      expected.insert(expected.end(), clean.begin() + static_cast<long>(piece.from),
                      clean.begin() + static_cast<long>(piece.to));
    }
    EXPECT_EQ(platform.file("out"), expected) << c.what;
    EXPECT_EQ(platform.file("in"), bytes_of(long_source())) << c.what;
    // Holds for the failing closes as well: a close that reports an error still counts as having
    // given up its handle.
    EXPECT_EQ(platform.open_handles(), 0U) << c.what;
  }
}

// The code file is created before the source is opened, so a failure here ends the run with both
// files untouched.
TEST(Run, AFailedCreateLeavesTheCodeFileAndNeverOpensTheSource) {
  FakePlatform platform;
  platform.add_file("in", bytes_of(DEMO));
  platform.add_file("out", bytes_of("old contents"));
  platform.on_call = [](std::size_t, const Call& call) -> std::optional<Fault> {
    if (call.kind == CallKind::create_file) return Fault{.error = EROFS};
    return std::nullopt;
  };
  EXPECT_EQ(run_translator(platform, {"in", "out"}), 150);
  EXPECT_EQ(testing::text_of(platform.standard_output()), report(150, CheckSite::create_code));
  EXPECT_EQ(platform.file("out"), bytes_of("old contents"));
  for (const Call& call : platform.calls()) EXPECT_NE(call.kind, CallKind::open_existing);
}

TEST(Run, FailureReportFollowsTheCodeBytesOnStandardOutput) {
  FakePlatform platform;
  platform.set_standard_input(bytes_of("head\r\nadd 1 2\r\n"));
  platform.on_call = [reads = 0](std::size_t, const Call& call) mutable -> std::optional<Fault> {
    if (call.kind == CallKind::read && ++reads == 2) return Fault{.error = EIO};
    return std::nullopt;
  };
  // The first read brings just "head\r\n", so the second read is the one that tests for the end of
  // the source, and the report names that site.
  platform.set_input_read_sizes({6});
  EXPECT_EQ(run_translator(platform, {}), 161);
  // Code and report share one stream here, so the buffered header line has to be written out
  // before the report.
  EXPECT_EQ(testing::text_of(platform.standard_output()), "head\r\n" + report(161, CheckSite::test_end));
}

TEST(Run, MissingSourceEmptiesTheCodeFileAndDoesNotOpenTheSource) {
  FakePlatform platform;
  platform.add_file("code", bytes_of("data"));
  // The source is found missing only after the code file has been created, so the old "data" is
  // gone by then.
  EXPECT_EQ(run_translator(platform, {"missing", "code"}), 2);
  EXPECT_TRUE(platform.file("code").empty());

  // The other way round: the source exists but the code file can't be created, which ends the run
  // before the source is opened.
  FakePlatform no_directory;
  no_directory.add_file("src", bytes_of(DEMO));
  EXPECT_EQ(run_translator(no_directory, {"src", "nowhere/code"}), 3);
  EXPECT_EQ(testing::text_of(no_directory.standard_output()), report(3, CheckSite::create_code));
  for (const Call& call : no_directory.calls()) EXPECT_NE(call.kind, CallKind::open_existing);
}

TEST(Run, RefusesToEmptyTheSourceThroughASecondName) {
  // The source keeps every byte, also where standard output is the source
  // itself: the report then goes to standard error.
  enum class ReportOn { output, error };
  // Checks one refused run: the source is whole and was never opened, and the report is on the
  // expected stream with nothing on the other. The stream is chosen by where standard output leads
  // and not by the error, so code 3 goes to standard error too when standard output is the source.
  const auto refused = [](FakePlatform& platform, const std::vector<std::string>& arguments, int code,
                          ReportOn report_on) {
    EXPECT_EQ(run_translator(platform, arguments), code);
    EXPECT_EQ(platform.file("a"), bytes_of(DEMO));
    const Bytes& reported = report_on == ReportOn::output ? platform.standard_output() : platform.standard_error();
    const Bytes& other = report_on == ReportOn::output ? platform.standard_error() : platform.standard_output();
    EXPECT_EQ(testing::text_of(reported), report(code, CheckSite::create_code));
    EXPECT_TRUE(other.empty());
    for (const Call& call : platform.calls()) {
      EXPECT_NE(call.kind, CallKind::open_existing);
    }
  };
  FakePlatform same_name;
  same_name.add_file("a", bytes_of(DEMO));
  refused(same_name, {"a", "a"}, 5, ReportOn::output);

  FakePlatform appended_output;  // triplet a >> a
  appended_output.add_file("a", bytes_of(DEMO));
  appended_output.redirect_standard_output("a");
  refused(appended_output, {"a"}, 5, ReportOn::error);

  FakePlatform appended_output_other_failure;  // triplet a nowhere/code >> a
  appended_output_other_failure.add_file("a", bytes_of(DEMO));
  appended_output_other_failure.redirect_standard_output("a");
  refused(appended_output_other_failure, {"a", "nowhere/code"}, 3, ReportOn::error);

  FakePlatform redirected_input;  // triplet "" a < a
  redirected_input.add_file("a", bytes_of(DEMO));
  redirected_input.redirect_standard_input("a");
  refused(redirected_input, {"", "a"}, 5, ReportOn::output);

  // The counterpart: two files that really differ are translated, and the old contents of the
  // second are replaced.
  FakePlatform other_file;
  other_file.add_file("a", bytes_of(DEMO));
  other_file.add_file("b", bytes_of("old"));
  EXPECT_EQ(run_translator(other_file, {"a", "b"}), 0);
  EXPECT_EQ(other_file.file("b"), DEMO_CODE);
}

TEST(Run, OneFileOfAnyStoredKindIsNeverBothSourceAndCode) {
  using Kind = FakePlatform::Kind;
  struct Case {
    const char* what;
    std::function<void(FakePlatform&)> setup;
    std::vector<std::string> arguments;
    std::optional<CheckSite> site;  // none: the run completes
  };
  // Three names for the same stored bytes, so comparing names or device nodes alone would not show
  // that they are one file.
  const auto with_loop_devices = [](FakePlatform& p) {
    p.add_file("img", bytes_of(DEMO));
    p.add_loop_device("loop", "img");
    p.add_loop_device("loop2", "img");
  };
  // In the link case "b" does not exist when the run starts, so there is nothing to compare until
  // the create has made it. The match is found when the source is opened, and no data is lost, as
  // the new file is empty. A character device may be source and code at once, since it stores
  // nothing that a create could empty.
  const std::vector<Case> cases{
      {"a block device", [](FakePlatform& p) { p.add_special("loop", Kind::block_device, bytes_of(DEMO)); },
       {"loop", "loop"}, CheckSite::create_code},
      {"a FIFO", [](FakePlatform& p) { p.add_special("f", Kind::fifo, bytes_of(DEMO)); }, {"f", "f"}, CheckSite::create_code},
      {"a loop device, then the file behind it", with_loop_devices, {"loop", "img"}, CheckSite::create_code},
      {"a file, then a loop device over it", with_loop_devices, {"img", "loop"}, CheckSite::create_code},
      {"two loop devices over one file", with_loop_devices, {"loop", "loop2"}, CheckSite::create_code},
      {"a code name that did not exist, reached through a link",
       [](FakePlatform& p) { p.add_link("l", "b"); }, {"l", "b"}, CheckSite::open_source},
      {"a character device", [](FakePlatform& p) { p.add_device("tty"); }, {"tty", "tty"}, std::nullopt},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    c.setup(platform);
    const std::string target = c.arguments[1];
    // Asks first whether the target exists: for the link case it does not, and the file that the
    // run creates must then be empty, which equals the empty `before`.
    const Bytes before = platform.has_file(target) ? platform.file(target) : Bytes{};
    const int status = run_translator(platform, c.arguments);
    if (!c.site) {
      EXPECT_EQ(status, 0) << c.what;
      continue;
    }
    EXPECT_EQ(status, 5) << c.what;
    EXPECT_EQ(testing::text_of(platform.standard_output()), report(5, *c.site)) << c.what;
    EXPECT_EQ(platform.file(target), before) << c.what;
    // In the link case the source name led to no file before the run, so there are no source bytes
    // to compare.
    if (c.site == CheckSite::create_code) {
      EXPECT_EQ(platform.file(c.arguments[0]), bytes_of(DEMO)) << c.what;
    }
    EXPECT_EQ(platform.open_handles(), 0U) << c.what;
    bool created = false;
    for (const Call& call : platform.calls()) created = created || call.kind == CallKind::create_file;
    // Where the shared file is known beforehand the run must stop without any create call, as the
    // create itself would empty it.
    EXPECT_EQ(created, c.site == CheckSite::open_source) << c.what;
  }
}

TEST(Run, ConsoleBreakKeepsEveryByteWrittenAndEndsWith255) {
  std::string source = "typed\r\n";
  for (int line = 0; line < 100; ++line) source += "add 1 2\r\n";
  const Bytes clean = clean_code(source);
  for (const bool device : {false, true}) {
    FakePlatform platform;
    platform.set_standard_input(bytes_of(source), StreamKind::pipe);
    // The instruction lines are 9 bytes long like the reads, but the 7-byte header shifts them, so
    // each read ends 2 bytes into a line.
    platform.set_input_read_sizes({9});
    platform.set_standard_output(device ? StreamKind::device : StreamKind::file);
    platform.on_call = [reads = 0](std::size_t, const Call& call) mutable -> std::optional<Fault> {
      if (call.kind == CallKind::read && ++reads == 40) return Fault{.error = EINTR, .raise_break = true};
      return std::nullopt;
    };
    EXPECT_EQ(run_translator(platform, {}), 255);
    const Bytes& out = platform.standard_output();
    // 39 reads of 9 bytes: the header line and 38 instruction lines.
    EXPECT_EQ(out.size(), 7U + 38 * 3) << device;
    // The three-iterator form of std::equal needs `clean` to be at least as long as `out`; it has
    // 307 bytes against the 121 expected here.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), clean.begin())) << device;
  }
}

TEST(Run, ABreakWhileWaitingForANonBlockingSourceEndsWith255) {
  FakePlatform platform;
  platform.set_standard_input(bytes_of(DEMO), StreamKind::pipe);
  platform.set_input_read_sizes({8});
  platform.add_file("out", {});
  // Without this the EAGAIN below would be a failure with code 162, and the run would never come
  // to the wait that the break interrupts.
  platform.set_non_blocking(Platform::STANDARD_INPUT);
  platform.on_call = [reads = 0](std::size_t, const Call& call) mutable -> std::optional<Fault> {
    if (call.kind == CallKind::read && ++reads == 2) return Fault{.error = EAGAIN};
    if (call.kind == CallKind::wait) return Fault{.error = EINTR, .raise_break = true};
    return std::nullopt;
  };
  EXPECT_EQ(run_translator(platform, {"", "out"}), 255);
  // The first read of 8 bytes is exactly the header line, so that line is all the code there is
  // when the break comes.
  EXPECT_EQ(testing::text_of(platform.file("out")), "demo 1\r\n");
  EXPECT_TRUE(platform.standard_output().empty());
}

}  // namespace
}  // namespace triplet::app
