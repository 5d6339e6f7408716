/*
 * Turns a sequence of calls into one compact document. Keys and finished values wait in `pending_`
 * while their container is open; closing it writes one node to the arena, cuts `pending_` back to
 * the container's start and hands the new ref on as a value. Objects with the same keys and
 * constants share a shape, found through hash tables, and store just the values that vary.
 * `finish()` passes the arena's block to the document and resets the builder, so refs, key ids and
 * shapes hold for one document.
 */
#include "json/builder.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <string>

#include "arena.hpp"
#include "same_bytes.hpp"
#include "json/base64.hpp"

namespace json {

using namespace detail;

namespace {

// Marks a member without a slot: its value is a constant kept in the shape, or a later member has
// the same key.
constexpr std::uint32_t SKIP = 0xFFFFFFFFu;
constexpr std::size_t MAX_SMALL_MEMBERS = 8;
// Ids below 4096 take 12 bits; with 3 bits for the class, a member fits the 15 bits that
// `find_shape` gives it.
constexpr std::uint32_t MAX_SMALL_ID = 4096;

// What a member contributes to its object's shape: 0 for a slot, else 1 + the constant.
constexpr std::uint32_t member_class(Ref value) { return is_constant(value) ? payload_of(value) + 1 : 0; }

std::uint32_t hash_bytes(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  // The tables mask off the low bits, so the high half is folded in to count as well.
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

// The view points into the arena and is stale after the next allocation, which may move the words.
// The empty string has no node, hence the special case.
std::string_view arena_string(Arena& arena, Ref ref) {
  if (ref == special(EmptyString)) return {};
  const std::uint32_t* w = arena.data() + payload_of(ref);
  return {reinterpret_cast<const char*>(w + 1), w[0]};
}

}  // namespace

Builder::Builder() : arena_(new Arena) {
  frames_.reserve(16);
  pending_.reserve(64);
  // Key id 0 is the empty key for good: `intern_key` returns it without a lookup, and `reset`
  // keeps this entry.
  key_refs_.push_back(special(EmptyString));
}

Builder::~Builder() {
  reset();
  delete arena_;
}

void Builder::reset() {
  // Foreign nodes of an unfinished document still own their values.
  for (const std::uint32_t at : foreign_) {
    // `value()` copied a whole Value to this offset; its document pointer is at byte 8. It is read
    // with memcpy because arena offsets are only word-aligned.
    const Doc* held;
    std::memcpy(&held, reinterpret_cast<const char*>(arena_->data() + at) + 8, sizeof held);
    Value::drop(held);
  }
  foreign_.clear();
  arena_->clear();
  frames_.clear();
  pending_.clear();
  root_ = last_ = 0;
  has_root_ = false;
  // Cached ids index `key_refs_`, which is cut back below, so they must not outlive this document.
  for (KeySlot& slot : key_cache_) slot = KeySlot{};
  key_refs_.resize(1);
  key_table_.clear();
  small_shapes_.clear();
  small_count_ = 0;
  general_shapes_.clear();
  general_count_ = 0;
  shape_pool_.clear();
}

Builder& Builder::begin_object() {
  // The frame remembers where its members begin in `pending_`. An object's part alternates key id
  // and value ref, an array's holds refs alone.
  frames_.push_back(Frame{true, static_cast<std::uint32_t>(pending_.size())});
  return *this;
}

Builder& Builder::begin_array() {
  frames_.push_back(Frame{false, static_cast<std::uint32_t>(pending_.size())});
  return *this;
}

// The count is not used: elements wait in `pending_`, so the node gets its exact size in
// `end_array`.
Builder& Builder::begin_array(std::size_t) { return begin_array(); }

Builder& Builder::end_array() {
  assert(!frames_.empty() && !frames_.back().object);
  const std::uint32_t start = frames_.back().start;
  frames_.pop_back();
  const std::size_t count = pending_.size() - start;
  Ref ref = special(EmptyArray);
  if (count != 0) {
    // A count word, then the refs. The data pointer is taken after the allocation, which may move
    // the buffer.
    const std::uint32_t at = arena_->allocate(1 + count);
    std::uint32_t* w = arena_->data() + at;
    w[0] = static_cast<std::uint32_t>(count);
    std::memcpy(w + 1, pending_.data() + start, count * sizeof(Ref));
    ref = make_ref(TagArray, at);
  }
  pending_.resize(start);
  return put(ref);
}

// Closes the innermost object without writing a node and returns its key and value pairs. The refs
// among them are offsets into this builder's arena, so they mean nothing after `finish` or
// `reset`.
Builder::Members Builder::take_members() {
  assert(!frames_.empty() && frames_.back().object);
  const std::uint32_t start = frames_.back().start;
  frames_.pop_back();
  Members m;
  m.pairs_.assign(pending_.begin() + start, pending_.end());
  pending_.resize(start);
  return m;
}

Builder& Builder::end_object() {
  assert(!frames_.empty() && frames_.back().object);
  const std::uint32_t start = frames_.back().start;
  frames_.pop_back();
  // Reads the pairs from `pending_`, so it must come before the resize.
  const Ref ref = object_node(start);
  pending_.resize(start);
  return put(ref);
}

// Writes the node of the pairs from `start` on: the shape's offset, then one word per slot. For
// {"a": 5, "b": ""} the empty string lives in the shape, so the node is two words: the shape and
// the 5.
Ref Builder::object_node(std::uint32_t start) {
  const std::uint32_t count = static_cast<std::uint32_t>((pending_.size() - start) / 2);
  // Past this point there is at least one member, which the shape tables need: a count of 0 marks
  // a free entry.
  if (count == 0) return special(EmptyObject);
  const std::uint32_t* pairs = pending_.data() + start;
  const ShapeRef found = find_shape(pairs, count);
  const std::uint32_t slots = arena_->data()[found.shape + 1];
  const std::uint32_t at = arena_->allocate(1 + slots);
  std::uint32_t* w = arena_->data() + at;
  w[0] = found.shape;
  // Taken after `find_shape`, which may grow the pool. `perm` runs in the order the members were
  // given and names each one's slot.
  const std::uint32_t* perm = shape_pool_.data() + found.perm_at;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (perm[i] != SKIP) w[1 + perm[i]] = pairs[2 * i + 1];
  }
  return make_ref(TagObject, at);
}

// Two member lists share a shape when they have the same key ids and classes in the same order.
// Short lists with small ids pack into two words and are compared directly; the others are hashed
// and compared member by member.
Builder::ShapeRef Builder::find_shape(const std::uint32_t* pairs, std::uint32_t count) {
  if (count <= MAX_SMALL_MEMBERS) {
    // 15 bits per member: the key id and the class; four members to a word.
    std::uint64_t lo = 0, hi = 0;
    std::uint32_t ids = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t id = pairs[2 * i];
      // 4096 is a power of two, so the OR of the ids is below it exactly when each id is.
      ids |= id;
      // Key id 5 with a slot value gives 5 << 3 = 40; as the second member it is shifted by 15
      // bits. Larger ids would overlap their neighbours, but then the packed words are not used.
      const std::uint64_t field = std::uint64_t{(id << 3) | member_class(pairs[2 * i + 1])};
      if (i < 4) {
        lo |= field << (15 * i);
      } else {
        hi |= field << (15 * (i - 4));
      }
    }
    if (ids < MAX_SMALL_ID) return small_shape(pairs, count, lo, hi);
  }
  return general_shape(pairs, count);
}

