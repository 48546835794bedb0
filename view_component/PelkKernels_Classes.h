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
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <functional>
#include <string>
#include <vector>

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
  // Where the panel's corner is on the screen, and the screen's size (the hint window is kept on it).
  virtual void ScreenOrigin(int& X, int& Y) {
    X = ScreenX;
    Y = ScreenY;
  }
  virtual void ScreenSize(int& Width, int& Height) {
    Width = ScreenWidth;
    Height = ScreenHeight;
  }
  int ScreenX = 0, ScreenY = 0, ScreenWidth = 1024, ScreenHeight = 768;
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
  // The mouse cursor shown over the box, by the class library's number (Cursors.h).
  virtual void SetCursor(int Cursor) { this->Cursor = Cursor; }
  // The mouse's screen position in the box's coordinates; false when it is not known.
  virtual bool CursorPos(int& X, int& Y) {
    X = MouseX;
    Y = MouseY;
    return true;
  }
  // Starts dragging a link out of the view; the mouse release that ends the press no longer reaches the engine.
  virtual void StartLinkDrag(const std::string& Link) { DraggedLinks.push_back(Link); }

  int Cursor = -4;  // crIBeam
  int MouseX = 0, MouseY = 0;
  std::vector<std::string> DraggedLinks;
  QImage LastFrame;
  int FramesDrawn = 0;
  int Refreshes = 0;
};

// The mouse state machine's states, the direction of a range selection, how a dragged column border changes its
// table, and the mouse buttons.
enum TMouseState {
  pkMouse_None,
  pkMouse_SelRange,
  pkMouse_SelCells,
  pkMouse_DragAbs,
  pkMouse_DragCols,
  pkMouse_DragLinks,
  pkMouse_DragDocument
};
enum TUSelectionMode { pkUSelection_LeftToRight, pkUSelection_RightToLeft };
enum TDragColMode { dmNone, dmResize, dmRedistribution };
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// What a link dragged out of a read-only view carries. The component puts it on the drag under the MIME type below.
struct TPelkDragLink {
  std::string Link;
};
inline constexpr const char* PelkDragLinkMimeType = "application/x-halvo-pelk-link";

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

// A set of byte values: the attributes a style command applies. Member 255 stands for every attribute.
class TByteSet {
 public:
  TByteSet() = default;
  TByteSet(std::initializer_list<int> Members) {
    for (int m : Members) Include(static_cast<std::uint8_t>(m));
  }
  bool Contains(std::uint8_t Member) const { return bits_.test(Member); }
  TByteSet& Include(std::uint8_t Member) {
    bits_.set(Member);
    return *this;
  }

 private:
  std::bitset<256> bits_;
};

// Index conversions of the toolbar events.
int TUHAlignTypeToIndex(TUHAlignType Value);  // left 0, right 1, center 2, justify 3, justify-all 3
TUHAlignType IndexToTUHAlignType(int Index);  // 0..3, any other center
int TUVAlignTypeToIndex(TUVAlignType Value);  // base 0, sub 1, super 2
TUVAlignType IndexToTUVAlignType(int Index);  // 0 base, 1 sub, any other super
TUListType IndexToTUListType(int Index);      // 1 roman, 2 arabic, any other none
