#pragma once

// The data every template is rendered with: the options plus the transcript cut into display
// lines and style runs. It borrows the options and the transcript for one rendering.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quendle/lib_error.hpp"
#include "quendle/svg/font/font_embedder.hpp"
#include "quendle/svg/options/options.hpp"
#include "quendle/transcript.hpp"
#include "styled_text/rgb.hpp"

namespace quendle::svg {

/// The maker's identification, written into every image.
struct CreatorData {
  std::string_view name;
  std::string_view version;
  std::string_view repo;

  /// "quendle", the product version and the source repository address.
  static CreatorData current();
};

/// A palette index (0-255; the basic colours 0-15 keep their numbers) or an RGB colour.
using SpanColor = std::variant<std::uint8_t, styled_text::Rgb>;

/// One style run of a display line, with flat effect flags. `text` is a slice of the output.
struct SerializedSpan {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool dimmed = false;
  bool strikethrough = false;
  bool inverted = false;
  bool blink = false;
  bool concealed = false;
  std::optional<SpanColor> fg = std::nullopt;
  std::optional<SpanColor> bg = std::nullopt;
  std::string_view text = {};

  friend bool operator==(const SerializedSpan&, const SerializedSpan&) = default;
};

/// Marks a piece that hard wrapping cut off; its line goes on in the next piece.
enum class LineBreak { Hard };

/// One display line, or one piece of a hard-wrapped line.
struct SerializedLine {
  /// Empty for an empty line.
  std::vector<SerializedSpan> spans = {};
  std::optional<LineBreak> br = std::nullopt;

  friend bool operator==(const SerializedLine&, const SerializedLine&) = default;
};

struct SerializedInteraction {
  /// The interaction's input (borrowed, never null).
  const UserInput* input = nullptr;
  std::vector<SerializedLine> output;
  std::optional<std::int32_t> exit_status;
  /// An exit status is present and not 0.
  bool failure = false;
};

struct HandlebarsData {
  CreatorData creator;
  /// The options `render_data` was called on (borrowed, never null).
  const TemplateOptions* options = nullptr;
  std::vector<SerializedInteraction> interactions;
  bool has_failures = false;
  /// Present exactly when the options carry a font embedder.
  std::optional<EmbeddedFont> embedded_font;
};

/// Layout constants of a template, name to value; templates see them under "const".
using LayoutConstants = std::map<std::string, std::uint64_t>;

struct CompleteHandlebarsData {
  HandlebarsData inner;
  /// Borrowed from the template (never null).
  const LayoutConstants* constants = nullptr;
};

/// The data a template renders `transcript` with (TemplateOptions::render_data): the outputs cut
/// into display lines (hard-wrapped as the options say) and style runs, the exit statuses, and the
/// font the embedder makes for the characters used. Borrows both; does not validate; fails only
/// when the font embedder fails (LibError::Kind::FontEmbedding).
std::expected<HandlebarsData, LibError> template_data(const TemplateOptions& options, const Transcript& transcript);

std::string debug_form(const CreatorData& creator);
/// Shows the number of output lines only, and marks the form as leaving fields out.
std::string debug_form(const SerializedInteraction& interaction);
std::string debug_form(const HandlebarsData& data);
std::string debug_form(const CompleteHandlebarsData& data);

}  // namespace quendle::svg
