/*
 * Checks the rendering options and writes them in debug form. Validation takes the plain fields
 * first, then the scroll options if present, then the blink options, and stops at the first value
 * out of range. Values that are merely unusual are logged as warnings and pass. The debug forms
 * are built from the records' field tables, with hand-written ones for the enum and the types that
 * hold alternatives.
 */
#include "quendle/svg/options/options.hpp"

#include <json/number_text.hpp>
#include <tracing/tracing.hpp>

#include "svg/options/debug_fields.hpp"

namespace quendle::svg {
namespace {

constexpr const char* TARGET = "quendle::svg::options";

using Result = std::expected<void, error_chain::Error>;

Result fail(std::string message) { return std::unexpected(error_chain::Error(std::move(message))); }

// Every range test is written as "unless the value is inside", so that NaN, for which all
// comparisons are false, fails each of them.
Result validate_scroll(const ScrollOptions& scroll) {
  if (!(scroll.interval > 0.0)) return fail("interval must be positive");
  if (!(scroll.elision_threshold >= 0.0 && scroll.elision_threshold < 1.0)) {
    return fail("elision_threshold must be in [0, 1)");
  }
  // Equal heights are refused too: 100 against 100 fails, 99 against 100 passes.
  if (!(scroll.min_scrollbar_height.get() < scroll.max_height.get())) {
    return fail("min_scrollbar_height=" + std::to_string(scroll.min_scrollbar_height.get()) +
                " must be lesser than max_height=" + std::to_string(scroll.max_height.get()));
  }
  return {};
}

Result validate_blink(const BlinkOptions& blink) {
  if (!(blink.interval > 0.0)) return fail("interval must be positive");
  if (!(blink.opacity >= 0.0 && blink.opacity <= 1.0)) return fail("opacity must be in [0, 1]");
  return {};
}

// Both nested checks can fail with "interval must be positive"; the added context tells which
// record it came from. Success passes through unchanged.
Result with_context(Result result, const char* context) {
  if (result) return result;
  return std::unexpected(std::move(result.error()).context(context));
}

}  // namespace

std::string TemplateOptions::default_font_family() {
  return "SFMono-Regular, Consolas, Liberation Mono, Menlo, monospace";
}

// A warning may already be logged when a later check fails, since the checks run in order and
// return at the first failure.
std::expected<void, error_chain::Error> TemplateOptions::validate() const {
  // Both ends are excluded here, unlike the blink opacity, which may be exactly 0 or 1.
  if (!(dim_opacity > 0.0 && dim_opacity < 1.0)) {
    return fail("invalid dimmed text opacity (" + json::double_debug(dim_opacity) + "), should be in (0, 1)");
  }
  if (line_height) {
    const double value = *line_height;
    if (!(value > 0.0)) return fail("line_height must be positive");
    if (value > 2.0) {
      TRACING_WARN(TARGET, "line_height is too large, the produced SVG may look broken",
                   tracing::debug("line_height", value));
    }
  }
  if (advance_width) {
    const double value = *advance_width;
    if (!(value > 0.0)) return fail("advance_width must be positive");
    // The quiet range is 0.5 to 0.7 with both ends included: 0.72 and 0.45 each warn, yet neither
    // fails.
    if (value > 0.7) {
      TRACING_WARN(TARGET, "advance_width is too large, the produced SVG may look broken",
                   tracing::debug("advance_width", value));
    } else if (value < 0.5) {
      TRACING_WARN(TARGET, "advance_width is too small, the produced SVG may look broken",
                   tracing::debug("advance_width", value));
    }
  }
  if (scroll) {
    if (auto r = with_context(validate_scroll(*scroll), "invalid scroll options"); !r) return r;
  }
  return with_context(validate_blink(blink), "invalid blink options");
}

std::string debug_form(const BlinkOptions& blink) { return debug_fields(blink).finish(); }
std::string debug_form(const ScrollOptions& scroll) { return debug_fields(scroll).finish(); }
std::string debug_form(const WindowOptions& window) { return debug_fields(window).finish(); }
std::string debug_form(const HardBreakAt& wrap) { return debug_fields(wrap).finish(); }

// The overload is chosen by the type held, so each alternative of the variant needs its own
// `debug_form` to compile.
std::string debug_form(const WrapOptions& wrap) {
  return std::visit([](const auto& variant) { return debug_form(variant); }, wrap);
}

std::string debug_form(LineNumberingScope scope) {
  switch (scope) {
    case LineNumberingScope::EachOutput: return "EachOutput";
    case LineNumberingScope::ContinuousOutputs: return "ContinuousOutputs";
    case LineNumberingScope::Continuous: return "Continuous";
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  return "Continuous";
}

std::string debug_form(const ContinuedLineNumbers& continued) {
  // An empty mark is still a mark; only an absent one means inheriting.
  if (!continued.mark) return "Inherit";
  return "Mark(" + debug_text::debug_string(*continued.mark) + ")";
}

std::string debug_form(const LineNumberingOptions& line_numbers) { return debug_fields(line_numbers).finish(); }

std::string debug_form(const TemplateOptions& options) {
  debug_text::DebugStruct s = debug_fields(options);
  // The embedder is added by hand after the table's fields, so it stands last, and it supplies its
  // own text.
  if (options.font_embedder) {
    s.text_field("font_embedder", "Some(" + options.font_embedder->debug_form() + ")");
  } else {
    s.text_field("font_embedder", "None");
  }
  return s.finish();
}

}  // namespace quendle::svg