// Closes an object that lacks just its last member and prepares all the rest, so that `object()`
// can write many objects that differ in one string. The form holds arena offsets and is valid for
// the current document only.
Builder::Form Builder::take_form(Key last) {
  assert(!frames_.empty() && frames_.back().object);
  const std::uint32_t start = frames_.back().start;
  frames_.pop_back();
  Form form;
  form.pairs_.assign(pending_.begin() + start, pending_.end());
  form.last_ = last.id_;
  // The shape of the members and a last value that is not a constant (a string that is not empty).
  pending_.push_back(last.id_);
  pending_.push_back(make_ref(TagSmall, 0));
  const auto count = static_cast<std::uint32_t>((pending_.size() - start) / 2);
  const ShapeRef found = find_shape(pending_.data() + start, count);
  form.shape_ = found.shape;
  form.slots_.assign(arena_->data()[found.shape + 1], 0);
  const std::uint32_t* perm = shape_pool_.data() + found.perm_at;
  for (std::uint32_t i = 0; i + 1 < count; ++i) {
    if (perm[i] != SKIP) form.slots_[perm[i]] = pending_[start + 2 * i + 1];
  }
  form.last_slot_ = perm[count - 1];  // the last of a key wins, so it has a slot
  pending_.resize(start);
  return form;
}

