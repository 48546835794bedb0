// The Qt side of keys: Qt's key events as virtual-key codes and shift states (Platform_Keys.h).
#pragma once

#include <QKeyEvent>
#include <Qt>

#include "Platform_Keys.h"

namespace platform {

// The virtual-key code of a Qt key. Keypad digits and operators give the numeric-pad codes; the symbols a US
// keyboard types with Shift give the key they are on ("!" is '1', "?" is VK_OEM_2); keys without a code (letters
// outside Latin, media keys) give VK_NONE.
TKeyWord VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
TKeyWord VirtualKey(const QKeyEvent& event);

// Shift, Alt and Ctrl from Qt's modifiers, the mouse buttons held and a double click.
TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton,
                             bool doubleClick = false);
inline TShiftState ShiftState(const QKeyEvent& event) { return ShiftStateFromQt(event.modifiers()); }

}  // namespace platform
