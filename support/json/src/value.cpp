/*
 * A value either holds its content in itself, as short strings, doubles and empty containers do,
 * or names a node by document and reference, with a store of View or above. Shared values count
 * among the document's owners, views do not, and the last owner to leave has destroy free the
 * block. Longer strings are written through an Arena, containers through a Builder, and
 * append_string lays out a document with spare room. Lookups go from an object to its shape, whose
 * sorted keys are followed by entries. Equality walks both trees by index and relies on that key
 * order.
 */
#include "json/value.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "arena.hpp"
#include "same_bytes.hpp"
#include "json/builder.hpp"
#include "json/document.hpp"

namespace json {

namespace detail {

void destroy(const Doc* doc) noexcept {
  // Documents whose last owner goes are chained through next_dying and freed in turn.
  doc->next_dying = nullptr;
  const Doc* dying = doc;
  while (dying != nullptr) {
    const Doc* d = dying;
    // Read before the block is freed: the header that holds next_dying lies in the same allocation
    // as the words.
    dying = d->next_dying;
    for (std::uint32_t i = 0; i < d->foreign_count; ++i) {
      const std::uint32_t at = d->words[d->foreign_list + i];
      const Doc* held;
      // The pointer to the held document starts two words into the foreign node. It is copied out
      // because words are only 4-byte aligned.
      std::memcpy(&held, reinterpret_cast<const char*>(d->words + at) + 8, sizeof held);
      // fetch_sub returns the count before the subtraction, so 1 means this was the last share.
      // The acquire-release order makes what other owners did with the document happen before it
      // is freed.
      if (held->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        held->next_dying = dying;
        dying = held;
      }
    }
    free_doc_memory(d);
  }
}

}  // namespace detail

void Value::drop(const detail::Doc* doc) noexcept {
  if (doc->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) detail::destroy(doc);
}

// JSON has no spelling for NaN or the infinities, so they become null.
Value::Value(double value) noexcept {
  if (std::isfinite(value)) {
    init(Kind::Double);
    n_.d = value;
  } else {
    init(Kind::Null);
  }
}

Value::Value(std::string_view text) {
  if (text.size() <= SHORT_CAPACITY) {
    // Zeroing the whole value also fixes the bytes after the text, which is_same depends on when
    // it compares two short strings with memcmp.
    std::memset(static_cast<void*>(this), 0, sizeof(Value));
    s_.kind = Kind::String;
    s_.store = Store::Short;
    s_.len = static_cast<std::uint8_t>(text.size());
    if (!text.empty()) std::memcpy(s_.chars, text.data(), text.size());
    return;
  }
  detail::Arena arena;
  // Reserving the exact size makes the arena allocate once, and a text beyond the limit throws
  // TooLarge before anything is written.
  arena.reserve(detail::string_words(text.size()));
  const detail::Ref ref = arena.string(text);
  init(Kind::String);
  n_.store = Store::Shared;
  n_.ref = ref;
  n_.doc = arena.finish({});
}

// Appends without copying the head when it can. For a string in a room, n_.ref is its length, so
// older strings keep seeing their own prefix while the room fills up. Say a has 40 bytes in a room
// of 80: appending 10 moves the bytes in use from 40 to 50. A second append to a then finds 50
// instead of 40 and gets a room of its own.
Value append_string(const Value& text, std::string_view more) {
  const std::string_view head = text.as_string();
  const std::size_t length = head.size() + more.size();
  if (length <= Value::SHORT_CAPACITY) return Value(std::string(head) + std::string(more));
  // Half the 32-bit range, so that the doubled capacity below still fits its word.
  if (length > std::numeric_limits<std::uint32_t>::max() / 2) throw TooLarge();
  if (text.is_string() && text.n_.store >= Value::Store::View && text.n_.spare == Value::ROOM) {
    const detail::Doc* doc = text.n_.doc;
    auto* w = const_cast<std::uint32_t*>(doc->words);
    std::atomic_ref<std::uint32_t> in_use(w[0]);
    std::uint32_t end = text.n_.ref;
    // Only the string that ends where the room's bytes in use end may take the next bytes.
    if (w[1] - end >= more.size() && in_use.compare_exchange_strong(end, static_cast<std::uint32_t>(length))) {
      std::memcpy(reinterpret_cast<char*>(w + Value::ROOM_HEADER_WORDS) + text.n_.ref, more.data(), more.size());
      // Relaxed is enough, since text keeps the document alive during the call. The new value
      // needs its own share even when text is only a view.
      doc->owners.fetch_add(1, std::memory_order_relaxed);
      Value v = Value::node(Kind::String, Value::Store::Shared, doc, static_cast<detail::Ref>(length));
      v.n_.spare = Value::ROOM;
      return v;
    }
  }
  // A new room, twice as large as needed, so that appending goes on in it: a document of one owner
  // laid out as [bytes in use][capacity][bytes].
  const std::size_t capacity = length < 32 ? 64 : length * 2;
  // Bytes are rounded up to whole words: a length of 40 gives a capacity of 80, hence 20 words
  // after the room's header.
  const std::size_t words = Value::ROOM_HEADER_WORDS + (capacity + 3) / 4;
  // The same layout as Arena::finish makes: the header follows the words at the next offset
  // aligned for it, so freeing the words frees both.
  const std::size_t header_at =
      (words * sizeof(std::uint32_t) + alignof(detail::Doc) - 1) / alignof(detail::Doc) * alignof(detail::Doc);
  const std::size_t bytes = header_at + sizeof(detail::Doc);
  void* block = std::malloc(bytes);
  if (block == nullptr) throw std::bad_alloc();
  auto* w = static_cast<std::uint32_t*>(block);
  w[0] = static_cast<std::uint32_t>(length);
  w[1] = static_cast<std::uint32_t>(capacity);
  char* chars = reinterpret_cast<char*>(w + Value::ROOM_HEADER_WORDS);
  if (!head.empty()) std::memcpy(chars, head.data(), head.size());
  if (!more.empty()) std::memcpy(chars + head.size(), more.data(), more.size());
  auto* doc = ::new (static_cast<char*>(block) + header_at) detail::Doc{};
  doc->words = w;
  doc->owners.store(1, std::memory_order_relaxed);
  doc->bytes = bytes;
  Value v = Value::node(Kind::String, Value::Store::Shared, doc, static_cast<detail::Ref>(length));
  v.n_.spare = Value::ROOM;
  return v;
}

Value Value::array(std::span<const Value> items) {
  if (items.empty()) return empty_container(Kind::Array);
  Builder b;
  b.begin_array(items.size());
  for (const Value& item : items) b.value(item);
  b.end_array();
  return b.finish_value();
}

// Members may come in any order and repeat a key: the builder sorts the keys, and the last value
// given for a key wins.
Value Value::object(std::span<const Member> members) {
  if (members.empty()) return empty_container(Kind::Object);
  Builder b;
  b.begin_object();
  for (const Member& m : members) b.key(m.key).value(m.value);
  b.end_object();
  return b.finish_value();
}

Value Value::object(std::initializer_list<Member> members) {
  return object(std::span(members.begin(), members.size()));
}

namespace {

// The words of an object node and of its shape.
struct ObjectNode {
  const std::uint32_t* words;
  std::uint32_t at;         // the object node
  std::uint32_t count;      // its members
  const detail::Ref* keys;  // ascending; the members' entries follow them
};

// The first word of an object node is the offset of its shape, which objects with the same keys
// can share. The shape starts with the member count, and its keys begin two words in.
ObjectNode object_node(const detail::Doc* doc, detail::Ref ref) {
  const std::uint32_t* w = doc->words;
  const std::uint32_t at = detail::payload_of(ref);
  const std::uint32_t shape = w[at];
  return ObjectNode{w, at, w[shape], w + shape + 2};
}

// The reference of the value of member `index`: a constant of the shape or a slot of the object.
detail::Ref member_ref(const ObjectNode& o, std::uint32_t index) {
  // With 3 members, the entry of member 1 is keys[4]. If it is a slot with payload 0, the value is
  // the first word after the object's shape offset.
  const detail::Ref entry = o.keys[o.count + index];
  return detail::tag_of(entry) == detail::TagSlot ? o.words[o.at + 1 + detail::payload_of(entry)] : entry;
}

}  // namespace

namespace {

using detail::same_bytes;

// Objects up to this size are searched from the front, comparing lengths first: cheaper than
// ordering texts for the few keys that most objects have.
constexpr std::uint32_t LINEAR_SEARCH_MAX = 12;

// Whether the key of member `i` is `key`.
bool key_is(const ObjectNode& o, std::uint32_t i, std::string_view key) {
  const detail::Ref k = o.keys[i];
  // Empty text is stored as a special reference without a string node, so there is no length word
  // to read.
  if (detail::tag_of(k) != detail::TagString) return key.empty();  // the empty key
  const std::uint32_t* at = o.words + detail::payload_of(k);
  return at[0] == key.size() && same_bytes(reinterpret_cast<const char*>(at + 1), key.data(), key.size());
}

// The index of the member with this key, or `o.count`.
std::uint32_t index_of(const ObjectNode& o, const detail::Doc* doc, std::string_view key) {
  if (o.count <= LINEAR_SEARCH_MAX) {
    for (std::uint32_t i = 0; i < o.count; ++i) {
      if (key_is(o, i, key)) return i;
    }
    return o.count;
  }
  // Binary search needs the keys in the order of string_view's compare, where "member10" precedes
  // "member2". With member0 to member19, looking for "member9" probes indices 10, 15, 18 and 19.
  std::uint32_t lo = 0, hi = o.count;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    const int c = doc->key_text(o.keys[mid]).compare(key);
    if (c == 0) return mid;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return o.count;
}

}  // namespace

std::optional<Value> Value::find(std::string_view key) const noexcept {
  // An empty object may have no document at all, so the store is checked before n_.doc is
  // followed.
  if (kind() != Kind::Object || n_.store < Store::View) return std::nullopt;
  const ObjectNode o = object_node(n_.doc, n_.ref);
  const std::uint32_t i = index_of(o, n_.doc, key);
  if (i == o.count) return std::nullopt;
  return child(member_ref(o, i));
}

// The hint is the index where the key was last found, handy for a run of objects with the same
// keys. It is checked against the key before use, so a stale or out-of-range hint only costs a
// search. A miss stores the member count.
std::optional<Value> Value::find(std::string_view key, std::uint32_t* hint) const noexcept {
  if (kind() != Kind::Object || n_.store < Store::View) return std::nullopt;
  const ObjectNode o = object_node(n_.doc, n_.ref);
  std::uint32_t i = *hint;
  if (i >= o.count || !key_is(o, i, key)) {
    i = index_of(o, n_.doc, key);
    *hint = i;
  }
  if (i == o.count) return std::nullopt;
  return child(member_ref(o, i));
}

// Nothing is checked: the value must be an object that lives in a document, and index must be
// below its size.
Value Value::key_at(std::size_t index) const noexcept {
  const std::uint32_t* w = n_.doc->words;
  return child(w[w[detail::payload_of(n_.ref)] + 2 + index]);
}

Value Value::view() const noexcept {
  Value v;
  // A raw copy leaves the owner count alone. The result may be used only while some owner keeps
  // the document alive.
  std::memcpy(static_cast<void*>(&v), static_cast<const void*>(this), sizeof(Value));
  if (v.n_.store == Store::Shared) v.n_.store = Store::View;  // no share of its own
  return v;
}

Value Value::retain() const noexcept {
  Value v(*this);
  if (v.n_.store == Store::View) {
    // The document must still be alive here, as a view does not keep it so.
    v.n_.doc->owners.fetch_add(1, std::memory_order_relaxed);
    v.n_.store = Store::Shared;
  }
  return v;
}

// Tests identity, not equality: false does not mean the values differ. 0.0 and -0.0 are equal
// under operator== but have different bytes, and equal nodes of two documents are not the same. A
// view is the same as the value it was taken from.
bool Value::is_same(const Value& other) const noexcept {
  const bool node = n_.store >= Store::View;
  if (node != (other.n_.store >= Store::View)) return false;
  if (node) return n_.doc == other.n_.doc && n_.ref == other.n_.ref;
  return std::memcmp(static_cast<const void*>(this), &other, sizeof(Value)) == 0;
}

// The size of the whole document, however small the part this value names; values that share a
// document each report all of it.
std::size_t Value::document_bytes() const noexcept { return n_.store >= Store::View ? n_.doc->bytes : 0; }

namespace {

// Exact comparison of an integer with a double.
bool equal_to_double(const Value& integer, double d) {
  // Fractions and NaN end here. The range checks below come before the casts, because converting
  // an out-of-range double is undefined. Converting the integer instead would round:
  // 18446744073709551615 would become 2^64 and wrongly equal that double.
  if (d != std::floor(d)) return false;
  if (integer.is_unsigned())
    return d >= 0 && d < 18446744073709551616.0 && static_cast<std::uint64_t>(d) == integer.as_unsigned();
  return d < 0 && d >= -9223372036854775808.0 && static_cast<std::int64_t>(d) == integer.as_negative();
}

// Numbers compare by value across kinds, so 2 equals 2.0. A container against a scalar is unequal
// through the kinds.
bool equal_scalars(const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) {
    if (a.kind() == b.kind()) {
      switch (a.kind()) {
        case Kind::Unsigned: return a.as_unsigned() == b.as_unsigned();
        case Kind::Negative: return a.as_negative() == b.as_negative();
        default: return a.as_double() == b.as_double();
      }
    }
    if (a.is_double()) return b.is_integer() && equal_to_double(b, a.as_double());
    if (b.is_double()) return equal_to_double(a, b.as_double());
    return false;  // unsigned and negative
  }
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null: return true;
    case Kind::Bool: return a.as_bool() == b.as_bool();
    case Kind::String: return a.as_string() == b.as_string();
    default: return false;
  }
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  if (!a.is_container() || !b.is_container()) return equal_scalars(a, b);
  // Containers are compared without recursion: a stack of pairs being walked.
  struct Walk {
    Value a, b;
    std::size_t next;
  };
  std::vector<Walk> stack;
  const auto enter = [&stack](const Value& x, const Value& y) {
    // Equal sizes let the walk use one index for both sides.
    if (x.kind() != y.kind() || x.size() != y.size()) return false;
    if (x.is_same(y)) return true;
    stack.push_back(Walk{x, y, 0});
    return true;
  };
  if (!enter(a, b)) return false;
  while (!stack.empty()) {
    Walk& top = stack.back();
    if (top.next == top.a.size()) {
      stack.pop_back();
      continue;
    }
    // Advanced before the children are entered: enter may grow the stack and leave top dangling,
    // so top is not used after that.
    const std::size_t i = top.next++;
    Value x, y;
    if (top.a.is_array()) {
      x = top.a[i];
      y = top.b[i];
    } else {
      Member ma = top.a.member(i);
      Member mb = top.b.member(i);
      // Keys are sorted in both objects, so equal objects have the same key at each index,
      // whatever order they were built in.
      if (ma.key != mb.key) return false;
      x = std::move(ma.value);
      y = std::move(mb.value);
    }
    if (x.is_container() && y.is_container()) {
      if (!enter(x, y)) return false;
    } else if (!equal_scalars(x, y)) {
      return false;
    }
  }
  return true;
}

// ----- document -----

std::size_t Document::bytes() const noexcept { return doc_ ? doc_->bytes : 0; }

void Document::reset() noexcept {
  // The root goes first, so that it never refers to a freed document. Clearing doc_ at the end
  // makes a second reset harmless.
  root_ = Value();
  if (doc_ != nullptr) Value::drop(doc_);
  doc_ = nullptr;
}

}  // namespace json
