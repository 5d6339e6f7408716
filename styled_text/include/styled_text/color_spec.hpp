#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "styled_text/rgb.hpp"

namespace styled_text {

// A terminal colour: one of the 16 basic colours, an index into the 256-colour palette, or an RGB triple.
class ColorSpec {
 public:
  enum class Kind : std::uint8_t { Ansi, Indexed, Rgb };

  // Basic colours: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; 8..15 are the
  // bright forms of the same eight. An index above 15 is a programming error and aborts.
  static constexpr ColorSpec ansi(std::uint8_t index) noexcept {
    if (index > 15) bad_basic_index();
    return ColorSpec{Kind::Ansi, index, 0, 0};
  }
  static constexpr ColorSpec indexed(std::uint8_t index) noexcept { return ColorSpec{Kind::Indexed, index, 0, 0}; }
  static constexpr ColorSpec rgb(Rgb color) noexcept { return ColorSpec{Kind::Rgb, color.r, color.g, color.b}; }
  static constexpr ColorSpec rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
    return ColorSpec{Kind::Rgb, r, g, b};
  }

  constexpr Kind kind() const noexcept { return kind_; }
  // The basic colour index (0..15) of an `Ansi` colour.
  constexpr std::optional<std::uint8_t> as_ansi() const noexcept {
    return kind_ == Kind::Ansi ? std::optional<std::uint8_t>{v0_} : std::nullopt;
  }
  // The palette index of an `Indexed` colour.
  constexpr std::optional<std::uint8_t> as_indexed() const noexcept {
    return kind_ == Kind::Indexed ? std::optional<std::uint8_t>{v0_} : std::nullopt;
  }
  constexpr std::optional<Rgb> as_rgb() const noexcept {
    return kind_ == Kind::Rgb ? std::optional<Rgb>{Rgb{v0_, v1_, v2_}} : std::nullopt;
  }

  // The word of the rich-markup form: "red", "red!" (bright), "color208", "#fed".
  std::string rich_token() const;

  friend constexpr bool operator==(const ColorSpec& a, const ColorSpec& b) noexcept {
    // One word compare: style comparison sits on the builder's hot path.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  }

 private:
  [[noreturn]] static void bad_basic_index() noexcept;
  constexpr ColorSpec(Kind kind, std::uint8_t v0, std::uint8_t v1, std::uint8_t v2) noexcept
      : kind_{kind}, v0_{v0}, v1_{v1}, v2_{v2} {}

  // Unused bytes stay zero so that comparison is plain member-wise equality.
  Kind kind_;
  std::uint8_t v0_;
  std::uint8_t v1_;
  std::uint8_t v2_;
};

// "Ansi(1)", "Indexed(208)", "Rgb(Rgb(1, 2, 3))"
std::string debug_form(const ColorSpec& color);

}  // namespace styled_text
