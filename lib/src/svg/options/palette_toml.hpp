#pragma once

// The TOML reader of a palette's colour ("#fed", "#a757ff"); `TermColors` and `Palette` are read by
// their tables, every field required.

#include <toml++/toml.h>

#include "quendle/svg/options/palette.hpp"
#include "svg/options/toml_read.hpp"

namespace quendle::svg::toml_read {

Read<Rgb> read_color(const toml::node& value);

}  // namespace quendle::svg::toml_read
