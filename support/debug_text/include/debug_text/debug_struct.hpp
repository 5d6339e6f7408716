#pragma once

// Builds the derive-style debug form of a record: "Name { field: value, other: value }".

#include <string>
#include <string_view>

#include "debug_text/debug_string.hpp"

namespace debug_text {

class DebugStruct {
 public:
  explicit DebugStruct(std::string_view name) : out_(name) {}

  template <class T>
  DebugStruct& field(std::string_view name, const T& value) {
    return text_field(name, debug_text::debug_string(value));
  }
  /// A field whose debug form is already written.
  DebugStruct& text_field(std::string_view name, std::string_view text) {
    out_ += empty_ ? " { " : ", ";
    empty_ = false;
    out_ += name;
    out_ += ": ";
    out_ += text;
    return *this;
  }
  std::string finish() {
    if (!empty_) out_ += " }";
    return std::move(out_);
  }
  /// Marks the form as leaving fields out.
  std::string finish_non_exhaustive() {
    out_ += empty_ ? " { .. }" : ", .. }";
    return std::move(out_);
  }

 private:
  std::string out_;
  bool empty_ = true;
};

}  // namespace debug_text
