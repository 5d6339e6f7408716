#pragma once

// The growing word buffer a document is written into, and the turning of it into a `Doc` (the
// header is placed after the words, in the same allocation, so a document is one block).
//
// Small documents live in blocks of the C allocator. Once a document needs more than `MAP_FROM`
// bytes it moves to a mapping of its own, aligned to and asking for huge pages: for the documents
// of tens of megabytes that template data makes, that removes most of the cost of touching fresh
// memory and of giving it back. Such a mapping grows by moving its pages, not their contents.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string_view>

#include "json/detail/layout.hpp"
#include "json/too_large.hpp"

namespace json::detail {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { release(); }

  void reserve(std::size_t words) {
    // The limit holds here too: a string made in one piece would otherwise pass it (and its 32-bit
    // length word would wrap beyond 4 GiB).
    if (words > MAX_WORDS) throw TooLarge();
    if (words > cap_) grow_to(words);
  }
  std::size_t size() const { return size_; }
  std::uint32_t* data() { return words_; }

  /// Room for `n` words at the end; returns their offset. Fails as an allocation does (`TooLarge`)
  /// when the document would pass `MAX_WORDS`. The capacity never passes `MAX_WORDS`, so neither
  /// does the size, and every offset fits the payload of a reference.
  std::uint32_t allocate(std::size_t n) {
    if (cap_ - size_ < n) grow(n);
    const std::size_t at = size_;
    size_ += n;
    return static_cast<std::uint32_t>(at);
  }

  Ref string(std::string_view text) {
    if (text.empty()) return special(EmptyString);
    const std::uint32_t at = allocate(string_words(text.size()));
    words_[at] = static_cast<std::uint32_t>(text.size());
    words_[at + string_words(text.size()) - 1] = 0;  // the padding
    std::memcpy(words_ + at + 1, text.data(), text.size());
    return make_ref(TagString, at);
  }

  Ref number(NumberKind kind, std::uint64_t bits) {
    const std::uint32_t at = allocate(3);
    words_[at] = static_cast<std::uint32_t>(kind);
    std::memcpy(words_ + at + 1, &bits, sizeof bits);
    return make_ref(TagNumber, at);
  }

  /// The finished document: `foreign` lists the offsets of foreign nodes that own their value. The
  /// arena is empty afterwards.
  const Doc* finish(std::span<const std::uint32_t> foreign) {
    const std::uint32_t list = allocate(foreign.size());
    if (!foreign.empty()) std::memcpy(words_ + list, foreign.data(), foreign.size() * sizeof(std::uint32_t));
    const std::size_t header_at = (size_ * sizeof(std::uint32_t) + alignof(Doc) - 1) / alignof(Doc) * alignof(Doc);
    std::size_t bytes = header_at + sizeof(Doc);
    void* block = words_;
    if (mapped_ != 0) {
      bytes = shrink_mapping(bytes);  // the room for the header is always there
    } else {
      block = std::realloc(words_, bytes);
      if (block == nullptr) throw std::bad_alloc();
    }
    auto* doc = ::new (static_cast<char*>(block) + header_at) Doc{};
    doc->words = static_cast<const std::uint32_t*>(block);
    doc->owners.store(1, std::memory_order_relaxed);
    doc->foreign_count = static_cast<std::uint32_t>(foreign.size());
    doc->foreign_list = list;
    doc->bytes = bytes;
    doc->mapped = mapped_ != 0;
    doc->next_dying = nullptr;
    doc->serial = next_serial();
    words_ = nullptr;
    size_ = cap_ = mapped_ = 0;
    return doc;
  }

  void clear() { size_ = 0; }

 private:
  static constexpr std::size_t MAP_FROM = std::size_t{2} << 20;

  void grow(std::size_t n) {
    if (n > MAX_WORDS - size_) throw TooLarge();
    std::size_t want = cap_ < 64 ? 64 : cap_ * 2;
    if (want - size_ < n) want = size_ + n;
    if (want > MAX_WORDS) want = MAX_WORDS;
    grow_to(want);
  }
  // Room for the header too, so that finishing a document never moves it.
  static std::size_t block_bytes(std::size_t words) {
    return words * sizeof(std::uint32_t) + sizeof(Doc) + alignof(Doc);
  }
  void grow_to(std::size_t words) {
    const std::size_t bytes = block_bytes(words);
    if (bytes >= MAP_FROM) {
      grow_mapping(bytes);
      // The mapping is whole huge pages: the words it holds beyond the limit are not for use.
      cap_ = std::min(MAX_WORDS, (mapped_ - sizeof(Doc) - alignof(Doc)) / sizeof(std::uint32_t));
      return;
    }
    void* block = std::realloc(words_, bytes);
    if (block == nullptr) throw std::bad_alloc();
    words_ = static_cast<std::uint32_t*>(block);
    cap_ = words;
  }
  static std::uint64_t next_serial() noexcept;
  void grow_mapping(std::size_t bytes);
  std::size_t shrink_mapping(std::size_t bytes);
  void release() noexcept;

  std::uint32_t* words_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
  std::size_t mapped_ = 0;  // the size of the mapping, when the words live in one
};

/// Gives back the memory of a document (its words and header).
void free_doc_memory(const Doc* doc) noexcept;

/// Frees a document whose last owner is gone, and every document that only its foreign nodes still
/// owned, without recursion.
void destroy(const Doc* doc) noexcept;

}  // namespace json::detail
