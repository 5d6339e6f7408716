/*
 * Reads a palette from TOML in three nested steps: a palette's two tables are read as sets of
 * terminal colours, and each colour in them as a hex string. Each level hands the reader below it
 * to its record form.
 */
#include "palette_toml.hpp"

#include "styled_text/hex_color.hpp"

namespace quendle::svg::toml_read {

// Two failures are kept apart: a value that is not a string is a type error naming the expected
// form, while a string that does not parse gives the parser's own message at the value's position.
Read<Rgb> read_color(const toml::node& value) {
  const auto* text = value.as_string();
  if (text == nullptr) return std::unexpected(invalid_type(value, "hex color, such as #fed or #a757ff"));
  auto color = styled_text::parse_hex_color(text->get());
  if (!color) return std::unexpected(error_at(value, color.error().message()));
  return *color;
}

// Every colour is required, so a palette that changes only red must still list the other seven.
Read<TermColors> read_term_colors(const toml::node& value) {
  static const RecordForm<TermColors> form{"struct TermColors",
                                           {
                                               required_field("black", &TermColors::black, read_color),
                                               required_field("red", &TermColors::red, read_color),
                                               required_field("green", &TermColors::green, read_color),
                                               required_field("yellow", &TermColors::yellow, read_color),
                                               required_field("blue", &TermColors::blue, read_color),
                                               required_field("magenta", &TermColors::magenta, read_color),
                                               required_field("cyan", &TermColors::cyan, read_color),
                                               required_field("white", &TermColors::white, read_color),
                                           }};
  return read_record(value, form);
}

Read<Palette> read_palette(const toml::node& value) {
  static const RecordForm<Palette> form{
      "struct Palette",
      {
          required_field("colors", &Palette::colors, read_term_colors),
          required_field("intense_colors", &Palette::intense_colors, read_term_colors),
      }};
  return read_record(value, form);
}

}  // namespace quendle::svg::toml_read
