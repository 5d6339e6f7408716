#pragma once

// The pieces every TOML reader of the options is built from: errors at a value, descriptions of
// the value found, the scalar readers, the record rule (table, positional array, date-time) and
// the enumeration forms (a name, or a table of one entry).

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "quendle/svg/options/non_zero.hpp"
#include "quendle/svg/options/toml_error.hpp"

namespace quendle::svg::toml_read {

template <class T>
using Read = std::expected<T, TomlError>;
using Done = std::expected<void, TomlError>;

// Messages the reader keeps for values it cannot hold. With 64-bit integers and a reader that
// only hands over doubles, neither is reachable here; a float the parser cannot represent (1e400)
// is its own syntax error.
inline constexpr std::string_view INTEGER_OVERFLOW = "integer number overflowed";
inline constexpr std::string_view FLOAT_OVERFLOW = "floating-point number overflowed";

TomlError error_at(const toml::node& value, std::string message);
TomlError error_at(const toml::key& key, std::string message);

/// The value found, as invalid-type and invalid-value messages name it: "integer `-1`",
/// "floating point `80.0`", "string \"a\"", "boolean `true`", "sequence", "map" (a table or a
/// date-time).
std::string describe(const toml::node& value);

/// "invalid type: " + the value found + ", expected " + `expecting`.
TomlError invalid_type(const toml::node& found, std::string_view expecting);

/// A positive integer ("a nonzero usize").
Read<NonZero<std::size_t>> read_non_zero(const toml::node& value);
/// A float, or an integer taken as the nearest double ("f64").
Read<double> read_number(const toml::node& value);
/// A string, unchanged ("a string").
Read<std::string> read_string(const toml::node& value);

/// The entries of a table in ascending byte order of their keys, which decides which of several
/// faulty values is reported; the order is ours, whatever order the table iterates in.
std::vector<std::pair<const toml::key*, const toml::node*>> sorted_entries(const toml::table& table);

/// Passes a read through, putting `key` in front of a failure's key path.
template <class T>
Read<T> under_key(Read<T> read, std::string_view key) {
  if (!read) read.error().add_outer_key(std::string(key));
  return read;
}

/// One field of a record: its key and how its value is read into the record.
template <class Record>
struct Field {
  std::string_view key;
  std::function<Done(const toml::node&, Record&)> read;
  /// A missing required field fails the read; a missing optional one keeps the record's default.
  bool required = false;
};

/// The field `key`, read with `reader` and stored in `member`.
template <class Record, class Member, class Reader>
Field<Record> field(std::string_view key, Member Record::*member, Reader reader, bool required = false) {
  return {key,
          [member, reader](const toml::node& value, Record& record) -> Done {
            auto read = reader(value);
            if (!read) return std::unexpected(std::move(read.error()));
            record.*member = std::move(*read);
            return {};
          },
          required};
}

/// A record's form: the expectation text of its invalid-type message ("struct BlinkOptions") and
/// its fields in declaration order.
template <class Record>
struct RecordForm {
  std::string expecting;
  std::vector<Field<Record>> fields;
};

TomlError missing_field(const toml::node& at, std::string_view key);
/// "invalid length 0, expected struct WindowOptions with 1 element".
TomlError invalid_length(const toml::array& at, std::string_view expecting, std::size_t fields);
bool is_date_or_time(const toml::node& value);

/// Reads a record over `record`, which holds the defaults: from a table (keys in byte order,
/// unknown keys skipped, then the first missing required field fails), from an array (element i
/// is field i; a required field past the end fails; further elements are ignored), from a
/// date-time (a table without keys); any other value fails with the invalid-type message.
template <class Record>
Read<Record> read_record(const toml::node& value, const RecordForm<Record>& form, Record record = {}) {
  const auto& fields = form.fields;
  if (const toml::array* array = value.as_array()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i < array->size()) {
        if (auto done = fields[i].read(*array->get(i), record); !done) return std::unexpected(std::move(done.error()));
      } else if (fields[i].required) {
        return std::unexpected(invalid_length(*array, form.expecting, fields.size()));
      }
    }
    return record;
  }
  const toml::table* table = value.as_table();
  if (table == nullptr && !is_date_or_time(value)) return std::unexpected(invalid_type(value, form.expecting));
  std::vector<bool> given(fields.size(), false);
  if (table != nullptr) {
    for (const auto& [key, item] : sorted_entries(*table)) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].key != key->str()) continue;
        if (auto done = fields[i].read(*item, record); !done) {
          done.error().add_outer_key(std::string(key->str()));
          return std::unexpected(std::move(done.error()));
        }
        given[i] = true;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !given[i]) return std::unexpected(missing_field(value, fields[i].key));
  }
  return record;
}

/// An enumeration value split into its variant and the value the variant carries.
struct Variant {
  /// Index of the variant in the enumeration's names.
  std::size_t index = 0;
  /// The value under the variant's key in the table form; null in the name form.
  const toml::node* data = nullptr;
};

/// Reads the variant of an enumeration whose variants are named `names`, in the name form
/// (a string) or the table form (exactly one entry, whose key names the variant).
Read<Variant> read_variant(const toml::node& value, std::span<const std::string_view> names);

/// Checks the value of a variant without data: none (the name form), an empty table or an empty
/// array.
Done read_unit(const Variant& variant, std::string_view name);

/// A variant that carries data named by a string alone: "invalid type: unit variant, expected "
/// + `expecting` ("newtype variant", "struct variant").
TomlError unit_variant(const toml::node& at, std::string_view expecting);

}  // namespace quendle::svg::toml_read
