#pragma once

// The JSON value model: null, booleans, numbers (an unsigned 64-bit integer, a negative signed
// 64-bit integer or a finite double), strings, arrays and objects whose keys are kept in ascending
// byte order and found by binary search.
//
// A `Value` is a 16-byte handle. Scalars and strings of up to 13 bytes live in the handle itself;
// longer strings, arrays and objects are nodes of an immutable document (see document.hpp and
// builder.hpp). A handle either owns a share of its document (copies count owners) or is a view of
// it, valid while something else keeps the document alive, as a string_view is. Children read
// from a value own when the value owns and are views when it is one. See README.md.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/detail/layout.hpp"
#include "json/too_large.hpp"

namespace json {

enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Double, String, Array, Object };

class Value;
class Builder;
class Document;

struct Member;

namespace detail {
template <class Element>
class IndexRange;
}

class Value {
 public:
  /// Null.
  Value() noexcept { init(Kind::Null); }
  Value(std::nullptr_t) noexcept { init(Kind::Null); }
  template <class B>
  requires std::same_as<B, bool> Value(B value)
  noexcept {
    init(Kind::Bool);
    n_.b = value;
  }
  /// A negative integer is of kind Negative, any other of kind Unsigned.
  template <std::integral Int>
  requires(!std::same_as<Int, bool> && !std::same_as<Int, char>) Value(Int value)
  noexcept {
    if constexpr (std::is_signed_v<Int>) {
      if (value < 0) {
        init(Kind::Negative);
        n_.i = value;
        return;
      }
    }
    init(Kind::Unsigned);
    n_.u = static_cast<std::uint64_t>(value);
  }
  /// A double that is not finite (NaN, infinities) gives null: the model holds finite doubles only.
  Value(double value) noexcept;
  /// A string; its bytes are copied. A text beyond what a document holds throws `TooLarge`.
  Value(std::string_view text);
  Value(const char* text) : Value(std::string_view(text)) {}
  Value(const std::string& text) : Value(std::string_view(text)) {}

  /// An array of the given values (they are shared, not copied, when they are nodes of a document).
  static Value array(std::span<const Value> items);
  static Value array(std::initializer_list<Value> items) { return array(std::span(items.begin(), items.size())); }
  /// An object of the given members; for a key given twice the last member wins.
  static Value object(std::span<const Member> members);
  static Value object(std::initializer_list<Member> members);

  Value(const Value& other) noexcept { copy_from(other); }
  Value(Value&& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
    other.init(Kind::Null);
  }
  Value& operator=(const Value& other) noexcept {
    if (this != &other) {
      Value copy(other);
      swap(copy);
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
      other.init(Kind::Null);
    }
    return *this;
  }
  ~Value() { release(); }
  void swap(Value& other) noexcept {
    alignas(Value) unsigned char tmp[sizeof(Value)];
    std::memcpy(tmp, static_cast<void*>(this), sizeof(Value));
    std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
    std::memcpy(static_cast<void*>(&other), tmp, sizeof(Value));
  }

  Kind kind() const noexcept { return n_.kind; }
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  bool is_number() const noexcept { return kind() >= Kind::Unsigned && kind() <= Kind::Double; }
  bool is_integer() const noexcept { return kind() == Kind::Unsigned || kind() == Kind::Negative; }
  bool is_unsigned() const noexcept { return kind() == Kind::Unsigned; }
  bool is_negative() const noexcept { return kind() == Kind::Negative; }
  bool is_double() const noexcept { return kind() == Kind::Double; }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_array() const noexcept { return kind() == Kind::Array; }
  bool is_object() const noexcept { return kind() == Kind::Object; }
  /// An array or an object.
  bool is_container() const noexcept { return kind() >= Kind::Array; }

  // Scalar accessors; each requires the kind it names.
  bool as_bool() const noexcept { return n_.b; }
  std::uint64_t as_unsigned() const noexcept { return n_.u; }
  std::int64_t as_negative() const noexcept { return n_.i; }
  double as_double() const noexcept { return n_.d; }
  /// Any number as the nearest double; 0 for values that are not numbers.
  double to_double() const noexcept;
  /// A negative integer, or an unsigned one up to 2^63 - 1; nothing for any other value.
  std::optional<std::int64_t> to_int64() const noexcept;
  /// The text of a string (empty for values that are not strings). It lives as long as the value's
  /// storage: the handle itself for short strings, the document for the others.
  std::string_view as_string() const noexcept {
    if (s_.store == Store::Short) return {s_.chars, s_.len};
    if (kind() != Kind::String || n_.store == Store::Inline) return {};
    if (n_.spare == ROOM) return {reinterpret_cast<const char*>(n_.doc->words + ROOM_HEADER_WORDS), n_.ref};
    return n_.doc->string_at(detail::payload_of(n_.ref));
  }

