#pragma once

// The debug form of an options record, from its table: "Name { key: value, ... }".

#include <debug_text/debug_struct.hpp>

#include "quendle/svg/options/record_fields.hpp"

namespace quendle::svg {

/// The record's name and its fields in order; a caller may add fields before `finish`.
template <HasFields Record>
debug_text::DebugStruct debug_fields(const Record& record) {
  debug_text::DebugStruct s(RecordFields<Record>::name);
  for_each_field<Record>([&](const auto& field) { s.field(field.key, record.*field.member); });
  return s;
}

}  // namespace quendle::svg
