// The diagram control: construction, the lists, adding, finding, converting and removing elements, scrolling and
// zooming, the redraw lock and the drag forwarding of the paint box.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "MiniPelkUnit.h"
#include "MiniRendererUnit.h"
#include "Pelk.h"
#include "Platform_Drag.h"
#include "Platform_Services.h"
#include "Platform_Text.h"
#include "TechDiagramUnit.h"
#include "TechDiagramUnit_Emf.h"

using platform::TPoint;
using platform::TRect;

namespace {

// Sets a bar's position and range together and shows them on its widget.
void SetBar(TPelkQtScrollBar& Bar, int Position, int Max) {
  // The upper end is raised until it covers both the lower end and one page, so the range cannot
  // turn negative or fall below what is visible. With Min 0, page 600 and a requested Max of 250,
  // the bar gets 600.
  Max = std::max({Max, Bar.Min(), Bar.PageSize()});
  Bar.SetParams(Position, Bar.Min(), Max);
  Bar.Changed();
}

}  // namespace

// Drops the fraction towards zero and saturates, because casting a double outside the int range is
// undefined: 2.7 gives 2, -2.7 gives -2, 3e9 gives INT_MAX. The first test is written as a
// negation so that NaN, which fails each comparison, leaves there and never reaches the cast.
int TruncInt(double V) {
  const double t = std::trunc(V);
  if (!(t > INT_MIN)) return INT_MIN;  // also NaN
  return t < INT_MAX ? static_cast<int>(t) : INT_MAX;
}

// Same saturation as TruncInt, NaN giving INT_MIN, but rounding to nearest. nearbyint follows the
// current rounding mode, by default half to even, so 2.5 gives 2 and 3.5 gives 4.
int RoundInt(double V) {
  const double r = std::nearbyint(V);
  if (!(r > INT_MIN)) return INT_MIN;
  return r < INT_MAX ? static_cast<int>(r) : INT_MAX;
}

// ---- Paint box -----------------------------------------------------------------------------------------------------

TTkPaintBox::TTkPaintBox(TTkDiagram* Owner, QWidget* Parent) : QWidget(Parent), owner_(Owner) {
  // Move events are needed also while no button is held.
  setMouseTracking(true);
  // Clicks on the box must not take the keyboard focus; the diagram around it is the one with the
  // strong focus policy.
  setFocusPolicy(Qt::NoFocus);
  // Qt no longer clears the widget before painting, so paintEvent has to cover the whole rectangle
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
}

// Copies the ready bitmap and puts the flash outline on top of it. The white fill is what honours
// the opaque attribute: the bitmap is null while the box has no area and may not cover the whole
// widget. Elements are not drawn here, so a changed diagram needs DrawAll first.
void TTkPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (!owner_->Bitmap.isNull()) painter.drawImage(0, 0, owner_->Bitmap);
  owner_->PaintBlink(painter);
}

