// Editing a diagram by mouse and keyboard: selecting, moving elements, caption boxes and bend points, resizing by
// the grips, making a bend point by dragging a connector and deleting one with Ctrl+click, panning while Space is
// held, the wheel, and the events that tell the host about presses, selections, activation and changes.
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>

#include "Cursors.h"
#include "Pelk.h"
#include "Platform_QtKeys.h"
#include "ScreenCursors.h"
#include "TechDiagramUnit.h"

using platform::TPoint;
using platform::TShiftState;

namespace {

int Trunc(double V) { return static_cast<int>(std::trunc(V)); }

template <class T>
T* At(const TTkList<T>& List, int Index) {
  return Index >= 0 && Index < List.Count() ? List[Index] : nullptr;
}

constexpr int kBendDistance = 15;  // a dragged segment makes a bend point once the mouse is farther than this
constexpr int kWheelStep = 20;
constexpr int kWheelNotch = 120;

// Moves a scroll bar by Delta and lets it tell the control.
void ScrollBy(TPelkQtScrollBar& Bar, int Delta) {
  if (Delta == 0) return;
  Bar.SetPosition(Bar.Position() + Delta);
  Bar.Changed();
}

}  // namespace

// ---- Paint box -----------------------------------------------------------------------------------------------------

void TTkPaintBox::mousePressEvent(QMouseEvent* Event) { owner_->PaintBoxMouseEvent(Event); }
void TTkPaintBox::mouseMoveEvent(QMouseEvent* Event) { owner_->PaintBoxMouseEvent(Event); }
void TTkPaintBox::mouseReleaseEvent(QMouseEvent* Event) { owner_->PaintBoxMouseEvent(Event); }
void TTkPaintBox::mouseDoubleClickEvent(QMouseEvent* Event) { owner_->PaintBoxMouseEvent(Event); }

void TTkDiagram::PaintBoxMouseEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  const bool doubleClick = Event->type() == QEvent::MouseButtonDblClick;
  const TShiftState shift = platform::ShiftStateFromQt(Event->modifiers(), Event->buttons(), doubleClick);
  TMouseButton button = mbLeft;
  if (Event->button() == Qt::RightButton) button = mbRight;
  if (Event->button() == Qt::MiddleButton) button = mbMiddle;
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
      WrkMouseDown(PaintBox, button, shift, p.x(), p.y());
      break;
    case QEvent::MouseButtonDblClick:
      // Only the left button's double click activates; any second press carries ssDouble.
      if (Event->button() == Qt::LeftButton) WrkDblClick(PaintBox);
      WrkMouseDown(PaintBox, button, shift, p.x(), p.y());
      break;
    case QEvent::MouseMove:
      WrkMouseMove(PaintBox, shift, p.x(), p.y());
      break;
    case QEvent::MouseButtonRelease:
      WrkMouseUp(PaintBox, button, shift, p.x(), p.y());
      break;
    default:
      return;
  }
  Event->accept();
}

// ---- What a hit names ----------------------------------------------------------------------------------------------

TTkObject* TTkDiagram::ObjectOf(const TResult& Target) const {
  const int i = Target.Index;
  switch (Target.Kind) {
    case otAction:
      return At(FActivities, i);
    case otDecision:
      return At(FDecisions, i);
    case otTitled:
      return At(FTitledBoxes, i);
    case otSync:
      return At(FSyncLines, i);
    case otStart:
      return At(FStartPoints, i);
    case otEnd:
      return At(FEndPoints, i);
    case otExplEnd:
      return At(FExplEnds, i);
    case otNote:
      return At(FNotes, i);
    case otAreaNote:
      return At(FAreaNotes, i);
    case otExplBeg:
      return At(FExplBegs, i);
    default:
      return nullptr;
  }
}

TTkConnector* TTkDiagram::ConnectorOf(const TResult& Target) const {
  switch (Target.Kind) {
    case otConnector:
    case otVertex:
      return At(FConnectors, Target.Index);
    case otLabel: {
      const TTkLabel* label = At(FLabels, Target.Index);
      return label ? label->Connector : nullptr;
    }
    default:
      return nullptr;
  }
}

