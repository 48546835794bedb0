/*
 * Checks the conversions between CP1251, Unicode, UTF-8 and QString, and the text helpers that
 * work directly on CP1251 bytes. Loops over the 256 byte values prove that conversion loses
 * nothing and that case folding agrees with Qt's Unicode tables. The helpers are then tried on
 * short samples, with Cyrillic literals converted from UTF-8 first.
 */
#include <gtest/gtest.h>

#include <QChar>
#include <QString>

#include "Platform_QtText.h"
#include "Platform_Text.h"

using namespace platform;

TEST(Cp1251, EveryByteRoundTripsThroughUnicode) {
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = Cp1251ToUnicode(static_cast<unsigned char>(b));
    EXPECT_EQ(UnicodeToCp1251(cp), b) << "byte " << b;
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(FromQString(ToQString(one)), one) << "byte " << b;
    EXPECT_EQ(Cp1251FromUtf8Bytes(Utf8FromCp1251(one)), one) << "byte " << b;
  }
  // CP1251 assigns no character to 0x98. Mapping it to the code point of the same number lets the
  // round trip above hold for this byte too.
  EXPECT_EQ(Cp1251ToUnicode(0x98), U'\u0098');
  EXPECT_EQ(Cp1251ToUnicode(0xB9), U'\u2116');  // numero sign
  EXPECT_EQ(Cp1251ToUnicode(0x88), U'\u20AC');  // euro sign
  EXPECT_EQ(Cp1251ToUnicode(0xC0), U'\u0410');
  EXPECT_EQ(Cp1251ToUnicode(0xFF), U'\u044F');
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  // A character outside the page yields one question mark, though it takes three bytes in UTF-8.
  EXPECT_EQ(Cp1251FromUtf8(u8"a\u4E2Db"), "a?b");
  EXPECT_EQ(FromQString(QString::fromUtf8("\xE4\xB8\xAD")), "?");
  EXPECT_EQ(Cp1251FromUtf8Bytes("x\xC3"), "x?");        // truncated sequence
  EXPECT_EQ(Cp1251FromUtf8Bytes("\x80y"), "?y");        // stray continuation byte
  EXPECT_EQ(Cp1251FromUtf8(u8"Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
}

TEST(Cp1251, CaseFoldingAgreesWithUnicodeForEveryLetter) {
  int letters = 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const QChar ch(static_cast<char16_t>(Cp1251ToUnicode(byte)));
    // A negative result means the code page lacks the other case; the byte is then expected to
    // stay as it is.
    const int upper = UnicodeToCp1251(ch.toUpper().unicode());
    const int lower = UnicodeToCp1251(ch.toLower().unicode());
    // Only pairs that the code page holds on both sides are folded (µ has no upper case here, for instance).
    EXPECT_EQ(UpCaseByte(byte), upper >= 0 ? upper : b) << "byte " << b;
    EXPECT_EQ(LoCaseByte(byte), lower >= 0 ? lower : b) << "byte " << b;
    if (IsLetter(byte)) ++letters;
  }
  // That is 146: 26 Latin, 32 Russian and 15 further Cyrillic letters, each in two cases.
  EXPECT_EQ(letters, 2 * (26 + 32 + 15));
  EXPECT_EQ(UpperCase(Cp1251FromUtf8(u8"ёжик ґ ї")), Cp1251FromUtf8(u8"ЁЖИК Ґ Ї"));
  EXPECT_TRUE(SameText(Cp1251FromUtf8(u8"Рисунок"), Cp1251FromUtf8(u8"РИСУНОК")));
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  // Texts that differ only in case must hash alike, or a table keyed without regard to case would
  // miss them.
  EXPECT_EQ(HashText("ParA"), HashText("pARa"));
}

TEST(Cp1251, TrimAndReplace) {
  EXPECT_EQ(Trim("\t  a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(ReplaceAll("a--b--", "--", "+"), "a+b+");
  EXPECT_TRUE(StartsWithText("IETM:ab", "ietm:"));
}
