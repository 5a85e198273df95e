#include "json_reading.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <rapidjson/reader.h>

#include "json_string.h"
#include "utf8.h"

namespace triplet::lsp {
namespace {

using nlohmann::json;

// What holding each kind of value costs, about: its place in its container
// (with room for a vector's growth), a container's own, an object member's
// node with its key, a string's own.
constexpr std::size_t SLOT = 32;
constexpr std::size_t CONTAINER = 64;
constexpr std::size_t MEMBER = 96;
constexpr std::size_t STRING = 48;

// The members on the way from the top level to the diagnostics a taker is handed.
constexpr std::array<std::string_view, 3> DIAGNOSTICS_PATH = {"params", "context", "diagnostics"};

// Builds the message's value from the parser's events, as the library's own
// builder would, but stops where the message nests too deep or would take
// too much memory, and keeps the top level's id as it was written.
class BoundedBuilder {
 public:
  BoundedBuilder(std::size_t size, DiagnosticsTaker* taker) : budget_(memory_budget(size)), taker_(taker) {}

  bool null() { return put(nullptr, 0); }
  bool boolean(bool value) { return put(value, 0); }
  bool number_integer(json::number_integer_t value) { return put(value, 0); }
  bool number_unsigned(json::number_unsigned_t value) { return put(value, 0); }
  // A number the library holds as a double; its text is what an id gives back.
  bool number_float(json::number_float_t value, const json::string_t& text) {
    if (next_is_id_) id_ = text;
    return put(value, 0);
  }
  bool string(json::string_t& value) { return put(std::move(value), STRING + value.size()); }
  bool binary(json::binary_t& /*value*/) { return stop(PARSE_ERROR, "binary data"); }

  bool start_object(std::size_t /*elements*/) { return open(json::object()); }
  bool start_array(std::size_t /*elements*/) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& name) {
    if (!spend(MEMBER + name.size())) return false;
    next_is_id_ = open_.size() == 1 && name == "id";
    key_on_path_ = taker_ != nullptr && on_path_ == open_.size() && name == DIAGNOSTICS_PATH[on_path_ - 1];
    member_ = &(*open_.back())[name];
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const json::exception& wrong) {
    // A number too large for a double is valid JSON, but none the server can take.
    constexpr int NUMBER_OVERFLOW = 406;
    return stop(wrong.id == NUMBER_OVERFLOW ? INVALID_REQUEST : PARSE_ERROR, wrong.what());
  }

  ReadMessage take() && { return {std::move(root_), std::move(id_), error_, std::move(why_)}; }
  // Whether it refused the message itself (too deep, too large), not the parser.
  [[nodiscard]] bool refused() const { return error_ != 0; }

 private:
  bool stop(int code, std::string why) {
    error_ = code;
    why_ = std::move(why);
    return false;
  }
  bool spend(std::size_t cost) {
    if (cost > budget_) return stop(INVALID_REQUEST, "the message's values would take too much memory");
    budget_ -= cost;
    return true;
  }

  // The id's text, of a string, an integer or null: JSON-RPC takes no other
  // (a double's is its text as written, noted where it is read).
  template <class Value>
  void note_id(const Value& value) {
    using Type = std::decay_t<Value>;
    if constexpr (!std::is_same_v<Type, bool> && !std::is_same_v<Type, json::number_float_t> &&
                  !std::is_same_v<Type, json>) {
      id_ = json(value).dump();
    }
  }

  template <class Value>
  bool put(Value&& value, std::size_t cost) {
    const bool element = in_taken();
    if (element) element_budget_ = budget_;
    key_on_path_ = false;
    if (!spend(SLOT + cost)) return false;
    if (next_is_id_) note_id(value);
    next_is_id_ = false;
    if (open_.empty()) {
      root_ = std::forward<Value>(value);
      last_ = &root_;
    } else if (open_.back()->is_array()) {
      open_.back()->push_back(std::forward<Value>(value));
      last_ = &open_.back()->back();
    } else {
      *member_ = std::forward<Value>(value);
      last_ = member_;
    }
    return !element || last_->is_structured() || hand_over();
  }
  bool open(json container) {
    if (open_.size() == MAX_DEPTH) return stop(INVALID_REQUEST, "the message nests too deep");
    next_is_id_ = false;  // an object or array is no id
    const bool on_path = open_.empty() || key_on_path_;
    if (!put(std::move(container), CONTAINER)) return false;
    open_.push_back(last_);
    if (on_path && taker_ != nullptr) follow_path();
    return true;
  }
  bool close() {
    if (open_.back() == taken_) {
      taken_ = nullptr;
    } else if (open_.size() == on_path_) {
      --on_path_;
    }
    open_.pop_back();
    return !in_taken() || hand_over();
  }

  // The container just opened stands on the way to the diagnostics: one
  // more object of that way, or their array.
  void follow_path() {
    if (open_.size() <= DIAGNOSTICS_PATH.size() && last_->is_object()) {
      on_path_ = open_.size();
    } else if (open_.size() == DIAGNOSTICS_PATH.size() + 1 && last_->is_array()) {
      taken_ = last_;
      taker_->restart();
    }
  }
  // Whether the next value read is one of the diagnostics handed on.
  [[nodiscard]] bool in_taken() const { return taken_ != nullptr && open_.back() == taken_; }
  // The diagnostic just read goes to the taker and out of the message:
  // what its values took is counted no more, and its text is.
  bool hand_over() {
    json& diagnostic = taken_->back();
    text_.clear();
    tools::append_json(text_, diagnostic);
    budget_ = element_budget_;
    if (!spend(TAKEN_DIAGNOSTIC + text_.size())) return false;
    taker_->take(diagnostic, text_);
    taken_->get_ref<json::array_t&>().pop_back();
    return true;
  }