Builder& Builder::object(const Form& form, std::string_view last_value) {
  if (last_value.empty()) {
    // An empty string is a constant of a shape: another shape.
    begin_object();
    pending_.insert(pending_.end(), form.pairs_.begin(), form.pairs_.end());
    pending_.push_back(form.last_);
    return string(last_value).end_object();
  }
  // The nodes as the members given one by one make them: the string, then the object.
  const Ref text = arena_->string(last_value);
  const std::size_t slots = form.slots_.size();
  // Both allocations come before the pointer is taken, since either may move the buffer.
  const std::uint32_t at = arena_->allocate(1 + slots);
  std::uint32_t* w = arena_->data() + at;
  w[0] = form.shape_;
  std::memcpy(w + 1, form.slots_.data(), slots * sizeof(Ref));
  w[1 + form.last_slot_] = text;
  return put(make_ref(TagObject, at));
}

namespace {

// The shape tables: open addressing over entries of five words, of which word 2 (the member count)
// is not 0 in the entries in use; kept at most half full.
constexpr std::size_t ENTRY = 5;

// Puts an entry in the first free place from its bucket on, without looking for an equal one. It
// needs a free place to end, and a power of two of places for the mask.
template <class Word, class Bucket>
void place_entry(std::vector<Word>& table, const Word* entry, Bucket bucket) {
  const std::size_t mask = table.size() / ENTRY - 1;
  std::size_t j = bucket(entry) & mask;
  while (table[ENTRY * j + 2] != 0) j = (j + 1) & mask;
  std::copy_n(entry, ENTRY, table.data() + ENTRY * j);
}

// The caller has already searched for the entry in vain. The first insertion makes 64 places; the
// 33rd doubles them, as 33 * 2 > 64, and places the old entries again because the mask has
// changed.
template <class Word, class Bucket>
void insert_entry(std::vector<Word>& table, std::size_t& used, const Word (&entry)[ENTRY], Bucket bucket) {
  if ((used + 1) * 2 > table.size() / ENTRY) {
    std::vector<Word> old = std::move(table);
    table.assign(ENTRY * std::max<std::size_t>(64, old.size() / ENTRY * 2), 0);
    for (std::size_t i = 0; i < old.size(); i += ENTRY) {
      if (old[i + 2] != 0) place_entry(table, old.data() + i, bucket);
    }
  }
  place_entry(table, entry, bucket);
  ++used;
}

// The entry that `same` accepts, searched from the entry's bucket; null when there is none.
template <class Word, class Bucket, class Same>
const Word* find_entry(const std::vector<Word>& table, const Word* probe, Bucket bucket, Same same) {
  // With no places the mask below would wrap around.
  if (table.empty()) return nullptr;
  const std::size_t mask = table.size() / ENTRY - 1;
  for (std::size_t i = bucket(probe) & mask;; i = (i + 1) & mask) {
    const Word* e = table.data() + ENTRY * i;
    // Entries are not removed one by one, so a free place on the probe path proves absence. At
    // most half the places are used, so the search ends.
    if (e[2] == 0) return nullptr;
    if (same(e)) return e;
  }
}

std::size_t small_bucket(const std::uint64_t* e) {
  // The multiplications mix upwards, so the bucket comes from the high bits.
  return static_cast<std::size_t>(((e[0] * 0x9E3779B97F4A7C15ull) ^ (e[1] * 0xC2B2AE3D27D4EB4Full) ^ e[2]) >> 40);
}

std::size_t general_bucket(const std::uint32_t* e) { return e[0]; }

}  // namespace

Builder::ShapeRef Builder::small_shape(const std::uint32_t* pairs, std::uint32_t count, std::uint64_t lo,
                                       std::uint64_t hi) {
  std::uint64_t entry[ENTRY] = {lo, hi, count, 0, 0};
  // The packed words identify the members exactly, given the count. The count is needed because an
  // empty key with a slot packs to 0: one such member and two would otherwise look the same.
  const auto same = [&](const std::uint64_t* e) { return e[0] == lo && e[1] == hi && e[2] == count; };
  if (const std::uint64_t* e = find_entry(small_shapes_, entry, small_bucket, same)) {
    return ShapeRef{static_cast<std::uint32_t>(e[3]), static_cast<std::uint32_t>(e[4])};
  }
  const ShapeRef made = make_shape(pairs, count);
  entry[3] = made.shape;
  entry[4] = made.perm_at;
  insert_entry(small_shapes_, small_count_, entry, small_bucket);
  return made;
}

