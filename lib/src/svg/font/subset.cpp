/*
 * Checks monospace font faces, cuts them down to the characters a transcript uses and packs each
 * as WOFF2. FontFace::create parses and vets the bytes of one face; FontSubsetter::from_faces
 * sorts one or two faces into a regular one and an optional bold or italic one and derives the
 * common metrics; embed_font then subsets what the subsetter holds. Failures travel as
 * SubsettingError, which gets its message, debug form and error chain here. The two FontSubsetter
 * steps each run in a tracing span and log their outcome.
 */
#include "quendle/svg/font/subset.hpp"

#include <font/woff2.hpp>
#include <debug_text/debug_struct.hpp>
#include <tracing/tracing.hpp>
#include <unicode/utf8.hpp>

namespace quendle::svg {

namespace {

constexpr const char* target = "quendle::svg::subset";
constexpr const char* kWoff2MimeType = "font/woff2";

FontCategory category_of(font::StyleBits bits) {
  // Tested first, or a bold italic face would pass for a plain bold one, which from_faces accepts
  // as a second face.
  if (bits.bold && bits.italic) return FontCategory::BoldAndItalic;
  if (bits.bold) return FontCategory::Bold;
  if (bits.italic) return FontCategory::Italic;
  return FontCategory::Regular;
}

// `{'a', 'b'}`, as a set of characters shows itself.
std::string chars_debug(const UsedChars& chars) {
  std::string out = "{";
  for (char32_t c : chars) {
    // More than the opening brace means that a character is already there; an empty set gives
    // "{}".
    if (out.size() > 1) out += ", ";
    out += debug_text::quoted_char(c);
  }
  return out + "}";
}

// One face cut down to the characters, as WOFF2; every character must be in the face.
std::expected<std::vector<std::uint8_t>, SubsettingError> embed_face(const FontFace& face, const UsedChars& chars) {
  // Gathers the absent characters before failing, so that the error names them all and not just
  // the first.
  std::string missing;
  for (char32_t c : chars) {
    const auto glyph = face.face().glyph(c);
    // Glyph 0 is the font's "missing glyph" box, so a character mapped to it counts as absent.
    if (!glyph || *glyph == 0) unicode::append_utf8(missing, c);
  }
  if (!missing.empty()) return std::unexpected(SubsettingError::missing_chars(std::move(missing)));

  const std::vector<char32_t> list(chars.begin(), chars.end());
  auto subset = face.face().subset(list);
  // Failures of the subsetting and of the WOFF2 writer are carried as Parse too, the kind that
  // holds a font::Error.
  if (!subset) return std::unexpected(SubsettingError::parse(std::move(subset.error())));
  auto woff2 = font::write_woff2(*subset);
  if (!woff2) return std::unexpected(SubsettingError::parse(std::move(woff2.error())));
  return std::move(*woff2);
}

// Success is logged by its debug form, so T needs one; an embedded font then shows the lengths of
// its faces' data. A failure is logged by its message.
template <class T>
void log_outcome(const std::expected<T, SubsettingError>& result) {
  if (result) {
    TRACING_INFO(target, "returned", tracing::debug("return", *result));
  } else {
    TRACING_ERROR(target, "failed", tracing::display("error", result.error().message()));
  }
}

// The font library's error with the failures beneath it.
error_chain::Error chain_of(const font::Error& error) {
  if (error.cause() == nullptr) return error_chain::Error(error.message());
  return error_chain::Error(error.message(), chain_of(*error.cause()));
}

}  // namespace

std::string SubsettingError::message() const {
  // parse_error(), categories() and chars() are each dereferenced just under the kind they belong
  // to; keep that pairing when adding a kind.
  switch (kind_) {
    case Kind::Parse: return "error parsing font: " + parse_error()->message();
    case Kind::NoFontFamilyName: return "no family name in font file";
    case Kind::NoSubsetting: return "subsetting is disallowed by font permissions";
    case Kind::NoEmbedding: return "embedding is disallowed by font permissions";
    case Kind::NotMonospace: return "provided font is not monospace";
    case Kind::UnsupportedFontCategories:
      return "unsupported font categories in the provided font faces: " + debug_text::debug_string(*categories());
    case Kind::MissingChars: {
      // Escaped as in debug forms (without the quotes), so that white space and controls show.
      const std::string shown = debug_text::quoted(*chars());
      // Drops the first and last character, the quotes: a quoted "ab" is four characters long, and
      // substr(1, 2) leaves ab.
      return "font misses glyphs for chars used in transcript: " + shown.substr(1, shown.size() - 2);
    }
  }
  return {};
}

std::string debug_form(FontCategory category) {
  switch (category) {
    case FontCategory::Regular: return "Regular";
    case FontCategory::Bold: return "Bold";
    case FontCategory::Italic: return "Italic";
    case FontCategory::BoldAndItalic: return "BoldAndItalic";
  }
  return {};
}

// A kind with a payload shows it in parentheses. Missing characters keep their quotes here, as in
// MissingChars("ab"), unlike in message().
std::string debug_form(const SubsettingError& error) {
  using Kind = SubsettingError::Kind;
  switch (error.kind()) {
    case Kind::Parse: return "Parse(" + debug_text::debug_string(*error.parse_error()) + ")";
    case Kind::NoFontFamilyName: return "NoFontFamilyName";
    case Kind::NoSubsetting: return "NoSubsetting";
    case Kind::NoEmbedding: return "NoEmbedding";
    case Kind::NotMonospace: return "NotMonospace";
    case Kind::UnsupportedFontCategories:
      return "UnsupportedFontCategories(" + debug_text::debug_string(*error.categories()) + ")";
    case Kind::MissingChars: return "MissingChars(" + debug_text::quoted(*error.chars()) + ")";
  }
  return {};
}

error_chain::Error to_error_chain(const SubsettingError& error) {
  // Just a parse error has a source. Its chain reads "error parsing font: X", then X itself, then
  // the causes of X; the other kinds give a single link.
  if (const font::Error* source = error.parse_error()) return error_chain::Error(error.message(), chain_of(*source));
  return error_chain::Error(error.message());
}

// The checks run in a fixed order, and a font that fails several reports the first: parsing,
// permissions, family name, equal widths.
std::expected<FontFace, SubsettingError> FontFace::create(std::span<const std::uint8_t> bytes) {
  auto face = font::Face::parse(bytes);
  if (!face) return std::unexpected(SubsettingError::parse(std::move(face.error())));
  // Only the two restricting bits; the usage value in the low bits of fsType is not looked at.
  const font::Permissions permissions = face->permissions();
  if (permissions.no_subsetting) return std::unexpected(SubsettingError::no_subsetting());
  // A font that lets only its bitmaps be embedded is treated as one that forbids embedding.
  if (permissions.bitmap_embedding_only) return std::unexpected(SubsettingError::no_embedding());
  auto family_name = face->family_name();
  if (!family_name) return std::unexpected(SubsettingError::no_font_family_name());
  // Empty when the glyphs share no single advance; otherwise kept as the face's advance width,
  // from which from_faces works out the spacing.
  const auto advance = face->metrics().monospace_advance;
  if (!advance) return std::unexpected(SubsettingError::not_monospace());
  // Read in a statement of its own, before the return moves the face away.
  const FontCategory category = category_of(face->style_bits());
  return FontFace(std::move(*face), std::move(*family_name), category, *advance);
}

// Takes the faces in either order, but one must be regular: regular with bold and italic with
// regular both pass, while bold alone, bold with italic, or two regular faces are refused with
// their categories.
std::expected<FontSubsetter, SubsettingError> FontSubsetter::from_faces(FontFace first_face,
                                                                        std::optional<FontFace> second_face) {
  TRACING_SPAN(span, tracing::Level::Info, target, "from_faces", tracing::debug("first_face", first_face),
               tracing::debug("second_face", second_face));
  // The lambda is called at once, so that each early return still passes through log_outcome
  // below.
  auto result = [&]() -> std::expected<FontSubsetter, SubsettingError> {
    // Kept as a value because first_face may be moved from before the category is last used.
    const FontCategory first = first_face.category();
    std::optional<FontFace> regular;
    std::optional<AdditionalFace> additional;
    if (!second_face) {
      if (first != FontCategory::Regular) return std::unexpected(SubsettingError::unsupported_font_categories({first}));
      regular = std::move(first_face);
    } else {
      const FontCategory second = second_face->category();
      // Empty for a regular and for a bold italic face, neither of which can be the additional
      // one.
      auto kind_of = [](FontCategory c) -> std::optional<AdditionalFace::Kind> {
        if (c == FontCategory::Bold) return AdditionalFace::Kind::Bold;
        if (c == FontCategory::Italic) return AdditionalFace::Kind::Italic;
        return std::nullopt;
      };
      if (first == FontCategory::Regular && kind_of(second)) {
        regular = std::move(first_face);
        additional = AdditionalFace{*kind_of(second), std::move(*second_face)};
      } else if (second == FontCategory::Regular && kind_of(first)) {
        regular = std::move(*second_face);
        additional = AdditionalFace{*kind_of(first), std::move(first_face)};
      } else {
        return std::unexpected(SubsettingError::unsupported_font_categories({first, second}));
      }
    }

    // Size, ascent and descent come from the regular face alone; the additional one adds just its
    // spacing.
    const font::Metrics regular_metrics = regular->metrics();
    FontMetrics metrics;
    metrics.units_per_em = regular_metrics.units_per_em;
    metrics.advance_width = regular->advance_width();
    metrics.ascent = regular_metrics.ascent;
    metrics.descent = regular_metrics.descent;
    if (additional) {
      // In ems, the difference between the two advances. With 600 for the regular face, 620 for
      // the bold one and 1000 units per em it is (600 - 620) / 1000 = -0.02. Converting to double
      // before subtracting lets a wider second face give a negative value.
      const double spacing =
          (double(regular->advance_width()) - double(additional->face.advance_width())) / metrics.units_per_em;
      (additional->kind == AdditionalFace::Kind::Bold ? metrics.bold_spacing : metrics.italic_spacing) = spacing;
    }
    TRACING_INFO(target, "using font metrics", tracing::debug("metrics", metrics));
    // Copied out first, since the next call moves the regular face, and the order in which
    // arguments are evaluated is not fixed.
    std::string family_name = regular->family_name();
    return FontSubsetter(std::move(family_name), metrics, std::move(*regular), std::move(additional));
  }();
  log_outcome(result);
  return result;
}

// Takes the set by value because it removes characters from it; the span shows the set as it was
// passed in.
std::expected<EmbeddedFont, SubsettingError> FontSubsetter::embed_font(UsedChars used_chars) const {
  TRACING_SPAN(span, tracing::Level::Info, target, "embed_font", tracing::Field{"used_chars", chars_debug(used_chars)});
  auto result = [&]() -> std::expected<EmbeddedFont, SubsettingError> {
    // Line feeds, carriage returns and tabs are never drawn as glyphs: white space of XML, or what SVG
    // renderers show as a space.
    used_chars.erase(U'\n');
    used_chars.erase(U'\r');
    used_chars.erase(U'\t');
    // The set must be trimmed by now: embed_face would report a line feed without a glyph as
    // missing and fail the whole font.
    auto regular = embed_face(regular_face_, used_chars);
    if (!regular) return std::unexpected(std::move(regular.error()));
    std::vector<EmbeddedFontFace> faces;
    // With a regular face alone both style marks stay unset; they are filled in just where a
    // second face has to be told apart.
    faces.push_back(EmbeddedFontFace{kWoff2MimeType, std::move(*regular), std::nullopt, std::nullopt});
    if (additional_faces_) {
      // Gets the full set, not just the characters shown in this style, so a character that this
      // face lacks fails the call even if the regular face has it.
      auto data = embed_face(additional_faces_->face, used_chars);
      if (!data) return std::unexpected(std::move(data.error()));
      if (additional_faces_->kind == AdditionalFace::Kind::Bold) {
        faces.push_back(EmbeddedFontFace{kWoff2MimeType, std::move(*data), true, std::nullopt});
        // The regular face was pushed first, so front() is that one. With a bold face the pair
        // reads is_bold false and true, and is_italic stays unset on both.
        faces.front().is_bold = false;
      } else {
        faces.push_back(EmbeddedFontFace{kWoff2MimeType, std::move(*data), std::nullopt, true});
        faces.front().is_italic = false;
      }
    }
    // Name and metrics are copied from the const subsetter, which can therefore embed again for
    // another set of characters.
    return EmbeddedFont{family_name_, metrics_, std::move(faces)};
  }();
  log_outcome(result);
  return result;
}

// Ends as non-exhaustive because the advance width is left out.
std::string debug_form(const FontFace& face) {
  return debug_text::DebugStruct("FontFace")
      .field("family_name", face.family_name())
      .field("category", face.category())
      .field("variation_axes", face.face().variation_axes())
      .field("metrics", face.metrics())
      .finish_non_exhaustive();
}

// Wraps the face's form in its kind, as in "Bold(" and the form and ")".
std::string debug_form(const AdditionalFace& face) {
  return std::string(face.kind == AdditionalFace::Kind::Bold ? "Bold(" : "Italic(") + debug_form(face.face) + ")";
}

std::string debug_form(const FontSubsetter& subsetter) {
  return debug_text::DebugStruct("FontSubsetter")
      .field("family_name", subsetter.family_name())
      .field("metrics", subsetter.metrics())
      .field("regular_face", subsetter.regular_face())
      .field("additional_faces", subsetter.additional_faces())
      .finish();
}

}  // namespace quendle::svg
