// Keys as the system's controls see them: the Windows virtual-key codes (a 16-bit word; 0 is "no key", which a
// handler sets to swallow a key) and the class library's shift state (Shift, Alt, Ctrl and the mouse buttons).
// Free of Qt; the conversion from Qt's key events is in Platform_QtKeys.h.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace platform {

using TKeyWord = std::uint16_t;

// Virtual-key codes. Digits and Latin letters are their ASCII capitals ('0'..'9', 'A'..'Z').
enum : TKeyWord {
  VK_NONE = 0x00,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_CLEAR = 0x0C,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,  // Alt
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,  // Page Up
  VK_NEXT = 0x22,   // Page Down
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_HELP = 0x2F,
  VK_0 = 0x30,
  VK_9 = 0x39,
  VK_A = 0x41,
  VK_Z = 0x5A,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,  // the context-menu key
  VK_NUMPAD0 = 0x60,
  VK_NUMPAD9 = 0x69,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_F10 = 0x79,
  VK_F12 = 0x7B,
  VK_F24 = 0x87,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_OEM_1 = 0xBA,  // ";:" on a US keyboard
  VK_OEM_PLUS = 0xBB,
  VK_OEM_COMMA = 0xBC,
  VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF,  // "/?"
  VK_OEM_3 = 0xC0,  // "`~"
  VK_OEM_4 = 0xDB,  // "[{"
  VK_OEM_5 = 0xDC,  // "\|"
  VK_OEM_6 = 0xDD,  // "]}"
  VK_OEM_7 = 0xDE,  // "'\""
};

constexpr TKeyWord VK_Digit(int digit) { return static_cast<TKeyWord>(VK_0 + digit); }
constexpr TKeyWord VK_Letter(char upper) { return static_cast<TKeyWord>(upper); }
constexpr TKeyWord VK_Fn(int n) { return static_cast<TKeyWord>(VK_F1 + n - 1); }  // F1..F24

enum TShiftFlag : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

// A set of TShiftFlag.
class TShiftState {
 public:
  constexpr TShiftState() = default;
  constexpr TShiftState(std::initializer_list<TShiftFlag> flags) {
    for (TShiftFlag f : flags) Include(f);
  }
  constexpr bool Contains(TShiftFlag f) const { return (bits_ & Bit(f)) != 0; }
  constexpr TShiftState& Include(TShiftFlag f) {
    bits_ = static_cast<std::uint8_t>(bits_ | Bit(f));
    return *this;
  }
  constexpr TShiftState& Exclude(TShiftFlag f) {
    bits_ = static_cast<std::uint8_t>(bits_ & ~Bit(f));
    return *this;
  }
  constexpr bool Empty() const { return bits_ == 0; }
  // Only Shift, Alt and Ctrl.
  constexpr TShiftState Keys() const {
    TShiftState s;
    s.bits_ = static_cast<std::uint8_t>(bits_ & (Bit(ssShift) | Bit(ssAlt) | Bit(ssCtrl)));
    return s;
  }
  constexpr std::uint8_t Bits() const { return bits_; }
  constexpr bool operator==(const TShiftState&) const = default;
  constexpr TShiftState operator|(TShiftFlag f) const { return TShiftState(*this).Include(f); }
  constexpr TShiftState operator|(TShiftState o) const {
    TShiftState s;
    s.bits_ = static_cast<std::uint8_t>(bits_ | o.bits_);
    return s;
  }

 private:
  static constexpr std::uint8_t Bit(TShiftFlag f) { return static_cast<std::uint8_t>(1u << f); }
  std::uint8_t bits_ = 0;
};

}  // namespace platform
