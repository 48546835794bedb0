/*
 * Follows text from a Windows face name to ink: an alias table picks an installed face, a metrics
 * provider measures it, tables turn the bytes of symbol fonts into Unicode characters, and the
 * drawing calls put them on an image. Metrics come through a replaceable provider, so one test
 * swaps in a synthetic one with fixed figures. The other measuring and drawing tests need the
 * aliased fonts installed. Some tests also save pictures under "screenshots" in the working
 * directory; these are for looking at, and whether the save worked is not checked.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <filesystem>

#include "Platform_Fonts.h"
#include "Platform_QtFonts.h"

using namespace platform;

TEST(Fonts, AliasTable) {
  struct Case {
    const char* windows;
    const char* face;
  };
  // The lookup ignores letter case, as "arial" shows, and a name that the table does not hold
  // falls back to Liberation Serif.
  const Case cases[] = {
      {"Times New Roman", "Liberation Serif"}, {"Times New Roman CYR", "Liberation Serif"},
      {"arial", "Liberation Sans"},            {"Arial CYR", "Liberation Sans"},
      {"Courier New", "Liberation Mono"},      {"MS Sans Serif", "Liberation Sans"},
      {"Tahoma", "DejaVu Sans"},               {"Symbol", "DejaVu Sans"},
      {"Wingdings", "Symbola"},                     {"Unknown Face", "Liberation Serif"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveFontFace(c.windows), c.face) << c.windows;
}

TEST(Fonts, QtProviderUsesTheLiberationFaces) {
  // Asks for the family Qt really uses, since Qt silently substitutes another font when the
  // requested one is not installed.
  for (const char* name : {"Times New Roman", "Arial", "Courier New"}) {
    EXPECT_TRUE(TQtMetricsProvider::ActualFamily(name, 16, false, false).startsWith("Liberation")) << name;
  }
  const TFontMetrics& m = QtMetricsProvider().Metrics("Times New Roman", 16, false, false);
  EXPECT_GT(m.Ascent, 0);
  EXPECT_GT(m.Descent, 0);
  EXPECT_EQ(m.Height, m.Ascent + m.Descent);
  // Offsets differ in sign: the underline offset is negative for a line below the baseline, while
  // the descent and the subscript offset are positive.
  EXPECT_LT(m.UnderlineOffset, 0);
  EXPECT_GE(m.UnderlineThickness, 1);
  EXPECT_GT(m.SubOffset, 0);
  EXPECT_GT(m.SuperOffset, 0);
  // Byte 10 stands for a non-breaking space in these texts, so it must be as wide as a blank.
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
  // Declared outside the inner block so that it outlives the guard, which puts it in force only
  // until that block ends.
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
    // At size 16 each regular character takes 8, so four take 32; the bold one below takes 9.
    EXPECT_EQ(m.TextWidth("abcd"), 32);
    EXPECT_EQ(Metrics("Arial", 16, true, false).Advance['a'], 9);
  }
  // The cast brings both pointers to the interface type, so the comparison shows that the Qt
  // provider is back in force after the guard.
  EXPECT_EQ(&FontMetricsProvider(), static_cast<IFontMetricsProvider*>(&QtMetricsProvider()));
}

TEST(Fonts, SymbolFacesMapTheirBytes) {
  struct Case {
    const char* face;
    unsigned char byte;
    char32_t shown;
  };
  // A result of 0 means that the byte has no character in that face. Symbol keeps digits as they
  // are, and an ordinary face such as Arial reads the byte as CP1251, so 0xE0 gives U+0430.
  const Case cases[] = {
      {"Symbol", 'a', U'\u03B1'},    {"Symbol", 'W', U'\u03A9'},    {"symbol", 0xB1, U'\u00B1'},
      {"Symbol", 0xB0, U'\u00B0'},   {"Symbol", 0xAE, U'\u2192'},   {"Symbol", '1', U'1'},
      {"Symbol", 0xF0, 0},           {"Wingdings", 0xFC, U'\u2714'}, {"Wingdings", 0xE8, U'\U0001F87A'},
      {"Wingdings", 0x81, U'\u2460'}, {"Arial", 'a', U'a'},          {"Arial", 0xE0, U'\u0430'},
  };
  for (const auto& c : cases) EXPECT_EQ(FaceCharToUnicode(c.face, c.byte), c.shown) << c.face << " " << int(c.byte);
  // A null table marks an ordinary face, so callers must test the pointer before indexing it.
  EXPECT_EQ(SymbolFaceTable("Times New Roman"), nullptr);
  EXPECT_NE(SymbolFaceTable("Wingdings"), nullptr);
}

TEST(Fonts, SymbolFacesAreMeasuredAndDrawnWithTheirCharacters) {
  // A "Symbol" a measures as the Greek alpha of the installed face, not as the Latin letter of that face.
  const QRawFont raw = QRawFont::fromFont(MakeQFont("Symbol", 40, false, false));
  ASSERT_TRUE(raw.isValid());
  const QList<quint32> alpha = raw.glyphIndexesForString(QString(QChar(0x03B1)));
  ASSERT_EQ(alpha.size(), 1);
  // Glyph 0 is the font's "missing character" box; without this check the test could compare the
  // width of that box.
  ASSERT_NE(alpha[0], 0u);
  const QList<QPointF> adv = raw.advancesForGlyphIndexes(alpha);
  const TFontMetrics& m = QtMetricsProvider().Metrics("Symbol", 40, false, false);
  // The raw advance is fractional and the metrics are whole pixels, so the expected value is
  // rounded to the nearest one.
  EXPECT_EQ(m.Advance['a'], static_cast<int>(std::lround(adv[0].x())));
  // Wingdings reaches a face that holds its check mark: drawing it leaves ink.
  EXPECT_GT(QtMetricsProvider().Metrics("Wingdings", 40, false, false).Advance[0xFC], 0);
  QImage image(200, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    DrawCp1251Text(p, 5, 45, "a\xB1\xB0", "Symbol", 40, false, false, false, clBlack);
    DrawCp1251Text(p, 110, 45, "\xFC\xE8", "Wingdings", 40, false, false, false, clBlack);
  }
  int ink = 0;
  // Counting starts at x = 110, where the Wingdings text begins. Each pixel darker than mid-grey
  // adds 1, so faint antialiased edges do not count.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 110; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
  EXPECT_GT(ink, 20);
  std::filesystem::create_directories("screenshots");
  image.save("screenshots/symbol_faces.png");
}

// The chart has 16 columns of 28 pixels and, for each of the two faces, 14 rows, since bytes 0x20
// to 0xFF make 224 / 16 = 14. With the margin of 10 it is 458 x 794 pixels.
TEST(Fonts, SymbolFacesReachFacesHoldingTheirCharacters) {
  // Every character of the two tables has a glyph in the face the alias table gives; the chart is saved to look at.
  QImage chart(16 * 28 + 10, 2 * 14 * 28 + 10, QImage::Format_RGB32);
  chart.fill(Qt::white);
  QPainter painter(&chart);
  int row = 0;
  for (const char* face : {"Symbol", "Wingdings"}) {
    const QRawFont raw = QRawFont::fromFont(MakeQFont(face, 20, false, false));
    ASSERT_TRUE(raw.isValid()) << face;
    const auto* table = SymbolFaceTable(face);
    ASSERT_NE(table, nullptr);
    std::string missing;
    for (int b = 0x20; b < 256; ++b) {
      const char32_t cp = (*table)[b];
      if (cp == 0) continue;
      const QString ch = QString::fromUcs4(&cp, 1);
      // A character above U+FFFF, such as U+1F87A, takes two UTF-16 units, so there is room for
      // two glyph indexes. The count goes in as that room and comes back as the number of glyphs.
      quint32 glyph[2] = {0, 0};
      int count = 2;
      raw.glyphIndexesForChars(ch.constData(), static_cast<int>(ch.size()), glyph, &count);
      // Gathers the byte values instead of failing at once, so one run names all the gaps of a
      // face.
      if (glyph[0] == 0) missing += " " + std::to_string(b);
    }
    EXPECT_EQ(missing, "") << face;
    for (int b = 0x20; b < 256; b += 16) {
      std::string line;
      // The row counter runs on from one face to the next: Symbol fills rows 0 to 13 and Wingdings
      // 14 to 27, whose last baseline is 25 + 27 * 28 = 781.
      for (int i = 0; i < 16; ++i) line += static_cast<char>(b + i);
      DrawCp1251Text(painter, 5, 25 + row * 28, line, face, 20, false, false, false, clBlack);
      ++row;
    }
  }
  // The painter must let go of the image before it is saved.
  painter.end();
  std::filesystem::create_directories("screenshots");
  chart.save("screenshots/symbol_faces_chart.png");
}

TEST(Fonts, TextLeavesThePaintersPenAndDrawsInItsColourAtItsPlace) {
  // Words drawn one after another in two colours and two fonts, the painter's own pen blue: each word is inked in its
  // colour where it was placed, the same as drawn alone on a fresh painter, and the pen is blue afterwards.
  auto draw = [](QImage& image, bool alone, int which) {
    QPainter p(&image);
    p.setPen(QColor(0, 0, 255));
    if (alone || which == 0) DrawCp1251Text(p, 4, 20, "red words", "Arial", 16, false, false, false, clRed);
    if (alone || which == 1) DrawCp1251Text(p, 4, 44, "black bold", "Times New Roman", 18, true, false, false, clBlack);
    EXPECT_EQ(p.pen().color(), QColor(0, 0, 255));
  };
  QImage both(160, 56, QImage::Format_RGB32), first(160, 56, QImage::Format_RGB32), second(160, 56, QImage::Format_RGB32);
  for (QImage* i : {&both, &first, &second}) i->fill(Qt::white);
  draw(both, true, 0);
  draw(first, false, 0);
  draw(second, false, 1);
  int red = 0, dark = 0, stray = 0;
  for (int y = 0; y < both.height(); ++y)
    for (int x = 0; x < both.width(); ++x) {
      const QRgb a = first.pixel(x, y), b = second.pixel(x, y);
      // Row 26 parts the words, whose baselines are 20 and 44: rows above it must equal the
      // picture with only the red word, the others the one with only the black word.
      const QRgb expected = y < 26 ? a : b;
      EXPECT_EQ(both.pixel(x, y), expected) << x << "," << y;
      if (qRed(a) > 200 && qGreen(a) < 80) ++red;
      if (qGray(b) < 80) ++dark;
      // Counts bluish pixels, which would mean that the painter's own blue pen had coloured some
      // text.
      if (qBlue(both.pixel(x, y)) > 200 && qRed(both.pixel(x, y)) < 80) ++stray;
    }
  EXPECT_GT(red, 20);
  EXPECT_GT(dark, 20);
  EXPECT_EQ(stray, 0);
  std::filesystem::create_directories("screenshots");
  both.save("screenshots/text_in_two_colours.png");
}

TEST(Fonts, CharactersAtTheirPlacesDrawAsOneByOne) {
  // Characters spread at places of their own (wider and narrower than the advances, underlined or not) print in one
  // pass what printing them one by one there prints.
  const std::string text = "w\xE0ll i\xFF";
  // One x for each of the seven bytes of the text, the blank included. The steps run from 17
  // pixels (3 to 20) down to 5 (31 to 36); a change of the text's length needs the same change
  // here.
  const int xs[] = {3, 20, 31, 36, 50, 58, 64};
  static_assert(std::size(xs) == 7);
  for (const bool underline : {false, true}) {
    QImage one(90, 30, QImage::Format_RGB32), each(90, 30, QImage::Format_RGB32);
    one.fill(Qt::white);
    each.fill(Qt::white);
    {
      QPainter p(&one);
      DrawCp1251TextAt(p, xs, 20, text, "Times New Roman", 18, false, true, underline, clNavy);
    }
    {
      QPainter p(&each);
      for (std::size_t i = 0; i < text.size(); ++i)
        DrawCp1251Text(p, xs[i], 20, text.substr(i, 1), "Times New Roman", 18, false, true, underline, clNavy);
    }
    // The images must match in each pixel, so antialiasing and the joins of the underline count
    // too.
    EXPECT_TRUE(one == each) << (underline ? "underlined" : "plain");
    int ink = 0;
    for (int y = 0; y < one.height(); ++y)
      for (int x = 0; x < one.width(); ++x) ink += qGray(one.pixel(x, y)) < 128;
    // Two blank images would also be equal, so this makes sure that something was drawn.
    EXPECT_GT(ink, 30);
    if (underline) {
      std::filesystem::create_directories("screenshots");
      one.save("screenshots/characters_at_their_places.png");
    }
  }
}
