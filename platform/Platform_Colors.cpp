#include "Platform_Colors.h"

namespace platform {

namespace {

// The classic desktop scheme, index by index.
constexpr TColor kSystem[25] = {
    RGBColor(212, 208, 200),  // scroll bar
    RGBColor(58, 110, 165),   // background
    RGBColor(10, 36, 106),    // active caption
    RGBColor(128, 128, 128),  // inactive caption
    RGBColor(212, 208, 200),  // menu
    RGBColor(255, 255, 255),  // window
    RGBColor(0, 0, 0),        // window frame
    RGBColor(0, 0, 0),        // menu text
    RGBColor(0, 0, 0),        // window text
    RGBColor(255, 255, 255),  // caption text
    RGBColor(212, 208, 200),  // active border
    RGBColor(212, 208, 200),  // inactive border
    RGBColor(128, 128, 128),  // application work space
    RGBColor(10, 36, 106),    // highlight
    RGBColor(255, 255, 255),  // highlight text
    RGBColor(212, 208, 200),  // button face
    RGBColor(128, 128, 128),  // button shadow
    RGBColor(128, 128, 128),  // grey text
    RGBColor(0, 0, 0),        // button text
    RGBColor(212, 208, 200),  // inactive caption text
    RGBColor(255, 255, 255),  // button highlight
    RGBColor(64, 64, 64),     // 3-D dark shadow
    RGBColor(212, 208, 200),  // 3-D light
    RGBColor(0, 0, 0),        // info text
    RGBColor(255, 255, 225),  // info background
};

}  // namespace

TColor ColorToRGB(TColor color) {
  const auto u = static_cast<std::uint32_t>(color);
  if (u & 0x80000000u) {
    const std::uint32_t index = u & 0xFF;
    return index < 25 ? kSystem[index] : RGBColor(0, 0, 0);
  }
  return static_cast<TColor>(u & 0x00FFFFFFu);
}

}  // namespace platform
