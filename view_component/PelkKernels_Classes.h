// The small surfaces the view engine `TPelkKernel` talks to, and its shared records.
//
// The engine never touches a widget. The component (`TPelk`) gives it a panel, a paint box and two scroll bars; each
// is a plain object holding the values the engine reads and writes, with a virtual `Changed` that the component's
// subclass overrides to mirror the values into its Qt widgets. Tests use the plain objects as fake surfaces.
//
// Scroll bars follow the class library's semantics: `SetParams` and `SetPageSize` refuse values out of range,
// every position is kept within Min .. Max - PageSize + 1 (Max when PageSize is 0), and a position that changes fires
// `OnChange`. `Scroll` is a user's scroll: `OnScroll` may change the proposed position before it is set.
#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>

#include "Kelm_SDK_Kelm.h"
#include "Platform_Colors.h"
#include "Platform_Errors.h"

class QWidget;

// The Sender of the engine's events: the engine itself, or nil where the events table says so.
using TPelkSender = void*;
using TPelkNotifyEvent = std::function<void(TPelkSender Sender)>;

// A property of a surface set out of its range (the class library's invalid-operation error).
class EPelkInvalidOperation : public platform::EPlatformError {
 public:
  using platform::EPlatformError::EPlatformError;
};

enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

class TPelkScrollBar {
 public:
  explicit TPelkScrollBar(bool Vertical = false) : Vertical(Vertical) {}
  virtual ~TPelkScrollBar() = default;
  TPelkScrollBar(const TPelkScrollBar&) = delete;
  TPelkScrollBar& operator=(const TPelkScrollBar&) = delete;

  const bool Vertical;

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  int PageSize() const { return pageSize_; }
  // The highest position a user can reach: Max - PageSize + 1, or Max without a page size.
  int MaxPosition() const;

  // Position, Min and Max together; EPelkInvalidOperation when AMax < AMin or AMax < PageSize. The position is cut
  // into the range. OnChange fires when the position changed.
  void SetParams(int APosition, int AMin, int AMax);
  void SetPosition(int Value) { SetParams(Value, min_, max_); }
  void SetMin(int Value) { SetParams(position_, Value, max_); }
  void SetMax(int Value) { SetParams(position_, min_, Value); }
  // EPelkInvalidOperation when Value < 0 or Value > Max. The position is cut into the new range (no OnChange).
  void SetPageSize(int Value);

  int SmallChange = 1;
  int LargeChange = 1;
  bool Enabled = true;
  bool Visible = true;
  // The bar's thickness: the width of a vertical bar, the height of a horizontal one.
  int Size = 0;

  TPelkNotifyEvent OnChange;
  std::function<void(TPelkSender Sender, TScrollCode Code, int& ScrollPos)> OnScroll;

  // A user's scroll to ScrollPos.
  void Scroll(TScrollCode Code, int ScrollPos);
  // Called after the engine changed values (the component mirrors them).
  virtual void Changed() {}

 private:
  int min_ = 0, max_ = 100, position_ = 0, pageSize_ = 0;
};

// The panel that carries the paint box; parent of the embedded controls.
class TPelkPanel {
 public:
  virtual ~TPelkPanel() = default;
  TPelkPanel() = default;
  TPelkPanel(const TPelkPanel&) = delete;
  TPelkPanel& operator=(const TPelkPanel&) = delete;

  bool Enabled = false;
  platform::TColor Color = platform::clScrollBar;
  int Tag = 0;
  int Width = 200, Height = 200;
  std::function<void(TPelkSender Sender, int& NewWidth, int& NewHeight, bool& Resize)> OnCanResize;
  TPelkNotifyEvent OnResize;

  // The widget embedded controls are placed on; nil for a surface without widgets.
  virtual QWidget* ControlParent() { return nullptr; }
  virtual void Changed() {}
};

// The surface finished frames are copied to.
class TPelkPaintBox {
 public:
  virtual ~TPelkPaintBox() = default;
  TPelkPaintBox() = default;
  TPelkPaintBox(const TPelkPaintBox&) = delete;
  TPelkPaintBox& operator=(const TPelkPaintBox&) = delete;

  int Width = 200, Height = 200;
  platform::TColor Color = platform::clScrollBar;
  TPelkNotifyEvent OnPaint;

  // Shows a frame with its corner at (0, 0). The plain surface keeps it and counts it.
  virtual void DrawFrame(const QImage& Frame) {
    LastFrame = Frame;
    ++FramesDrawn;
  }
  // Asks for a repaint (the component's widget repaints, which comes back through OnPaint).
  virtual void Refresh() { ++Refreshes; }
  virtual void Changed() {}

  QImage LastFrame;
  int FramesDrawn = 0;
  int Refreshes = 0;
};

// The formatting state at the caret or over the selection: each item's value, whether it is the same everywhere
// (defined) and whether it may be used (enabled). All False or empty after construction.
struct TPelkToolbarState {
  std::string FontStyle, ParaStyle, Revision, Link, FontName;
  TUHAlignType HAlign = cuHAlign_Left;
  TUVAlignType VAlign = cuVAlign_Base;
  bool Bold = false, Italic = false, Underline = false;
  double FontSize = 0;
  TUColor FontColor;
  // Further paragraph values, without events.
  double Indent = 0, MarginLeft = 0, MarginRight = 0, MarginTop = 0, MarginBottom = 0, LinesSpacing = 0;
  bool Clear = false;

  bool FontStyleDefined = false, ParaStyleDefined = false, RevisionDefined = false, HAlignDefined = false,
       VAlignDefined = false, LinkDefined = false, BoldDefined = false, ItalicDefined = false,
       UnderlineDefined = false, FontNameDefined = false, FontSizeDefined = false, FontColorDefined = false;
  bool FontStyleEnabled = false, ParaStyleEnabled = false, RevisionEnabled = false, CreateTableEnabled = false,
       HAlignEnabled = false, VAlignEnabled = false, LinkEnabled = false, BoldEnabled = false, ItalicEnabled = false,
       UnderlineEnabled = false, FontNameEnabled = false, FontSizeEnabled = false, FontColorEnabled = false;
};

// Index conversions of the toolbar events.
int TUHAlignTypeToIndex(TUHAlignType Value);  // left 0, right 1, center 2, justify 3, justify-all 2
TUHAlignType IndexToTUHAlignType(int Index);  // 0..3, any other center
int TUVAlignTypeToIndex(TUVAlignType Value);  // base 0, sub 1, super 2
TUVAlignType IndexToTUVAlignType(int Index);  // 0 base, 1 sub, any other super