void TTkPaintBox::dragEnterEvent(QDragEnterEvent* Event) {
  // Starts as false, so a drag is refused when no handler is set or the handler leaves the flag
  // alone.
  bool accept = false;
  const QPoint p = Event->position().toPoint();
  owner_->PaintBoxDragOver(platform::DragSourceOf(Event->mimeData()), p.x(), p.y(), dsDragEnter, accept);
  if (accept)
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TTkPaintBox::dragMoveEvent(QDragMoveEvent* Event) {
  bool accept = false;
  const QPoint p = Event->position().toPoint();
  owner_->PaintBoxDragOver(platform::DragSourceOf(Event->mimeData()), p.x(), p.y(), dsDragMove, accept);
  if (accept)
    Event->acceptProposedAction();
  else
    Event->ignore();
}

// A leave event carries neither position nor data. The position is therefore taken from the
// cursor, which may lie outside the box, and the handler gets a null source. The accept flag is
// only there to satisfy the signature.
void TTkPaintBox::dragLeaveEvent(QDragLeaveEvent*) {
  bool accept = false;
  const QPoint p = mapFromGlobal(QCursor::pos());
  owner_->PaintBoxDragOver(nullptr, p.x(), p.y(), dsDragLeave, accept);
}

// The drop handler has no say in acceptance; that was settled by the preceding enter and move
// events, without which Qt delivers no drop.
void TTkPaintBox::dropEvent(QDropEvent* Event) {
  const QPoint p = Event->position().toPoint();
  owner_->PaintBoxDragDrop(platform::DragSourceOf(Event->mimeData()), p.x(), p.y());
  Event->acceptProposedAction();
}

// X and Y are paint box pixels, not diagram units. Without a handler, Accept keeps the value the
// caller gave it.
void TTkDiagram::PaintBoxDragOver(void* Source, int X, int Y, TDragState State, bool& Accept) {
  if (OnTTkDragOver) OnTTkDragOver(this, Source, X, Y, State, Accept);
}

void TTkDiagram::PaintBoxDragDrop(void* Source, int X, int Y) {
  if (OnTTkDragDrop) OnTTkDragDrop(this, Source, X, Y);
}

// ---- Construction --------------------------------------------------------------------------------------------------

TTkDiagram::TTkDiagram(QWidget* Owner) : QWidget(Owner), BitmapCanvas(&Bitmap) {
  setFocusPolicy(Qt::StrongFocus);
  // The widget is not shown yet, so Qt holds back its resize event. That matters because
  // resizeEvent dereferences both bars, which are created only below.
  setGeometry(0, 0, 100, 100);
  HorzBar = std::make_unique<TPelkQtScrollBar>(false, this);
  VertBar = std::make_unique<TPelkQtScrollBar>(true, this);
  // A plain pointer is enough, since the Qt parent given here deletes the box.
  PaintBox = new TTkPaintBox(this, this);
  Bitmap = QImage(100, 100, QImage::Format_RGB32);
  Bitmap.fill(Qt::white);
  for (TPelkQtScrollBar* bar : {HorzBar.get(), VertBar.get()}) {
    bar->SetParams(0, 0, 1000);
    bar->SmallChange = 10;
    bar->LargeChange = 100;
    // Size is the thickness of the bar, the width of a vertical one and the height of a horizontal
    // one. The layout here and in resizeEvent subtracts it from the control.
    bar->Size = bar->Vertical ? bar->Widget->sizeHint().width() : bar->Widget->sizeHint().height();
  }
  // A control smaller than its bars gives a box of size 0, not a negative one.
  const int boxW = std::max(0, width() - VertBar->Size), boxH = std::max(0, height() - HorzBar->Size);
  HorzBar->SetPageSize(std::min(boxW, HorzBar->Max()));
  VertBar->SetPageSize(std::min(boxH, VertBar->Max()));
  HorzBar->OnChange = [this](TPelkSender) { WrkHorizChange(this); };
  VertBar->OnChange = [this](TPelkSender) { WrkVertChange(this); };
  HorzBar->Changed();
  VertBar->Changed();
  BitmapCanvas.Font.Name = "Areal";
  ActiveCanvas = &BitmapCanvas;
  // Each tick advances the phase: 0 shows the outline, 1 hides it, 2 shows it again, and 3 ends
  // the flash. It is thus on for 300 ms, off for 300 ms and on for 300 ms. The last update after
  // stopping is what erases the outline.
  BlinkTimer.setInterval(300);
  QObject::connect(&BlinkTimer, &QTimer::timeout, this, [this] {
    if (++BlinkState.Phase >= 3) {
      BlinkTimer.stop();
      BlinkState.Active = false;
    }
    PaintBox->update();
  });
  UpdateLock = false;
  Resizing = false;
  Scale = 1.0;
  PaintBox->setGeometry(0, 0, boxW, boxH);
  HorzBar->Widget->setGeometry(0, boxH, boxW, HorzBar->Size);
  VertBar->Widget->setGeometry(boxW, 0, VertBar->Size, boxH);
}

TTkDiagram::~TTkDiagram() {
  // Set before any list is cleared, so that FreeConnector no longer calls the host's
  // OnConnectorDestroy handler on a half-destroyed diagram.
  destroying_ = true;
  BlinkTimer.stop();
  // Explanations first (each frees its parts), then the connectors (each takes its label out of the label list),
  // then the rest.
  FExpls.Clear();
  FConnectors.Clear();
  FLabels.Clear();
  FActivities.Clear();
  FDecisions.Clear();
  FTitledBoxes.Clear();
  FNotes.Clear();
  FSyncLines.Clear();
  FStartPoints.Clear();
  FEndPoints.Clear();
  FAreaNotes.Clear();
  FExplBegs.Clear();
  FExplEnds.Clear();
  MetaCanvas.reset();
  Metafile.reset();
  BitmapCanvas.End();
}

// The order matters: the box must have its new size before RestoreBitmapSize reads it, and a
// replaced bitmap is blank until DrawAll fills it again.
void TTkDiagram::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  const int boxW = std::max(0, width() - VertBar->Size), boxH = std::max(0, height() - HorzBar->Size);
  PaintBox->setGeometry(0, 0, boxW, boxH);
  HorzBar->Widget->setGeometry(0, boxH, boxW, HorzBar->Size);
  VertBar->Widget->setGeometry(boxW, 0, VertBar->Size, boxH);
  RestoreBitmapSize();
  DrawAll();
  WrkPaint(this);
}