  /// The number of elements of an array or members of an object; 0 for other values.
  std::size_t size() const noexcept {
    if (n_.store < Store::View || kind() < Kind::Array) return 0;
    const std::uint32_t* w = n_.doc->words;
    const std::uint32_t at = detail::payload_of(n_.ref);
    return kind() == Kind::Array ? w[at] : w[w[at]];
  }
  bool empty() const noexcept { return size() == 0; }
  /// The element at `index` of an array; requires `index < size()`.
  Value operator[](std::size_t index) const noexcept {
    return child(n_.doc->words[detail::payload_of(n_.ref) + 1 + index]);
  }
  /// The member with this key of an object (binary search); nothing when there is none or the
  /// value is not an object.
  std::optional<Value> find(std::string_view key) const noexcept;
  /// The same, trying first the member at `*hint` (a key's place in the objects a caller looks
  /// it up in is often the same); the place found, or one past the members, goes to `*hint`.
  std::optional<Value> find(std::string_view key, std::uint32_t* hint) const noexcept;
  bool contains(std::string_view key) const noexcept { return find(key).has_value(); }
  /// The member at `index` of an object in key order; requires `index < size()`. The key lives
  /// as long as the document.
  Member member(std::size_t index) const noexcept;
  /// The key of that member as a string value.
  Value key_at(std::size_t index) const noexcept;

  /// What an object shares with others made alike: objects of the same layout have the same keys
  /// and the same value for every member that is null, a boolean or an empty string, array or
  /// object (their other members may differ). Objects of different documents never share one
  /// while the process runs. Other values, and objects held in the handle, have none (zero).
  struct Layout {
    std::uint64_t document = 0;
    std::uint32_t shape = 0;
    friend bool operator==(const Layout&, const Layout&) = default;
  };
  Layout layout() const noexcept {
    if (n_.store < Store::View || kind() != Kind::Object) return {};
    return Layout{n_.doc->serial, n_.doc->words[detail::payload_of(n_.ref)]};
  }

  using Items = detail::IndexRange<Value>;
  using Members = detail::IndexRange<Member>;
  /// The elements of an array (none for other values).
  Items items() const noexcept;
  /// The members of an object in ascending key order (none for other values).
  Members members() const noexcept;

  /// Whether the handle owns a share of a document (it is then safe to keep after the value it
  /// was read from is gone).
  bool owns() const noexcept { return n_.store == Store::Shared; }
  /// A copy that is a view: no owner counting, valid while the document lives.
  Value view() const noexcept;
  /// A copy that owns a share of the document; requires the document to be alive.
  Value retain() const noexcept;
  /// Whether both handles are the same node of the same document, or equal scalars or short
  /// strings; cheaper than equality, which compares contents.
  bool is_same(const Value& other) const noexcept;
  /// The bytes of the document behind the value (0 for values held in the handle).
  std::size_t document_bytes() const noexcept;

  /// Deep equality. Numbers compare by their mathematical value whatever their kind (1 == 1.0);
  /// objects are equal when they have the same keys with equal values.
  friend bool operator==(const Value& a, const Value& b);

 private:
  friend class Builder;
  friend class Document;
  friend Value append_string(const Value& text, std::string_view more);

  enum class Store : std::uint8_t {
    Inline,  // scalars and empty containers: no node
    Short,   // a string of up to 13 bytes, in the handle
    View,    // a node of a document, not owned
    Shared,  // a node of a document, owned
  };
  static constexpr std::size_t SHORT_CAPACITY = 13;
  // `spare` of a string made by append_string: its document is a room of bytes that strings grow
  // into, [bytes in use][capacity][bytes], and `ref` holds the string's length (a prefix of the
  // bytes). Strings share the room; only the one that ends where the bytes in use end may grow in it.
  static constexpr std::uint16_t ROOM = 1;
  static constexpr std::size_t ROOM_HEADER_WORDS = 2;

  struct NodeRep {
    Kind kind;
    Store store;
    std::uint16_t spare;
    detail::Ref ref;
    union {
      bool b;
      std::uint64_t u;
      std::int64_t i;
      double d;
      const detail::Doc* doc;
    };
  };
  struct ShortRep {
    Kind kind;
    Store store;
    std::uint8_t len;
    char chars[SHORT_CAPACITY];
  };

  void init(Kind kind) noexcept {
    n_.kind = kind;
    n_.store = Store::Inline;
    n_.spare = 0;
    n_.ref = 0;
    n_.u = 0;
  }
  void copy_from(const Value& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
    if (n_.store == Store::Shared) n_.doc->owners.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (n_.store == Store::Shared) drop(n_.doc);
  }
  static void drop(const detail::Doc* doc) noexcept;

  // A handle to the node `ref` of `doc`, owning when `store` is Shared.
  static Value from_ref(const detail::Doc* doc, detail::Ref ref, Store store) noexcept;
  Value child(detail::Ref ref) const noexcept { return from_ref(n_.doc, ref, n_.store); }
  static Value node(Kind kind, Store store, const detail::Doc* doc, detail::Ref ref) noexcept {
    Value v;
    v.n_.kind = kind;
    v.n_.store = store;
    v.n_.ref = ref;
    v.n_.doc = doc;
    return v;
  }
  static Value empty_container(Kind kind) noexcept {
    Value v;
    v.n_.kind = kind;
    return v;
  }

