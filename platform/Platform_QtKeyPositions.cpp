#include "Platform_QtKeyPositions.h"

#include <QGuiApplication>
#include <string_view>

#include "Platform_QtKeys.h"

namespace platform {

namespace {

// The letters of the three letter rows, Latin and Russian, key by key.
constexpr std::u32string_view kRussianRows = U"ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ";
constexpr std::string_view kLatinRows = "QWERTYUIOPASDFGHJKLZXCVBNM";
// The X keycodes of the same keys: the top row from 24, the middle from 38, the bottom from 52.
constexpr quint32 kRowStart[3] = {24, 38, 52};
constexpr std::size_t kRowLength[3] = {10, 9, 7};

}  // namespace

TKeyWord RussianLayoutLetterKey(char32_t Letter) {
  // Lower-case Cyrillic letters А..я lie 0x20 above their capitals.
  if (Letter >= U'а' && Letter <= U'я') Letter -= 0x20;
  const std::size_t at = kRussianRows.find(Letter);
  if (at == std::u32string_view::npos) return VK_NONE;
  return static_cast<TKeyWord>(kLatinRows[at]);
}

TKeyWord LetterKeyOfXKeycode(quint32 Keycode) {
  std::size_t offset = 0;
  for (int row = 0; row < 3; ++row) {
    if (Keycode >= kRowStart[row] && Keycode < kRowStart[row] + kRowLength[row]) {
      return static_cast<TKeyWord>(kLatinRows[offset + (Keycode - kRowStart[row])]);
    }
    offset += kRowLength[row];
  }
  return VK_NONE;
}

TKeyWord VirtualKeyByPosition(const QKeyEvent& Event) {
  const TKeyWord key = VirtualKey(Event);
  if (key != VK_NONE) return key;
  const QString platformName = QGuiApplication::platformName();
  if (Event.nativeScanCode() != 0 && (platformName == "xcb" || platformName.startsWith("wayland"))) {
    if (const TKeyWord byScanCode = LetterKeyOfXKeycode(Event.nativeScanCode()); byScanCode != VK_NONE) return byScanCode;
  }
  const QString text = Event.text();
  if (text.size() == 1) {
    if (const TKeyWord byText = RussianLayoutLetterKey(text.at(0).unicode()); byText != VK_NONE) return byText;
  }
  // Qt gives a Cyrillic letter key its capital's code point as the key.
  if (Event.key() > 0x7F && Event.key() <= 0xFFFF) return RussianLayoutLetterKey(static_cast<char32_t>(Event.key()));
  return VK_NONE;
}

}  // namespace platform