// Fits the bitmap to the paint box. The canvas works on this very image, so it is ended before the
// image can be replaced. An unchanged size keeps the old pixels, and a box without area gets a
// null image, which paintEvent checks for.
void TTkDiagram::RestoreBitmapSize() {
  BitmapCanvas.End();
  const int w = PaintBox->width(), h = PaintBox->height();
  if (Bitmap.width() == w && Bitmap.height() == h) return;
  Bitmap = w > 0 && h > 0 ? QImage(w, h, QImage::Format_RGB32) : QImage();
  if (!Bitmap.isNull()) Bitmap.fill(Qt::white);
}

// ---- Coordinates, scroll ranges, the redraw lock -------------------------------------------------------------------

int TTkDiagram::PX(int V) const { return TruncInt(V * Scale) - Origin.X; }
// Diagram units to box pixels. The origin is held in scaled pixels, so it is subtracted after
// scaling. With Scale 1.5 and Origin.Y 30, V 101 becomes 151 - 30 = 121.
int TTkDiagram::PY(int V) const { return TruncInt(V * Scale) - Origin.Y; }
// The reverse of PX, from box pixels to diagram units. Both directions truncate, so a round trip
// can lose a unit: at Scale 1.5 and origin 30, 101 maps to pixel 121 and back to 151 / 1.5, which
// is cut to 100.
int TTkDiagram::DX(int P) const { return TruncInt((P + Origin.X) / Scale); }
int TTkDiagram::DY(int P) const { return TruncInt((P + Origin.Y) / Scale); }

// Extends the scrollable range by 400 scaled pixels and leaves the position where it is, so the
// view does not move.
void TTkDiagram::GrowHorz() { SetBar(*HorzBar, HorzBar->Position(), HorzBar->Max() + 400); }
void TTkDiagram::GrowVert() { SetBar(*VertBar, VertBar->Position(), VertBar->Max() + 400); }

void TTkDiagram::WrkPaint(TTkSender) { PaintBox->update(); }

void TTkDiagram::Refresh(TTkSender) {
  DrawAll();
  WrkPaint(this);
}

// The lock is a flag, not a counter. In nested pairs the inner EndUpdate already releases it and
// redraws, so code between the inner and the outer end runs unlocked.
void TTkDiagram::BeginUpdate() { UpdateLock = true; }

void TTkDiagram::EndUpdate() {
  UpdateLock = false;
  Refresh(this);
}

// Origin is a copy of the bar positions that the coordinate conversions use, so it has to be
// updated before the redraw.
void TTkDiagram::WrkHorizChange(TTkSender) {
  Origin.X = HorzBar->Position();
  DrawAll();
  WrkPaint(this);
}

void TTkDiagram::WrkVertChange(TTkSender) {
  Origin.Y = VertBar->Position();
  DrawAll();
  WrkPaint(this);
}

// Null means a return to the diagram's own bitmap, so ActiveCanvas is not left null by this call.
void TTkDiagram::SetActiveCanvas(platform::TCanvas* Canvas) { ActiveCanvas = Canvas ? Canvas : &BitmapCanvas; }

// Like the other colour setters, this relies on EndUpdate for the redraw and does it even when the
// value has not changed. Calling one inside an outer BeginUpdate releases that lock.
void TTkDiagram::SetDiagramTextColor(platform::TColor Value) {
  BeginUpdate();
  DiagramTextColor = Value;
  EndUpdate();
}

void TTkDiagram::SetBorderColor(platform::TColor Value) {
  BeginUpdate();
  BorderColor = Value;
  EndUpdate();
}

void TTkDiagram::SetConnectorColor(platform::TColor Value) {
  BeginUpdate();
  ConnectorColor = Value;
  EndUpdate();
}

void TTkDiagram::SetSelectionColor(platform::TColor Value) {
  BeginUpdate();
  SelectionColor = Value;
  EndUpdate();
}

// Zooms while keeping the diagram point at the top left corner in place. Ranges and positions are
// first brought back to scale 1, then increased by the scale difference. From 1.0 to 1.5 with Max
// 1000 and Position 200, the bar gets 0.5 * 1000 + 1000 = 1500 and 0.5 * 200 + 200 = 300.
void TTkDiagram::SetScale(double Value) {
  // The lower limit also keeps the divisions by the old scale in the next call away from zero.
  if (Value < 0.25) Value = 0.25;
  const double s = Scale;
  // All four values are taken before either bar is touched, because SetBar overwrites the numbers
  // they come from.
  const int mV = RoundInt(VertBar->Max() / s), mH = RoundInt(HorzBar->Max() / s);
  const int pV = RoundInt(VertBar->Position() / s), pH = RoundInt(HorzBar->Position() / s);
  BeginUpdate();
  const int vMax = RoundInt((Value - s) * mV + VertBar->Max());
  const int vPos = RoundInt((Value - s) * pV + VertBar->Position());
  SetBar(*VertBar, vPos, vMax);
  const int hMax = RoundInt((Value - s) * mH + HorzBar->Max());
  const int hPos = RoundInt((Value - s) * pH + HorzBar->Position());
  SetBar(*HorzBar, hPos, hMax);
  // Read back from the bars, so that the origin agrees with what they hold. Origin and Scale must
  // both be set before EndUpdate, whose redraw uses them.
  Origin = {HorzBar->Position(), VertBar->Position()};
  Scale = Value;
  EndUpdate();
}

