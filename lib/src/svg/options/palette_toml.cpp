/*
 * Reads a colour from a TOML string; a wrong type and text that the hex parser refuses both become
 * errors made from that value.
 */
#include "svg/options/palette_toml.hpp"

#include "styled_text/hex_color.hpp"

namespace quendle::svg::toml_read {

Read<Rgb> read_color(const toml::node& value) {
  const auto* text = value.as_string();
  if (text == nullptr) return std::unexpected(invalid_type(value, "hex color, such as #fed or #a757ff"));
  auto color = styled_text::parse_hex_color(text->get());
  if (!color) return std::unexpected(error_at(value, color.error().message()));
  return *color;
}

}  // namespace quendle::svg::toml_read
