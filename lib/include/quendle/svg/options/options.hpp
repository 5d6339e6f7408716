#pragma once

// The rendering options of an SVG image, their defaults and their validation. Each record's table
// (RecordFields) follows it: adding an option is its member and one row of that table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <error_chain/error.hpp>
#include <toml++/impl/forward_declarations.h>  // toml::table, without the whole parser

#include "quendle/svg/font/font_embedder.hpp"
#include "quendle/svg/options/non_zero.hpp"
#include "quendle/svg/options/palette.hpp"
#include "quendle/svg/options/record_fields.hpp"
#include "quendle/svg/options/toml_error.hpp"

namespace quendle::svg {

struct BlinkOptions {
  /// Seconds between blinking keyframes.
  double interval = 1.0;
  /// The lower opacity of blinking text, in [0, 1].
  double opacity = 0.7;

  friend bool operator==(const BlinkOptions&, const BlinkOptions&) = default;
};

template <>
struct RecordFields<BlinkOptions> {
  static constexpr std::string_view name = "BlinkOptions";
  static constexpr void visit(auto&& f) {
    f(Field{"interval", &BlinkOptions::interval});
    f(Field{"opacity", &BlinkOptions::opacity});
  }
};

struct ScrollOptions {
  /// Pixels: the image height above which scrolling is used, and the visible height.
  NonZero<std::size_t> max_height = 342;
  /// Pixels; must be below `max_height`.
  NonZero<std::size_t> min_scrollbar_height = 14;
  NonZero<std::size_t> pixels_per_scroll = 52;
  /// Seconds between scroll keyframes.
  double interval = 4.0;
  /// Fraction of `pixels_per_scroll` below which a last step is merged into the one before; [0, 1).
  double elision_threshold = 0.25;

  friend bool operator==(const ScrollOptions&, const ScrollOptions&) = default;
};

template <>
struct RecordFields<ScrollOptions> {
  static constexpr std::string_view name = "ScrollOptions";
  static constexpr void visit(auto&& f) {
    f(Field{"max_height", &ScrollOptions::max_height});
    f(Field{"min_scrollbar_height", &ScrollOptions::min_scrollbar_height});
    f(Field{"pixels_per_scroll", &ScrollOptions::pixels_per_scroll});
    f(Field{"interval", &ScrollOptions::interval});
    f(Field{"elision_threshold", &ScrollOptions::elision_threshold});
  }
};

struct WindowOptions {
  /// May be empty: the frame then has an empty title.
  std::string title;

  friend bool operator==(const WindowOptions&, const WindowOptions&) = default;
};

template <>
struct RecordFields<WindowOptions> {
  static constexpr std::string_view name = "WindowOptions";
  static constexpr void visit(auto&& f) { f(Field{"title", &WindowOptions::title, FieldRule::Required}); }
};

/// Break output lines after `chars` display columns and end each broken piece with `mark`.
struct HardBreakAt {
  NonZero<std::size_t> chars = 80;
  std::string mark = "\u00bb";

  friend bool operator==(const HardBreakAt&, const HardBreakAt&) = default;
};

template <>
struct RecordFields<HardBreakAt> {
  static constexpr std::string_view name = "HardBreakAt";
  static constexpr void visit(auto&& f) {
    f(Field{"chars", &HardBreakAt::chars});
    f(Field{"mark", &HardBreakAt::mark});
  }
};

/// How long output lines are broken; the only way is `HardBreakAt`.
using WrapOptions = std::variant<HardBreakAt>;
/// The names of the ways, by index, in the configuration file and the template data.
inline constexpr std::array<std::string_view, 1> WRAP_NAMES = {"hard_break_at"};

enum class LineNumberingScope {
  /// Each output numbered on its own; inputs not numbered.
  EachOutput,
  /// One numbering over all outputs; inputs not numbered.
  ContinuousOutputs,
  /// One numbering over all displayed inputs and outputs.
  Continuous,
};

/// The names of the scopes, by value, in the configuration file and the template data.
inline constexpr std::array<std::string_view, 3> LINE_NUMBERING_SCOPE_NAMES = {"each_output", "continuous_outputs",
                                                                               "continuous"};

/// How the continuation lines of a hard-wrapped line are numbered: `Inherit` (like any line) or
/// `Mark` (the text, possibly empty, shown instead of a number).
struct ContinuedLineNumbers {
  /// Absent for `Inherit`.
  std::optional<std::string> mark;

  static ContinuedLineNumbers inherit() { return {}; }
  static ContinuedLineNumbers with_mark(std::string text) { return {std::move(text)}; }
  bool is_inherit() const { return !mark.has_value(); }