// Adapts the background picture and the scroll step to the current Scale, so it has to run after
// Scale has changed. The picture size is computed from the base size each time; scaling the
// current size would pile up rounding errors.
void TTkDiagram::Zoom() {
  if (Background.Picture) {
    Background.Picture->SetWidth(static_cast<int>(std::floor(Background.BaseWidth * Scale + 0.5)));
    Background.Picture->SetHeight(static_cast<int>(std::floor(Background.BaseHeight * Scale + 0.5)));
  }
  // A small step stays at about 10 diagram units at each zoom level: 15 pixels at scale 1.5, and 3
  // at 0.25, where 2.5 is rounded up.
  const int small = static_cast<int>(std::floor(Scale * 10 + 0.5));
  HorzBar->SmallChange = small;
  VertBar->SmallChange = small;
  HorzBar->Changed();
  VertBar->Changed();
}

// ---- Adding --------------------------------------------------------------------------------------------------------

void TTkDiagram::Added() {
  // Common end of most Add methods. The bitmap has to be redrawn first, as WrkPaint only schedules
  // copying it to the screen.
  DrawAll();
  WrkPaint(this);
}

// Positions a new element from box pixels, converted with the current scale and origin, and ties
// it to the diagram. It does not put the element in a list; the caller must do that.
template <class T>
static T* Place(TTkDiagram& D, T* Obj, int X, int Y) {
  Obj->Left = D.DX(X);
  Obj->Top = D.DY(Y);
  Obj->Diagram = &D;
  return Obj;
}

// A box or note of the given size with the empty text, appended to its list.
template <class T>
static T* AddTextBox(TTkDiagram& D, TTkList<T>& List, int X, int Y, int Width, int Height) {
  // Only the position is converted from pixels. Width and Height are stored as given, in diagram
  // units, so the same call makes a box that looks larger on screen at a higher scale.
  auto* box = Place(D, new T, X, Y);
  box->Width = Width;
  box->Height = Height;
  box->Text = GetEmptyMiniPelkString();
  List.Add(box);
  return box;
}

TTkActivityBox* TTkDiagram::AddActivity(int X, int Y, int Width, int Height) {
  TTkActivityBox* box = AddTextBox(*this, FActivities, X, Y, Width, Height);
  Added();
  return box;
}

TTkDecisionBox* TTkDiagram::AddDecision(int X, int Y, int Width, int Height) {
  TTkDecisionBox* box = AddTextBox(*this, FDecisions, X, Y, Width, Height);
  Added();
  return box;
}

TTkSyncLine* TTkDiagram::AddSyncLine(int X, int Y, int Width) {
  auto* line = Place(*this, new TTkSyncLine, X, Y);
  line->Width = Width;
  // The thickness is fixed; callers choose only the length.
  line->Height = 5;
  FSyncLines.Add(line);
  Added();
  return line;
}

TTkNote* TTkDiagram::AddNote(int X, int Y, int Width, int Height) {
  TTkNote* note = AddTextBox(*this, FNotes, X, Y, Width, Height);
  Added();
  return note;
}

TTkStartPoint* TTkDiagram::AddStartPoint(int X, int Y) {
  auto* point = Place(*this, new TTkStartPoint, X, Y);
  point->Width = point->Height = 20;
  FStartPoints.Add(point);
  Added();
  return point;
}

TTkEndPoint* TTkDiagram::AddEndPoint(int X, int Y) {
  auto* point = Place(*this, new TTkEndPoint, X, Y);
  point->Width = point->Height = 20;
  FEndPoints.Add(point);
  Added();
  return point;
}

TTkTitledBox* TTkDiagram::AddTitledBox(int X, int Y, int Width, int Height, const std::string& Title,
                                       platform::TColor Color) {
  auto* box = Place(*this, new TTkTitledBox(Color), X, Y);
  box->Width = Width;
  box->Height = Height;
  box->Title = Title;
  // Goes to the front, unlike the other elements, which are appended. The newest titled box is
  // therefore the first in its list.
  FTitledBoxes.Insert(0, box);
  Added();
  return box;
}

