#pragma once

// The TOML readers of a palette: a colour ("#fed", "#a757ff"), the eight colours of a
// `TermColors` and the two colour tables of a `Palette`, every field required.

#include <toml++/toml.h>

#include "quendle/svg/palette.hpp"
#include "toml_read.hpp"

namespace quendle::svg::toml_read {

Read<Rgb> read_color(const toml::node& value);
Read<TermColors> read_term_colors(const toml::node& value);
Read<Palette> read_palette(const toml::node& value);

}  // namespace quendle::svg::toml_read
