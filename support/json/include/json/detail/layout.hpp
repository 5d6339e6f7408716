#pragma once

// How a document lays out its nodes; an implementation detail of value.hpp. A document is an
// array of 32-bit words. A node is named by a 32-bit reference whose low three bits are its tag and
// whose other 29 bits hold either the value itself or the word offset of the node. See README.md.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace json::detail {

using Ref = std::uint32_t;

enum Tag : std::uint32_t {
  TagSpecial = 0,  // payload: one of the Special values
  TagSmall = 1,    // payload: an unsigned integer below 2^29
  TagNumber = 2,   // [NumberKind][low word][high word]
  TagString = 3,   // [byte length][bytes, zero-padded to a word]
  TagArray = 4,    // [count][element refs]
  TagObject = 5,   // [shape offset][slot refs]
  TagSlot = 6,     // in a shape only: the member's value is slot `payload` of the object
  TagForeign = 7,  // [a Value handle, four words]: a value that lives elsewhere
};

enum Special : std::uint32_t { Null = 0, False = 1, True = 2, EmptyString = 3, EmptyArray = 4, EmptyObject = 5 };

enum class NumberKind : std::uint32_t { Unsigned = 0, Negative = 1, Double = 2 };

// A shape, shared by every object with the same keys and constant members:
// [member count n][slot count][n key refs, ascending][n entries: a constant ref or a TagSlot ref].
// Members whose value is null, a boolean or an empty string, array or object are constants of the
// shape, so such flags cost an object nothing.

inline constexpr std::uint32_t TAG_BITS = 3;
inline constexpr std::uint32_t MAX_PAYLOAD = (std::uint32_t{1} << (32 - TAG_BITS)) - 1;
// Word offsets are payloads, so a document holds at most 2^29 words (2 GiB).
inline constexpr std::size_t MAX_WORDS = std::size_t{MAX_PAYLOAD} + 1;

constexpr Ref make_ref(Tag tag, std::uint32_t payload) { return (payload << TAG_BITS) | tag; }
constexpr Tag tag_of(Ref r) { return static_cast<Tag>(r & 7u); }
constexpr std::uint32_t payload_of(Ref r) { return r >> TAG_BITS; }
constexpr Ref special(Special s) { return make_ref(TagSpecial, s); }
constexpr bool is_constant(Ref r) { return tag_of(r) == TagSpecial; }

// The shared, immutable storage behind values: the words of a document and its owner count. It sits
// at the end of the same allocation as its words.
struct Doc {
  const std::uint32_t* words;
  mutable std::atomic<std::uint32_t> owners;
  // Offsets of the foreign nodes that own what they hold (released with the document), listed at
  // words[foreign_list ..].
  std::uint32_t foreign_count;
  std::uint32_t foreign_list;
  std::size_t bytes;              // the whole allocation
  bool mapped;                    // a mapping of its own rather than a block of the C allocator
  mutable const Doc* next_dying;  // while documents are released one after another
  std::uint64_t serial;           // of the documents made by a builder, each its own (from 1)

  std::string_view string_at(std::uint32_t offset) const {
    return {reinterpret_cast<const char*>(words + offset + 1), words[offset]};
  }
  std::string_view key_text(Ref key) const {
    return tag_of(key) == TagString ? string_at(payload_of(key)) : std::string_view();
  }
};

inline std::uint64_t read_u64(const std::uint32_t* at) {
  std::uint64_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Words needed for a string node of `n` bytes.
constexpr std::size_t string_words(std::size_t n) { return 1 + (n + 3) / 4; }

}  // namespace json::detail