TTkArea* TTkDiagram::AddAreaNote(int X, int Y, int Width, int Height, platform::TColor Color, AreaNoteStyle Style) {
  auto* area = Place(*this, new TTkArea(Color, Style), X, Y);
  area->Width = Width;
  area->Height = Height;
  FAreaNotes.Add(area);
  Added();
  return area;
}

TTkExplBeg* TTkDiagram::AddExplBeg(int X, int Y, AreaNoteStyle Style, const std::string& Text,
                                   platform::TColor Color) {
  // The part is in its list and has its text before Place runs, so the position set by Place is
  // the final one.
  auto* beg = new TTkExplBeg(Color, Style, this);
  FExplBegs.Add(beg);
  beg->SetText(Text);
  Place(*this, beg, X, Y);
  Added();
  return beg;
}

TTkExplEnd* TTkDiagram::AddExplEnd(int X, int Y, AreaNoteStyle Style, platform::TColor Color) {
  auto* end = new TTkExplEnd(Color, Style, this);
  FExplEnds.Add(end);
  Place(*this, end, X, Y);
  Added();
  return end;
}

TTkConnector* TTkDiagram::AddConnector(TTkObject* FromObj, TTkObject* ToObj, bool ArrowInd) {
  // InsertObject relies on this null result when one of its own steps produced no object.
  if (!FromObj || !ToObj) return nullptr;
  auto* c = new TTkConnector(ActiveCanvas);
  c->Diagram = this;
  // The first and last vertex carry the attached objects. FromObj and ToObj repeat them, so code
  // that moves an end to another object must change both, as Transform does.
  c->AddVertex(-1, -1, 0, FromObj);
  c->AddVertex(-1, -1, 1, ToObj);
  c->SetArrowInd(ArrowInd);
  c->FromObj = FromObj;
  c->ToObj = ToObj;
  FConnectors.Add(c);
  // The label is created with the connector but is also listed here, so FreeConnector has to take
  // it out of this list again.
  FLabels.Add(c->Label);
  Added();
  return c;
}

TTkExpl* TTkDiagram::AddExpl(int BegX, int BegY, int EndX, int EndY, AreaNoteStyle BegStyle, AreaNoteStyle EndStyle,
                             bool Arrow, platform::TColor Color, const std::string& Text) {
  // Uses the lock in place of Added, so the callout is drawn once, after both parts have their
  // positions. The four coordinates are box pixels, as in the other Add methods.
  BeginUpdate();
  auto* e = new TTkExpl(this, Text, BegStyle, EndStyle, Arrow, Color);
  e->SetBegStyle(BegStyle);
  e->SetEndStyle(EndStyle);
  FExpls.Add(e);
  e->Beg->Left = DX(BegX);
  e->Beg->Top = DY(BegY);
  e->End->Left = DX(EndX);
  e->End->Top = DY(EndY);
  EndUpdate();
  return e;
}

// ---- Selection -----------------------------------------------------------------------------------------------------

void TTkDiagram::SetSelected(TTkBase* Item) {
  // An item that is not a TTkObject, or a null one, is silently ignored.
  if (auto* obj = dynamic_cast<TTkObject*>(Item)) obj->SetSelected(true);
}

namespace {

// A selected part of a callout is reported as the callout itself, so callers get the unit that
// RemoveObject works on.
template <class T>
TTkBase* FirstSelected(const TTkList<T>& List) {
  for (T* item : List.Vector())
    if (item->Selected) return item->Expl ? static_cast<TTkBase*>(item->Expl) : item;
  return nullptr;
}

}  // namespace

// With several elements selected, the order of the lists decides: activities win and connectors
// come last. The callout list is not searched, because a callout is found through its parts or its
// connector.
TTkBase* TTkDiagram::GetSelected() {
  TTkBase* found = nullptr;
  if ((found = FirstSelected(FActivities)) || (found = FirstSelected(FExplBegs)) ||
      (found = FirstSelected(FExplEnds)) || (found = FirstSelected(FAreaNotes)) ||
      (found = FirstSelected(FDecisions)) || (found = FirstSelected(FStartPoints)) ||
      (found = FirstSelected(FEndPoints)) || (found = FirstSelected(FNotes)) ||
      (found = FirstSelected(FTitledBoxes)) || (found = FirstSelected(FSyncLines)))
    return found;
  for (TTkConnector* c : FConnectors.Vector())
    if (c->IsSelected) return c->Expl ? static_cast<TTkBase*>(c->Expl) : c;
  return nullptr;
}

// Resets the flags of the two remembered items only. The pointers stay set, and elements flagged
// in another way are not visited.
void TTkDiagram::ClearSelection() {
  if (SelectedObject) SelectedObject->SetSelected(false);
  if (SelectedConnector) SelectedConnector->IsSelected = false;
}

// ---- Removing ------------------------------------------------------------------------------------------------------

