#include "PelkUtilities.h"

int TUVAlignToInt(TUVAlignType VAlign) {
  switch (VAlign) {
    case cuVAlign_Sub:
      return 1;
    case cuVAlign_Super:
      return 2;
    default:
      return 0;
  }
}

TUVAlignType IntToTUVAlign(int Value) {
  switch (Value) {
    case 1:
      return cuVAlign_Sub;
    case 2:
      return cuVAlign_Super;
    default:
      return cuVAlign_Base;
  }
}

int TUHAlignToInt(TUHAlignType HAlign) {
  switch (HAlign) {
    case cuHAlign_Right:
      return 1;
    case cuHAlign_Center:
      return 2;
    case cuHAlign_Justify:
      return 3;
    default:
      return 0;
  }
}

TUHAlignType IntToTUHAlign(int Value) {
  switch (Value) {
    case 1:
      return cuHAlign_Right;
    case 2:
      return cuHAlign_Center;
    case 3:
      return cuHAlign_Justify;
    default:
      return cuHAlign_Left;
  }
}
