#pragma once
// The attributes of one tag, parsed from its raw bytes only when asked for.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "xml/error.hpp"
#include "xml/limits.hpp"

namespace xml {

// One attribute as written: the value is the raw bytes between the quotes (references unresolved).
struct Attribute {
  std::string_view name;
  std::string_view value;
  // Offset of the value's first byte in the input (for the errors of decoding it).
  std::uint64_t value_position = 0;

  friend bool operator==(const Attribute&, const Attribute&) = default;
};

// "Attribute { name: \"x\", value: \"1\" }"
std::string debug_form(const Attribute& attribute);

// A cursor over the attributes of a tag in strict XML syntax: name, optional white space, "=", optional
// white space and a value in single or double quotes; attributes are separated by white space. A
// repeated name, or a name longer than `max_name`, is an error. After an error every further call
// returns the same error.
class Attributes {
 public:
  // `text` is what follows the element name in the tag; `position` is the offset of text[0].
  Attributes(std::string_view text, std::uint64_t position, std::size_t max_name = Limits{}.name) noexcept
      : text_(text), base_(position), max_name_(max_name) {}

  // The next attribute, nothing after the last, or the error met.
  std::expected<std::optional<Attribute>, Error> next();

 private:
  // The names seen so far: a few compared in place, many through a hash set, so that a tag with a huge
  // number of attributes is not checked in quadratic time.
  class NameSet {
   public:
    // False when the name was there already.
    bool insert(std::string_view name);

   private:
    static constexpr std::size_t INLINE_CAPACITY = 8;
    // Plain pointers and sizes, left uninitialised past count_: a cursor is made for every tag read.
    struct Name {
      const char* data;
      std::size_t size;
    };
    Name few_[INLINE_CAPACITY];
    std::size_t count_ = 0;
    // Made only for a tag with more names than fit in place.
    std::unique_ptr<std::unordered_set<std::string_view>> many_;
  };

  std::unexpected<Error> fail(std::string detail, std::size_t at, ErrorKind kind = ErrorKind::Attribute);

  std::string_view text_;
  std::uint64_t base_;
  std::size_t max_name_;
  std::size_t pos_ = 0;
  NameSet seen_;
  std::optional<Error> error_;
};

}  // namespace xml
