// Reading code back: the simplest line behind a record, from the encoder's
// own table of mnemonics and what each operand form adds.
#include <array>
#include <cstring>

#include "encoder/encoder.h"
#include "triplet/triplet.h"

namespace triplet {
inline namespace v1 {
namespace {

using Form = OperandForm;

// What an operand of each form adds to the operation code.
constexpr std::uint16_t first_adds(Form form) { return form == Form::plain ? FIRST_OPERAND_PLAIN : 0; }
constexpr std::uint16_t second_adds(Form form) { return form == Form::plain ? SECOND_OPERAND_PLAIN : 0; }

// How plain a reading is: the fewer marks, the simpler. (A mnemonic always
// comes before a carried code: read_record asks for one first.)
constexpr int cost(Form first, Form second) { return (first == Form::marked ? 1 : 0) + (second == Form::marked ? 1 : 0); }

struct Candidate {
  std::uint8_t mnemonic;  // its index in the operation table
  Form first;
  Form second;
};

// For each operation code byte (or each difference from the code before),
// the readings that reach it, the simplest first: at most two forms for
// each of the four additions.
struct Candidates {
  std::array<Candidate, 8> list{};
  std::size_t count = 0;
};

// Every form pair, the simplest first, as `add` takes them.
template <class Add>
constexpr void for_each_form_pair(Add add) {
  for (const int wanted_cost : {0, 1, 2}) {
    for (const Form first : {Form::plain, Form::marked}) {
      for (const Form second : {Form::plain, Form::empty, Form::marked}) {
        if (cost(first, second) == wanted_cost) add(first, second);
      }
    }
  }
}

// The simplest cost first, then the mnemonics in the order of the table.
constexpr std::array<Candidates, 256> make_candidates() {
  std::array<Candidates, 256> all{};
  for (const int wanted_cost : {0, 1, 2}) {
    for (std::size_t index = 0; index < encoder::OPERATION_TABLE.size(); ++index) {
      for_each_form_pair([&](Form first, Form second) {
        if (cost(first, second) != wanted_cost) return;
        const auto code = static_cast<std::uint8_t>(encoder::OPERATION_TABLE[index].base_code + first_adds(first) +
                                                    second_adds(second));
        Candidates& reach = all[code];
        reach.list[reach.count++] = {static_cast<std::uint8_t>(index), first, second};
      });
    }
  }
  return all;
}

constexpr std::array<Candidates, 256> make_carried_forms() {
  std::array<Candidates, 256> all{};
  for_each_form_pair([&](Form first, Form second) {
    Candidates& reach = all[first_adds(first) + second_adds(second)];
    reach.list[reach.count++] = {0, first, second};
  });
  return all;
}

// The simplest reading among a code's candidates, and how many readings
// there are, for a second value that may or may not be the one carried.
struct Choice {
  std::uint8_t readings = 0;
  Candidate best{};
};

using Choices = std::array<std::array<Choice, 256>, 2>;  // [second may be empty][code or difference]

constexpr Choices make_choices(const std::array<Candidates, 256>& reaches) {
  Choices all{};
  for (const bool may_be_empty : {false, true}) {
    for (std::size_t code = 0; code < 256; ++code) {
      Choice& choice = all[may_be_empty ? 1 : 0][code];
      for (std::size_t index = 0; index < reaches[code].count; ++index) {
        const Candidate& candidate = reaches[code].list[index];
        if (candidate.second == Form::empty && !may_be_empty) continue;
        if (choice.readings++ == 0) choice.best = candidate;
      }
    }
  }
  return all;
}

constexpr Choices MNEMONIC_CHOICES = make_choices(make_candidates());
constexpr Choices CARRIED_CHOICES = make_choices(make_carried_forms());

// Each mnemonic's text, and "carry" (no mnemonic) behind them.
constexpr std::string_view first_field(const RecordReading& reading) {
  return reading.carried_code ? std::string_view("carry") : encoder::OPERATION_TABLE[reading.mnemonic].mnemonic;
}

// Writes the operand at `to` and returns where it ends.
char* put_operand(Form form, std::uint8_t value, char* to) {
  if (form == Form::marked) *to++ = static_cast<char>(OPERAND_MARK);
  if (value >= 100) *to++ = static_cast<char>('0' + value / 100);
  if (value >= 10) *to++ = static_cast<char>('0' + value / 10 % 10);
  *to++ = static_cast<char>('0' + value % 10);
  return to;
}

}  // namespace

RecordReading read_record(const CodeRecord& record, const EncoderState& before) {
  const RecordValues values = values_of(record);
  RecordReading reading;
  reading.value1 = values.operand1;
  reading.value2 = values.operand2;
  const std::size_t may_be_empty = reading.value2 == before.operand2 ? 1 : 0;
  const Choice& named = MNEMONIC_CHOICES[may_be_empty][values.operation_code];
  // With no mnemonic, the code carries from the record before.
  const auto difference = static_cast<std::uint8_t>(values.operation_code - before.operation_code);
  const Choice& carried = CARRIED_CHOICES[may_be_empty][difference];
  reading.readings = named.readings + carried.readings;
  const Candidate& best = named.readings != 0 ? named.best : carried.best;
  reading.carried_code = named.readings == 0;
  reading.mnemonic = reading.carried_code ? 0 : best.mnemonic;
  reading.base_code = reading.carried_code ? before.operation_code : encoder::OPERATION_TABLE[best.mnemonic].base_code;
  reading.first = best.first;
  reading.second = best.second;
  return reading;
}

EncoderState state_after(const RecordReading& reading) {
  return {static_cast<std::uint16_t>(reading.base_code + first_adds(reading.first) + second_adds(reading.second)),
          reading.value1, reading.value2};
}

LineText line_of(const RecordReading& reading) {
  LineText line;
  const std::string_view field = first_field(reading);
  char* end = std::copy(field.begin(), field.end(), line.bytes.data());
  *end++ = ' ';
  end = put_operand(reading.first, reading.value1, end);
  if (reading.second != Form::empty) {
    *end++ = ' ';
    end = put_operand(reading.second, reading.value2, end);
  }
  line.size = static_cast<std::size_t>(end - line.bytes.data());
  return line;
}

}  // inline namespace v1
}  // namespace triplet
