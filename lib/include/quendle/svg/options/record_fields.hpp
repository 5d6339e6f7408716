#pragma once

// The fields of the options records, each declared once in a table beside its record. The debug
// form, the configuration file's reader and the template data's writer all walk that table, so a
// field has one name, one place in the order and one treatment in all three.

#include <optional>
#include <string_view>
#include <type_traits>

namespace quendle::svg {

/// What the forms do with a field beyond what its type says.
enum class FieldRule {
  /// The configuration file may leave it out (the record's default stays); the template data
  /// always has it (null when absent).
  Plain,
  /// The configuration file must give it.
  Required,
  /// The template data leaves it out when it is empty (a text) or absent (an optional).
  OmittedWhenEmpty,
};

/// One field: its key (its name in the debug form, the configuration file and the template data)
/// and its member, whose type decides how each form reads and writes it. Its default is the
/// member's own initialiser.
template <class Record, class Member>
struct Field {
  std::string_view key;
  Member Record::*member;
  FieldRule rule = FieldRule::Plain;
};

// Spelt out for compilers that do not deduce an aggregate's arguments by themselves.
template <class Record, class Member>
Field(std::string_view, Member Record::*) -> Field<Record, Member>;
template <class Record, class Member>
Field(std::string_view, Member Record::*, FieldRule) -> Field<Record, Member>;

/// A record's table: `name` (its debug form's) and `visit`, which calls its argument with each
/// `Field` in declaration order. Specialised beside each record.
template <class Record>
struct RecordFields;

template <class Record>
concept HasFields = requires {
  RecordFields<Record>::name;
};

/// An optional member is present or absent as a whole in every form.
template <class T>
inline constexpr bool IS_OPTIONAL = false;
template <class T>
inline constexpr bool IS_OPTIONAL<std::optional<T>> = true;

/// Calls `f` with each field of `Record`, in declaration order.
template <HasFields Record, class F>
constexpr void for_each_field(F&& f) {
  RecordFields<Record>::visit(f);
}

/// The key of `member` in its record's table; a member that the table does not list does not
/// compile.
template <HasFields Record, class Member>
consteval std::string_view field_key(Member Record::*member) {
  std::string_view key;
  for_each_field<Record>([&](const auto& field) {
    if constexpr (std::is_same_v<decltype(field.member), Member Record::*>) {
      if (field.member == member) key = field.key;
    }
  });
  if (key.empty()) throw "the member is not a field of its record's table";
  return key;
}

}  // namespace quendle::svg
