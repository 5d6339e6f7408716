/*
 * Keeps a set of text effects in one 16-bit value, with one bit per named effect. Sets are built
 * by joining the named constants or from raw bits, and the operators return new sets while insert,
 * remove and |= change the set in place. Everything but the debug text is constexpr, so sets can
 * be built and compared at compile time.
 */
#pragma once

#include <cstdint>
#include <string>

namespace styled_text {

// Bit set of text effects. The bit values also fix the order in which the ANSI writer emits them.
class EffectFlags {
 public:
  // Only declared here, because the class is still incomplete inside its own body; the constexpr
  // definitions follow it.
  static const EffectFlags BOLD;
  static const EffectFlags DIMMED;
  static const EffectFlags ITALIC;
  static const EffectFlags UNDERLINE;
  static const EffectFlags BLINK;
  static const EffectFlags INVERT;
  static const EffectFlags HIDDEN;
  static const EffectFlags STRIKETHROUGH;

  constexpr EffectFlags() noexcept = default;
  // Takes the bits as they are, so bits without a named effect are kept and count in is_empty and
  // ==.
  static constexpr EffectFlags from_bits(std::uint16_t bits) noexcept { return EffectFlags{bits}; }

  constexpr std::uint16_t bits() const noexcept { return bits_; }
  constexpr bool is_empty() const noexcept { return bits_ == 0; }
  // True when every flag of `other` is set here.
  constexpr bool contains(EffectFlags other) const noexcept { return (bits_ & other.bits_) == other.bits_; }
  constexpr void insert(EffectFlags other) noexcept { bits_ |= other.bits_; }
  // The complement is computed as int, so it is cut back to 16 bits before masking. Removing
  // 0x0001 from 0x0005 leaves 0x0004, and removing an unset flag changes nothing.
  constexpr void remove(EffectFlags other) noexcept { bits_ &= static_cast<std::uint16_t>(~other.bits_); }

  friend constexpr EffectFlags operator|(EffectFlags a, EffectFlags b) noexcept {
    // The operands are promoted to int, and brace initialisation refuses the narrowing without
    // this cast.
    return EffectFlags{static_cast<std::uint16_t>(a.bits_ | b.bits_)};
  }
  friend constexpr EffectFlags operator&(EffectFlags a, EffectFlags b) noexcept {
    return EffectFlags{static_cast<std::uint16_t>(a.bits_ & b.bits_)};
  }
  constexpr EffectFlags& operator|=(EffectFlags other) noexcept {
    insert(other);
    return *this;
  }
  friend constexpr bool operator==(const EffectFlags&, const EffectFlags&) = default;

 private:
  constexpr explicit EffectFlags(std::uint16_t bits) noexcept : bits_{bits} {}

  std::uint16_t bits_ = 0;
};

inline constexpr EffectFlags EffectFlags::BOLD{0x0001};
inline constexpr EffectFlags EffectFlags::DIMMED{0x0002};
inline constexpr EffectFlags EffectFlags::ITALIC{0x0004};
inline constexpr EffectFlags EffectFlags::UNDERLINE{0x0008};
// The values jump to the high byte here, so BOLD | BLINK is 0x0101 and an 8-bit store would lose
// these four.
inline constexpr EffectFlags EffectFlags::BLINK{0x0100};
inline constexpr EffectFlags EffectFlags::INVERT{0x0200};
inline constexpr EffectFlags EffectFlags::HIDDEN{0x0400};
inline constexpr EffectFlags EffectFlags::STRIKETHROUGH{0x0800};

// "EffectFlags(BOLD | ITALIC)"; no flags: "EffectFlags(0x0)"; unnamed bits are shown in hexadecimal.
std::string debug_form(const EffectFlags& effects);

}  // namespace styled_text