void TTkDiagram::RelatedConnectors(TTkBase* Item, std::vector<TTkConnector*>& List) {
  // Appends to List without clearing it. Connectors without vertices are skipped, so callers may
  // use front and back of the vertices freely. A connector with both ends on Item counts as
  // outgoing and thus appears once.
  std::vector<TTkConnector*> incoming, outgoing;
  for (TTkConnector* c : FConnectors.Vector()) {
    if (c->Vertices.empty()) continue;
    const bool from = c->Vertices.front()->Obj == Item;
    const bool to = c->Vertices.back()->Obj == Item;
    if (from)
      outgoing.push_back(c);
    else if (to)
      incoming.push_back(c);
  }
  // With fewer than two outgoing connectors there is nothing to sort, and all matches are
  // delivered in list order.
  if (outgoing.size() < 2) {
    for (TTkConnector* c : FConnectors.Vector()) {
      if (c->Vertices.empty()) continue;
      if (c->Vertices.front()->Obj == Item || c->Vertices.back()->Obj == Item) List.push_back(c);
    }
    return;
  }
  // Equal keys keep their order.
  std::stable_sort(outgoing.begin(), outgoing.end(), [](TTkConnector* a, TTkConnector* b) {
    // Outgoing connectors are ordered by the left edge of their target, a missing target counting
    // as 0. Targets at 300 and 100 give the one at 100 first, after all incoming connectors.
    const TTkObject* ta = a->Vertices.back()->Obj;
    const TTkObject* tb = b->Vertices.back()->Obj;
    return (ta ? ta->Left : 0) < (tb ? tb->Left : 0);
  });
  List.insert(List.end(), incoming.begin(), incoming.end());
  List.insert(List.end(), outgoing.begin(), outgoing.end());
}

void TTkDiagram::FreeConnector(TTkConnector* Connector, bool Notify) {
  // The lookup compares pointers only, so a connector that has already gone from the list is
  // ignored.
  if (FConnectors.IndexOf(Connector) < 0) return;
  // The handler runs while the connector is still listed and has its label, so the host can still
  // inspect it.
  if (Notify && OnConnectorDestroy && !destroying_) OnConnectorDestroy(this, Connector);
  if (SelectedConnector == Connector) SelectedConnector = nullptr;
  if (Connector->Label) {
    FLabels.Remove(Connector->Label);
    Connector->Label = nullptr;
  }
  FConnectors.Remove(Connector);
  // The remembered hit could still refer to the removed connector.
  Pressed = TResult{};
}

void TTkDiagram::RemoveExpl(TTkExpl* Expl) {
  SelectedConnector = nullptr;
  SelectedObject = nullptr;
  // Connectors a host attached to the callout's parts go first, then the callout's own connector.
  for (TTkObject* part : {static_cast<TTkObject*>(Expl->Beg), static_cast<TTkObject*>(Expl->End)}) {
    if (!part) continue;
    // Collected in a separate list, because FreeConnector changes FConnectors while the loop runs.
    std::vector<TTkConnector*> related;
    RelatedConnectors(part, related);
    for (TTkConnector* c : related)
      if (c != Expl->Connector) FreeConnector(c, true);
  }
  if (Expl->Connector) FreeConnector(Expl->Connector, true);
  // This pointer and those to both parts are cleared before the callout leaves its own list, so
  // its cleanup cannot reach elements that are already removed.
  Expl->Connector = nullptr;
  if (Expl->Beg) FExplBegs.Remove(Expl->Beg);
  Expl->Beg = nullptr;
  if (Expl->End) FExplEnds.Remove(Expl->End);
  Expl->End = nullptr;
  FExpls.Remove(Expl);
}

void TTkDiagram::RemoveObject(TTkBase* Item) {
  if (!Item) return;
  // A callout's part or connector goes with its callout.
  if (auto* c = dynamic_cast<TTkConnector*>(Item); c && c->Expl) Item = c->Expl;
  if (auto* o = dynamic_cast<TTkObject*>(Item); o && o->Expl) Item = o->Expl;
  if (auto* e = dynamic_cast<TTkExpl*>(Item)) {
    // An element not listed in this diagram is left alone, without a redraw.
    if (FExpls.IndexOf(e) < 0) return;
    RemoveExpl(e);
  } else if (auto* c = dynamic_cast<TTkConnector*>(Item)) {
    if (FConnectors.IndexOf(c) < 0) return;
    FreeConnector(c, true);
  } else {
    bool removed = false;
    // Tried on each list in turn; the first one that holds Item does the work, and the flag turns
    // the remaining calls into no-ops. Attached connectors go first, since their end vertices
    // point to Item.
    auto take = [&](auto& list) {
      if (removed || list.IndexOf(Item) < 0) return;
      SelectedConnector = nullptr;
      SelectedObject = nullptr;
      std::vector<TTkConnector*> related;
      RelatedConnectors(Item, related);
      for (TTkConnector* rc : related) FreeConnector(rc, true);
      list.Remove(Item);
      removed = true;
    };
    take(FActivities);
    take(FDecisions);
    take(FNotes);
    take(FSyncLines);
    take(FTitledBoxes);
    take(FStartPoints);
    take(FEndPoints);
    take(FAreaNotes);
    if (!removed) return;
  }
  Pressed = TResult{};
  DrawAll();
  WrkPaint(this);
}

