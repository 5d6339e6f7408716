// The TOML form of the rendering options: one reader per record and enumeration, and
// TemplateOptions::deserialize over them.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <toml++/toml.h>

#include "palette_toml.hpp"
#include "quendle/svg/options.hpp"
#include "toml_parse.hpp"
#include "toml_read.hpp"

namespace quendle::svg {
namespace {

using namespace toml_read;

// The form pairs each TOML key with the member it fills and the reader for its value. Being a
// function-local static, it is built once, on the first call, and shared by later ones, also
// between threads; the other record readers work the same way. Ranges such as opacity in [0, 1]
// are not tested here but in TemplateOptions::validate.
Read<BlinkOptions> read_blink(const toml::node& value) {
  static const RecordForm<BlinkOptions> form{"struct BlinkOptions",
                                             {
                                                 field("interval", &BlinkOptions::interval, read_number),
                                                 field("opacity", &BlinkOptions::opacity, read_number),
                                             }};
  return read_record(value, form);
}

// That min_scrollbar_height stays below max_height concerns two fields at once, so no single field
// reader can test it; validate does.
Read<ScrollOptions> read_scroll(const toml::node& value) {
  static const RecordForm<ScrollOptions> form{
      "struct ScrollOptions",
      {
          field("max_height", &ScrollOptions::max_height, read_non_zero),
          field("min_scrollbar_height", &ScrollOptions::min_scrollbar_height, read_non_zero),
          field("pixels_per_scroll", &ScrollOptions::pixels_per_scroll, read_non_zero),
          field("interval", &ScrollOptions::interval, read_number),
          field("elision_threshold", &ScrollOptions::elision_threshold, read_number),
      }};
  return read_record(value, form);
}

// The title is the one required field among the forms of these options; the others are declared
// with plain field.
Read<WindowOptions> read_window(const toml::node& value) {
  static const RecordForm<WindowOptions> form{"struct WindowOptions",
                                              {required_field("title", &WindowOptions::title, read_string)}};
  return read_record(value, form);
}

// The record of `hard_break_at`, the one table of the configuration that refuses keys it does
// not know.
Read<HardBreakAt> read_hard_break_at(const toml::node& value) {
  // These keys are repeated in the loop below and in its error message. A field added to the form
  // alone would be refused as unknown before read_record ever saw it.
  static const RecordForm<HardBreakAt> form{"struct variant WrapOptions::HardBreakAt",
                                            {
                                                field("chars", &HardBreakAt::chars, read_non_zero),
                                                field("mark", &HardBreakAt::mark, read_string),
                                            }};
  // A value that is not a table skips the key check and goes straight to read_record.
  if (const auto* table = value.as_table()) {
    const toml::key* first = nullptr;
    // The views borrow the text of the table's keys, which outlive them: they are joined into the
    // message before the function returns.
    std::vector<std::string_view> unknown;
    // Unknown keys are gathered before failing, so one message names them all, while its position
    // is that of the first in the order of sorted_entries. With chars, colour and size in the
    // table, chars is skipped and the message lists colour and size.
    for (const auto& [key, item] : sorted_entries(*table)) {
      if (key->str() == "chars" || key->str() == "mark") continue;
      if (first == nullptr) first = key;
      unknown.push_back(key->str());
    }
    if (first != nullptr) {
      return std::unexpected(error_at(
          *first, fmt::format("unexpected keys in table: {}, available keys: chars, mark", fmt::join(unknown, ", "))));
    }
  }
  return read_record(value, form);
}

Read<WrapOptions> read_wrap(const toml::node& value) {
  static constexpr std::string_view names[] = {"hard_break_at"};
  auto variant = read_variant(value, names);
  if (!variant) return std::unexpected(std::move(variant.error()));
  // No data means the variant was named without its table, as in wrap = "hard_break_at", so there
  // is nothing to read the record from.
  if (variant->data == nullptr) return std::unexpected(unit_variant(value, "struct variant"));
  auto wrap = under_key(read_hard_break_at(*variant->data), names[0]);
  if (!wrap) return std::unexpected(std::move(wrap.error()));
  return WrapOptions{std::move(*wrap)};
}

// The two arrays are parallel: the index that read_variant finds in names selects the entry of
// scopes. For "continuous_outputs" it is 1, giving ContinuousOutputs. A new scope must go to the
// same place in both.
Read<LineNumberingScope> read_scope(const toml::node& value) {
  static constexpr std::string_view names[] = {"each_output", "continuous_outputs", "continuous"};
  static constexpr LineNumberingScope scopes[] = {LineNumberingScope::EachOutput, LineNumberingScope::ContinuousOutputs,
                                                  LineNumberingScope::Continuous};
  auto variant = read_variant(value, names);
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (auto unit = read_unit(*variant, names[variant->index]); !unit) return std::unexpected(std::move(unit.error()));
  return scopes[variant->index];
}

// The branches depend on the order of names: index 0 is "inherit", which carries no data, and any
// other index is read as "mark", which needs a string. A third name would need a branch of its
// own.
Read<ContinuedLineNumbers> read_continued(const toml::node& value) {
  static constexpr std::string_view names[] = {"inherit", "mark"};
  auto variant = read_variant(value, names);
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (variant->index == 0) {
    if (auto unit = read_unit(*variant, names[0]); !unit) return std::unexpected(std::move(unit.error()));
    return ContinuedLineNumbers::inherit();
  }
  // A bare "mark" has no text to use, so it is an error rather than an empty mark.
  if (variant->data == nullptr) return std::unexpected(unit_variant(value, "newtype variant"));
  auto mark = under_key(read_string(*variant->data), names[1]);
  if (!mark) return std::unexpected(std::move(mark.error()));
  return ContinuedLineNumbers::with_mark(std::move(*mark));
}

Read<LineNumberingOptions> read_line_numbers(const toml::node& value) {
  static const RecordForm<LineNumberingOptions> form{
      "struct LineNumberingOptions",
      {
          field("scope", &LineNumberingOptions::scope, read_scope),
          field("continued", &LineNumberingOptions::continued, read_continued),
      }};
  return read_record(value, form);
}

// Nested tables are read by naming their reader as the field's reader, so the whole tree is read
// from this one form. The font_embedder member has no entry, so a document cannot set it.
const RecordForm<TemplateOptions>& options_form() {
  static const RecordForm<TemplateOptions> form{
      "struct TemplateOptions",
      {
          field("width", &TemplateOptions::width, read_non_zero),
          field("line_height", &TemplateOptions::line_height, read_number),
          field("advance_width", &TemplateOptions::advance_width, read_number),
          field("palette", &TemplateOptions::palette, read_palette),
          field("dim_opacity", &TemplateOptions::dim_opacity, read_number),
          field("blink", &TemplateOptions::blink, read_blink),
          field("additional_styles", &TemplateOptions::additional_styles, read_string),
          field("font_family", &TemplateOptions::font_family, read_string),
          field("window", &TemplateOptions::window, read_window),
          field("scroll", &TemplateOptions::scroll, read_scroll),
          field("wrap", &TemplateOptions::wrap, read_wrap),
          field("line_numbers", &TemplateOptions::line_numbers, read_line_numbers),
      }};
  return form;
}

}  // namespace

// Reads only: validate is not called, so a caller that needs the ranges checked has to call it on
// the result.
std::expected<TemplateOptions, TomlError> TemplateOptions::deserialize(const toml::table& root) {
  return read_record<TemplateOptions>(root, options_form());
}

// Parses the text, then hands the table to the overload above. Syntax errors from parse_toml are
// returned as they come.
std::expected<TemplateOptions, TomlError> TemplateOptions::deserialize(std::string_view document) {
  auto root = detail::parse_toml(document);
  if (!root) return std::unexpected(std::move(root.error()));
  auto options = deserialize(*root);
  // The overload for tables never sees the source text, so it is attached to the error here. The
  // copy is made only on failure and does not depend on the caller's buffer.
  if (!options) options.error().set_document(std::string(document));
  return options;
}

}  // namespace quendle::svg
