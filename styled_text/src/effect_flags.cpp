/*
 * Writes a set of effect flags as the names of its set bits joined by bars, with bits that have no
 * name added last in hexadecimal.
 */
#include "styled_text/effect_flags.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

namespace styled_text {

std::string debug_form(const EffectFlags& effects) {
  static constexpr std::array<std::pair<EffectFlags, const char*>, 8> names{{
      {EffectFlags::BOLD, "BOLD"},
      {EffectFlags::DIMMED, "DIMMED"},
      {EffectFlags::ITALIC, "ITALIC"},
      {EffectFlags::UNDERLINE, "UNDERLINE"},
      {EffectFlags::BLINK, "BLINK"},
      {EffectFlags::INVERT, "INVERT"},
      {EffectFlags::HIDDEN, "HIDDEN"},
      {EffectFlags::STRIKETHROUGH, "STRIKETHROUGH"},
  }};
  if (effects.is_empty()) return "EffectFlags(0x0)";
  std::string out = "EffectFlags(";
  // Named bits are cleared from rest as they are printed, so what remains after the loop is
  // exactly the unnamed part and no set bit goes unreported.
  std::uint16_t rest = effects.bits();
  bool first = true;
  for (const auto& [flag, name] : names) {
    if (!effects.contains(flag)) continue;
    if (!first) out += " | ";
    out += name;
    first = false;
    rest = static_cast<std::uint16_t>(rest & ~flag.bits());
  }
  if (rest != 0) {
    if (!first) out += " | ";
    out += fmt::format("{:#x}", rest);
  }
  out += ')';
  return out;
}

}  // namespace styled_text
