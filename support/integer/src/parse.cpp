/*
 * Turns the kind of a failed parse into text, either a sentence for people or a debug form naming
 * the enumerator; neither repeats the input that failed.
 */
#include "integer/parse.hpp"

#include <debug_text/debug_struct.hpp>

namespace integer {

std::string ParseIntError::message() const {
  switch (kind_) {
    case Kind::Empty: return "cannot parse integer from empty string";
    case Kind::InvalidDigit: return "invalid digit found in string";
    case Kind::PosOverflow: return "number too large to fit in target type";
    case Kind::NegOverflow: return "number too small to fit in target type";
    case Kind::Zero: return "number would be zero for non-zero type";
  }
  // Reached only if kind_ holds a value outside the enumerators; leaving out a default label lets
  // compilers warn when a new kind has no case.
  return {};
}

std::string debug_form(const ParseIntError& error) {
  std::string_view kind;
  switch (error.kind()) {
    case ParseIntError::Kind::Empty: kind = "Empty"; break;
    case ParseIntError::Kind::InvalidDigit: kind = "InvalidDigit"; break;
    case ParseIntError::Kind::PosOverflow: kind = "PosOverflow"; break;
    case ParseIntError::Kind::NegOverflow: kind = "NegOverflow"; break;
    case ParseIntError::Kind::Zero: kind = "Zero"; break;
  }
  return debug_text::DebugStruct("ParseIntError").text_field("kind", kind).finish();
}

}  // namespace integer
