#include "svg/options/toml_read.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <debug_text/debug_string.hpp>
#include <fmt/format.h>
#include <json/number_text.hpp>

namespace quendle::svg::toml_read {
namespace {

TomlRegion region_of(const toml::source_region& source) {
  return {{source.begin.line, source.begin.column}, {source.end.line, source.end.column}};
}

// The kind of a value, as "expected table, found ..." names it.
std::string_view kind_name(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time:
    case toml::node_type::none: break;
  }
  return "datetime";
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

}  // namespace

TomlError error_at(const toml::node& value, std::string message) {
  return TomlError(std::move(message), region_of(value.source()));
}

TomlError error_at(const toml::key& key, std::string message) {
  return TomlError(std::move(message), region_of(key.source()));
}

std::string describe(const toml::node& value) {
  if (const auto* s = value.as_string()) return "string " + debug_text::quoted(s->get());
  if (const auto* i = value.as_integer()) return fmt::format("integer `{}`", json::integer_text(i->get()));
  if (const auto* f = value.as_floating_point()) {
    return fmt::format("floating point `{}`", json::double_plain(f->get()));
  }
  if (const auto* b = value.as_boolean()) return fmt::format("boolean `{}`", b->get() ? "true" : "false");
  if (value.is_array()) return "sequence";
  return "map";
}

TomlError invalid_type(const toml::node& found, std::string_view expecting) {
  return error_at(found, fmt::format("invalid type: {}, expected {}", describe(found), expecting));
}

Read<NonZero<std::size_t>> read_non_zero(const toml::node& value) {
  constexpr std::string_view expecting = "a nonzero usize";
  const auto* integer = value.as_integer();
  if (integer == nullptr) return std::unexpected(invalid_type(value, expecting));
  const std::int64_t number = integer->get();
  if (number <= 0) {
    return std::unexpected(error_at(value, fmt::format("invalid value: {}, expected {}", describe(value), expecting)));
  }
  if constexpr (std::numeric_limits<std::size_t>::max() < std::numeric_limits<std::int64_t>::max()) {
    if (static_cast<std::uint64_t>(number) > std::numeric_limits<std::size_t>::max()) {
      return std::unexpected(error_at(value, std::string(INTEGER_OVERFLOW)));
    }
  }
  return *NonZero<std::size_t>::create(static_cast<std::size_t>(number));
}

Read<double> read_number(const toml::node& value) {
  if (const auto* f = value.as_floating_point()) return f->get();
  if (const auto* i = value.as_integer()) return static_cast<double>(i->get());
  return std::unexpected(invalid_type(value, "f64"));
}

Read<std::string> read_string(const toml::node& value) {
  if (const auto* s = value.as_string()) return s->get();
  return std::unexpected(invalid_type(value, "a string"));
}

std::vector<std::pair<const toml::key*, const toml::node*>> sorted_entries(const toml::table& table) {
  std::vector<std::pair<const toml::key*, const toml::node*>> entries;
  entries.reserve(table.size());
  for (const auto& [key, value] : table) entries.emplace_back(&key, &value);
  // string_view compares through char_traits<char>, which orders bytes as unsigned values.
  std::ranges::sort(entries, {}, [](const auto& entry) { return entry.first->str(); });
  return entries;
}

TomlError missing_field(const toml::node& at, std::string_view key) {
  return error_at(at, fmt::format("missing field `{}`", key));
}

TomlError invalid_length(const toml::array& at, std::string_view expecting, std::size_t fields) {
  return error_at(at, fmt::format("invalid length {}, expected {} with {} element{}", at.size(), expecting, fields,
                                  fields == 1 ? "" : "s"));
}

bool is_date_or_time(const toml::node& value) { return value.is_date() || value.is_time() || value.is_date_time(); }

Read<Variant> read_variant(const toml::node& value, std::span<const std::string_view> names) {
  std::string_view name;
  const toml::node* data = nullptr;
  const toml::key* key = nullptr;
  if (const auto* s = value.as_string()) {
    name = s->get();
  } else if (const auto* table = value.as_table()) {
    if (table->empty()) return std::unexpected(error_at(value, "wanted exactly 1 element, found 0 elements"));
    if (table->size() > 1) return std::unexpected(error_at(value, "wanted exactly 1 element, more than 1 element"));
    key = &table->begin()->first;
    name = key->str();
    data = &table->begin()->second;
  } else {
    return std::unexpected(error_at(value, "wanted string or table"));
  }
  const auto found = std::ranges::find(names, name);
  if (found == names.end()) {
    std::string message = fmt::format("unknown variant `{}`, expected {}", name, expected_names(names));
    return std::unexpected(key != nullptr ? error_at(*key, std::move(message)) : error_at(value, std::move(message)));
  }
  return Variant{static_cast<std::size_t>(found - names.begin()), data};
}

Done read_unit(const Variant& variant, std::string_view name) {
  if (variant.data == nullptr) return {};
  const toml::node& data = *variant.data;
  std::optional<TomlError> error;
  if (const auto* table = data.as_table()) {
    if (!table->empty()) error = error_at(data, "expected empty table");
  } else if (const auto* array = data.as_array()) {
    if (!array->empty()) error = error_at(data, "expected empty array");
  } else {
    error = error_at(data, fmt::format("expected table, found {}", kind_name(data)));
  }
  if (!error) return {};
  error->add_outer_key(std::string(name));
  return std::unexpected(std::move(*error));
}

TomlError unit_variant(const toml::node& at, std::string_view expecting) {
  return error_at(at, fmt::format("invalid type: unit variant, expected {}", expecting));
}

}  // namespace quendle::svg::toml_read
