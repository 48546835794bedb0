// The engine's mouse on its paint box: the state machine's read-only path (opening a link, dragging a link out,
// panning), hover targets, cursors, the field hint and activating attached files and pictures.
#include <cmath>
#include <cstdlib>

#include "Cursors.h"
#include "Kelm_SDK_InOut.h"
#include "ObservedExceptions.h"
#include "PelkKernels.h"
#include "PelkKernels_CommonUtils.h"
#include "Platform_Paths.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

namespace {

const char* const kUnit = "PelkKernels";

// Within this many pixels of an edge of the paint box a drag scrolls the view.
constexpr int kAutoScrollEdge = 60;

bool IsAttachPoint(const TVPointInfo& Info) {
  return Info.Kind == cvPoint_Block && Info.Block && dynamic_cast<TUAttach*>(Info.Block->UObject);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Press, move, release

void TPelkKernel::PaintMouseDown(TPelkSender, TMouseButton Button, platform::TShiftState Shift, int X, int Y) {
  if (!HasView()) return;
  try {
    if (OnRequestFocus) OnRequestFocus();
    RestoreFocus();
    const TVPointInfo Info = VDocument->QueryPoint(X, Y);
    if (MouseState != pkMouse_None) return;
    // The right button's menus come with the context menus.
    if (Button == mbLeft) DoLeftClick(X, Y, Shift, Info);
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "PelkKernels.PaintMouseDown");
  }
}

void TPelkKernel::DoLeftClick(int X, int Y, platform::TShiftState Shift, const TVPointInfo& Info) {
  if (ReadOnly) {
    if (!Info.Link.empty() && !Shift.Contains(platform::ssShift)) {
      MouseState = pkMouse_DragLinks;
      DragLinkText = Info.Link;
      DragLinkX = X;
      DragLinkY = Y;
      return;
    }
    if (!ReadOnlySelection || SpaceDrag) {
      MouseState = pkMouse_DragDocument;
      DoCursorChange(crGrabbingCursor);
      DragDocHorzPos = HorzScrollBar->Position();
      DragDocVertPos = VertScrollBar->Position();
      DragDocX = X;
      DragDocY = Y;
      return;
    }
  }
  // Text selection on a read-only view and the editable clicks come with selection editing; of them, a press
  // beside everything drops the selection and a press on an attachment of a read-only view opens it.
  if (Info.Kind == cvPoint_None) {
    USelection.reset();
    UpdateVisuals();
    return;
  }
  if (ReadOnly && IsAttachPoint(Info)) PopupActivateAttach(this, static_cast<TUAttach*>(Info.Block->UObject));
}

void TPelkKernel::PaintMouseMove(TPelkSender, platform::TShiftState Shift, int X, int Y) {
  if (!HasView()) return;
  if (X == LastMouseX && Y == LastMouseY) return;
  if (MouseState == pkMouse_SelRange && std::abs(X - LastMouseX) <= MouseMoveThreshold &&
      std::abs(Y - LastMouseY) <= MouseMoveThreshold)
    return;
  try {
    // 1.
    LastMouseX = X;
    LastMouseY = Y;
    const TVPointInfo Info = VDocument->QueryPoint(X, Y);
    // 2.
    UpdateMouseMoveTarget(0, Info.Link);
    UpdateMouseMoveTarget(1, Info.Revision);
    // 3. Field hint: the view pixel of the field's lower edge.
    const TUObject* obj = Info.Block ? Info.Block->UObject : nullptr;
    if (obj && !obj->Source.empty()) {
      if (obj->Source != HintSource || (!HintSource.empty() && obj->SourceType != HintSourceType)) {
        HintDisable();
        HintTimer.start();
        HintSource = obj->Source;
        HintSourceType = obj->SourceType;
        HintX = X;
        HintY = static_cast<int>(std::nearbyint(
            (FindVBlockY(Info.Block) + Info.Block->Height - VDocument->YPos) * VDocument->Scale_PPL));
      }
    } else {
      HintDisable();
    }
    // 4. The cell under the mouse is highlighted only in an editable view.
    SetHighlightedCell(nullptr);
    // 5. Auto-scroll while a drag is near an edge.
    if (ReadOnly || MouseState == pkMouse_None) {
      ScrollTimer.stop();
    } else {
      AutoScrollX = X;
      AutoScrollY = Y;
      const bool nearEdge = X < kAutoScrollEdge || Y < kAutoScrollEdge || X > MainPaint->Width - kAutoScrollEdge ||
                            Y > MainPaint->Height - kAutoScrollEdge;
      if (!nearEdge)
        ScrollTimer.stop();
      else if (!ScrollTimer.isActive())
        ScrollTimer.start();
    }
    // 6.
    switch (MouseState) {
      case pkMouse_None:
        if (ReadOnly) {
          if (!Info.Link.empty() || IsAttachPoint(Info))
            DoCursorChange(crLinkCursor);
          else if (!ReadOnlySelection || SpaceDrag)
            DoCursorChange(crGrabCursor);
          else if (Info.Kind == cvPoint_Text)
            DoCursorChange(crIBeam);
          else if (Info.Kind == cvPoint_Cell || Info.Kind == cvPoint_EmptyCell)
            DoCursorChange(crCellCursor);
          else if (Info.Kind == cvPoint_Block)
            DoCursorChange(crCross);
          else
            DoCursorChange(crArrow);
        } else {
          DoCursorChange(Info.Kind == cvPoint_Text    ? crIBeam
                         : Info.Kind == cvPoint_Block ? crCross
                                                      : crArrow);
        }
        break;
      case pkMouse_DragLinks: {
        const int dx = X - DragLinkX, dy = Y - DragLinkY;
        if (dx * dx + dy * dy > CaptureWidth * CaptureWidth) {
          MouseState = pkMouse_None;
          MainPaint->StartLinkDrag(DragLinkText);
        }
        break;
      }
      case pkMouse_DragDocument: {
        DoCursorChange(crGrabbingCursor);
        const double scale = VDocument->Scale_PPL;
        TPelkNotifyEvent horzChange = std::move(HorzScrollBar->OnChange);
        TPelkNotifyEvent vertChange = std::move(VertScrollBar->OnChange);
        HorzScrollBar->OnChange = nullptr;
        VertScrollBar->OnChange = nullptr;
        int h = DragDocHorzPos - static_cast<int>(std::trunc((X - DragDocX) / scale + 0.5));
        int v = DragDocVertPos - static_cast<int>(std::trunc((Y - DragDocY) / scale + 0.5));
        CheckScrollBarPos(HorzScrollBar, h);
        CheckScrollBarPos(VertScrollBar, v);
        HorzScrollBar->SetPosition(h);
        VertScrollBar->SetPosition(v);
        HorzScrollBar->Changed();
        VertScrollBar->Changed();
        VDocument->XPos = HorzScrollBar->Position() / scale;
        VDocument->YPos = VertScrollBar->Position() / scale;
        RenderAll(true, true);
        if (OnScroll) OnScroll();
        if (HasView()) {
          HorzScrollBar->OnChange = std::move(horzChange);
          VertScrollBar->OnChange = std::move(vertChange);
        }
        break;
      }
      default:
        // Selecting, moving blocks and dragging column borders come with selection editing.
        break;
    }
  } catch (...) {
    NotifyCaughtException(std::current_exception(), kUnit, "TPelkKernel.PaintMouseMove");
  }
}

void TPelkKernel::PaintMouseUp(TPelkSender, TMouseButton, platform::TShiftState, int, int) {
  ScrollTimer.stop();
  switch (MouseState) {
    case pkMouse_DragLinks:
      MouseState = pkMouse_None;
      PopupGotoLink(this, DragLinkText);
      break;
    case pkMouse_DragDocument:
      EndDragDocument();
      break;
    case pkMouse_SelRange:
      MouseState = pkMouse_None;
      SelectionMode = pkUSelection_LeftToRight;
      break;
    default:
      MouseState = pkMouse_None;
      break;
  }
}

void TPelkKernel::EndDragDocument() {
  if (!ReadOnly) return;
  MouseState = pkMouse_None;
  --LastMouseX;
  --LastMouseY;
  int x = 0, y = 0;
  if (MainPaint && MainPaint->CursorPos(x, y)) PaintMouseMove(this, {}, x, y);
}

void TPelkKernel::SetReadOnlySelection(bool Value) {
  if (Value == ReadOnlySelection) return;
  ReadOnlySelection = Value;
  if (Value)
    EndDragDocument();
  else if (MouseState == pkMouse_None)
    // Panning needs the button: without a press there is nothing to pan from, so only the grab cursor shows.
    DoCursorChange(crGrabCursor);
}

// ---------------------------------------------------------------------------------------------------------------
// Cursors and hover targets

void TPelkKernel::DoCursorChange(int Cursor) {
  if (Cursor == LastCursor) return;
  LastCursor = Cursor;
  if (MainPaint) MainPaint->SetCursor(Cursor);
}

void TPelkKernel::UpdateMouseMoveTarget(std::uint8_t TargetCode, const std::string& Value) {
  if (TargetCode > 1) return;
  std::string& last = LastTargets[TargetCode];
  if (!Value.empty() && Value != last) {
    last = Value;
    if (OnTargetMouseOver) OnTargetMouseOver(this, TargetCode, Value);
  } else if (Value.empty() && !last.empty()) {
    const std::string left = std::move(last);
    last.clear();
    if (OnTargetMouseOut) OnTargetMouseOut(this, TargetCode, left);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Field hint

void TPelkKernel::HintEnable(int X, int Y, const std::string& Text) {
  if (HintForm) {
    HintForm->close();
    HintForm.reset();
  }
  HintForm = std::make_unique<THintForm>();
  HintForm->SetHintText(Text);
  int sx = 0, sy = 0, sw = 0, sh = 0;
  if (MainPanel) {
    MainPanel->ScreenOrigin(sx, sy);
    MainPanel->ScreenSize(sw, sh);
  }
  const int w = HintForm->width(), h = HintForm->height();
  const int left = std::min(sw - w, std::max(0, X + sx - w / 2));
  const int top = std::min(sh - h, std::max(0, Y + sy));
  HintForm->move(left, top);
  HintForm->show();
  RestoreFocus();
}

void TPelkKernel::HintDisable() {
  HintTimer.stop();
  HintSource.clear();
  HintSourceType.clear();
  if (HintForm) {
    HintForm->close();
    HintForm.reset();
  }
}

void TPelkKernel::HintTimerTick() {
  std::string text;
  if (OnGetFieldHint) OnGetFieldHint(HintSource, HintSourceType, HintX, HintY, text);
  if (!text.empty()) HintEnable(HintX, HintY, text);
  HintTimer.stop();
}

// ---------------------------------------------------------------------------------------------------------------
// Links and files

void TPelkKernel::PopupGotoLink(TPelkSender, const std::string& Link) {
  if (OnWishToOpenPara) OnWishToOpenPara(this, Link);
}

void ShellOpenBlockFile(const TUDocument& Doc, const std::string& Name, bool AbsPath, const std::string& FullName) {
  std::optional<std::filesystem::path> path =
      Doc.Folder.empty() ? std::nullopt : ResolveAttachedFile(Doc.Folder, Name, AbsPath, true);
  if (!path) {
    platform::ShowMessage(platform::Cp1251FromUtf8(u8"Открытие этого файла запрещено: ") + FullName,
                          platform::Cp1251FromUtf8(u8"Ошибка"), platform::MB_OK | platform::MB_ICONERROR);
    return;
  }
  platform::GuardedShellOpen(*path, platform::ToFsPath(Doc.Folder));
}

void ShellOpenBlockFile(const TUDocument& Doc, const TUFile& File, const std::string& FullName) {
  ShellOpenBlockFile(Doc, File.Name, File.AbsPath, FullName);
}

void TPelkKernel::PopupActivateAttach(TPelkSender, TUAttach* Attach) {
  if (!Attach || !Attach->File || !UDocument) return;
  const std::string full = GetFullFilename(UDocument->Folder, Attach->File->Name, Attach->File->AbsPath);
  bool processed = false;
  const unsigned serial = OpenSerial;
  if (OnWishToOpenAttach) OnWishToOpenAttach(this, full, processed);
  // A handler that showed a box may have seen another document opened meanwhile: the block is gone then.
  if (!processed && serial == OpenSerial) ShellOpenBlockFile(*UDocument, *Attach->File, full);
}

void TPelkKernel::PopupActivateImage(TPelkSender, TUImage* Image) {
  if (!Image || !Image->File || !UDocument) return;
  const std::string full = GetFullFilename(UDocument->Folder, Image->File->Name, Image->File->AbsPath);
  bool processed = false;
  const unsigned serial = OpenSerial;
  if (OnWishToOpenImage) OnWishToOpenImage(this, full, processed);
  if (!processed && serial == OpenSerial) ShellOpenBlockFile(*UDocument, *Image->File, full);
}

// ---------------------------------------------------------------------------------------------------------------
// Keys

void TPelkKernel::KeyDown(platform::TKeyWord& Key, platform::TShiftState Shift) {
  using namespace platform;
  if (!UDocument || !HasView()) return;
  KeyHandledByDebug = false;
  // Editing contexts inside an editable document come with the editing keys; a read-only document is locked.
  const bool locked = ReadOnly;
  const bool savedBlockKeys = BlockKeys;
  if (savedBlockKeys) return;
  BlockKeys = true;
  struct TRestore {
    TPelkKernel* k;
    bool saved;
    ~TRestore() {
      k->DebugKeyMode = false;
      k->BlockKeys = saved;
    }
  } restore{this, savedBlockKeys};

  CaretVisible = true;
  bool processed = false;
  if (OnProcessKeyDownHook) OnProcessKeyDownHook(this, Key, Shift, processed);
  if (processed) return;

  switch (Key) {
    case VK_SPACE:
      if (ReadOnly) {
        if (!Shift.Contains(ssLeft) && MouseState == pkMouse_None && !SpaceDrag) {
          SpaceDrag = true;
          --LastMouseX;
          --LastMouseY;
          int x = 0, y = 0;
          if (MainPaint->CursorPos(x, y)) PaintMouseMove(this, Shift, x, y);
        }
        Key = VK_NONE;
      }
      break;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      ProcessCursorMoveKey(Key, Shift, locked);
      Key = VK_NONE;
      break;
    case VK_F10:
      // Without Shift the key is swallowed (with Shift it opens the menu at the caret, which comes with the menus).
      if (!Shift.Contains(ssShift)) Key = VK_NONE;
      break;
    default:
      break;
  }
}

void TPelkKernel::KeyUp(platform::TKeyWord&, platform::TShiftState) {
  if (UDocument && ReadOnly && ReadOnlySelection) {
    SpaceDrag = false;
    EndDragDocument();
  }
}

void TPelkKernel::ProcessCursorMoveKey(platform::TKeyWord& Key, platform::TShiftState Shift, bool Locked) {
  using namespace platform;
  if (!HasView()) return;
  // A bar moved to a new position; its change handler scrolls and redraws.
  auto move = [](TPelkScrollBar* Bar, int Position) {
    if (!Bar || !Bar->Enabled) return;
    Bar->SetPosition(Position);
    Bar->Changed();
  };
  const bool ctrl = Shift.Contains(ssCtrl);
  switch (Key) {
    case VK_PRIOR:
      move(VertScrollBar, ctrl ? VertScrollBar->Min() : VertScrollBar->Position() - VertScrollBar->LargeChange);
      break;
    case VK_NEXT:
      if (VDocument->View->Height() <= VDocument->MainBlock->Height)
        move(VertScrollBar, ctrl ? VertScrollBar->MaxPosition()
                                 : std::min(VertScrollBar->Position() + VertScrollBar->LargeChange,
                                            VertScrollBar->MaxPosition()));
      break;
    default:
      if (!ReadOnly) break;  // caret movement comes with the editing keys
      switch (Key) {
        case VK_END:
          move(HorzScrollBar, HorzScrollBar->MaxPosition());
          break;
        case VK_HOME:
          move(HorzScrollBar, HorzScrollBar->Min());
          break;
        case VK_LEFT:
          move(HorzScrollBar, HorzScrollBar->Position() - HorzScrollBar->SmallChange);
          break;
        case VK_RIGHT:
          move(HorzScrollBar,
               std::min(HorzScrollBar->Position() + HorzScrollBar->SmallChange, HorzScrollBar->MaxPosition()));
          break;
        case VK_UP:
          move(VertScrollBar, VertScrollBar->Position() - VertScrollBar->SmallChange);
          break;
        case VK_DOWN:
          move(VertScrollBar,
               std::min(VertScrollBar->Position() + VertScrollBar->SmallChange, VertScrollBar->MaxPosition()));
          break;
        default:
          break;
      }
      break;
  }
  if (Highlights) ClearHighlights(cuClear_CurSelChanged);
  if (Locked || Shift.Contains(ssShift)) CaretVisible = true;
}
