// The virtual-key code of a key by where it sits on the keyboard: a letter key gives its Latin letter's code
// ('A'..'Z') whatever layout is active, as the keyboard's scan code says it on the desktop. Keys that already
// have a code keep it.
#pragma once

#include <QKeyEvent>

#include "Platform_Keys.h"

namespace platform {

// VirtualKey(Event), or, for a letter key without a code (a Cyrillic letter), the code of its position: from the
// native scan code where the window system gives X keycodes, else from the letter's place in the standard Russian
// layout. VK_NONE when neither says.
TKeyWord VirtualKeyByPosition(const QKeyEvent& Event);

// The Latin letter key ('A'..'Z') a Cyrillic letter (either case, Unicode) sits on in the standard Russian layout;
// VK_NONE for any other character and for the letters on punctuation keys.
TKeyWord RussianLayoutLetterKey(char32_t Letter);

// The Latin letter key of an X keycode (evdev code + 8) on a standard keyboard; VK_NONE for other keys.
TKeyWord LetterKeyOfXKeycode(quint32 Keycode);

}  // namespace platform
