// Letter keys by their position: a Cyrillic letter gives the Latin letter key it sits on, and X keycodes of the
// letter rows give their letters.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "Platform_QtKeyPositions.h"

using namespace platform;

TEST(KeyPositions, LettersOfTheRussianLayoutGiveTheirKeys) {
  const struct {
    const char* Letter;  // UTF-8
    TKeyWord Key;
  } cases[] = {
      {"й", 'Q'}, {"Щ", 'O'}, {"з", 'P'}, {"ф", 'A'}, {"Д", 'L'}, {"я", 'Z'}, {"ь", 'M'}, {"к", 'R'}, {"С", 'C'},
      {"х", VK_NONE},  // on the "[" key
      {"ё", VK_NONE}, {"q", VK_NONE},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.Letter);
    EXPECT_EQ(RussianLayoutLetterKey(text.at(0).unicode()), c.Key) << c.Letter;
    // As a key event: the letter's capital as the key, the letter as the text; Latin keys keep their own code.
    QKeyEvent event(QEvent::KeyPress, text.toUpper().at(0).unicode(), Qt::NoModifier, text);
    const TKeyWord expected = c.Key != VK_NONE ? c.Key : (text == "q" ? TKeyWord('Q') : TKeyWord(VK_NONE));
    EXPECT_EQ(VirtualKeyByPosition(event), expected) << c.Letter;
  }
  // With Ctrl the text may be a control character: the key alone says it.
  QKeyEvent ctrl(QEvent::KeyPress, 0x0421 /* С */, Qt::ControlModifier, QString(QChar(3)));
  EXPECT_EQ(VirtualKeyByPosition(ctrl), 'C');
}

TEST(KeyPositions, XKeycodesOfTheLetterRows) {
  EXPECT_EQ(LetterKeyOfXKeycode(24), 'Q');
  EXPECT_EQ(LetterKeyOfXKeycode(33), 'P');
  EXPECT_EQ(LetterKeyOfXKeycode(34), VK_NONE);  // "["
  EXPECT_EQ(LetterKeyOfXKeycode(38), 'A');
  EXPECT_EQ(LetterKeyOfXKeycode(46), 'L');
  EXPECT_EQ(LetterKeyOfXKeycode(52), 'Z');
  EXPECT_EQ(LetterKeyOfXKeycode(58), 'M');
  EXPECT_EQ(LetterKeyOfXKeycode(59), VK_NONE);
  EXPECT_EQ(LetterKeyOfXKeycode(10), VK_NONE);  // "1"
}