namespace {

// How GetSelected reports the element a hit names: a connector, and so its bend points and label, or a callout part
// as its explanation when it belongs to one.
TTkBase* ReportedAs(const TTkDiagram& D, const TResult& Target) {
  if (TTkConnector* c = D.ConnectorOf(Target)) return c->Expl ? static_cast<TTkBase*>(c->Expl) : c;
  TTkObject* o = D.ObjectOf(Target);
  if (o && o->Expl && (Target.Kind == otExplBeg || Target.Kind == otExplEnd)) return o->Expl;
  return o;
}

}  // namespace

// ---- Mouse ---------------------------------------------------------------------------------------------------------

void TTkDiagram::WrkMouseDown(TTkSender, TMouseButton Button, TShiftState Shift, int X, int Y) {
  setFocus(Qt::MouseFocusReason);
  const bool left = Shift.Contains(platform::ssLeft);
  if (OnMDown && left) OnMDown(this, Button, Shift, X, Y);
  const int x = DX(X), y = DY(Y);
  Pressed = TargetInfo(x, y);

  if (Shift.Contains(platform::ssRight)) {
    // The element under the mouse as the host sees it: a label stands for its connector, a bend point for itself.
    void* item = nullptr;
    if (Pressed.Kind == otVertex) {
      TTkConnector* c = ConnectorOf(Pressed);
      if (c && Pressed.SubIndex >= 0 && Pressed.SubIndex < static_cast<int>(c->Vertices.size()))
        item = c->Vertices[static_cast<std::size_t>(Pressed.SubIndex)].get();
    } else if (TTkConnector* c = ConnectorOf(Pressed)) {
      item = c;
    } else {
      item = ObjectOf(Pressed);
    }
    const bool known = Pressed.Kind == otNone || item != nullptr;
    if (OnMRtDown && known && GetSelected() == ReportedAs(*this, Pressed))
      OnMRtDown(item, Shift, Trunc(x * Scale - Origin.X), Trunc(y * Scale - Origin.Y));
    DrawAll();
    WrkPaint(this);
    return;
  }

  Grip = BorderInfo(Pressed, x, y);
  if (PanMode) {
    PaintBox->setCursor(CursorFromNumber(crGrabbingCursor));
    panCursor_.Set(crGrabbingCursor);
  }
  Resizing = Grip != msDisable && left && !Resizing;
  LastX = x;
  LastY = y;

  const auto deselectObject = [this] {
    if (!SelectedObject) return;
    SelectedObject->SetSelected(false);
    SelectedObject = nullptr;
  };
  const auto selectConnector = [this](TTkConnector* C) {
    if (SelectedConnector) SelectedConnector->IsSelected = false;
    C->IsSelected = true;
    SelectedConnector = C;
  };
  // The connector is grabbed where the mouse is, by a segment or (-1) as a whole.
  const auto grabConnector = [&](TTkConnector* C, int Segment) {
    deselectObject();
    selectConnector(C);
    C->PressX = x;
    C->PressY = y;
    C->PressSegment = Segment;
  };
  if (left) {
    switch (Pressed.Kind) {
      case otLabel:
        if (TTkConnector* c = ConnectorOf(Pressed)) grabConnector(c, -1);
        break;
      case otVertex:
        if (TTkConnector* c = ConnectorOf(Pressed)) {
          deselectObject();
          selectConnector(c);
          const int bend = Pressed.SubIndex;
          if (Shift.Contains(platform::ssCtrl) && !ReadOnly && bend > 0 &&
              bend < static_cast<int>(c->Vertices.size()) - 1) {
            c->Vertices.erase(c->Vertices.begin() + bend);
            for (TVertex* end : {c->Vertices.front().get(), c->Vertices.back().get()}) end->AnchorX = end->AnchorY = 50;
            Pressed = {otConnector, Pressed.Index, -1};
          }
        }
        if (Pressed.Kind != otConnector) break;
        [[fallthrough]];
      case otConnector:
        if (TTkConnector* c = ConnectorOf(Pressed)) grabConnector(c, Pressed.SubIndex);
        break;
      case otNone:
        if (SelectedConnector) {
          SelectedConnector->IsSelected = false;
          SelectedConnector = nullptr;
        }
        deselectObject();
        DrawAll();
        WrkPaint(this);
        return;
      default:
        if (TTkObject* o = ObjectOf(Pressed)) o->SetSelected(true);
        break;
    }
    DrawAll();
    WrkPaint(this);
  }

  if (!OnSelect) return;
  switch (Pressed.Kind) {
    case otAction:
    case otDecision:
    case otTitled:
    case otSync:
    case otStart:
    case otEnd:
    case otNote:
    case otAreaNote:
      if (TTkObject* o = ObjectOf(Pressed)) OnSelect(this, o);
      break;
    case otConnector:
    case otExplBeg:
    case otExplEnd:
      if (TTkBase* item = ReportedAs(*this, Pressed)) OnSelect(this, item);
      break;
    default:
      break;
  }
}