// Entry words: the hash, the pool offset of the key and class sequence, the count, the shape, and
// the pool offset of its slot numbers.
Builder::ShapeRef Builder::general_shape(const std::uint32_t* pairs, std::uint32_t count) {
  std::uint64_t h = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    h = (h ^ ((std::uint64_t{pairs[2 * i]} << 3) | member_class(pairs[2 * i + 1]))) * 0x9E3779B97F4A7C15ull;
  }
  std::uint32_t entry[ENTRY] = {static_cast<std::uint32_t>(h >> 32), 0, count, 0, 0};
  const auto same = [&](const std::uint32_t* e) {
    // Equal hashes can still belong to different lists, so the whole sequence is compared after
    // this quick test.
    if (e[0] != entry[0] || e[2] != count) return false;
    const std::uint32_t* seq = shape_pool_.data() + e[1];
    for (std::uint32_t k = 0; k < count; ++k) {
      if (seq[2 * k] != pairs[2 * k] || seq[2 * k + 1] != member_class(pairs[2 * k + 1])) return false;
    }
    return true;
  };
  if (const std::uint32_t* e = find_entry(general_shapes_, entry, general_bucket, same)) return ShapeRef{e[3], e[4]};
  // The sequence is stored before `make_shape` appends the slot numbers to the same pool. Offsets
  // are kept, not pointers, because the pool moves as it grows.
  entry[1] = static_cast<std::uint32_t>(shape_pool_.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    shape_pool_.push_back(pairs[2 * i]);
    shape_pool_.push_back(member_class(pairs[2 * i + 1]));
  }
  const ShapeRef made = make_shape(pairs, count);
  entry[3] = made.shape;
  entry[4] = made.perm_at;
  insert_entry(general_shapes_, general_count_, entry, general_bucket);
  return made;
}

// Writes a new shape: the key count, the slot count, the key refs in order, then for each key its
// constant or slot number. For "b": 1, "a": "", "b": 2 the keys are a and b, a's value is the
// constant, b has slot 0, and the slot numbers by member are SKIP, SKIP, 0.
Builder::ShapeRef Builder::make_shape(const std::uint32_t* pairs, std::uint32_t count) {
  // Members in key order; of a key given twice, the last one.
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    // Interning gives equal keys equal ids. Ordering those by position puts the last one given at
    // the end of its run, where the next loop keeps it.
    if (pairs[2 * a] == pairs[2 * b]) return a < b;
    return arena_string(*arena_, key_refs_[pairs[2 * a]]) < arena_string(*arena_, key_refs_[pairs[2 * b]]);
  });
  std::vector<std::uint32_t> kept;
  kept.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i + 1 < count && pairs[2 * order[i]] == pairs[2 * order[i + 1]]) continue;
    kept.push_back(order[i]);
  }
  const auto n = static_cast<std::uint32_t>(kept.size());

  const auto perm_at = static_cast<std::uint32_t>(shape_pool_.size());
  shape_pool_.resize(perm_at + std::size_t{count}, SKIP);
  // The comparisons above hold views into the arena, so the allocation waits until the sort is
  // over.
  const std::uint32_t shape = arena_->allocate(2 + 2 * std::size_t{n});
  std::uint32_t* w = arena_->data() + shape;
  std::uint32_t slots = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t pos = kept[k];
    w[2 + k] = key_refs_[pairs[2 * pos]];
    const Ref value = pairs[2 * pos + 1];
    if (is_constant(value)) {
      w[2 + n + k] = value;
    } else {
      shape_pool_[perm_at + pos] = slots;
      w[2 + n + k] = make_ref(TagSlot, slots++);
    }
  }
  w[0] = n;
  w[1] = slots;
  return ShapeRef{shape, perm_at};
}

Builder& Builder::key(std::string_view name) {
  pending_.push_back(intern_key(name));
  return *this;
}

std::uint32_t Builder::intern_key(std::string_view name) {
  if (name.empty()) return 0;
  // A small cache by address and length saves hashing a key that comes from the same place again,
  // such as a literal.
  const std::uint64_t where = reinterpret_cast<std::uintptr_t>(name.data()) * 0x9E3779B97F4A7C15ull;
  KeySlot& slot = key_cache_[(where >> 56) ^ (name.size() & 0xFF)];
  // The address alone proves nothing, since a buffer can be refilled with another key, so the
  // bytes are compared too.
  if (slot.data == name.data() && slot.size == name.size() &&
      same_bytes(reinterpret_cast<const char*>(arena_->data() + payload_of(key_refs_[slot.id]) + 1), name.data(),
                 name.size())) {
    return slot.id;
  }
  const std::uint32_t id = intern_key_slow(name);
  slot = KeySlot{name.data(), name.size(), id};
  return id;
}

