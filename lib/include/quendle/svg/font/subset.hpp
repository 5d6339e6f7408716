#pragma once

// Font faces loaded for embedding, the font subsetter that cuts them down to the characters an image
// uses and writes them as WOFF2, and the wrapper that lets it stand behind FontEmbedder.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <error_chain/error.hpp>
#include <font/error.hpp>
#include <font/face.hpp>
#include <debug_text/debug_string.hpp>

#include "quendle/svg/font/font_embedder.hpp"

namespace quendle::svg {

/// The style of a face, from its bold and italic style bits.
enum class FontCategory : std::uint8_t { Regular, Bold, Italic, BoldAndItalic };

/// The error of loading, combining and embedding font faces.
class SubsettingError {
 public:
  enum class Kind : std::uint8_t {
    Parse,
    NoFontFamilyName,
    NoSubsetting,
    NoEmbedding,
    NotMonospace,
    UnsupportedFontCategories,
    MissingChars,
  };

  static SubsettingError parse(font::Error error) { return {Kind::Parse, std::move(error)}; }
  static SubsettingError no_font_family_name() { return {Kind::NoFontFamilyName, std::monostate{}}; }
  static SubsettingError no_subsetting() { return {Kind::NoSubsetting, std::monostate{}}; }
  static SubsettingError no_embedding() { return {Kind::NoEmbedding, std::monostate{}}; }
  static SubsettingError not_monospace() { return {Kind::NotMonospace, std::monostate{}}; }
  static SubsettingError unsupported_font_categories(std::vector<FontCategory> categories) {
    return {Kind::UnsupportedFontCategories, std::move(categories)};
  }
  /// The characters the font lacks, in ascending order, as one text.
  static SubsettingError missing_chars(std::string chars) { return {Kind::MissingChars, std::move(chars)}; }

  Kind kind() const noexcept { return kind_; }
  /// Payload of Parse, which is also the error's source; null for the other kinds.
  const font::Error* parse_error() const noexcept { return std::get_if<font::Error>(&payload_); }
  /// Payload of UnsupportedFontCategories.
  const std::vector<FontCategory>* categories() const noexcept {
    return std::get_if<std::vector<FontCategory>>(&payload_);
  }
  /// Payload of MissingChars.
  const std::string* chars() const noexcept { return std::get_if<std::string>(&payload_); }

  /// The fixed message, such as "provided font is not monospace".
  std::string message() const;

  friend bool operator==(const SubsettingError&, const SubsettingError&) = default;

 private:
  using Payload = std::variant<std::monostate, font::Error, std::vector<FontCategory>, std::string>;
  SubsettingError(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

  Kind kind_;
  Payload payload_;
};

/// One font file loaded for embedding: a parsed face that allows subsetting and embedding, has a
/// family name and a monospace advance.
class FontFace {
 public:
  /// Builds a face from the whole content of a font file (TrueType/OpenType or WOFF2). Checks in this
  /// order: the data parses, the face allows subsetting, it allows more than bitmap embedding, it has
  /// a family name, it is monospace.
  static std::expected<FontFace, SubsettingError> create(std::span<const std::uint8_t> bytes);

  const std::string& family_name() const noexcept { return family_name_; }
  FontCategory category() const noexcept { return category_; }
  /// As the face stores them; `monospace_advance` is always present.
  font::Metrics metrics() const { return face_.metrics(); }
  /// The monospace advance, in font units.
  std::uint16_t advance_width() const noexcept { return advance_width_; }
  const font::Face& face() const noexcept { return face_; }

 private:
  FontFace(font::Face face, std::string family_name, FontCategory category, std::uint16_t advance_width)
      : face_(std::move(face)),
        family_name_(std::move(family_name)),
        category_(category),
        advance_width_(advance_width) {}

  font::Face face_;
  std::string family_name_;
  FontCategory category_;
  std::uint16_t advance_width_;
};

/// The second face of a subsetter: its bold or its italic face.
struct AdditionalFace {
  enum class Kind : std::uint8_t { Bold, Italic };
  Kind kind;
  FontFace face;
};

/// The font embedder over one regular face and at most one bold or italic face: embeds exactly the
/// characters an image uses, as WOFF2. Immutable once built.
class FontSubsetter {
 public:
  /// One regular face, or a regular face and a bold or italic one in either order.
  static std::expected<FontSubsetter, SubsettingError> from_faces(FontFace first_face,
                                                                  std::optional<FontFace> second_face);

  /// Every face cut down to `used_chars` (less line feeds), which every face must map. No characters
  /// give faces with .notdef alone.
  std::expected<EmbeddedFont, SubsettingError> embed_font(UsedChars used_chars) const;

  const std::string& family_name() const noexcept { return family_name_; }
  const FontMetrics& metrics() const noexcept { return metrics_; }
  const FontFace& regular_face() const noexcept { return regular_face_; }
  const std::optional<AdditionalFace>& additional_faces() const noexcept { return additional_faces_; }

 private:
  FontSubsetter(std::string family_name, FontMetrics metrics, FontFace regular_face,
                std::optional<AdditionalFace> additional_faces)
      : family_name_(std::move(family_name)),
        metrics_(metrics),
        regular_face_(std::move(regular_face)),
        additional_faces_(std::move(additional_faces)) {}

  std::string family_name_;
  FontMetrics metrics_;
  FontFace regular_face_;
  std::optional<AdditionalFace> additional_faces_;
};

/// An embedder whose own embed_font fails with an error of its own type, behind FontEmbedder: its
/// errors become error_chain values (through `to_error_chain` where the type has one).
template <class Inner>
class BoxedErrorEmbedder final : public FontEmbedder {
 public:
  explicit BoxedErrorEmbedder(Inner inner) : inner_(std::move(inner)) {}

  std::string debug_form() const override { return "BoxedErrorEmbedder(" + debug_text::debug_string(inner_) + ")"; }
  std::expected<EmbeddedFont, error_chain::Error> embed_font(UsedChars used_chars) const override {
    auto font = inner_.embed_font(std::move(used_chars));
    if (!font) return std::unexpected(error_chain::Error::from(font.error()));
    return std::move(*font);
  }

  const Inner& inner() const noexcept { return inner_; }

 private:
  Inner inner_;
};

/// `Regular`, `BoldAndItalic`, ...
std::string debug_form(FontCategory category);
/// The variant name, with the payload in parentheses: `Parse(Error("..."))`,
/// `UnsupportedFontCategories([Bold, Italic])`, `MissingChars("→")`.
std::string debug_form(const SubsettingError& error);
/// The message over, for Parse, the font library's error.
error_chain::Error to_error_chain(const SubsettingError& error);
/// Non-exhaustive: `FontFace { family_name: .., category: .., variation_axes: .., metrics: .., .. }`.
std::string debug_form(const FontFace& face);
/// `Bold(FontFace { .. })`.
std::string debug_form(const AdditionalFace& face);
std::string debug_form(const FontSubsetter& subsetter);

}  // namespace quendle::svg
