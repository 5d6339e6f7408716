#pragma once

// Builds a document with the calls of the streaming writer (writer.hpp): begin/end of objects and
// arrays, keys, scalars. Nodes are written one after another into one growing block as each value
// completes, so a value costs a few sequential writes; keys are stored once per document and
// objects with the same keys share one description of them (see README.md).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/document.hpp"
#include "json/value.hpp"

namespace json {

namespace detail {
class Arena;
}

/// The caller is responsible for a well-formed sequence of calls: a key before every value inside
/// an object, balanced begin/end, exactly one value at the top. Objects may be given their keys in
/// any order (for a key given twice the last value wins). A document holds at most 2 GiB; going
/// beyond fails as an allocation does, with `TooLarge` (a std::bad_alloc).
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  Builder& begin_object();
  Builder& end_object();
  Builder& begin_array();
  /// The same; the size is a hint.
  Builder& begin_array(std::size_t expected_size);
  Builder& end_array();
  Builder& key(std::string_view name);

  /// A key looked up once, for documents that give the same keys again and again; valid for the
  /// document being built.
  class Key {
   public:
    Key() = default;

   private:
    friend class Builder;
    explicit Key(std::uint32_t id) : id_(id) {}
    std::uint32_t id_ = 0;  // the empty key
  };
  Key intern(std::string_view name) { return Key(intern_key(name)); }
  Builder& key(Key name) {
    pending_.push_back(name.id_);
    return *this;
  }

  Builder& null() { return put(detail::special(detail::Null)); }
  Builder& boolean(bool value) { return put(detail::special(value ? detail::True : detail::False)); }
  template <std::integral Int>
  requires(!std::same_as<Int, bool>) Builder& integer(Int value) {
    if constexpr (std::is_signed_v<Int>) {
      if (value < 0) return negative(static_cast<std::int64_t>(value));
    }
    return unsigned_integer(static_cast<std::uint64_t>(value));
  }
  /// A double; one that is not finite is null.
  Builder& number(double value);
  Builder& string(std::string_view text);
  /// A string holding `bytes` in Base64 (standard alphabet, "=" padding).
  Builder& base64(std::span<const std::uint8_t> bytes);
  /// A value made elsewhere. Scalars and short strings are copied; other nodes are shared, so the
  /// document is only valid while they are (an owning value is kept alive by the document).
  Builder& value(const Value& value);

  /// The value completed last (by a scalar or string call, or by the end of a container), which
  /// `place` puts again elsewhere in the same document without copying it.
  class Node {
   public:
    Node() = default;

   private:
    friend class Builder;
    explicit Node(detail::Ref ref) : ref_(ref) {}
    detail::Ref ref_ = 0;
  };
  Node last() const { return Node(last_); }
  Builder& place(Node node) { return put(node.ref_); }

  /// Members given once and put into many objects of the same document (the flags of a style,
  /// say): `take_members` takes the members given since the innermost `begin_object` and drops
  /// that object; `members` puts them into the object being built.
  class Members {
   public:
    Members() = default;

   private:
    friend class Builder;
    std::vector<std::uint32_t> pairs_;  // key id, value ref
  };
  Members take_members();
  Builder& members(const Members& members) {
    pending_.insert(pending_.end(), members.pairs_.begin(), members.pairs_.end());
    return *this;
  }

  /// Objects of the same members but for the value of one last key, made again and again (the
  /// records of the runs of one style, say): `take_form` takes the members given since the
  /// innermost `begin_object`, drops that object and looks up once the shape of such objects;
  /// `object` then makes one with the string `last_value` under `last`, with the same result as
  /// giving all the members between `begin_object` and `end_object`. Valid for the document being
  /// built.
  class Form {
   public:
    Form() = default;

   private:
    friend class Builder;
    std::vector<std::uint32_t> pairs_;  // key id, value ref, as given (the last key apart)
    std::uint32_t last_ = 0;            // the last key's id
    std::uint32_t shape_ = 0;           // word offset of the shape node
    std::uint32_t last_slot_ = 0;       // the slot of the last key's value
    std::vector<detail::Ref> slots_;    // the slots' values, the last one's apart
  };
  Form take_form(Key last);
  Builder& object(const Form& form, std::string_view last_value);

  /// The document built; the builder is empty afterwards and may build another one.
  Document finish();
  /// The same as an owning value.
  Value finish_value();

 private:
  struct Frame {
    bool object;
    std::uint32_t start;  // into pending_
  };
  struct KeySlot {
    const char* data = nullptr;
    std::size_t size = 0;
    std::uint32_t id = 0;
  };
  struct ShapeRef {
    std::uint32_t shape;    // word offset of the shape node
    std::uint32_t perm_at;  // into shape_pool_: the slot of each member as given (all ones: none)
  };

  Builder& put(detail::Ref ref) {
    last_ = ref;
    if (frames_.empty()) {
      root_ = ref;
      has_root_ = true;
    } else {
      pending_.push_back(ref);
    }
    return *this;
  }
  Builder& unsigned_integer(std::uint64_t value);
  Builder& negative(std::int64_t value);
  std::uint32_t intern_key(std::string_view name);
  std::uint32_t intern_key_slow(std::string_view name);
  detail::Ref object_node(std::uint32_t start);
  ShapeRef find_shape(const std::uint32_t* pairs, std::uint32_t count);
  ShapeRef small_shape(const std::uint32_t* pairs, std::uint32_t count, std::uint64_t lo, std::uint64_t hi);
  ShapeRef general_shape(const std::uint32_t* pairs, std::uint32_t count);
  ShapeRef make_shape(const std::uint32_t* pairs, std::uint32_t count);
  void reset();

  detail::Arena* arena_;
  std::vector<Frame> frames_;
  // Element refs of open arrays; key id and value ref pairs of open objects.
  std::vector<std::uint32_t> pending_;
  std::vector<std::uint32_t> foreign_;
  detail::Ref root_ = 0;
  detail::Ref last_ = 0;
  bool has_root_ = false;

  // Keys get ids in the order they first come (0 is the empty key). A small cache by the address
  // of the caller's text (checked against the stored bytes) stands in front of a table by content.
  KeySlot key_cache_[256];
  std::vector<detail::Ref> key_refs_;     // by id
  std::vector<std::uint32_t> key_table_;  // ids + 1, 0 for free

  // Shapes by the members of an object as given. Objects of up to eight members whose key ids
  // fit in 12 bits are found by an exact 128-bit signature: [lo, hi, count, shape, perm_at] words
  // per entry. The others by a hash of their members, checked against the pool: [hash, pool
  // offset, count, shape, perm_at].
  std::vector<std::uint64_t> small_shapes_;
  std::size_t small_count_ = 0;
  std::vector<std::uint32_t> general_shapes_;
  std::size_t general_count_ = 0;
  std::vector<std::uint32_t> shape_pool_;
};

}  // namespace json
