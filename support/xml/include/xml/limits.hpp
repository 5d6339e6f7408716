#pragma once
// How much of one thing the reader takes before it fails with a `Limit` error.

#include <cstddef>

namespace xml {

// Each limit lies far above what the documents this reader is meant for hold, and low enough that a
// broken or hostile input costs little memory and fails early: the reader holds at most one such
// event at a time, and the names of the open elements. Character data (text runs and CDATA sections)
// has no limit. Sizes are in bytes.
struct Limits {
  // An element, attribute, declaration or processing-instruction target, doctype or reference name.
  std::size_t name = 4 * 1024;
  // One attribute value, between its quotes.
  std::size_t attribute_value = 8 * 1024 * 1024;
  // A start, empty-element or end tag as a whole, its attributes and white space included.
  std::size_t tag = 16 * 1024 * 1024;
  // A comment, its delimiters included.
  std::size_t comment = 16 * 1024 * 1024;
  // A processing instruction or XML declaration, its delimiters included.
  std::size_t processing_instruction = 16 * 1024 * 1024;
  // A doctype, its internal subset included.
  std::size_t doctype = 16 * 1024 * 1024;
  // Elements open at once.
  std::size_t depth = 1024;
};

}  // namespace xml
