// The theme colour sets hold the values the screens and exports rely on, slot by slot.
#include <gtest/gtest.h>

#include "theme/tokens.h"

namespace {

TEST(Tokens, SlotsThatOtherPartsDependOn) {
  struct Case {
    const char* slot;
    // A pointer to member lets one row read the same slot from both colour sets, so a slot cannot
    // be checked in one and forgotten in the other.
    quint32 Tokens::*field;
    quint32 dark, light;
  } cases[] = {
      {"panel", &Tokens::panel, 0xFF121A28, 0xFFFFFFFF},
      {"borderStrong", &Tokens::borderStrong, 0xFF2A3A52, 0xFFC9D6E5},
      {"text", &Tokens::text, 0xFFE8EEFC, 0xFF1B2740},
      {"textSecondary", &Tokens::textSecondary, 0xFFCFD9EA, 0xFF334155},
      {"textMuted", &Tokens::textMuted, 0xFF8EA0BD, 0xFF4A5A72},
      {"textFaint", &Tokens::textFaint, 0xFF5C6F8C, 0xFF8FA0B8},
      {"accent", &Tokens::accent, 0xFF4CC9F0, 0xFF0284C7},
      {"gridDot", &Tokens::gridDot, 0xFF1C2940, 0xFFD6E0EC},
      {"shadow", &Tokens::shadow, 0xFF000000, 0xFF7C8FA6},
      {"outline", &Tokens::outline, 0xFFFFFFFF, 0xFF0F172A},
      {"darkest", &Tokens::darkest, 0xFF04080F, 0xFF0F172A},
  };
  for (const auto& c : cases) {
    // A member pointer prints no name, so the slot's text in the row is what identifies a failure.
    EXPECT_EQ(darkTokens.*c.field, c.dark) << c.slot;
    EXPECT_EQ(lightTokens.*c.field, c.light) << c.slot;
  }
  EXPECT_EQ(darkTokens.shadowAlpha, 0.32);
  EXPECT_EQ(lightTokens.wrapAlpha, 0.55);
  EXPECT_EQ(darkTokens.brightness, Brightness::dark);
  // Compares addresses: the lookup must return the shared set itself, not a copy with the same
  // colours.
  EXPECT_EQ(&tokensFor(Brightness::light), &lightTokens);
}

}  // namespace
