/*
 * Reports to stderr, flushes so the message is not lost, then aborts.
 */
#include "precondition.hpp"

#include <cstdio>
#include <cstdlib>

namespace styled_text::detail {

void precondition_failed(const char* message) noexcept {
  std::fprintf(stderr, "styled_text: %s\n", message);
  std::fflush(stderr);
  std::abort();
}

}  // namespace styled_text::detail
