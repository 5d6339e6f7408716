#pragma once

// Rendering images in tests, and checking them with real tools: xmllint for well-formedness,
// headless Chromium and rsvg-convert for how they look.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <handlebars/handlebars.hpp>

#include "quendle/svg/font/font_embedder.hpp"
#include "quendle/svg/template/template.hpp"
#include "../fixture.hpp"
#include "quendle/transcript.hpp"

namespace template_test {

/// The image, or "error: " and the render error's message. Every image is checked with xmllint.
std::string render(const quendle::svg::Template& tpl, const quendle::Transcript& transcript);

/// An interaction whose output is given as terminal output (with escape sequences).
svg_test::Step step(std::string input, std::string ansi_output, std::optional<std::int32_t> status = std::nullopt);

/// The first capture group of `pattern` in `text`, or "<none>".
std::string find(const std::string& text, const std::string& pattern);

/// xmllint --noout over the text; the failure shows its complaint.
void expect_well_formed(std::string_view svg);

/// Renders `text` (which may call the common partials) over `data` plus the layout constants,
/// through a registry like the template set's; the output or "error: " and the message.
std::string render_with_partials(std::string_view text, const json::Value& data);

/// An embedder that hands out a fixed font: ascent 1900, descent -500, 2048 units per em,
/// advance 1229, one regular face and, when asked, a bold one.
class StubEmbedder final : public quendle::svg::FontEmbedder {
 public:
  explicit StubEmbedder(bool with_bold = false, double bold_spacing = 0.0)
      : with_bold_(with_bold), bold_spacing_(bold_spacing) {}
  std::string debug_form() const override { return "StubEmbedder"; }
  std::expected<quendle::svg::EmbeddedFont, error_chain::Error> embed_font(quendle::svg::UsedChars) const override;

 private:
  bool with_bold_;
  double bold_spacing_;
};

class FailingEmbedder final : public quendle::svg::FontEmbedder {
 public:
  std::string debug_form() const override { return "FailingEmbedder"; }
  std::expected<quendle::svg::EmbeddedFont, error_chain::Error> embed_font(quendle::svg::UsedChars) const override {
    return std::unexpected(error_chain::Error("no font today"));
  }
};

/// A decoded PNG image, 8 bits per channel, RGBA.
struct Image {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> rgba;

  std::uint32_t pixel(std::size_t x, std::size_t y) const;
  /// Pixels in rows [y0, y1) that differ from `background` (0xRRGGBBAA) by more than a little.
  std::size_t lit(std::size_t y0, std::size_t y1, std::uint32_t background) const;
};

/// The PNG file's image; nothing when it cannot be read (or is of a form this reader skips).
std::optional<Image> read_png(const std::string& path);

/// Chromium's screenshot of the SVG at the given window size; nothing when Chromium fails.
std::optional<Image> chromium_screenshot(std::string_view svg, int width, int height);
/// What a script finds in the SVG as headless Chromium lays it out: `expression` is JavaScript over
/// `document` (the image) whose value is a string, evaluated once the image and its fonts have
/// loaded. Nothing when Chromium fails (or the script throws).
std::optional<std::string> chromium_evaluate(std::string_view svg, std::string_view expression);
/// rsvg-convert's rendering of the SVG; nothing when it fails.
std::optional<Image> rsvg_render(std::string_view svg);

/// A fresh path under the build's temporary folder for this test.
std::string temp_path(std::string_view suffix);

}  // namespace template_test