  friend bool operator==(const ContinuedLineNumbers&, const ContinuedLineNumbers&) = default;
};

/// The names of `Inherit` and `Mark` in the configuration file and the template data.
inline constexpr std::array<std::string_view, 2> CONTINUED_NAMES = {"inherit", "mark"};

struct LineNumberingOptions {
  LineNumberingScope scope = LineNumberingScope::Continuous;
  ContinuedLineNumbers continued;

  friend bool operator==(const LineNumberingOptions&, const LineNumberingOptions&) = default;
};

template <>
struct RecordFields<LineNumberingOptions> {
  static constexpr std::string_view name = "LineNumberingOptions";
  static constexpr void visit(auto&& f) {
    f(Field{"scope", &LineNumberingOptions::scope});
    f(Field{"continued", &LineNumberingOptions::continued});
  }
};

/// Every rendering option of an image. Ranges other than the non-zero integers are only checked
/// by `validate`, which callers run once the options are complete. Move-only (it owns the
/// embedder).
struct TemplateOptions {
  /// Console width in pixels.
  NonZero<std::size_t> width = 720;
  /// In ems; absent: the template decides.
  std::optional<double> line_height;
  /// In ems; absent: the template decides.
  std::optional<double> advance_width;
  Palette palette;
  /// Opacity of dimmed text; valid strictly between 0 and 1.
  double dim_opacity = 0.7;
  BlinkOptions blink;
  /// CSS put at the start of the image's style element.
  std::string additional_styles;
  std::string font_family = default_font_family();
  std::optional<WindowOptions> window;
  std::optional<ScrollOptions> scroll;
  /// Absent: no wrapping.
  std::optional<WrapOptions> wrap = WrapOptions{};
  std::optional<LineNumberingOptions> line_numbers;
  std::unique_ptr<FontEmbedder> font_embedder;

  /// "SFMono-Regular, Consolas, Liberation Mono, Menlo, monospace".
  static std::string default_font_family();

  /// Reads options from the root table of a TOML document: keys as the field names, every key
  /// optional, unknown keys skipped at every level (so never a font embedder). Stops at the first
  /// fault; neither logs nor validates. The error carries no document text: attach it to show the
  /// faulty line.
  static std::expected<TemplateOptions, TomlError> deserialize(const toml::table& root);
  /// Parses `document` and reads options from it; syntax errors come back the same way, and every
  /// error has the text attached. Callers that read the text from a file check first that it is
  /// UTF-8 (validate_toml_text).
  static std::expected<TemplateOptions, TomlError> deserialize(std::string_view document);

  /// Checks the ranges in a fixed order and returns the first failure; logs warnings (target
  /// quendle::svg::options) for legal values likely to look broken. NaN fails every range check.
  std::expected<void, error_chain::Error> validate() const;

  /// The data a template renders `transcript` with: the template data's svg::template_data
  /// (quendle/svg/data/data.hpp, which callers include), found beside the options' type, so that the
  /// options need nothing of the data. Borrows both; does not validate; fails only when the font
  /// embedder fails (LibError::Kind::FontEmbedding).
  template <class Transcript>
  auto render_data(const Transcript& transcript) const {
    return template_data(*this, transcript);
  }
};

/// Every option but the font embedder, which is never written nor read from a file.
template <>
struct RecordFields<TemplateOptions> {
  static constexpr std::string_view name = "TemplateOptions";
  static constexpr void visit(auto&& f) {
    f(Field{"width", &TemplateOptions::width});
    f(Field{"line_height", &TemplateOptions::line_height});
    f(Field{"advance_width", &TemplateOptions::advance_width});
    f(Field{"palette", &TemplateOptions::palette});
    f(Field{"dim_opacity", &TemplateOptions::dim_opacity});
    f(Field{"blink", &TemplateOptions::blink});
    f(Field{"additional_styles", &TemplateOptions::additional_styles, FieldRule::OmittedWhenEmpty});
    f(Field{"font_family", &TemplateOptions::font_family});
    f(Field{"window", &TemplateOptions::window});
    f(Field{"scroll", &TemplateOptions::scroll, FieldRule::OmittedWhenEmpty});
    f(Field{"wrap", &TemplateOptions::wrap});
    f(Field{"line_numbers", &TemplateOptions::line_numbers});
  }
};

std::string debug_form(const BlinkOptions& blink);
std::string debug_form(const ScrollOptions& scroll);
std::string debug_form(const WindowOptions& window);
std::string debug_form(const HardBreakAt& wrap);
std::string debug_form(const WrapOptions& wrap);
std::string debug_form(LineNumberingScope scope);
std::string debug_form(const ContinuedLineNumbers& continued);
std::string debug_form(const LineNumberingOptions& line_numbers);
std::string debug_form(const TemplateOptions& options);

}  // namespace quendle::svg