void TTkDiagram::WrkMouseMove(TTkSender, TShiftState Shift, int X, int Y) {
  if (ReadOnly) return;
  const int x = DX(X), y = DY(Y);
  if (x <= 0 || y <= 0) return;
  const bool left = Shift.Contains(platform::ssLeft);
  if (PanMode && left) {
    // LastX and LastY stay: the diagram point under the mouse follows it.
    BeginUpdate();
    ScrollBy(*VertBar, Trunc((LastY - y) * Scale));
    ScrollBy(*HorzBar, Trunc((LastX - x) * Scale));
    EndUpdate();
    return;
  }
  BorderInfo(TargetInfo(x, y), x, y);
  if (Resizing) {
    switch (Pressed.Kind) {
      case otAction:
      case otDecision:
      case otSync:
      case otNote:
      case otTitled:
      case otAreaNote:
        ObjectResize(ObjectOf(Pressed), x, y, Grip);
        break;
      default:
        break;
    }
    DrawAll();
    WrkPaint(this);
    LastX = x;
    LastY = y;
  }
  if (!left || Resizing) return;

  if (Pressed.Kind == otConnector) {
    TTkConnector* c = ConnectorOf(Pressed);
    if (c && c->PressSegment != -1 && Trunc(std::hypot(double(x) - c->PressX, double(y) - c->PressY)) > kBendDistance) {
      const int at = c->PressSegment + 1;
      c->AddVertex(c->PressX, c->PressY, at, nullptr);
      Pressed = {otVertex, Pressed.Index, at};
      c->PressSegment = -1;
    }
  }
  if (Pressed.Kind == otVertex) {
    TTkConnector* c = ConnectorOf(Pressed);
    const int bend = Pressed.SubIndex;
    if (c && bend > 0 && bend < static_cast<int>(c->Vertices.size()) - 1) {
      c->IsSelected = true;
      SelectedConnector = c;
      TVertex& v = *c->Vertices[static_cast<std::size_t>(bend)];
      v.X += x - LastX;
      v.Y += y - LastY;
      // The ends meet their elements on the sides facing the bend point; a circle is always met in its middle.
      TVertex& first = *c->Vertices.front();
      TVertex& last = *c->Vertices.back();
      const bool startFree = !c->Expl || !c->Expl->Beg || c->Expl->Beg->Style != asCircle;
      const bool endFree = !c->Expl || !c->Expl->End || c->Expl->End->Style != asCircle;
      if (startFree) {
        TPoint a{first.AnchorX, first.AnchorY};
        AdjustOutAncor(Pressed.Index, a);
        first.AnchorX = a.X;
        first.AnchorY = a.Y;
      }
      if (endFree) {
        TPoint a{last.AnchorX, last.AnchorY};
        AdjustAncor(Pressed.Index, a);
        last.AnchorX = a.X;
        last.AnchorY = a.Y;
      }
    }
    LastX = x;
    LastY = y;
  }
  if (Pressed.Kind == otLabel) {
    if (TTkConnector* c = ConnectorOf(Pressed); c && c->Label) {
      c->Label->OffsetX += x - LastX;
      c->Label->OffsetY += y - LastY;
    }
    LastX = x;
    LastY = y;
  }
  switch (Pressed.Kind) {
    case otNone:
    case otConnector:
    case otVertex:
    case otLabel:
      DrawAll();
      WrkPaint(this);
      return;
    default:
      break;
  }
  // A callout's begin shape or end marker moves alone.
  if (TTkObject* o = ObjectOf(Pressed)) {
    o->Left += x - LastX;
    o->Top += y - LastY;
  }
  LastX = x;
  LastY = y;
  DrawAll();
  WrkPaint(this);
}

