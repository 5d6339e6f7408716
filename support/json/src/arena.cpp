#include "arena.hpp"

#include <sys/mman.h>

#include <atomic>

namespace json::detail {
namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
constexpr std::size_t PAGE = 4096;

std::size_t round_up(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

// A fresh mapping of `bytes` (a multiple of HUGE_PAGE) that starts on a huge-page boundary.
char* map_aligned(std::size_t bytes) {
  void* raw = ::mmap(nullptr, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(raw);
  char* aligned = reinterpret_cast<char*>(round_up(reinterpret_cast<std::uintptr_t>(start), HUGE_PAGE));
  if (aligned != start) ::munmap(start, static_cast<std::size_t>(aligned - start));
  const std::size_t tail = static_cast<std::size_t>(start + bytes + HUGE_PAGE - (aligned + bytes));
  if (tail != 0) ::munmap(aligned + bytes, tail);
  // Only a request: without transparent huge pages the mapping simply has small ones.
  ::madvise(aligned, bytes, MADV_HUGEPAGE);
  return aligned;
}

}  // namespace

std::uint64_t Arena::next_serial() noexcept {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Arena::grow_mapping(std::size_t bytes) {
  const std::size_t want = round_up(bytes, HUGE_PAGE);
  char* fresh = map_aligned(want);
  if (mapped_ != 0) {
    // The pages move to the start of the new mapping; their contents stay where they are.
    void* moved = ::mremap(words_, mapped_, mapped_, MREMAP_MAYMOVE | MREMAP_FIXED, fresh);
    if (moved == MAP_FAILED) {
      std::memcpy(fresh, words_, size_ * sizeof(std::uint32_t));
      ::munmap(words_, mapped_);
    }
  } else {
    if (size_ != 0) std::memcpy(fresh, words_, size_ * sizeof(std::uint32_t));
    std::free(words_);
  }
  words_ = reinterpret_cast<std::uint32_t*>(fresh);
  mapped_ = want;
}

std::size_t Arena::shrink_mapping(std::size_t bytes) {
  const std::size_t keep = round_up(bytes, PAGE);
  if (keep < mapped_) ::munmap(reinterpret_cast<char*>(words_) + keep, mapped_ - keep);
  mapped_ = keep;
  return keep;
}

void Arena::release() noexcept {
  if (mapped_ != 0) {
    ::munmap(words_, mapped_);
  } else {
    std::free(words_);
  }
  words_ = nullptr;
  size_ = cap_ = mapped_ = 0;
}

void free_doc_memory(const Doc* doc) noexcept {
  void* start = const_cast<std::uint32_t*>(doc->words);
  if (doc->mapped) {
    ::munmap(start, doc->bytes);
  } else {
    std::free(start);
  }
}

}  // namespace json::detail
