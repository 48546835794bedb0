// Virtual-key codes and shift states from Qt's keys: every key the system's key maps name, the keypad and the
// shifted symbols of a US keyboard.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "Platform_QtKeys.h"

using namespace platform;

// Each row is checked twice, once from a bare key code with modifiers and once from a key event
// carrying the same pair. The modifiers help choose the result: Key_Asterisk with KeypadModifier
// gives VK_MULTIPLY, but with ShiftModifier it gives the digit 8 key. Key_Minus likewise splits
// into VK_SUBTRACT on the keypad and VK_OEM_MINUS elsewhere. Control does not alter a digit: Key_0
// still gives 0x30.
TEST(Keys, VirtualKeysFromQt) {
  const struct {
    // A plain int, so that the raw code 0x0416, which is no Qt::Key enumerator, fits in the same
    // table.
    int QtKey;
    Qt::KeyboardModifiers Modifiers;
    // For a shifted symbol this is the key that types it, not the symbol: Key_Exclam expects
    // VK_Digit(1). A key without a counterpart expects VK_NONE.
    TKeyWord Expected;
  } cases[] = {
      {Qt::Key_Backspace, Qt::NoModifier, VK_BACK},
      {Qt::Key_Tab, Qt::NoModifier, VK_TAB},
      {Qt::Key_Backtab, Qt::ShiftModifier, VK_TAB},
      {Qt::Key_Return, Qt::NoModifier, VK_RETURN},
      {Qt::Key_Enter, Qt::KeypadModifier, VK_RETURN},
      {Qt::Key_Space, Qt::NoModifier, VK_SPACE},
      {Qt::Key_Escape, Qt::NoModifier, VK_ESCAPE},
      {Qt::Key_PageUp, Qt::NoModifier, VK_PRIOR},
      {Qt::Key_PageDown, Qt::NoModifier, VK_NEXT},
      {Qt::Key_End, Qt::NoModifier, VK_END},
      {Qt::Key_Home, Qt::KeypadModifier, VK_HOME},
      {Qt::Key_Left, Qt::NoModifier, VK_LEFT},
      {Qt::Key_Up, Qt::NoModifier, VK_UP},
      {Qt::Key_Right, Qt::NoModifier, VK_RIGHT},
      {Qt::Key_Down, Qt::NoModifier, VK_DOWN},
      {Qt::Key_Insert, Qt::NoModifier, VK_INSERT},
      {Qt::Key_Delete, Qt::NoModifier, VK_DELETE},
      {Qt::Key_0, Qt::ControlModifier, 0x30},
      {Qt::Key_1, Qt::ControlModifier, 0x31},
      {Qt::Key_9, Qt::NoModifier, 0x39},
      {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 0x41},
      {Qt::Key_V, Qt::ControlModifier, 0x56},
      {Qt::Key_Z, Qt::NoModifier, VK_Z},
      {Qt::Key_F9, Qt::ControlModifier, 0x78},
      {Qt::Key_F10, Qt::ShiftModifier, VK_F10},
      {Qt::Key_F24, Qt::NoModifier, VK_F24},
      {Qt::Key_Menu, Qt::NoModifier, VK_APPS},
      {Qt::Key_Shift, Qt::ShiftModifier, VK_SHIFT},
      {Qt::Key_Control, Qt::ControlModifier, VK_CONTROL},
      {Qt::Key_Alt, Qt::AltModifier, VK_MENU},
      {Qt::Key_7, Qt::KeypadModifier, 0x67},
      {Qt::Key_Asterisk, Qt::KeypadModifier, VK_MULTIPLY},
      {Qt::Key_Minus, Qt::KeypadModifier, VK_SUBTRACT},
      {Qt::Key_Exclam, Qt::ShiftModifier, VK_Digit(1)},
      {Qt::Key_ParenRight, Qt::ShiftModifier, VK_Digit(0)},
      {Qt::Key_Asterisk, Qt::ShiftModifier, VK_Digit(8)},
      {Qt::Key_Minus, Qt::NoModifier, VK_OEM_MINUS},
      {Qt::Key_Question, Qt::ShiftModifier, VK_OEM_2},
      {Qt::Key_Colon, Qt::ShiftModifier, VK_OEM_1},
      {0x0416, Qt::NoModifier, VK_NONE},  // a Cyrillic letter key
      {Qt::Key_VolumeUp, Qt::NoModifier, VK_NONE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VirtualKeyFromQt(c.QtKey, c.Modifiers), c.Expected) << std::hex << c.QtKey;
    // The event is built without text, so VirtualKey has to get its answer from the key and the
    // modifiers.
    QKeyEvent event(QEvent::KeyPress, c.QtKey, c.Modifiers);
    EXPECT_EQ(VirtualKey(event), c.Expected) << std::hex << c.QtKey;
  }
}

TEST(Keys, ShiftStates) {
  EXPECT_TRUE(ShiftStateFromQt(Qt::NoModifier).Empty());
  EXPECT_EQ(ShiftStateFromQt(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier),
            (TShiftState{ssCtrl, ssAlt, ssShift}));
  // The keypad and Meta modifiers have no member in the set, so they must leave it empty rather
  // than set a stray bit.
  EXPECT_EQ(ShiftStateFromQt(Qt::KeypadModifier | Qt::MetaModifier), TShiftState{});
  // The optional arguments add the mouse buttons and, when the last one is true, ssDouble.
  const TShiftState mouse = ShiftStateFromQt(Qt::ShiftModifier, Qt::LeftButton | Qt::MiddleButton, true);
  EXPECT_EQ(mouse, (TShiftState{ssShift, ssLeft, ssMiddle, ssDouble}));
  // Keys() drops the buttons and ssDouble, leaving the keyboard part of the set.
  EXPECT_EQ(mouse.Keys(), TShiftState{ssShift});
  EXPECT_EQ(ShiftStateFromQt(Qt::NoModifier, Qt::RightButton), TShiftState{ssRight});

  TShiftState s = TShiftState{ssCtrl} | ssAlt;
  EXPECT_TRUE(s.Contains(ssCtrl) && s.Contains(ssAlt) && !s.Contains(ssShift));
  // Exclude changes the set in place, so only ssAlt remains of the two members.
  s.Exclude(ssCtrl);
  EXPECT_EQ(s, TShiftState{ssAlt});
  // A member occupies the bit whose number is its enumerator value, so a union of sets is an OR of
  // their bits.
  EXPECT_EQ((TShiftState{ssShift} | TShiftState{ssDouble}).Bits(), (1u << ssShift) | (1u << ssDouble));
  QKeyEvent event(QEvent::KeyPress, Qt::Key_Backspace, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(ShiftState(event), (TShiftState{ssShift, ssAlt, ssCtrl}));
}