void TTkDiagram::WrkMouseUp(TTkSender, TMouseButton, TShiftState, int, int) {
  // Each step of a resize asked the renderer for texts at a new size, which its cache keeps: let them go.
  const bool resized = Resizing && !ReadOnly;
  Resizing = false;
  Grip = msDisable;
  Pressed = TResult{};
  if (PanMode) {
    PaintBox->setCursor(CursorFromNumber(crGrabCursor));
    panCursor_.Set(crGrabCursor);
  } else {
    PaintBox->setCursor(CursorFromNumber(crArrow));
  }
  if (resized) ClearUpCache();
  if (OnChange) OnChange(PaintBox);
}

void TTkDiagram::WrkDblClick(TTkSender) {
  if (OnActivate) {
    if (TTkBase* selected = GetSelected()) OnActivate(this, selected);
  }
  DrawAll();
  WrkPaint(this);
}

// ---- Keys and the wheel --------------------------------------------------------------------------------------------

void TTkDiagram::KeyDown(platform::TKeyWord& Key, TShiftState Shift) {
  if (!PanMode && Key == platform::VK_SPACE) {
    PanMode = true;
    PaintBox->setCursor(CursorFromNumber(crGrabCursor));
    panCursor_.Set(crGrabCursor);
  }
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TTkDiagram::KeyUp(platform::TKeyWord& Key, TShiftState Shift) {
  if (Key == platform::VK_SPACE) {
    PanMode = false;
    PaintBox->setCursor(CursorFromNumber(crArrow));
    panCursor_.Set(crArrow);
  }
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TTkDiagram::MouseWheelHandler(int Delta) {
  BeginUpdate();
  ScrollBy(*VertBar, Delta > 0 ? kWheelStep : -kWheelStep);
  EndUpdate();
}

void TTkDiagram::keyPressEvent(QKeyEvent* Event) {
  Event->accept();
  // A held key repeats as presses (and, on X11, releases); pan mode starts once.
  if (Event->isAutoRepeat() && Event->key() == Qt::Key_Space) return;
  platform::TKeyWord key = platform::VirtualKey(*Event);
  KeyDown(key, platform::ShiftStateFromQt(Event->modifiers(), QGuiApplication::mouseButtons()));
}

void TTkDiagram::keyReleaseEvent(QKeyEvent* Event) {
  Event->accept();
  if (Event->isAutoRepeat()) return;
  platform::TKeyWord key = platform::VirtualKey(*Event);
  KeyUp(key, platform::ShiftStateFromQt(Event->modifiers(), QGuiApplication::mouseButtons()));
}

void TTkDiagram::wheelEvent(QWheelEvent* Event) {
  Event->accept();
  // One step per notch; a fine-grained wheel adds its parts up to a notch.
  const int delta = Event->angleDelta().y() + wheelRemainder_;
  const int notches = delta / kWheelNotch;
  wheelRemainder_ = delta - notches * kWheelNotch;
  for (int i = 0; i < std::abs(notches); ++i) MouseWheelHandler(notches);
}

void TTkDiagram::focusOutEvent(QFocusEvent* Event) {
  // The Space release goes to whoever has the focus now: pan mode ends here.
  if (PanMode) {
    PanMode = false;
    PaintBox->setCursor(CursorFromNumber(crArrow));
    panCursor_.Set(crArrow);
  }
  QWidget::focusOutEvent(Event);
}

void TTkDiagram::TPanCursor::Set(int Number) {
  SetScreenCursor(Number);
  Shown = Number != crArrow && Number != crDefault;
}

TTkDiagram::TPanCursor::~TPanCursor() {
  if (Shown) SetScreenCursor(crArrow);
}