// ---- Re-basing, converting, inserting --------------------------------------------------------------------------------

void TTkDiagram::UpdateDiagramCoords(int X, int Y) {
  const int dx = Origin.X - X, dy = Origin.Y - Y;
  auto shift = [&](auto& list) {
    for (auto* o : list.Vector()) {
      o->Left += dx;
      o->Top += dy;
    }
  };
  shift(FActivities);
  shift(FDecisions);
  shift(FNotes);
  shift(FSyncLines);
  shift(FStartPoints);
  shift(FEndPoints);
  // Only the inner bend points are shifted; the end vertices are attached to objects. Writing the
  // limit as i + 1 < size avoids the unsigned wrap that size - 1 would give for an empty list.
  for (TTkConnector* c : FConnectors.Vector())
    for (std::size_t i = 1; i + 1 < c->Vertices.size(); ++i) {
      c->Vertices[i]->X += dx;
      c->Vertices[i]->Y += dy;
    }
  Origin = {X, Y};
}

namespace {

// Fields not named here, Selected among them, keep the defaults of the new box. A field added to
// both box types has to be added here too if it should survive a conversion.
template <class To, class From>
To* CopyBox(const From& Box) {
  auto* b = new To;
  b->Text = Box.Text;
  b->Bold = Box.Bold;
  b->Place = Box.Place;
  b->Executors = Box.Executors;
  b->Left = Box.Left;
  b->Top = Box.Top;
  b->Height = Box.Height;
  b->Width = Box.Width;
  b->ShowAttr = Box.ShowAttr;
  b->Diagram = Box.Diagram;
  b->Memo = Box.Memo;
  return b;
}

}  // namespace

// Replaces a box by one of the other type and keeps its connectors. They are moved to the new box
// before the old one is removed, so none is destroyed and OnConnectorDestroy is not called.
// Returns null, with the lists unchanged, if Box is null or not in Source.
template <class To, class From>
static To* Transform(TTkDiagram& D, From* Box, TTkList<From>& Source, TTkList<To>& Target) {
  if (!Box || Source.IndexOf(Box) < 0) return nullptr;
  To* nb = CopyBox<To>(*Box);
  Target.Add(nb);
  std::vector<TTkConnector*> related;
  D.RelatedConnectors(Box, related);
  for (TTkConnector* c : related) {
    if (c->Vertices.front()->Obj == Box) {
      c->Vertices.front()->Obj = nb;
      c->FromObj = nb;
    }
    // Not an else branch: a connector that leads from the box back to itself needs both ends
    // moved.
    if (c->Vertices.back()->Obj == Box) {
      c->Vertices.back()->Obj = nb;
      c->ToObj = nb;
    }
  }
  if (D.SelectedObject == Box) D.SelectedObject = nullptr;
  Source.Remove(Box);
  D.Pressed = TResult{};
  D.DrawAll();
  D.WrkPaint(&D);
  return nb;
}

TTkDecisionBox* TTkDiagram::TransformToDecision(TTkActivityBox* Box) {
  return Transform(*this, Box, FActivities, FDecisions);
}

TTkActivityBox* TTkDiagram::TransformToActivity(TTkDecisionBox* Box) {
  // Box is touched before Transform tests it, hence the separate null check.
  if (Box) Box->Selected = false;
  return Transform(*this, Box, FDecisions, FActivities);
}