  std::size_t budget_;
  json root_;
  std::vector<json*> open_;  // the containers being filled, the innermost last
  json* member_ = nullptr;   // the object member that the next value fills
  json* last_ = nullptr;
  bool next_is_id_ = false;
  std::optional<std::string> id_;
  DiagnosticsTaker* taker_;
  std::size_t on_path_ = 0;   // how many of the open containers lead to the diagnostics
  bool key_on_path_ = false;  // the member being read is the next step of that way
  json* taken_ = nullptr;     // the array of diagnostics being handed on, while it is read
  std::size_t element_budget_ = 0;  // the budget before the diagnostic being read
  std::string text_;                // the text of the one handed on
  int error_ = 0;
  std::string why_;
};

// The largest body the faster lexer below reads. It counts a number's digits
// in an int, which stays far from overflow only below some 200 million of
// them: a larger body goes to the JSON library's own lexer.
constexpr std::size_t FAST_LEXING_MOST = std::size_t{128} << 20;

bool well_formed_utf8(std::string_view text) {
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (std::size_t at = tools::ascii_prefix(bytes); at < bytes.size(); at += tools::ascii_prefix(bytes.subspan(at))) {
    const std::size_t length = tools::utf8_length(bytes.subspan(at));
    if (length < 2) return false;
    at += length;
  }
  return true;
}

// RapidJSON's reader lexes a message some three times as fast as the JSON
// library's own, whose lexer copies every byte of a string twice. Its events are handed
// to the same builder, as the library's lexer would have made them; where
// the two could read a text differently, this gives up, and the text is
// read again by the library's lexer, whose reading and errors are the
// server's. So it gives up on anything RapidJSON refuses, on a string that
// is not well-formed UTF-8 (RapidJSON takes a lone low surrogate's escape),
// and on a number that is no finite double.
class FastLexing : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, FastLexing> {
 public:
  explicit FastLexing(BoundedBuilder& builder) : builder_(builder) {}

  // NOLINTBEGIN(readability-identifier-naming): the names RapidJSON calls
  bool Null() { return builder_.null(); }
  bool Bool(bool value) { return builder_.boolean(value); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) { return number({text, length}); }
  bool String(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    return take_text({text, length}) && builder_.string(text_);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    return take_text({text, length}) && builder_.key(text_);
  }
  bool StartObject() { return builder_.start_object(0); }
  bool EndObject(rapidjson::SizeType /*members*/) { return builder_.end_object(); }
  bool StartArray() { return builder_.start_array(0); }
  bool EndArray(rapidjson::SizeType /*elements*/) { return builder_.end_array(); }
  // NOLINTEND(readability-identifier-naming)

 private:
  // Stops RapidJSON's reading with no error of the builder's own.
  static bool give_up() { return false; }
  bool take_text(std::string_view text) {
    if (!well_formed_utf8(text)) return give_up();
    text_.assign(text);
    return true;
  }
  // As the library's lexer reads a number: an integer as an unsigned or a
  // signed one where it fits, anything else as strtod reads it.
  bool number(std::string_view text) {
    const char* end = text.data() + text.size();
    if (text.find_first_of(".eE") == std::string_view::npos) {
      if (text.front() == '-') {
        std::int64_t value = 0;
        const auto [stop, wrong] = std::from_chars(text.data(), end, value);
        if (wrong == std::errc{} && stop == end) return builder_.number_integer(value);
      } else {
        std::uint64_t value = 0;
        const auto [stop, wrong] = std::from_chars(text.data(), end, value);
        if (wrong == std::errc{} && stop == end) return builder_.number_unsigned(value);
      }
    }
    text_.assign(text);
    const double value = std::strtod(text_.c_str(), nullptr);
    if (!std::isfinite(value)) return give_up();
    return builder_.number_float(value, text_);
  }

  BoundedBuilder& builder_;
  std::string text_;
};

// The message as the fast lexer reads it, or none where it gave up.
std::optional<ReadMessage> read_fast(std::string_view body, DiagnosticsTaker* taker) {
  if (body.size() > FAST_LEXING_MOST) return std::nullopt;
  BoundedBuilder builder(body.size(), taker);
  FastLexing events(builder);
  // Read in place, in a copy that the body stays beside for the library's
  // lexer: RapidJSON's own buffer for strings starts with arithmetic on a
  // null pointer, which is undefined. A NUL ends the text for either lexer.
  std::string text(body);
  rapidjson::InsituStringStream stream(text.data());
  rapidjson::Reader reader;
  constexpr unsigned FLAGS = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
  const bool read = !reader.Parse<FLAGS>(stream, events).IsError();
  // Where the builder refused the message, the library's lexer would have
  // brought it the same values up to there; any other stop is given up.
  if (!read && !builder.refused()) return std::nullopt;
  return std::move(builder).take();
}

ReadMessage read_by_library(std::string_view body, DiagnosticsTaker* taker) {
  BoundedBuilder builder(body.size(), taker);
  const bool read = json::sax_parse(body, &builder);
  ReadMessage result = std::move(builder).take();
  if (!read && result.error == 0) result.error = PARSE_ERROR;
  return result;
}

ReadMessage finished(ReadMessage result) {
  if (result.error != 0) result.message = json(json::value_t::discarded);
  return result;
}

}  // namespace

ReadMessage read_message(std::string_view body, DiagnosticsTaker* taker) {
  if (std::optional<ReadMessage> fast = read_fast(body, taker)) return finished(std::move(*fast));
  if (taker != nullptr) taker->restart();
  return finished(read_by_library(body, taker));
}

ReadMessage read_message_by_library(std::string_view body, DiagnosticsTaker* taker) {
  return finished(read_by_library(body, taker));
}

}  // namespace triplet::lsp
