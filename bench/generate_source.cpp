// Writes a typical program of about SIZE bytes: a header line, then
// instruction lines such as "add 5 #7", "mov 12 200", "goto #3", "sign",
// each with CR LF. The same SEED gives the same program.
//
//   generate_source SIZE SEED OUTPUT
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

const char* const MNEMONICS[] = {"add", "sub", "mul", "del",  "div",   "mod", "sin",  "cos",
                                 "tg",  "ctg", "step", "mov", "arctg", "exp", "round", "rnd",
                                 "sign", "sqr", "log", "abs", "goto",  "ifgoto"};

void append_operand(std::string& line, std::mt19937& random) {
  line.append(random() % 3 == 0 ? " #" : " ");
  line.append(std::to_string(random() % 256));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: generate_source SIZE SEED OUTPUT\n");
    return 2;
  }
  const unsigned long long size = std::strtoull(argv[1], nullptr, 10);
  std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
  std::FILE* out = std::fopen(argv[3], "wb");
  if (out == nullptr) return 1;
  std::string text = "benchmark program, seed ";
  text.append(argv[2]).append("\r\n");
  unsigned long long written = 0;
  while (written < size) {
    std::string line = MNEMONICS[random() % 22];
    const unsigned operands = random() % 4;  // none, one, or two (twice as often)
    if (operands >= 1) append_operand(line, random);
    if (operands >= 2) append_operand(line, random);
    text.append(line).append("\r\n");
    if (text.size() >= 1 << 16) {
      std::fwrite(text.data(), 1, text.size(), out);
      written += text.size();
      text.clear();
    }
  }
  std::fwrite(text.data(), 1, text.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
