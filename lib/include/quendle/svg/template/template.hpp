#pragma once

// A ready-to-use template set: the engine's registry with the program's helpers, the common
// partial "_helpers" and one main template, with the rendering options and layout constants.

#include <expected>
#include <string_view>

#include <handlebars/handlebars.hpp>

#include "quendle/svg/data/data.hpp"
#include "quendle/svg/options/options.hpp"

namespace quendle {
class Transcript;
}

namespace quendle::svg {

/// The eight layout constants of the embedded templates (pixels), which they see under "const":
/// BLOCK_MARGIN 6, USER_INPUT_PADDING 2, WINDOW_PADDING 10, FONT_SIZE 14, WINDOW_FRAME_HEIGHT 22,
/// LN_WIDTH 22, LN_PADDING 7, SCROLLBAR_RIGHT_OFFSET 7.
LayoutConstants layout_constants();

/// Built once, then only read: one Template renders any number of transcripts, also from several
/// threads at once.
class Template {
 public:
  /// The default image (HTML inside SVG) with the layout constants.
  explicit Template(TemplateOptions options);
  /// The pure-SVG image (SVG elements only, for viewers without HTML) with the layout constants.
  static Template pure(TemplateOptions options);
  /// `main` (compiled by the caller, see `compile`) as the main template; no layout constants, so
  /// "const" is an empty object for it.
  static Template custom(handlebars::Template main, TemplateOptions options);
  /// Compiles a main template as `custom` expects it: engine defaults, no template name.
  static std::expected<handlebars::Template, handlebars::CompileError> compile(std::string_view text);

  /// Renders `transcript` into `out` as it goes; on failure `out` may hold part of the image. The
  /// error also covers a failing font embedder and a failing writer.
  std::expected<void, handlebars::RenderError> render(const Transcript& transcript, handlebars::Writer& out) const;

  const TemplateOptions& options() const { return options_; }
  const LayoutConstants& constants() const { return constants_; }

 private:
  // Which main template: the embedded ones have partials of their own rendered natively.
  enum class Main { Default, Pure, Custom };
  Template(handlebars::Template main, TemplateOptions options, LayoutConstants constants, Main kind);
  // Whether a rendering writes the outputs from the transcript (the value then holds only the
  // outputs' line breaks).
  bool outputs_from_transcript() const;

  TemplateOptions options_;
  handlebars::Registry handlebars_;
  LayoutConstants constants_;
  Main kind_;
};

}  // namespace quendle::svg
