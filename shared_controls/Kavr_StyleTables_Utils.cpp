/*
 * Turns stored alignment bytes into enumerators; 0 shares the default branch with unknown bytes,
 * so a damaged value still maps.
 */
#include "Kavr_StyleTables_Utils.h"

TUVAlignType GetUVAlign(std::uint8_t Value) {
  switch (Value) {
    case 1: return cuVAlign_Super;
    case 2: return cuVAlign_Sub;
    default: return cuVAlign_Base;
  }
}

TUHAlignType GetUHAlign(std::uint8_t Value) {
  switch (Value) {
    case 1: return cuHAlign_Right;
    case 2: return cuHAlign_Center;
    case 3: return cuHAlign_Justify;
    default: return cuHAlign_Left;
  }
}
