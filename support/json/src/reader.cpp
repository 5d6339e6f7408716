/*
 * Turns JSON text into an nlohmann tree, or into an error with a message and a byte position.
 * read() runs the library's SAX parser, whose events make SaxBuilder fill root_ in place; a
 * handler that returns false stops the parse. read() then asks the builder why it stopped, nesting
 * first and syntax next, and moves the tree out only when neither applies.
 */
#include "json/reader.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "json/writer.hpp"

namespace json {
namespace {

// Builds the value from parser events, so that nesting is checked before it grows.
class SaxBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  using json_t = nlohmann::json;

  bool null() override { return put(nullptr); }
  bool boolean(bool v) override { return put(v); }
  bool number_integer(json_t::number_integer_t v) override { return put(v); }
  bool number_unsigned(json_t::number_unsigned_t v) override { return put(v); }
  bool number_float(json_t::number_float_t v, const json_t::string_t&) override { return put(v); }
  bool string(json_t::string_t& v) override { return put(std::move(v)); }
  bool binary(json_t::binary_t& v) override { return put(json_t::binary(std::move(v))); }

  bool start_object(std::size_t) override { return open(json_t::object()); }
  bool key(json_t::string_t& k) override {
    // operator[] adds a null member or finds the one already there, so for a repeated key the last
    // value wins. The pointer stays good because the member's value is stored before the object
    // gets another key.
    key_ = &(*stack_.back())[k];
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(json_t::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }

  // nlohmann counts the bytes read, the offending one included.
  bool parse_error(std::size_t bytes_read, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ReadError(strip_prefix(ex.what()), bytes_read == 0 ? 0 : bytes_read - 1);
    return false;
  }

  const std::optional<ReadError>& error() const { return error_; }
  bool too_deep() const { return too_deep_; }
  json_t& root() { return root_; }

 private:
  // nlohmann's messages begin with "[json.exception.parse_error.101] parse error at ...".
  static std::string strip_prefix(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
      const auto close = what.find("] ");
      if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    return std::string(what);
  }

  // Picks the place of the next value: the root, a new last element of the open array, or the
  // member that key() chose.
  json_t* slot() {
    if (stack_.empty()) return &root_;
    json_t* top = stack_.back();
    if (top->is_array()) {
      // Growing the array may move its elements, but stack_ holds no pointer to them here, as the
      // array is the innermost open container.
      top->push_back(nullptr);
      return &top->back();
    }
    return key_;
  }

  template <class V>
  bool put(V&& v) {
    *slot() = std::forward<V>(v);
    return true;
  }

  bool open(json_t&& container) {
    if (stack_.size() >= MAX_NESTING) {
      too_deep_ = true;
      return false;
    }
    // slot() must run before the push, because it looks at the enclosing container on top of the
    // stack.
    json_t* target = slot();
    *target = std::move(container);
    stack_.push_back(target);
    return true;
  }

  json_t root_;
  std::vector<json_t*> stack_;
  json_t* key_ = nullptr;
  std::optional<ReadError> error_;
  bool too_deep_ = false;
};

// The byte offset of the first bracket that opens nesting level MAX_NESTING + 1, for the error.
std::size_t too_deep_position(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped byte, so that the quote in \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > MAX_NESTING) return i;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return text.size();
}

}  // namespace

std::string debug_form(const ReadError& error) {
  std::string out = "ReadError { message: ";
  append_quoted(out, error.message());
  out += ", position: ";
  append_integer(out, error.position());
  out += " }";
  return out;
}

std::expected<nlohmann::json, ReadError> read(std::string_view text) {
  SaxBuilder builder;
  try {
    // The last argument makes text after the value an error.
    const bool ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true);
    // A refused container stops the parse without a parse_error event, so this case has to be told
    // from the builder's flag.
    if (builder.too_deep()) {
      return std::unexpected(ReadError("recursion limit exceeded", too_deep_position(text)));
    }
    if (builder.error()) {
      const ReadError& e = *builder.error();
      return std::unexpected(ReadError(e.message(), std::min(e.position(), text.size())));
    }
    if (!ok) return std::unexpected(ReadError("invalid JSON text", text.size()));
  } catch (const std::exception& ex) {
    return std::unexpected(ReadError(ex.what(), text.size()));
  }
  return std::move(builder.root());
}

}  // namespace json
