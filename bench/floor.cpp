// The floor a translator cannot go below: the same 128-byte reads of the
// source and the same 128-byte writes of a code file of CODE_LENGTH bytes,
// interleaved as a translation interleaves them, with no work between.
//
//   floor SOURCE CODE CODE_LENGTH
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int source = ::open(argv[1], O_RDONLY);
  const int code = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (source < 0 || code < 0) return 1;
  struct stat status {};
  ::fstat(source, &status);
  const auto source_length = static_cast<unsigned long long>(status.st_size);
  const unsigned long long code_length = std::strtoull(argv[3], nullptr, 10);

  unsigned char in[128];
  unsigned char out[128];
  std::memset(out, 0, sizeof out);
  unsigned long long read_total = 0;
  unsigned long long written = 0;
  for (;;) {
    const ssize_t got = ::read(source, in, sizeof in);
    if (got <= 0) break;
    read_total += static_cast<unsigned long long>(got);
    // The code produced so far grows with the source read so far.
    const unsigned long long due = source_length == 0 ? 0 : code_length * read_total / source_length;
    while (due - written >= 128) {
      if (::write(code, out, 128) != 128) return 1;
      written += 128;
    }
  }
  if (::write(code, out, code_length - written) < 0) return 1;
  ::close(source);
  return ::close(code) == 0 ? 0 : 1;
}
