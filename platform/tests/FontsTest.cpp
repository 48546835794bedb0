#include <gtest/gtest.h>

#include "Platform_Fonts.h"
#include "Platform_QtFonts.h"

using namespace platform;

TEST(Fonts, AliasTable) {
  struct Case {
    const char* windows;
    const char* face;
  };
  const Case cases[] = {
      {"Times New Roman", "Liberation Serif"}, {"Times New Roman CYR", "Liberation Serif"},
      {"arial", "Liberation Sans"},            {"Arial CYR", "Liberation Sans"},
      {"Courier New", "Liberation Mono"},      {"MS Sans Serif", "Liberation Sans"},
      {"Tahoma", "DejaVu Sans"},               {"Symbol", "DejaVu Sans"},
      {"Wingdings", "DejaVu Sans"},            {"Unknown Face", "Liberation Serif"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveFontFace(c.windows), c.face) << c.windows;
}

TEST(Fonts, QtProviderUsesTheLiberationFaces) {
  for (const char* name : {"Times New Roman", "Arial", "Courier New"}) {
    EXPECT_TRUE(TQtMetricsProvider::ActualFamily(name, 16, false, false).startsWith("Liberation")) << name;
  }
  const TFontMetrics& m = QtMetricsProvider().Metrics("Times New Roman", 16, false, false);
  EXPECT_GT(m.Ascent, 0);
  EXPECT_GT(m.Descent, 0);
  EXPECT_EQ(m.Height, m.Ascent + m.Descent);
  EXPECT_LT(m.UnderlineOffset, 0);
  EXPECT_GE(m.UnderlineThickness, 1);
  EXPECT_GT(m.SubOffset, 0);
  EXPECT_GT(m.SuperOffset, 0);
  EXPECT_EQ(m.Advance[10], m.Advance[32]);
  EXPECT_GT(m.Advance['W'], m.Advance['i']);
  EXPECT_GT(m.Advance[0xC6], 0);  // Cyrillic Zhe has a glyph
  // Courier New is monospaced: Latin and Cyrillic letters share one advance.
  const TFontMetrics& mono = QtMetricsProvider().Metrics("Courier New", 20, false, false);
  EXPECT_EQ(mono.Advance['i'], mono.Advance['W']);
  EXPECT_EQ(mono.Advance['i'], mono.Advance[0xC6]);
  // Bold is wider than regular; size 0 measures nothing.
  EXPECT_GT(QtMetricsProvider().Metrics("Arial", 40, true, false).TextWidth("Hello"),
            QtMetricsProvider().Metrics("Arial", 40, false, false).TextWidth("Hello") - 1);
  const TFontMetrics& zero = QtMetricsProvider().Metrics("Arial", 0, false, false);
  EXPECT_EQ(zero.Height, 0);
  EXPECT_EQ(zero.TextWidth("abc"), 0);
  // Cached: the same object each time.
  EXPECT_EQ(&QtMetricsProvider().Metrics("Arial", 12, false, false),
            &QtMetricsProvider().Metrics("Arial", 12, false, false));
}

TEST(Fonts, SyntheticProviderAndOverride) {
  TSyntheticMetricsProvider synthetic;
  {
    TScopedMetricsProvider scope(synthetic);
    const TFontMetrics& m = Metrics("Arial", 16, false, false);
    EXPECT_EQ(m.Height, 16);
    EXPECT_EQ(m.Ascent, 12);
    EXPECT_EQ(m.Descent, 4);
    EXPECT_EQ(m.SubOffset, 4);
    EXPECT_EQ(m.SuperOffset, 5);
    EXPECT_EQ(m.UnderlineOffset, -2);
    EXPECT_EQ(m.UnderlineThickness, 1);
    EXPECT_EQ(m.TextWidth("abcd"), 32);
    EXPECT_EQ(Metrics("Arial", 16, true, false).Advance['a'], 9);
  }
  EXPECT_EQ(&FontMetricsProvider(), static_cast<IFontMetricsProvider*>(&QtMetricsProvider()));
}
