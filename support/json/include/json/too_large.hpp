#pragma once

// The failure of a document, or of one string, that would pass the 2 GiB a document can hold. It is
// an allocation failure (a `std::bad_alloc`), so callers that handle running out of memory handle it
// too; callers that tell the two apart catch it first.

#include <new>

namespace json {

class TooLarge : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "JSON document beyond 2 GiB"; }
};

}  // namespace json