// Splits a connector by a new element at its middle: Kind 1 is an activity, 2 a decision with a
// sync line behind it, 3 a sync line. Any other Kind gives null. The result is the new element,
// for Kind 2 the decision.
TTkObject* TTkDiagram::InsertObject(TTkConnector* Connector, int Kind) {
  // A callout's connector is not split (its ends are the callout's own parts).
  if (!Connector || Connector->Expl || FConnectors.IndexOf(Connector) < 0 || Kind < 1 || Kind > 3) return nullptr;
  const TPoint m = Connector->MidCoords();
  // The Add methods expect box pixels, so the middle point is converted here, only for them to
  // convert it back.
  const int x = TruncInt(m.X * Scale) - Origin.X, y = TruncInt(m.Y * Scale) - Origin.Y;
  TTkObject* from = Connector->FromObj;
  TTkObject* to = Connector->ToObj;
  TTkObject* result = nullptr;
  // Restores the exact middle point, since the trip through pixels truncates twice and can be off
  // by a unit.
  auto at = [&](TTkObject* o) {
    o->Left = m.X;
    o->Top = m.Y;
  };
  if (Kind == 1) {
    TTkActivityBox* box = AddActivity(x, y, 100, 100);
    at(box);
    box->ShowAttr = true;
    AddConnector(from, box, false);
    AddConnector(box, to, false);
    result = box;
  } else if (Kind == 2) {
    TTkDecisionBox* box = AddDecision(x, y, 100, 100);
    at(box);
    box->ShowAttr = true;
    AddConnector(from, box, false);
    TTkConnector* toTarget = AddConnector(box, to, false);
    // The recursive call splits the connector between decision and target and removes it, so
    // toTarget must not be used afterwards. Together with the second connector this gives two
    // branches from the decision to the sync line and one line from there to the target.
    TTkObject* sync = InsertObject(toTarget, 3);
    TTkConnector* second = AddConnector(box, sync, false);
    if (second) {
      const TPoint m2 = second->MidCoords();
      // A bend 20 units right of and below the middle keeps the second branch from lying exactly
      // on the first.
      second->AddVertex(m2.X + 20, m2.Y + 20, 1, nullptr);
    }
    result = box;
  } else {
    TTkSyncLine* line = AddSyncLine(x, y, 100);
    at(line);
    AddConnector(from, line, false);
    AddConnector(line, to, false);
    result = line;
  }
  // The old connector goes last, after its middle and both ends have been used. This also notifies
  // the host and redraws.
  RemoveObject(Connector);
  return result;
}

// ---- Scrolling to an element ---------------------------------------------------------------------------------------

bool TTkDiagram::ScrollToObject(TTkBase* Item) {
  if (!Item) {
    platform::ShowMessage(platform::Cp1251FromUtf8(u8"не указан объект для позиционирования"), "");
    return false;
  }
  TTkObject* obj = dynamic_cast<TTkObject*>(Item);
  // A callout has no position of its own here; its beginning part stands in for it.
  if (auto* e = dynamic_cast<TTkExpl*>(Item)) obj = e->Beg;
  if (!obj) return false;
  BeginUpdate();
  // Brings the top left corner of the element to the middle of the box. With Top 800, Scale 1.5
  // and a box 400 high, the position is 1200 - 200 = 1000.
  SetBar(*VertBar, RoundInt(obj->Top * Scale - PaintBox->height() / 2.0), VertBar->Max());
  SetBar(*HorzBar, RoundInt(obj->Left * Scale - PaintBox->width() / 2.0), HorzBar->Max());
  Origin = {HorzBar->Position(), VertBar->Position()};
  obj->SetSelected(true);
  EndUpdate();
  // Has to follow the new origin, because Blink turns the element's position into pixels at once.
  obj->Blink();
  return true;
}

// ---- Flashing ------------------------------------------------------------------------------------------------------

void TTkObject::Blink() {
  if (!Diagram) return;
  const TTkDiagram& d = *Diagram;
  const auto* beg = dynamic_cast<const TTkExplBeg*>(this);
  const bool circle = beg && beg->Style == asCircle;
  // Worked out once in box pixels, so the outline does not follow if the view is scrolled during
  // the flash. For a circle the height is taken from Width, which makes the rectangle square.
  const TRect shape{d.PX(Left), d.PY(Top), d.PX(Left + Width), circle ? d.PY(Top + Width) : d.PY(Top + Height)};
  Diagram->StartBlink(shape, circle);
}

// A call during a running flash replaces its shape and starts again from phase 0; starting an
// active QTimer restarts its interval.
void TTkDiagram::StartBlink(const TRect& Shape, bool Circle) {
  BlinkState.Active = true;
  BlinkState.Phase = 0;
  BlinkState.Circle = Circle;
  BlinkState.Shape = Shape;
  BlinkTimer.start();
  PaintBox->update();
}

// Draws in the even phases only. XOR with white inverts the pixels below the outline. It goes to
// the widget and not into Bitmap, so an ordinary repaint in the odd phase is enough to remove it.
void TTkDiagram::PaintBlink(QPainter& Painter) {
  if (!BlinkState.Active || BlinkState.Phase % 2 != 0) return;
  const TRect& r = BlinkState.Shape;
  Painter.save();
  Painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // With a pen one pixel wide, an outline covers one pixel more than the given size, hence the - 1
  // below: a shape 50 wide is drawn with 49.
  Painter.setPen(QPen(Qt::white, 1));
  Painter.setBrush(Qt::NoBrush);
  if (BlinkState.Circle)
    Painter.drawEllipse(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
  else
    Painter.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
  Painter.restore();
}
