// Turning the rendering arguments into validated options and the chosen template.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <tracing/tracing.hpp>

#include "files.hpp"
#include "font_face.hpp"
#include "quendle/svg/options/palette.hpp"
#include "quendle/svg/font/subset.hpp"
#include "template_args.hpp"

namespace quendle::cli {

namespace {

constexpr const char* TARGET = "quendle::template";

// Pixels per em in both directions.
constexpr double PIXELS_PER_EM = 14;
constexpr std::size_t MAX_EMBEDDED_FONTS = 2;
// 2^64: the first double above every unsigned 64-bit integer.
constexpr double TWO_TO_THE_64 = 18446744073709551616.0;

static_assert(std::is_same_v<std::size_t, std::uint64_t>, "scroll and wrap sizes are 64-bit");

std::optional<double> in_ems(const std::optional<CssLength>& length) {
  if (!length) return std::nullopt;
  return length->unit == CssLength::Unit::Ems ? length->value : length->value / PIXELS_PER_EM;
}

std::unexpected<error_chain::Error> fail(std::string message) {
  return std::unexpected(error_chain::Error(std::move(message)));
}

// The scroll length in whole pixels: a fraction is rounded (halves away from zero) with a warning;
// negative or NaN, above 2^64, or rounding to zero fail.
std::expected<svg::NonZero<std::size_t>, error_chain::Error> scroll_pixels(const CssLength& length) {
  double pixels = length.unit == CssLength::Unit::Pixels ? length.value : length.value * PIXELS_PER_EM;
  // Also true for infinities and NaN, whose difference is NaN.
  if (pixels - std::trunc(pixels) != 0.0) {
    TRACING_WARN(TARGET, "scroll length is not integer, rounding", tracing::debug("scroll_len", pixels));
    pixels = std::round(pixels);
  }
  if (!(pixels >= 0.0)) return fail("negative scroll length");
  if (pixels > TWO_TO_THE_64) return fail("scroll length is too large");
  // A cast of a double out of the integer's range is undefined: saturate 2^64 by hand.
  const std::uint64_t whole =
      pixels >= TWO_TO_THE_64 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(pixels);
  const auto positive = svg::NonZero<std::size_t>::create(whole);
  if (!positive) return fail("scroll length must be positive");
  return *positive;
}

std::expected<svg::ScrollOptions, error_chain::Error> scroll_options(const TemplateArgs& args) {
  // The record's defaults: the height when --scroll has none, and always the scrollbar's least height.
  svg::ScrollOptions scroll;
  scroll.max_height = args.scroll->value_or(scroll.max_height);
  auto pixels = scroll_pixels(args.scroll_len);
  if (!pixels) return std::unexpected(std::move(pixels.error()));
  scroll.pixels_per_scroll = *pixels;
  scroll.interval = args.scroll_interval.as_secs_f64();
  scroll.elision_threshold = args.scroll_elision_threshold;
  return scroll;
}

std::expected<void, error_chain::Error> set_fonts(TemplateArgs& args, svg::TemplateOptions& options) {
  if (args.embed_font.empty()) {
    if (args.font_family) options.font_family = *args.font_family + ", monospace";
    return {};
  }
  if (args.embed_font.size() > MAX_EMBEDDED_FONTS) {
    return fail("Only 2 fonts can be embedded at the moment (regular + bold or italic)");
  }
  auto first = read_font_face(args.embed_font[0]);
  if (!first) return std::unexpected(std::move(first.error()));
  std::optional<svg::FontFace> second;
  if (args.embed_font.size() == 2) {
    auto face = read_font_face(args.embed_font[1]);
    if (!face) return std::unexpected(std::move(face.error()));
    second = std::move(*face);
  }
  auto subsetter = svg::FontSubsetter::from_faces(std::move(*first), std::move(second));
  if (!subsetter) return std::unexpected(error_chain::Error::from(subsetter.error()));
  // The font's metrics travel in the embedder; the templates use them for unset line height and advance.
  options.font_embedder = std::make_unique<svg::BoxedErrorEmbedder<svg::FontSubsetter>>(std::move(*subsetter));
  return {};
}

// The options from the command line, field by field; only the scroll length and the fonts can fail.
std::expected<svg::TemplateOptions, error_chain::Error> options_from_args(TemplateArgs& args) {
  svg::TemplateOptions options;
  options.line_height = in_ems(args.line_height);
  options.advance_width = in_ems(args.advance_width);
  options.palette = svg::Palette::from_named(args.palette);
  if (args.line_numbers) {
    options.line_numbers = svg::LineNumberingOptions{
        .scope = args.line_numbers->value_or(svg::LineNumberingScope::Continuous),
        .continued = args.continued_mark ? svg::ContinuedLineNumbers::with_mark(std::move(*args.continued_mark))
                                         : svg::ContinuedLineNumbers::inherit(),
    };
  }
  if (args.window_title) options.window = svg::WindowOptions{args.window_title->value_or("")};
  if (args.scroll) {
    auto scroll = scroll_options(args);
    if (!scroll) return std::unexpected(std::move(scroll.error()));
    options.scroll = *scroll;
  }
  if (args.no_wrap) {
    options.wrap = std::nullopt;
  } else {
    options.wrap = svg::HardBreakAt{.chars = args.hard_wrap, .mark = std::move(args.hard_wrap_mark)};
  }
  options.additional_styles = std::move(args.additional_styles).value_or("");
  options.width = args.width;
  options.dim_opacity = args.dim_opacity;
  options.blink = svg::BlinkOptions{.interval = args.blink_interval.as_secs_f64(), .opacity = args.blink_opacity};
  if (auto fonts = set_fonts(args, options); !fonts) return std::unexpected(std::move(fonts.error()));
  TRACING_DEBUG(TARGET, "created template options", tracing::debug("this", options));
  return options;
}

// The options of the file alone, without a font embedder: the other rendering options stay unread.
std::expected<svg::TemplateOptions, error_chain::Error> options_from_config(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) {
    return std::unexpected(
        error_chain::Error("cannot read TOML config from " + quoted_path(path), to_error_chain(text.error())));
  }
  // The error carries the text, so that its display shows the line and column of the fault.
  auto options = svg::TemplateOptions::deserialize(*text);
  if (!options) {
    return std::unexpected(error_chain::Error("failed deserializing TOML config from " + quoted_path(path),
                                              error_chain::Error::from(options.error())));
  }
  return std::move(*options);
}

// The embedded templates carry the layout constants; a template file sees an empty "const".
std::expected<OutputTemplate, error_chain::Error> choose_template(svg::TemplateOptions options, bool pure_svg,
                                                                  const std::optional<std::filesystem::path>& path) {
  using Svg = OutputTemplate::Svg;
  if (!path) {
    return OutputTemplate{pure_svg ? Svg{svg::Template::pure(std::move(options))}
                                   : Svg{svg::Template(std::move(options))}};
  }
  // Only the one-character path selects the data; "./-" names a template file.
  if (path->native() == "-") return OutputTemplate{OutputTemplate::Json{std::move(options)}};
  auto text = read_text_file(*path);
  if (!text) {
    return std::unexpected(
        error_chain::Error("cannot read Handlebars template from " + quoted_path(*path), to_error_chain(text.error())));
  }
  auto compiled = svg::Template::compile(*text);
  if (!compiled) {
    return std::unexpected(error_chain::Error("cannot compile Handlebars template from " + quoted_path(*path),
                                              error_chain::Error::from(compiled.error())));
  }
  return OutputTemplate{Svg{svg::Template::custom(std::move(*compiled), std::move(options))}};
}

}  // namespace

std::expected<TemplateOutput, error_chain::Error> TemplateArgs::into_template() && {
  const bool pure = pure_svg;
  std::optional<std::filesystem::path> tpl = std::move(template_path);
  std::optional<std::filesystem::path> destination = std::move(out);

  auto options = config_path ? options_from_config(*config_path) : options_from_args(*this);
  if (!options) return std::unexpected(std::move(options.error()));
  if (auto valid = options->validate(); !valid) {
    return std::unexpected(std::move(valid.error()).context("template options are invalid"));
  }
  auto chosen = choose_template(std::move(*options), pure, tpl);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  return TemplateOutput{std::move(*chosen), std::move(destination)};
}

}  // namespace quendle::cli
