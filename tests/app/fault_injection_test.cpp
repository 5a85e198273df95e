// Fails every platform call of a run in turn, with every error that can meet
// it, and checks the exit status, the report and what the code file holds
// against a plain model of where each call falls in the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_platform.h"
#include "support/reference_model.h"
#include "support/report.h"

namespace triplet::testing {
namespace {

using app::CheckSite;

const Bytes OLD_CODE = bytes_of("the code file as it was");

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
  return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to)};
}

Bytes operator+(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

struct Source {
  std::string name;
  Bytes bytes;
  std::string_view loop = "baseline";  // the form of the line loop the run takes
};

std::vector<Source> sources_for_one_loop();

// Each source, run through each form of the line loop this machine has.
std::vector<Source> sources() {
  std::vector<Source> all;
  for (const std::string_view loop : loop_forms_here()) {
    for (Source source : sources_for_one_loop()) {
      source.loop = loop;
      if (loop != "baseline") source.name += ", " + std::string(loop) + " loop";
      all.push_back(std::move(source));
    }
  }
  return all;
}

std::vector<Source> sources_for_one_loop() {
  std::string several = "a header line that is long enough to matter\r\n";
  for (int line = 0; line < 300; ++line) {
    several += (line % 3 == 0 ? "add " : line % 3 == 1 ? "mov #" : "x ") + std::to_string(line) + " 7\r\n";
  }
  // Lines cut by the end of the first 128 bytes, with no line end at all:
  // one finished by the next read, one that the next read finds nothing for.
  std::string lines_to_120 = "hd\r\n";
  while (lines_to_120.size() < 120) lines_to_120 += "add 1 2\r\n";
  lines_to_120.resize(120);
  // A line whose CR is the last byte of the first read, its LF the first of
  // the next, and one whose CR is the last byte of the source.
  std::string cr_at_128 = "hd\r\n";
  while (cr_at_128.size() < 121) cr_at_128 += "add 1 2\r\n";
  cr_at_128 += "sub 12\r";
  const std::string source_ends_with_cr = cr_at_128;
  cr_at_128 += "\nmov 1\r\n";
  // Reads that end at a line end: the next read is the end test's, once
  // with text behind it and once with none.
  std::string lines_to_256 = "hd\r\n";
  while (lines_to_256.size() < 256 - 9) lines_to_256 += "add 1 2\r\n";
  lines_to_256 += std::string(256 - 2 - lines_to_256.size(), 'x') + "\r\n";
  return {{"empty", {}},
          {"a read ends at a line end", bytes_of(lines_to_256.substr(0, 128 - 2) + "\r\n" + lines_to_256)},
          {"the source ends at a read's end", bytes_of(lines_to_256)},
          {"CR ends a read", bytes_of(cr_at_128)},
          {"CR ends the source and a read", bytes_of(source_ends_with_cr)},
          {"Ctrl-Z among short lines", bytes_of("hd\r\nadd 1 2\r\nsub 3\r\n\x1a" "add 4 5\r\n")},
          {"header alone", bytes_of("hdr")},
          {"last line cut and finished", bytes_of(lines_to_120 + "mov 12 200")},
          {"last line cut at the end", bytes_of(lines_to_120 + "goto 1 2")},
          {"three lines", bytes_of("demo 1\r\nadd 5 #7\r\nsub #255\r\n")},
          {"several hundred lines", bytes_of(several)},
          {"long header", bytes_of(std::string(200, 'h') + "\r\ngoto 1\r\n")}};
}

// A run over `source` into the code file "out", a device or a file, with `hook` on every call.
struct FaultRun {
  FakePlatform platform;
  int status = -1;

  FaultRun(const Source& source, bool device, std::function<std::optional<Fault>(std::size_t, const Call&)> hook) {
    platform.add_file("in", source.bytes);
    if (device) {
      platform.add_device("out");
    } else {
      platform.add_file("out", OLD_CODE);
    }
    platform.on_call = std::move(hook);
    const testing::ForcedLineLoop forced(source.loop);
    status = run_translator(platform, {"in", "out"});
  }
};

// Where call `index` (from 1) of the clean run falls.
struct Place {
  CallKind kind;
  std::optional<CheckSite> site{};  // the check that follows it; none for a query, which is never reported
  std::size_t accepted = 0;        // code bytes the platform took before it
  std::size_t held = 0;            // code bytes the stream held when it was made
  std::size_t write_from = 0;      // for a write: its bytes [write_from, write_to)
  std::size_t write_to = 0;
  std::size_t text_end = 0;        // for a write: the end of the text it was made in
};

std::vector<Place> places_of(const FakePlatform& clean, const ReferenceRun& model, int code_handle,
                             std::size_t total) {
  std::vector<Place> places;
  std::size_t reads = 0, writes = 0, closes = 0, accepted = 0;
  for (const Call& call : clean.calls()) {
    Place place{.kind = call.kind};
    place.accepted = accepted;
    switch (call.kind) {
      case CallKind::create_file: place.site = CheckSite::create_code; break;
      case CallKind::open_existing: place.site = CheckSite::open_source; break;
      case CallKind::read: {
        const ReferenceRead& read = model.reads.at(reads++);
        place.site = read.site;
        place.held = read.code_before;
        break;
      }
      case CallKind::write: {
        EXPECT_EQ(call.handle, code_handle);
        const ReferenceWrite& write = model.writes.at(writes++);
        place.site = write.site;
        place.write_from = write.from;
        place.write_to = write.to;
        place.text_end = write.text_end;
        accepted = write.to;
        break;
      }
      case CallKind::close:
        place.site = closes++ == 0 ? CheckSite::close_source : CheckSite::close_code;
        place.held = total;
        break;
      case CallKind::wait:  // a clean run's handles are always ready
      case CallKind::query_handle:
      case CallKind::query_name:
        break;
    }
    places.push_back(place);
  }
  EXPECT_EQ(reads, model.reads.size());
  EXPECT_EQ(writes, model.writes.size());
  return places;
}

struct Error {
  const char* name;
  Fault fault;
  int code;          // 0: the run rides it out
};

std::vector<Error> errors_for(CallKind kind) {
  switch (kind) {
    case CallKind::create_file:
    case CallKind::open_existing:
      // "Try again" from an open, or from a blocking handle, is a failure:
      // no wait would ever end.
      return {{"EIO", {.error = EIO}, 162},
              {"EACCES", {.error = EACCES}, 5},
              {"EINTR", {.error = EINTR}, 0},
              {"EAGAIN", {.error = EAGAIN}, 162}};
    case CallKind::read:
      return {{"EIO", {.error = EIO}, 161}, {"EINTR", {.error = EINTR}, 0}, {"EAGAIN", {.error = EAGAIN}, 162}};
    case CallKind::write:
      return {{"EIO", {.error = EIO}, 160},
              {"ENOSPC", {.error = ENOSPC}, 101},
              {"EFBIG", {.error = EFBIG}, 101},
              {"takes nothing", {.take = 0}, 101},
              {"EINTR", {.error = EINTR}, 0},
              {"EAGAIN", {.error = EAGAIN}, 162},
              {"takes part", {.take = 1}, 0}};
    case CallKind::close:
      return {{"EIO", {.error = EIO}, 162}, {"EINTR", {.error = EINTR}, 0}};
    case CallKind::wait:
    case CallKind::query_handle:
    case CallKind::query_name:
      return {{"EIO", {.error = EIO}, 0}};
  }
  return {};
}

TEST(FaultAtEveryCall, StopsAtTheRightSiteWithNothingLostOrWrittenTwice) {
  for (const Source& source : sources()) {
    for (const bool device : {false, true}) {
      const FaultRun clean(source, device, nullptr);
      ASSERT_EQ(clean.status, 0) << source.name;
      const ReferenceRun model = reference_run(source.bytes, device);
      const Bytes& code = clean.platform.file("out");
      ASSERT_EQ(code, model.code) << source.name;
      const std::vector<Place> places = places_of(clean.platform, model, 3, code.size());

      for (std::size_t n = 1; n <= places.size(); ++n) {
        const Place& place = places[n - 1];
        for (const Error& error : errors_for(place.kind)) {
          // A device ignores how much a write took: a write that takes nothing is no failure there.
          const bool device_ignores_count = device && place.kind == CallKind::write && error.fault.take == 0;
          for (const bool every_call_after : {false, true}) {
            if (every_call_after && (error.code == 0 || device_ignores_count)) continue;
            const std::string what = source.name + (device ? ", device" : ", file") + ", call " +
                                     std::to_string(n) + " " + error.name + (every_call_after ? " and after" : "");
            FaultRun faulty(source, device, [&](std::size_t index, const Call& call) -> std::optional<Fault> {
              const bool reporting = call.kind == CallKind::write && call.handle == Platform::STANDARD_OUTPUT;
              // A wait belongs to the call before it: one that gave EAGAIN is
              // answered by the wait's own verdict, not by a second fault.
              const bool waiting = call.kind == CallKind::wait;
              if (index == n || (every_call_after && index > n && !reporting && !waiting)) {
                return call.kind == place.kind ? error.fault : Fault{.error = EIO};
              }
              return std::nullopt;
            });
            EXPECT_EQ(faulty.platform.file("in"), source.bytes) << what;

            if (error.code == 0 || device_ignores_count) {
              EXPECT_EQ(faulty.status, 0) << what;
              EXPECT_TRUE(faulty.platform.standard_output().empty()) << what;
              const Bytes expected = device_ignores_count ? slice(code, 0, place.write_from) +
                                                                slice(code, place.write_to, code.size())
                                                          : code;
              EXPECT_EQ(faulty.platform.file("out"), expected) << what;
              continue;
            }

            // The last write and the close after it both failing: the close's code is the one left.
            const bool close_fails_too = every_call_after && place.kind == CallKind::write && place.site == CheckSite::close_code;
            const int code_reported = close_fails_too ? 162 : error.code;
            EXPECT_EQ(faulty.status, code_reported) << what;
            EXPECT_EQ(text_of(faulty.platform.standard_output()), report(code_reported, *place.site)) << what;
            // What the platform took before the failure, then what the stop's close writes out.
            Bytes expected;
            if (place.site == CheckSite::create_code) {
              expected = device ? Bytes{} : OLD_CODE;
            } else if (place.kind == CallKind::write) {
              expected = slice(code, 0, place.write_from);
              if (!every_call_after) expected = expected + slice(code, place.write_to, place.text_end);
            } else if (place.site == CheckSite::close_code) {
              expected = code;
            } else {
              expected = slice(code, 0, place.accepted);
              if (!every_call_after) expected = expected + slice(code, place.accepted, place.held);
            }
            EXPECT_EQ(faulty.platform.file("out"), expected) << what;
          }
        }
      }
    }
  }
}

TEST(FaultAtEveryCall, ABreakAfterAFailureChangesNeitherReportNorStatus) {
  for (const Source& source : sources()) {
    for (const bool device : {false, true}) {
      const FaultRun clean(source, device, nullptr);
      const ReferenceRun model = reference_run(source.bytes, device);
      const std::vector<Place> places = places_of(clean.platform, model, 3, clean.platform.file("out").size());
      for (std::size_t n = 1; n <= places.size(); ++n) {
        const Place& place = places[n - 1];
        const Error error = errors_for(place.kind).front();
        if (error.code == 0) continue;
        // A break arrives during the call after the failed one: the stop's first, or the
        // close of the code file when its last write failed.
        FaultRun faulty(source, device, [&](std::size_t index, const Call&) -> std::optional<Fault> {
          if (index == n) return error.fault;
          if (index == n + 1) return Fault{.error = EINTR, .raise_break = true};
          return std::nullopt;
        });
        const std::string what = source.name + (device ? ", device" : ", file") + ", call " + std::to_string(n);
        EXPECT_EQ(faulty.status, error.code) << what;
        EXPECT_EQ(text_of(faulty.platform.standard_output()), report(error.code, *place.site)) << what;
        EXPECT_EQ(faulty.platform.file("in"), source.bytes) << what;
      }
    }
  }
}

// Where the records of a code file begin: behind the header line's CR LF.
std::size_t records_from(const Bytes& code) {
  return static_cast<std::size_t>(std::find(code.begin(), code.end(), std::uint8_t{0x0D}) - code.begin()) + 2;
}

// Calls `visit` with each source, written to a file and to a device, the
// code file of its clean run and where each call of that run falls.
template <class Visit>
void for_each_clean_run(Visit visit) {
  for (const Source& source : sources()) {
    for (const bool device : {false, true}) {
      const FaultRun clean(source, device, nullptr);
      const Bytes& code = clean.platform.file("out");
      visit(source, device, code, places_of(clean.platform, reference_run(source.bytes, device), 3, code.size()));
    }
  }
}

// A code file that a break cut ends where a text the run handed over ends:
// empty, after the header line's CR LF, or after a whole record.
bool ends_where_a_text_ends(const Bytes& cut, const Bytes& whole) {
  const std::size_t records = records_from(whole);
  return cut.empty() || (cut.size() >= records && (cut.size() - records) % 3 == 0);
}

// A break at call `n`, and with `burst` a further break during every call
// after it, none of which the break keeps from going through.
TEST(FaultAtEveryCall, ABreakAtAnyCallEndsWith255AndKeepsEveryWholeText) {
  for_each_clean_run([](const Source& source, bool device, const Bytes& code, const std::vector<Place>& places) {
    bool created = false;
    for (std::size_t n = 1; n <= places.size(); ++n) {
      const Place& place = places[n - 1];
      // The write that the break interrupts is made again, and the rest of
      // its text goes into the buffer before the check that stops the run:
      // for the header line, its line end too.
      Bytes expected;
      if (!created) {
        expected = device ? Bytes{} : OLD_CODE;
      } else if (place.kind == CallKind::read) {
        expected = slice(code, 0, place.held);
      } else if (place.kind == CallKind::write && place.site == CheckSite::write_header) {
        expected = slice(code, 0, records_from(code));
      } else if (place.kind == CallKind::write && place.site != CheckSite::close_code) {
        expected = slice(code, 0, place.text_end);
      } else if (place.kind == CallKind::write || place.kind == CallKind::close) {
        expected = code;
      }
      for (const bool burst : {false, true}) {
        const std::string what = source.name + (device ? ", device" : ", file") + ", break at call " +
                                 std::to_string(n) + (burst ? " and after" : "");
        FaultRun interrupted(source, device, [&](std::size_t index, const Call&) -> std::optional<Fault> {
          if (index == n) return Fault{.error = EINTR, .raise_break = true};
          if (burst && index > n) return Fault{.raise_break = true};
          return std::nullopt;
        });
        EXPECT_EQ(interrupted.status, 255) << what;
        EXPECT_TRUE(interrupted.platform.standard_output().empty()) << what;
        EXPECT_EQ(interrupted.platform.file("in"), source.bytes) << what;
        EXPECT_EQ(interrupted.platform.file("out"), expected) << what;
        if (created) {
          EXPECT_TRUE(ends_where_a_text_ends(interrupted.platform.file("out"), code)) << what;
        }
      }
      created = created || place.kind == CallKind::create_file;
    }
  });
}

// A break that comes during a read which still brings its bytes is found by
// the check after that read, wherever the line it completes lies: the
// records of the lines before it are all the code file gets.
TEST(FaultAtEveryCall, ABreakDuringAReadThatBringsBytesStopsAtTheCheckAfterIt) {
  for_each_clean_run([](const Source& source, bool device, const Bytes& code, const std::vector<Place>& places) {
    for (std::size_t n = 1; n <= places.size(); ++n) {
      if (places[n - 1].kind != CallKind::read) continue;
      const std::string what = source.name + (device ? ", device" : ", file") + ", read at call " + std::to_string(n);
      FaultRun interrupted(source, device, [&](std::size_t index, const Call&) -> std::optional<Fault> {
        if (index == n) return Fault{.raise_break = true};
        return std::nullopt;
      });
      EXPECT_EQ(interrupted.status, 255) << what;
      EXPECT_EQ(interrupted.platform.file("out"), slice(code, 0, places[n - 1].held)) << what;
    }
  });
}

// A second break while a write waits gives that write up, and the stop
// writes nothing more: what went out before the write is all there is.
TEST(FaultAtEveryCall, ASecondBreakGivesUpTheWriteThatWaits) {
  for_each_clean_run([](const Source& source, bool device, const Bytes& code, const std::vector<Place>& places) {
    for (std::size_t n = 1; n <= places.size(); ++n) {
      if (places[n - 1].kind != CallKind::write) continue;
      const std::string what = source.name + (device ? ", device" : ", file") + ", write at call " + std::to_string(n);
      FaultRun interrupted(source, device, [&](std::size_t index, const Call& call) -> std::optional<Fault> {
        if (index >= n && call.kind == CallKind::write) return Fault{.error = EINTR, .raise_break = true};
        return std::nullopt;
      });
      EXPECT_EQ(interrupted.status, 255) << what;
      EXPECT_EQ(interrupted.platform.file("out"), slice(code, 0, places[n - 1].write_from)) << what;
      EXPECT_EQ(interrupted.platform.open_handles(), 0U) << what;
    }
  });
}

}  // namespace
}  // namespace triplet::testing