std::uint32_t Builder::intern_key_slow(std::string_view name) {
  // Entries hold the id plus 1, so that 0 means free. Growing here keeps the table at most half
  // full; the ids are hashed again from 1, since the empty key does not get this far.
  if (key_refs_.size() * 2 > key_table_.size()) {
    key_table_.assign(std::max<std::size_t>(64, key_table_.size() * 2), 0);
    const std::size_t mask = key_table_.size() - 1;
    for (std::uint32_t id = 1; id < key_refs_.size(); ++id) {
      std::size_t j = hash_bytes(arena_string(*arena_, key_refs_[id])) & mask;
      while (key_table_[j] != 0) j = (j + 1) & mask;
      key_table_[j] = id + 1;
    }
  }
  const std::size_t mask = key_table_.size() - 1;
  std::size_t j = hash_bytes(name) & mask;
  for (; key_table_[j] != 0; j = (j + 1) & mask) {
    const std::uint32_t id = key_table_[j] - 1;
    if (arena_string(*arena_, key_refs_[id]) == name) return id;
  }
  const auto id = static_cast<std::uint32_t>(key_refs_.size());
  key_refs_.push_back(arena_->string(name));
  // `j` still names the free place where the search ended.
  key_table_[j] = id + 1;
  return id;
}

Builder& Builder::unsigned_integer(std::uint64_t value) {
  // Values that fit a ref's payload need no node; larger ones take three arena words.
  if (value <= MAX_PAYLOAD) return put(make_ref(TagSmall, static_cast<std::uint32_t>(value)));
  return put(arena_->number(NumberKind::Unsigned, value));
}

Builder& Builder::negative(std::int64_t value) {
  return put(arena_->number(NumberKind::Negative, static_cast<std::uint64_t>(value)));
}

Builder& Builder::number(double value) {
  // JSON has no text for NaN or the infinities.
  if (!std::isfinite(value)) return null();
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return put(arena_->number(NumberKind::Double, bits));
}

Builder& Builder::string(std::string_view text) { return put(arena_->string(text)); }

Builder& Builder::base64(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  append_base64(text, bytes);
  return string(text);
}

// Adds a value that may belong to another document. Scalars and short strings are written anew;
// larger things become a foreign node, a copy of the Value itself that refers to the other
// document.
Builder& Builder::value(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return null();
    case Kind::Bool: return boolean(v.as_bool());
    case Kind::Unsigned: return unsigned_integer(v.as_unsigned());
    case Kind::Negative: return negative(v.as_negative());
    case Kind::Double: return number(v.as_double());
    case Kind::String:
      // Short texts are copied; long ones are shared.
      if (v.n_.store < Value::Store::View || v.as_string().size() <= 64) return string(v.as_string());
      break;
    case Kind::Array:
    case Kind::Object:
      // A container stored below `View` is written as an empty one.
      if (v.n_.store < Value::Store::View) return put(special(v.is_array() ? EmptyArray : EmptyObject));
      break;
  }
  const std::uint32_t at = arena_->allocate(sizeof(Value) / sizeof(std::uint32_t));
  // An owning value gets one more owner, which `reset` drops or the finished document takes over.
  // The offset is listed first, so a failed push_back leaves the count unchanged.
  if (v.owns()) {
    foreign_.push_back(at);
    v.n_.doc->owners.fetch_add(1, std::memory_order_relaxed);
  }
  // A byte copy runs no copy constructor, so the owner added above is the only one counted.
  std::memcpy(arena_->data() + at, static_cast<const void*>(&v), sizeof(Value));
  return put(make_ref(TagForeign, at));
}

Document Builder::finish() {
  assert(frames_.empty() && has_root_);
  // Saved because `reset` clears it.
  const Ref root = root_;
  // If this throws, `foreign_` is still filled and a later `reset` drops those owners.
  const Doc* doc = arena_->finish(foreign_);
  foreign_.clear();  // the document owns them now
  reset();
  return Document(doc, Value::from_ref(doc, root, Value::Store::View));
}

Value Builder::finish_value() { return finish().value(); }

}  // namespace json
