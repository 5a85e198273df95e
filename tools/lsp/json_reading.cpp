#include "json_reading.h"

#include <type_traits>
#include <utility>
#include <vector>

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

// Builds the message's value from the parser's events, as the library's own
// builder would, but stops where the message nests too deep or would take
// too much memory, and keeps the top level's id as it was written.
class BoundedBuilder {
 public:
  explicit BoundedBuilder(std::size_t size) : budget_(memory_budget(size)) {}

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
    member_ = &(*open_.back())[name];
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const json::exception& wrong) {
    // A number too large for a double is valid JSON, but none the server can take.
    constexpr int NUMBER_OVERFLOW = 406;
    return stop(wrong.id == NUMBER_OVERFLOW ? INVALID_REQUEST : PARSE_ERROR, wrong.what());
  }

  ReadMessage take() && { return {std::move(root_), std::move(id_), error_, std::move(why_)}; }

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
    return true;
  }
  bool open(json container) {
    if (open_.size() == MAX_DEPTH) return stop(INVALID_REQUEST, "the message nests too deep");
    next_is_id_ = false;  // an object or array is no id
    if (!put(std::move(container), CONTAINER)) return false;
    open_.push_back(last_);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  std::size_t budget_;
  json root_;
  std::vector<json*> open_;  // the containers being filled, the innermost last
  json* member_ = nullptr;   // the object member that the next value fills
  json* last_ = nullptr;
  bool next_is_id_ = false;
  std::optional<std::string> id_;
  int error_ = 0;
  std::string why_;
};

}  // namespace

ReadMessage read_message(std::string_view body) {
  BoundedBuilder builder(body.size());
  const bool read = json::sax_parse(body, &builder);
  ReadMessage result = std::move(builder).take();
  if (!read) {
    result.message = json(json::value_t::discarded);
    if (result.error == 0) result.error = PARSE_ERROR;
  }
  return result;
}

}  // namespace triplet::lsp
