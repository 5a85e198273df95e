// Prints the records of a code file: a small reader for programs that take
// triplet's output, built on the library's CodeFile, which knows the layout
// (the header line, its CR LF, then three bytes a record) and reads each
// record back with the values the records before it carry.
//
//   read_code CODE-FILE
#include <cstdio>

#include "triplet/triplet.h"

int main(int argc, char** argv) {
  triplet::hold_closed_standard_handles();
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_code CODE-FILE\n");
    return 2;
  }
  triplet::FileSource in(argv[1]);
  if (in.error() != 0) {
    std::fprintf(stderr, "read_code: cannot open %s\n", argv[1]);
    return 1;
  }
  triplet::CodeFile code(in);
  std::printf("header: ");
  for (auto piece = code.header_piece(); !piece.empty(); piece = code.header_piece()) {
    std::fwrite(piece.data(), 1, piece.size(), stdout);
  }
  std::printf("\n");
  while (const std::optional<triplet::CodeFileRecord> got = code.next()) {
    const triplet::CodeRecord& bytes = got->record;
    const triplet::RecordValues values = triplet::values_of(bytes);
    std::printf("record %llu at byte %llu: %02x %02x %02x  operation code %u, operands %u and %u\n",
                static_cast<unsigned long long>(got->number), static_cast<unsigned long long>(got->offset), bytes[0],
                bytes[1], bytes[2], values.operation_code, values.operand1, values.operand2);
  }
  switch (code.end()) {
    case triplet::CodeEnd::end_of_input:
      return 0;
    case triplet::CodeEnd::no_header_end:
      std::fprintf(stderr, "read_code: no header line\n");
      break;
    case triplet::CodeEnd::cut_record:
      std::fprintf(stderr, "read_code: %zu bytes after the last whole record\n", code.cut_bytes());
      break;
    case triplet::CodeEnd::no_line_gives:
      std::fprintf(stderr, "read_code: no source line gives record %llu\n",
                   static_cast<unsigned long long>(code.records()));
      break;
    default:
      std::fprintf(stderr, "read_code: cannot read %s\n", argv[1]);
      break;
  }
  return 1;
}
