// The TOML form of the rendering options: records read by their tables, a reader per type of
// field, and TemplateOptions::deserialize over them.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <toml++/toml.h>

#include "svg/options/palette_toml.hpp"
#include "quendle/svg/options/options.hpp"
#include "svg/options/toml_parse.hpp"
#include "svg/options/toml_read.hpp"

namespace quendle::svg {
namespace {

using namespace toml_read;

// Declared ahead because `reader_of` takes the addresses of these readers, while `read_by_table`
// leads through `form_of` back to `reader_of`.
Read<WrapOptions> read_wrap(const toml::node& value);
Read<LineNumberingScope> read_scope(const toml::node& value);
Read<ContinuedLineNumbers> read_continued(const toml::node& value);
template <HasFields Record>
Read<Record> read_by_table(const toml::node& value);

// The reader of a field of type T. An optional field is read as its value: it is present exactly
// when its key is, since TOML has no value for absence.
template <class T>
constexpr auto reader_of() {
  // The member's declared type alone settles the reader: a `std::optional<double>` is unwrapped to
  // `double` and gets `read_number`.
  if constexpr (IS_OPTIONAL<T>) {
    return reader_of<typename T::value_type>();
  } else if constexpr (std::is_same_v<T, double>) {
    return &read_number;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return &read_string;
  } else if constexpr (std::is_same_v<T, NonZero<std::size_t>>) {
    return &read_non_zero;
  } else if constexpr (std::is_same_v<T, Rgb>) {
    return &read_color;
  } else if constexpr (std::is_same_v<T, LineNumberingScope>) {
    return &read_scope;
  } else if constexpr (std::is_same_v<T, ContinuedLineNumbers>) {
    return &read_continued;
  } else if constexpr (std::is_same_v<T, WrapOptions>) {
    return &read_wrap;
  } else {
    // What is left must be a record with a field table. Any other type fails the `HasFields`
    // constraint at compile time, so a new scalar type needs a branch of its own above.
    return &read_by_table<T>;
  }
}

// A record's form, made once from its table.
template <HasFields Record>
const RecordForm<Record>& form_of() {
  // Built on the first call for each record type and shared afterwards. A nested record enters
  // only as a function pointer, so its own form is not made until a value of it is read.
  static const RecordForm<Record> form = [] {
    RecordForm<Record> made;
    if constexpr (std::is_same_v<Record, HardBreakAt>) {
      made.expecting = "struct variant WrapOptions::HardBreakAt";
    } else {
      made.expecting = "struct " + std::string(RecordFields<Record>::name);
    }
    // `Member` is deduced from the table entry, which ties the reader to the type of the member it
    // fills.
    for_each_field<Record>([&made]<class Member>(const svg::Field<Record, Member>& f) {
      made.fields.push_back(field(f.key, f.member, reader_of<Member>(), f.rule == FieldRule::Required));
    });
    return made;
  }();
  return form;
}

template <HasFields Record>
Read<Record> read_by_table(const toml::node& value) {
  return read_record(value, form_of<Record>());
}

// The record of `hard_break_at`, the one table of the configuration that refuses keys it does
// not know.
Read<HardBreakAt> read_hard_break_at(const toml::node& value) {
  // A value that is not a table skips the key check and goes straight to `read_record`.
  if (const auto* table = value.as_table()) {
    const toml::key* first = nullptr;
    std::vector<std::string_view> unknown;
    for (const auto& [key, item] : sorted_entries(*table)) {
      // These names repeat the keys of the record's table; a key added there is refused here until
      // this condition and the message below list it too.
      if (key->str() == "chars" || key->str() == "mark") continue;
      // The error is placed at the first unknown key in the order of `sorted_entries`, but the
      // loop goes on so that one message names them all.
      if (first == nullptr) first = key;
      unknown.push_back(key->str());
    }
    if (first != nullptr) {
      return std::unexpected(error_at(
          *first, fmt::format("unexpected keys in table: {}, available keys: chars, mark", fmt::join(unknown, ", "))));
    }
  }
  return read_record(value, form_of<HardBreakAt>());
}

// The matched index is not consulted: the data is read as a `hard_break_at` record whichever name
// matched, so a further name in `WRAP_NAMES` would need a branch here.
Read<WrapOptions> read_wrap(const toml::node& value) {
  auto variant = read_variant(value, WRAP_NAMES);
  if (!variant) return std::unexpected(std::move(variant.error()));
  // Without data there is no table to read the record from, so the name alone is an error.
  if (variant->data == nullptr) return std::unexpected(unit_variant(value, "struct variant"));
  auto wrap = under_key(read_hard_break_at(*variant->data), WRAP_NAMES[0]);
  if (!wrap) return std::unexpected(std::move(wrap.error()));
  return WrapOptions{std::move(*wrap)};
}

Read<LineNumberingScope> read_scope(const toml::node& value) {
  auto variant = read_variant(value, LINE_NUMBERING_SCOPE_NAMES);
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (auto unit = read_unit(*variant, LINE_NUMBERING_SCOPE_NAMES[variant->index]); !unit) {
    return std::unexpected(std::move(unit.error()));
  }
  // The index is cast straight to the enum, so the names must stand in the order of the
  // enumerators' values.
  return static_cast<LineNumberingScope>(variant->index);
}

Read<ContinuedLineNumbers> read_continued(const toml::node& value) {
  auto variant = read_variant(value, CONTINUED_NAMES);
  if (!variant) return std::unexpected(std::move(variant.error()));
  // Index 0 is the inheriting form and any other index is read as a mark, so the order of
  // `CONTINUED_NAMES` matters.
  if (variant->index == 0) {
    if (auto unit = read_unit(*variant, CONTINUED_NAMES[0]); !unit) return std::unexpected(std::move(unit.error()));
    return ContinuedLineNumbers::inherit();
  }
  if (variant->data == nullptr) return std::unexpected(unit_variant(value, "newtype variant"));
  auto mark = under_key(read_string(*variant->data), CONTINUED_NAMES[1]);
  if (!mark) return std::unexpected(std::move(mark.error()));
  return ContinuedLineNumbers::with_mark(std::move(*mark));
}

}  // namespace

// An error from this overload has no document attached, so its `display()` gives the message and
// key path without a quoted line.
std::expected<TemplateOptions, TomlError> TemplateOptions::deserialize(const toml::table& root) {
  return read_record<TemplateOptions>(root, form_of<TemplateOptions>());
}

std::expected<TemplateOptions, TomlError> TemplateOptions::deserialize(std::string_view document) {
  auto root = detail::parse_toml(document);
  // A syntax error already carries the text, attached by `parse_toml`; only errors from reading
  // the values need it added below.
  if (!root) return std::unexpected(std::move(root.error()));
  auto options = deserialize(*root);
  // The error takes its own copy of the text, so it does not depend on the caller's view staying
  // alive.
  if (!options) options.error().set_document(std::string(document));
  return options;
}

}  // namespace quendle::svg
