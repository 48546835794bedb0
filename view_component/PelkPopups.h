// The view engine's resource holder: a form that is never shown. Each engine makes one at construction and frees
// it at destruction. It holds the attachment icons with the list that maps file extensions to them and the two
// pictures the engine copies (the picture of a missing image and the float anchor), all drawn here, and the engine's
// objects the context menus act on.
#pragma once

#include <QImage>
#include <array>
#include <string>
#include <vector>

#include "Kelm_SDK_Edit.h"
#include "Kelm_SDK_InOut.h"

class TResourceForm {
 public:
  // One item of the extension list: the caption (an upper-case extension without the dot; three blanks stand for
  // any other extension) and the index of its icon.
  struct TIconItem {
    std::string Caption;
    int ImageIndex = 0;
  };

  static constexpr int IconCount = 26;
  static constexpr int IconSize = 32;

  TResourceForm();
  TResourceForm(const TResourceForm&) = delete;
  TResourceForm& operator=(const TResourceForm&) = delete;

  const std::string Caption = "ResourceForm";
  // 26 icons of 32 x 32 pixels, one per kind of attached file.
  std::array<QImage, IconCount> IconsImgs;
  // The 35 items in stored order.
  std::vector<TIconItem> IconsLst;
  QImage DefaultBitmapImg;  // 28 x 30
  QImage AnchorBitmapImg;   // 9 x 11

  // Handed in by the engine; the form owns none of them.
  TUParagraph* DefaultUParagraph = nullptr;
  TUChars* DefaultUChars = nullptr;
  TUEdit* UEdit = nullptr;
  TUInOut* UInOut = nullptr;
  bool DBOnline = false;
  bool ReadOnly = false;
  double MinSize = 10.0;
  // The engine's caret and selection when the last context menu opened (not owned; nil for block menus).
  TUCursorPos* UCursorPos = nullptr;
  TUSelection* USelection = nullptr;
};
