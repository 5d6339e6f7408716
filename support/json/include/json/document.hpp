#pragma once

// An immutable document: one block of memory holding a whole JSON value (its nodes and string
// bytes), as `Builder` and `parse_document` make it. Dropping it is one free.

#include <cstddef>

#include "json/value.hpp"

namespace json {

class Document {
 public:
  /// A document holding null.
  Document() = default;
  Document(Document&& other) noexcept : doc_(other.doc_), root_(std::move(other.root_)) { other.doc_ = nullptr; }
  Document& operator=(Document&& other) noexcept {
    if (this != &other) {
      reset();
      doc_ = other.doc_;
      root_ = std::move(other.root_);
      other.doc_ = nullptr;
    }
    return *this;
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document() { reset(); }

  /// The value, as a view: it and everything read from it are valid while the document lives.
  const Value& root() const noexcept { return root_; }
  /// The value as an owning handle, which keeps the memory alive on its own.
  Value value() const noexcept { return root_.retain(); }
  /// The bytes the document holds.
  std::size_t bytes() const noexcept;

 private:
  friend class Builder;
  Document(const detail::Doc* doc, Value root) : doc_(doc), root_(std::move(root)) {}
  void reset() noexcept;

  const detail::Doc* doc_ = nullptr;  // one owner share
  Value root_;                        // a view
};

}  // namespace json
