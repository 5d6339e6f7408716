/*
 * Fixes the behaviour of the small value types: flag arithmetic, colour equality, the plain style
 * and the debug text of each. The cases are independent of one another and compare against literal
 * bit values and strings, so changing a flag's bit or a field's label shows up here.
 */
#include <gtest/gtest.h>

#include "styled_text/color_spec.hpp"
#include "styled_text/effect_flags.hpp"
#include "styled_text/styled_span.hpp"
#include "styled_text/text_style.hpp"

using namespace styled_text;

TEST(EffectFlags, SetOperations) {
  EffectFlags f = EffectFlags::BOLD | EffectFlags::UNDERLINE;
  // BOLD is 0x0001 and UNDERLINE 0x0008. Removing the first leaves 0x0008, and inserting
  // STRIKETHROUGH (0x0800) gives 0x0808.
  EXPECT_EQ(f.bits(), 0x0009);
  EXPECT_TRUE(f.contains(EffectFlags::BOLD));
  // Every bit asked for must be set; having BOLD alone is not enough.
  EXPECT_FALSE(f.contains(EffectFlags::BOLD | EffectFlags::ITALIC));
  f.remove(EffectFlags::BOLD);
  EXPECT_EQ(f, EffectFlags::UNDERLINE);
  f.insert(EffectFlags::STRIKETHROUGH);
  EXPECT_EQ(f.bits(), 0x0808);
  EXPECT_TRUE(EffectFlags{}.is_empty());
}

TEST(ColorSpec, EqualityNeedsSameVariantAndPayload) {
  EXPECT_EQ(ColorSpec::ansi(1), ColorSpec::ansi(1));
  // The same number in another variant is another colour, so the index alone cannot decide
  // equality.
  EXPECT_NE(ColorSpec::ansi(1), ColorSpec::indexed(1));
  EXPECT_NE(ColorSpec::rgb(1, 0, 0), ColorSpec::indexed(1));
  EXPECT_EQ(ColorSpec::rgb(Rgb{1, 2, 3}), ColorSpec::rgb(1, 2, 3));
  EXPECT_EQ(ColorSpec::indexed(7).as_indexed(), 7);
  // Asking for a variant the colour does not hold gives an empty optional, not a converted index.
  EXPECT_EQ(ColorSpec::indexed(7).as_ansi(), std::nullopt);
}

TEST(ColorSpecDeathTest, BasicIndexAbove15Aborts) { EXPECT_DEATH((void)ColorSpec::ansi(16), "basic colour index"); }

TEST(TextStyle, DefaultIsPlain) {
  EXPECT_TRUE(TextStyle{}.is_plain());
  // An underline colour counts even when the underline effect is off.
  EXPECT_FALSE(TextStyle{.underline_color = ColorSpec::ansi(1)}.is_plain());
  EXPECT_FALSE(TextStyle{.effects = EffectFlags::HIDDEN}.is_plain());
}

TEST(DebugForms, ReadLikeRecords) {
  const TextStyle style{
      .fg = ColorSpec::ansi(1), .bg = ColorSpec::rgb(1, 2, 3), .effects = EffectFlags::BOLD | EffectFlags::BLINK};
  EXPECT_EQ(debug_form(style),
            "TextStyle { fg: Some(Ansi(1)), bg: Some(Rgb(Rgb(1, 2, 3))), underline_color: None, "
            "effects: EffectFlags(BOLD | BLINK) }");
  EXPECT_EQ(debug_form(TextStyle{.underline_color = ColorSpec::indexed(208)}),
            "TextStyle { fg: None, bg: None, underline_color: Some(Indexed(208)), effects: EffectFlags(0x0) }");
  // Bits without a name follow the named ones in hex: 0x0011 is BOLD plus 0x10. An empty set
  // prints as 0x0.
  EXPECT_EQ(debug_form(EffectFlags::from_bits(0x0011)), "EffectFlags(BOLD | 0x10)");
  EXPECT_EQ(debug_form(StyledSpan{3, 2, {}}),
            "StyledSpan { start: 3, len: 2, style: TextStyle { fg: None, bg: None, underline_color: None, "
            "effects: EffectFlags(0x0) } }");
}