  union {
    NodeRep n_;
    ShortRep s_;
  };
};

static_assert(sizeof(Value) == 16);

/// The string `text` followed by `more` (a value that is not a string counts as empty). Strings
/// longer than a handle holds are made with room to grow: appending to the string that was made
/// last from a room writes into it, so a text built piece by piece costs time in proportion to its
/// length. Every string keeps its own value, whatever is appended to strings it shares a room with.
/// A string beyond 2 GiB throws `TooLarge`.
Value append_string(const Value& text, std::string_view more);

/// One member of an object: its key and its value.
struct Member {
  std::string_view key;
  Value value;
};

namespace detail {

// The elements (Element = Value) or the members (Element = Member) of a value, read by index.
template <class Element>
class IndexRange {
 public:
  class iterator {
   public:
    using value_type = Element;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Value* owner, std::size_t i) : owner_(owner), i_(i) {}
    Element operator*() const noexcept {
      if constexpr (std::is_same_v<Element, Value>) {
        return (*owner_)[i_];
      } else {
        return owner_->member(i_);
      }
    }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++i_;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

   private:
    const Value* owner_ = nullptr;
    std::size_t i_ = 0;
  };
  IndexRange(const Value& owner, std::size_t size) : owner_(owner), size_(size) {}
  iterator begin() const { return {&owner_, 0}; }
  iterator end() const { return {&owner_, size_}; }
  std::size_t size() const { return size_; }

 private:
  Value owner_;
  std::size_t size_;
};

}  // namespace detail

inline Member Value::member(std::size_t index) const noexcept {
  // An object node is [shape offset][slots]; its shape [count][slot count][keys][entries], where an
  // entry is a constant or names a slot.
  const std::uint32_t* w = n_.doc->words;
  const std::uint32_t at = detail::payload_of(n_.ref);
  const std::uint32_t* shape = w + w[at];
  const auto i = static_cast<std::uint32_t>(index);
  const detail::Ref entry = shape[2 + shape[0] + i];
  const detail::Ref ref = detail::tag_of(entry) == detail::TagSlot ? w[at + 1 + detail::payload_of(entry)] : entry;
  return Member{n_.doc->key_text(shape[2 + i]), child(ref)};
}

inline double Value::to_double() const noexcept {
  switch (kind()) {
    case Kind::Unsigned: return static_cast<double>(n_.u);
    case Kind::Negative: return static_cast<double>(n_.i);
    case Kind::Double: return n_.d;
    default: return 0;
  }
}

inline std::optional<std::int64_t> Value::to_int64() const noexcept {
  if (kind() == Kind::Negative) return n_.i;
  if (kind() == Kind::Unsigned && n_.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(n_.u);
  }
  return std::nullopt;
}

inline Value::Items Value::items() const noexcept { return Items(*this, is_array() ? size() : 0); }
inline Value::Members Value::members() const noexcept { return Members(*this, is_object() ? size() : 0); }

inline Value Value::from_ref(const detail::Doc* doc, detail::Ref ref, Store store) noexcept {
  using namespace detail;
  const std::uint32_t p = payload_of(ref);
  switch (tag_of(ref)) {
    case TagSpecial:
      switch (p) {
        case False: return Value(false);
        case True: return Value(true);
        case EmptyString: {
          Value v;
          v.s_.kind = Kind::String;
          v.s_.store = Store::Short;
          v.s_.len = 0;
          return v;
        }
        case EmptyArray: return empty_container(Kind::Array);
        case EmptyObject: return empty_container(Kind::Object);
        default: return Value();
      }
    case TagSmall: return Value(std::uint64_t{p});
    case TagNumber: {
      const std::uint32_t* w = doc->words + p;
      Value v;
      const std::uint64_t bits = read_u64(w + 1);
      switch (static_cast<NumberKind>(w[0])) {
        case NumberKind::Unsigned: v.init(Kind::Unsigned); break;
        case NumberKind::Negative: v.init(Kind::Negative); break;
        case NumberKind::Double: v.init(Kind::Double); break;
      }
      v.n_.u = bits;
      return v;
    }
    case TagString:
    case TagArray:
    case TagObject: {
      if (store == Store::Shared) doc->owners.fetch_add(1, std::memory_order_relaxed);
      const Kind kind = tag_of(ref) == TagString ? Kind::String : tag_of(ref) == TagArray ? Kind::Array : Kind::Object;
      return node(kind, store, doc, ref);
    }
    case TagForeign: {
      Value v;
      std::memcpy(static_cast<void*>(&v), doc->words + p, sizeof(Value));
      if (v.n_.store == Store::Shared) {
        if (store == Store::Shared) {
          v.n_.doc->owners.fetch_add(1, std::memory_order_relaxed);
        } else {
          v.n_.store = Store::View;
        }
      }
      return v;
    }
    case TagSlot: break;
  }
  return Value();
}

}  // namespace json
