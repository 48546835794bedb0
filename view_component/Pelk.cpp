/*
 * Connects the view's kernel to Qt. TPelk owns the kernel and the surfaces it works on: a panel, a
 * paint box inside it and two scroll bars. Qt events for mouse, keys, wheel, drag and focus are
 * translated and passed down to the kernel, while the kernel reaches back through surface methods
 * such as DrawFrame and Changed and through hooks set in the constructor. Resize divides the
 * component's area between the surfaces and tells the kernel through the panel's events. The
 * kernel holds plain pointers to the surfaces, so the destructor closes the document first and
 * then clears them.
 */
#include "Pelk.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>

#include "Cursors.h"
#include "Platform_Drag.h"
#include "Platform_QtKeys.h"
#include "Platform_QtText.h"
#include "Platform_Text.h"

namespace {

QColor ToQColor(platform::TColor Color) {
  // ColorToRGB first turns system colours such as clScrollBar into real ones. A TColor keeps red
  // in the lowest byte, so 0x0000FF gives QColor(255, 0, 0).
  const platform::TColor rgb = platform::ColorToRGB(Color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

void SetBackground(QWidget* Widget, platform::TColor Color) {
  QPalette palette = Widget->palette();
  palette.setColor(QPalette::Window, ToQColor(Color));
  Widget->setPalette(palette);
  // Qt leaves a child widget's background unpainted unless this is set, and the palette colour
  // would not show.
  Widget->setAutoFillBackground(true);
}

TScrollCode ScrollCodeOfAction(int Action) {
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd:
      return scLineDown;
    case QAbstractSlider::SliderSingleStepSub:
      return scLineUp;
    case QAbstractSlider::SliderPageStepAdd:
      return scPageDown;
    case QAbstractSlider::SliderPageStepSub:
      return scPageUp;
    case QAbstractSlider::SliderToMinimum:
      return scTop;
    case QAbstractSlider::SliderToMaximum:
      return scBottom;
    case QAbstractSlider::SliderMove:
      return scTrack;
    default:
      // Covers SliderNoAction too, that is, a value change that no slider action announced.
      return scPosition;
  }
}

// Qt's mouse event kinds handed from the paint box.
enum { kMouseDown, kMouseMove, kMouseUp };

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Scroll bars

int QtScrollBarMaximum(const TPelkScrollBarValues& Values) {
  // A Qt maximum is the last position the thumb can take, while Max is the end of the scrolled
  // range. Example: Max 99 with PageSize 20 gives 80, so the last page shows 80 to 99. A page
  // larger than the range, say 150, would give -50, and the result is raised to Min.
  const int top = Values.PageSize > 0 ? Values.Max - Values.PageSize + 1 : Values.Max;
  return std::max(Values.Min, top);
}

void MirrorScrollBar(QScrollBar& Bar, const TPelkScrollBarValues& Values) {
  // Setting the range or value would otherwise emit valueChanged and come back as if the user had
  // scrolled.
  const QSignalBlocker blocker(&Bar);
  // The range goes first because Qt clamps a value to the range in force when it is set.
  Bar.setRange(Values.Min, QtScrollBarMaximum(Values));
  Bar.setPageStep(Values.PageSize);
  Bar.setSingleStep(Values.SmallChange);
  Bar.setValue(Values.Position);
  Bar.setEnabled(Values.Enabled);
  Bar.setVisible(Values.Visible);
}

TPelkQtScrollBar::TPelkQtScrollBar(bool AVertical, QWidget* Parent)
    : TPelkScrollBar(AVertical), Widget(new QScrollBar(AVertical ? Qt::Vertical : Qt::Horizontal, Parent)) {
  Widget->setFocusPolicy(Qt::NoFocus);
  // Qt emits actionTriggered before the value changes, so the action is remembered here and read
  // by the valueChanged handler below, which is given just the number.
  QObject::connect(Widget, &QAbstractSlider::actionTriggered, [this](int Action) { lastAction_ = Action; });
  QObject::connect(Widget, &QAbstractSlider::valueChanged, [this](int Value) {
    // The model already has this position, so there is nothing to report.
    if (Value == Position()) return;
    const TScrollCode code = ScrollCodeOfAction(lastAction_);
    // Cleared so that a later change without an action is reported as scPosition and not under the
    // old code.
    lastAction_ = QAbstractSlider::SliderNoAction;
    Scroll(code, Value);
  });
}

TPelkScrollBarValues TPelkQtScrollBar::Values() const {
  return {Min(), Max(), Position(), PageSize(), SmallChange, LargeChange, Enabled, Visible};
}

void TPelkQtScrollBar::Changed() { MirrorScrollBar(*Widget, Values()); }

// ---------------------------------------------------------------------------------------------------------------
// Paint box and panel

TPelkPaintWidget::TPelkPaintWidget(TPelk* Owner, QWidget* Parent) : QWidget(Parent), owner_(Owner) {
  // Without tracking, Qt sends moves only while a button is held, and the kernel would not see the
  // pointer hovering.
  setMouseTracking(true);
  // Keyboard focus belongs to TPelk, which handles the keys.
  setFocusPolicy(Qt::NoFocus);
  // Tells Qt not to erase the background first. In return paintEvent must cover the whole widget,
  // which its fillRect does.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAcceptDrops(true);
}

// Asks OnPaint for a current frame, then paints the background and LastFrame over it. InPaint
// stops a nested paint event from calling OnPaint again and keeps DrawFrame from requesting a
// repaint in the middle of this one.
void TPelkPaintWidget::paintEvent(QPaintEvent*) {
  TPelkQtPaintBox& box = owner_->PaintBox();
  if (box.OnPaint && !box.InPaint) {
    box.InPaint = true;
    box.OnPaint(&box);
    box.InPaint = false;
  }
  QPainter painter(this);
  painter.fillRect(rect(), ToQColor(box.Color));
  if (box.OnPaint && !box.LastFrame.isNull()) painter.drawImage(0, 0, box.LastFrame);
}

void TPelkPaintWidget::mousePressEvent(QMouseEvent* Event) { owner_->PaintMouseEvent(Event, kMouseDown); }
void TPelkPaintWidget::mouseMoveEvent(QMouseEvent* Event) { owner_->PaintMouseEvent(Event, kMouseMove); }
void TPelkPaintWidget::mouseReleaseEvent(QMouseEvent* Event) { owner_->PaintMouseEvent(Event, kMouseUp); }
// Qt sends this in place of the second press, so it is passed on as a press to keep downs and ups
// paired. PaintMouseEvent marks it as a double click in the shift state.
void TPelkPaintWidget::mouseDoubleClickEvent(QMouseEvent* Event) { owner_->PaintMouseEvent(Event, kMouseDown); }

void TPelkPaintWidget::dragEnterEvent(QDragEnterEvent* Event) {
  // A new drag is asked anew: the answer to the last one was for its source.
  owner_->Kernel->DragAccept = -1;
  dragMoveEvent(Event);
}

// Also serves dragEnterEvent. The kernel's answer decides whether Qt offers the drop here.
void TPelkPaintWidget::dragMoveEvent(QDragMoveEvent* Event) {
  if (owner_->Kernel->PaintDragOver(platform::DragSourceOf(Event->mimeData())))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TPelkPaintWidget::dragLeaveEvent(QDragLeaveEvent* Event) {
  // Forgets the answer for the drag that has left.
  owner_->Kernel->DragAccept = -1;
  Event->accept();
}

void TPelkPaintWidget::dropEvent(QDropEvent* Event) {
  const QPoint p = Event->position().toPoint();
  void* source = platform::DragSourceOf(Event->mimeData());
  // Data that names no drag source object is refused, and the stored answer is reset as when a
  // drag leaves.
  if (!source) {
    owner_->Kernel->DragAccept = -1;
    Event->ignore();
    return;
  }
  Event->acceptProposedAction();
  owner_->Kernel->PaintDragDrop(source, p.x(), p.y());
}

TPelkQtPaintBox::TPelkQtPaintBox(TPelk* Owner, QWidget* Parent)
    : Widget(new TPelkPaintWidget(Owner, Parent)), owner_(Owner) {}

// During paintEvent no repaint is needed, since that event paints LastFrame itself. Outside it,
// repaint runs paintEvent at once, which calls OnPaint again; a frame drawn from there finds
// InPaint set, so the calls do not go round in a loop.
void TPelkQtPaintBox::DrawFrame(const QImage& Frame) {
  TPelkPaintBox::DrawFrame(Frame);
  // A frame drawn outside paintEvent is shown at once.
  if (!InPaint) Widget->repaint();
}

void TPelkQtPaintBox::Refresh() {
  TPelkPaintBox::Refresh();
  // Unlike repaint, update only queues a paint event, and several requests merge into one.
  Widget->update();
}

void TPelkQtPaintBox::Changed() { Widget->update(); }

void TPelkQtPaintBox::SetCursor(int ACursor) {
  TPelkPaintBox::SetCursor(ACursor);
  Widget->setCursor(CursorFromNumber(ACursor));
}

// The position is relative to the paint box and may be negative or beyond its size when the
// pointer is outside.
bool TPelkQtPaintBox::CursorPos(int& X, int& Y) {
  const QPoint p = Widget->mapFromGlobal(QCursor::pos());
  X = p.x();
  Y = p.y();
  return true;
}

void TPelkQtPaintBox::StartLinkDrag(const std::string& Link) {
  TPelkPaintBox::StartLinkDrag(Link);
  owner_->StartLinkDrag(Link);
}

TPelkQtPanel::TPelkQtPanel(QWidget* Parent) : Widget(new QWidget(Parent)) {}

void TPelkQtPanel::Changed() {
  Widget->setEnabled(Enabled);
  SetBackground(Widget, Color);
}

void TPelkQtPanel::ScreenOrigin(int& X, int& Y) {
  const QPoint p = Widget->mapToGlobal(QPoint(0, 0));
  X = p.x();
  Y = p.y();
}

void TPelkQtPanel::ScreenSize(int& Width, int& Height) {
  // Takes the screen the panel is on, then the primary screen; with neither, the stored
  // ScreenWidth and ScreenHeight are used.
  const QScreen* screen = Widget->screen() ? Widget->screen() : QGuiApplication::primaryScreen();
  const QRect r = screen ? screen->geometry() : QRect(0, 0, ScreenWidth, ScreenHeight);
  Width = r.width();
  Height = r.height();
}

// ---------------------------------------------------------------------------------------------------------------
// Table defaults

TUBorderType PelkBorderTypeToTUBorderType(TPelkBorderType Value) {
  switch (Value) {
    case btNone:
      return cuBorder_None;
    case btDouble:
      return cuBorder_Double;
    // Whatever is neither none nor double becomes a solid border.
    default:
      return cuBorder_Solid;
  }
}

TPelkBorderType TUBorderTypeToPelkBorderType(TUBorderType Value) {
  switch (Value) {
    case cuBorder_None:
      return btNone;
    case cuBorder_Double:
      return btDouble;
    // Mirrors the mapping above: a kernel border that is neither none nor double reads as
    // btSingle.
    default:
      return btSingle;
  }
}

// Attaching pushes the stored values into the kernel and overwrites what it had. Null detaches,
// and the getters then return the values stored last.
void TPelkTableDefaults::SetPelkKernel(TPelkKernel* Kernel) {
  kernel_ = Kernel;
  if (!kernel_) return;
  kernel_->ColsCount = colsCount_;
  kernel_->RowsCount = rowsCount_;
  kernel_->ColsWidth = colsWidth_;
  kernel_->RowsHeight = rowsHeight_;
  kernel_->BorderType = PelkBorderTypeToTUBorderType(borderType_);
  kernel_->BorderWidth = borderWidth_;
  kernel_->BorderColor = TColorToTUColor(borderColor_);
}

// While a kernel is attached it holds the real values, because code may set its fields directly.
// Each getter calls this first to copy them here, and so the stored fields can change in a const
// method. Without a kernel the stored values stand.
void TPelkTableDefaults::Refresh() const {
  if (!kernel_) return;
  colsCount_ = kernel_->ColsCount;
  rowsCount_ = kernel_->RowsCount;
  colsWidth_ = kernel_->ColsWidth;
  rowsHeight_ = kernel_->RowsHeight;
  borderType_ = TUBorderTypeToPelkBorderType(kernel_->BorderType);
  borderWidth_ = kernel_->BorderWidth;
  borderColor_ = TUColorToTColor(kernel_->BorderColor);
}

// Going through getters and setters reads the source's kernel if it has one and writes to this
// object's kernel if attached. The kernel link itself is not copied.
void TPelkTableDefaults::Assign(const TPelkTableDefaults& Source) {
  SetColsCount(Source.ColsCount());
  SetRowsCount(Source.RowsCount());
  SetColsWidth(Source.ColsWidth());
  SetRowsHeight(Source.RowsHeight());
  SetBorderType(Source.BorderType());
  SetBorderWidth(Source.BorderWidth());
  SetBorderColor(Source.BorderColor());
}

int TPelkTableDefaults::ColsCount() const {
  Refresh();
  return colsCount_;
}
int TPelkTableDefaults::RowsCount() const {
  Refresh();
  return rowsCount_;
}
double TPelkTableDefaults::ColsWidth() const {
  Refresh();
  return colsWidth_;
}
double TPelkTableDefaults::RowsHeight() const {
  Refresh();
  return rowsHeight_;
}
TPelkBorderType TPelkTableDefaults::BorderType() const {
  Refresh();
  return borderType_;
}
double TPelkTableDefaults::BorderWidth() const {
  Refresh();
  return borderWidth_;
}
platform::TColor TPelkTableDefaults::BorderColor() const {
  Refresh();
  return borderColor_;
}
// Like the setters below, stores the value and hands it to an attached kernel, so that the Refresh
// in the next getter does not bring back an old one.
void TPelkTableDefaults::SetColsCount(int Value) {
  colsCount_ = Value;
  if (kernel_) kernel_->ColsCount = Value;
}
void TPelkTableDefaults::SetRowsCount(int Value) {
  rowsCount_ = Value;
  if (kernel_) kernel_->RowsCount = Value;
}
void TPelkTableDefaults::SetColsWidth(double Value) {
  colsWidth_ = Value;
  if (kernel_) kernel_->ColsWidth = Value;
}
void TPelkTableDefaults::SetRowsHeight(double Value) {
  rowsHeight_ = Value;
  if (kernel_) kernel_->RowsHeight = Value;
}
void TPelkTableDefaults::SetBorderType(TPelkBorderType Value) {
  borderType_ = Value;
  if (kernel_) kernel_->BorderType = PelkBorderTypeToTUBorderType(Value);
}
void TPelkTableDefaults::SetBorderWidth(double Value) {
  borderWidth_ = Value;
  if (kernel_) kernel_->BorderWidth = Value;
}
void TPelkTableDefaults::SetBorderColor(platform::TColor Value) {
  borderColor_ = Value;
  if (kernel_) kernel_->BorderColor = TColorToTUColor(Value);
}

// ---------------------------------------------------------------------------------------------------------------
// The component

TPelk::TPelk(QWidget* Owner) : QWidget(Owner), Kernel(std::make_unique<TPelkKernel>()) {
  // 2.
  tableDefaults_ = std::make_unique<TPelkTableDefaults>();
  // Pushes the initial table values into the kernel. The settings further down write some of the
  // same kernel fields directly, and the getters pick those up through Refresh.
  tableDefaults_->SetPelkKernel(Kernel.get());
  SetBackground(this, platform::clScrollBar);
  // 3. The panel.
  panel_ = std::make_unique<TPelkQtPanel>(this);
  panel_->Widget->move(0, 0);
  panel_->Widget->setCursor(CursorFromNumber(crIBeam));
  panel_->Widget->setFocusPolicy(Qt::NoFocus);
  panel_->Enabled = false;
  panel_->Color = platform::clScrollBar;
  panel_->Changed();
  // 4. The vertical bar: its natural width is kept, then it is collapsed.
  vertBar_ = std::make_unique<TPelkQtScrollBar>(true, this);
  vertBar_->SmallChange = 10;
  vertBar_->Widget->move(vertBar_->Widget->x(), 0);
  // Must be read from the widget's size hint, because Size is set to 0 just below and no longer
  // tells how wide an opened bar should be.
  Kernel->VertScrollBarSize = vertBar_->Widget->sizeHint().width();
  vertBar_->Enabled = false;
  vertBar_->Visible = false;
  vertBar_->Size = 0;
  vertBar_->Changed();
  // 5. The horizontal bar.
  horzBar_ = std::make_unique<TPelkQtScrollBar>(false, this);
  horzBar_->SmallChange = 10;
  horzBar_->Widget->move(0, horzBar_->Widget->y());
  Kernel->HorzScrollBarSize = horzBar_->Widget->sizeHint().height();
  horzBar_->Enabled = false;
  horzBar_->Visible = false;
  horzBar_->Size = 0;
  horzBar_->Changed();
  // 6. The paint box; the component itself is no tab stop but takes the focus when clicked.
  paintBox_ = std::make_unique<TPelkQtPaintBox>(this, panel_->Widget);
  paintBox_->Widget->setCursor(CursorFromNumber(crIBeam));
  paintBox_->Color = platform::clScrollBar;
  paintBox_->Widget->move(0, 0);
  setFocusPolicy(Qt::ClickFocus);
  setGeometry(0, 0, 200, 200);
  // The kernel gets plain pointers here; the objects stay owned by this component. They are linked
  // before the settings below run through the kernel's setters.
  Kernel->MainPanel = panel_.get();
  Kernel->MainPaint = paintBox_.get();
  Kernel->VertScrollBar = vertBar_.get();
  Kernel->HorzScrollBar = horzBar_.get();
  // 7.
  Kernel->OnRequestFocus = [this] { RequestFocus(); };
  // 8. The settings, through the kernel's setters.
  TPelkKernel& k = *Kernel;
  k.SetBgColor(TColorToTUColor(platform::clWindow));
  k.SetGlassColor(TColorToTUColor(platform::clHighlight));
  k.SetPageBreakColor(TColorToTUColor(platform::clBlue));
  k.SetPageBreakPitch(4);
  k.SetCaptureWidth(3);
  k.SetMinSize(10.0);
  k.MouseMoveThreshold = 2;
  k.SetDrawFrames(false);
  k.SetDrawSpaces(false);
  k.SetDrawEOPs(false);
  k.SetDrawAnchors(false);
  k.SetSpaceChar(static_cast<char>(183));
  k.SetEOPChar(static_cast<char>(182));
  k.SetNbspChar(static_cast<char>(176));
  k.SetScale_PPL(1.0);
  k.SetPixelsPerInch(96.0);
  // The clipboard folder stays the per-user one the file front end gave the kernel.
  k.SetClipboardPath(k.ClipboardPath);
  k.SetDBOnline(false);
  k.SetMainTopMargin(20.0);
  k.SetMainBottomMargin(20.0);
  k.SetLeftMargin(30.0);
  k.SetRightMargin(30.0);
  k.SetTextIndent(0.0);
  k.SetMaxBitmapMem(10000000);
  k.SetDefaultFontName("Times New Roman");
  k.SetDefaultFontSize(16.0);
  k.SetSpecialFontList("Symbol, Wingdings");
  k.SetFontCharSet(204);
  k.SetAttachFontName("Arial");
  k.SetAttachFontSize(12.0);
  k.SetDrawAttachName(false);
  k.LinkTextColor = platform::clHighlight;
  k.LinkUnderline = true;
  k.SetCursorBlinkRate(500);
  k.SetMouseScrollRate(200);
  k.DefaultFormat = 0;
  k.ColsCount = 1;
  k.RowsCount = 1;
  k.ColsWidth = 100.0;
  k.RowsHeight = 20.0;
  k.TextSubstBreakLinks = false;
  k.TextSubstExpandSel = true;
  k.SetCompareDocChange(2);
  k.SetAudioExtList("WAV, MP3");
  k.UseCellHighlight = true;
  k.KeyMapping = 1;
  k.SetReadOnlySelection(false);
  k.PageSkipBlank = true;
  k.PageBreaksMode = 2;
  k.PageWidthMM = 210.0;
  k.PageHeightMM = 297.0;
  k.PageTopMarginMM = k.PageBottomMarginMM = k.PageLeftMarginMM = k.PageRightMarginMM = 20.0;
  k.PageFlipOddMargins = false;
  k.PageScale = 1.0;
  k.PageSyncHiddenChars = false;
  k.PageStartNumber = 1;
  k.PageUseTemplates = false;
  k.EvenUDocument = k.OddUDocument = nullptr;
  k.EvenPageNumberUChars = k.OddPageNumberUChars = nullptr;
  k.EvenMaxHeightURow = k.OddMaxHeightURow = nullptr;
  k.EvenScale = k.OddScale = 1.0;
  k.EvenTopMarginMM = k.EvenBottomMarginMM = k.EvenLeftMarginMM = k.EvenRightMarginMM = 10.0;
  k.OddTopMarginMM = k.OddBottomMarginMM = k.OddLeftMarginMM = k.OddRightMarginMM = 10.0;
  k.SetDrawSourceBackground(true);
  // 9.
  OnPelkResize = nullptr;
  // The hooks are set after the settings, so none of the setters above can reach Resize through
  // them. The first layout is the explicit call below.
  k.OnProcessKeyDownHook = [this](TPelkSender Sender, platform::TKeyWord Key, platform::TShiftState Shift,
                                  bool& Processed) { ProcessKeyDown(Sender, Key, Shift, Processed); };
  k.OnCreateControlHook = [this](TPelkSender Sender, TUControl* UControl, bool ReadOnly, QWidget*& Control) {
    CreateControl(Sender, UControl, ReadOnly, Control);
  };
  k.OnResizeHook = [this] { Resize(); };
  // Qt holds back the resize event of a widget that is not shown yet, so the first layout is done
  // by hand. Both bars are hidden at this point, and the paint box gets the whole area.
  Resize();
  repaint();
}

TPelk::~TPelk() {
  // Goes first because it holds a plain pointer to the kernel.
  tableDefaults_.reset();
  // The kernel closes its document while the surfaces still exist; then nothing may call back.
  Kernel->CloseLocal();
  Kernel->OnResizeHook = nullptr;
  Kernel->OnRequestFocus = nullptr;
  Kernel->OnProcessKeyDownHook = nullptr;
  Kernel->OnCreateControlHook = nullptr;
  // Cleared so that the kernel keeps no pointer to a surface while the members are being
  // destroyed.
  Kernel->MainPanel = nullptr;
  Kernel->MainPaint = nullptr;
  Kernel->VertScrollBar = nullptr;
  Kernel->HorzScrollBar = nullptr;
}

// Lays out the surfaces for the present size and bar visibility. It runs from the kernel's hook,
// SetBounds and resizeEvent, and must be called again whenever a bar is shown or hidden.
void TPelk::Resize() {
  if (!paintBox_ || !vertBar_ || !horzBar_ || !panel_) return;
  const int w = width(), h = height();
  // A hidden bar takes no room. Example: a 200 x 200 component with a visible vertical bar of Size
  // 17 leaves a paint box 183 wide. The max calls below keep a component narrower than its bar
  // from giving a negative size.
  const int vw = vertBar_->Visible ? vertBar_->Size : 0;
  const int hh = horzBar_->Visible ? horzBar_->Size : 0;
  const int pw = std::max(0, w - vw), ph = std::max(0, h - hh);
  // The paint box keeps its corner and takes the room the bars leave.
  paintBox_->Widget->setGeometry(0, 0, pw, ph);
  paintBox_->Width = pw;
  paintBox_->Height = ph;
  vertBar_->Widget->setGeometry(w - vw, 0, vw, ph);
  horzBar_->Widget->setGeometry(0, h - hh, pw, hh);
  // The panel takes the paint box's bounds; the engine relays out through its panel events.
  int newW = pw, newH = ph;
  bool allow = true;
  if (panel_->OnCanResize) panel_->OnCanResize(panel_.get(), newW, newH, allow);
  // Compared before the new size is stored, and the size is stored before OnResize runs. If the
  // handler leads back into Resize with the same room, the nested call sees no change and does not
  // raise OnResize again.
  const bool changed = panel_->Width != pw || panel_->Height != ph;
  panel_->Widget->setGeometry(0, 0, pw, ph);
  panel_->Width = pw;
  panel_->Height = ph;
  if (changed && panel_->OnResize) panel_->OnResize(panel_.get());
  if (OnPelkResize) OnPelkResize(this);
}

void TPelk::SetBounds(int Left, int Top, int Width, int Height) {
  setGeometry(Left, Top, Width, Height);
  // Called directly because Qt delays the resize event of a hidden widget until it is shown.
  Resize();
}

void TPelk::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // A size set while hidden was laid out by SetBounds already; Qt's late resize event then changes nothing.
  if (paintBox_ && (paintBox_->Width + (vertBar_->Visible ? vertBar_->Size : 0) != width() ||
                    paintBox_->Height + (horzBar_->Visible ? horzBar_->Size : 0) != height()))
    Resize();
}

// Passes the kernel's hook on to the component's own event, with this component as the sender.
// KeyProcessed is a reference, so the handler's answer goes straight back to the kernel; with no
// handler it stays as it was.
void TPelk::ProcessKeyDown(TPelkSender, platform::TKeyWord Key, platform::TShiftState Shift, bool& KeyProcessed) {
  if (OnProcessKeyDown) OnProcessKeyDown(this, Key, Shift, KeyProcessed);
}

// Works like ProcessKeyDown: the handler puts its widget into Control, and without a handler
// Control is left untouched.
void TPelk::CreateControl(TPelkSender, TUControl* UControl, bool ReadOnly, QWidget*& Control) {
  if (OnCreateControl) OnCreateControl(this, UControl, ReadOnly, Control);
}

void TPelk::RequestFocus() { setFocus(Qt::MouseFocusReason); }

void TPelk::StartLinkDrag(const std::string& Link) {
  // Kept in a member because the drag data refers to this object by plain pointer, and it must
  // stay alive for as long as a drop may ask for it. The next drag replaces it.
  draggedLink_ = Kernel->PaintStartDrag();
  std::unique_ptr<QMimeData> data = platform::MakeObjectDragData(draggedLink_.get());
  // The link travels twice: as raw bytes under the component's own type and as Unicode text for
  // other programs.
  data->setData(PelkDragLinkMimeType, QByteArray(Link.data(), static_cast<int>(Link.size())));
  data->setText(platform::ToQString(Link));
  // A runner, when set, takes over the data and stands in for Qt's drag loop.
  if (LinkDragRunner) {
    LinkDragRunner(std::move(data));
    return;
  }
  auto* drag = new QDrag(paintBox_->Widget);
  // QDrag takes ownership of the data, hence the release. Qt also deletes the drag object itself.
  drag->setMimeData(data.release());
  drag->exec(Qt::CopyAction | Qt::LinkAction);
}

std::string TPelk::ActiveCell() const { return Kernel->GetActiveCell(); }

void TPelk::OpenLocal(const std::string& FileName, const std::string& Path, bool ReadOnly,
                      const std::string& TargetID) {
  Kernel->OpenLocal(FileName, Path, ReadOnly, TargetID);
  // Brings the kernel's focus state in line with the widget's, since opening a document causes no
  // focus event in Qt.
  if (hasFocus())
    Kernel->RestoreFocus();
  else
    Kernel->RemoveFocus();
}

// ---------------------------------------------------------------------------------------------------------------
// Input

void TPelk::PaintMouseEvent(QMouseEvent* Event, int Kind) {
  // Coordinates are relative to the paint box, the widget that received the event.
  const QPoint p = Event->position().toPoint();
  const platform::TShiftState shift = platform::ShiftStateFromQt(Event->modifiers(), Event->buttons(),
                                                                 Event->type() == QEvent::MouseButtonDblClick);
  // A move event carries no button of its own and leaves this at mbLeft, which does no harm
  // because the move call does not pass it on.
  TMouseButton button = mbLeft;
  if (Event->button() == Qt::RightButton) button = mbRight;
  if (Event->button() == Qt::MiddleButton) button = mbMiddle;
  switch (Kind) {
    case kMouseDown:
      Kernel->PaintMouseDown(Kernel.get(), button, shift, p.x(), p.y());
      break;
    case kMouseMove:
      Kernel->PaintMouseMove(Kernel.get(), shift, p.x(), p.y());
      break;
    default:
      Kernel->PaintMouseUp(Kernel.get(), button, shift, p.x(), p.y());
      break;
  }
  // Keeps Qt from offering the event to the parent widgets as well.
  Event->accept();
}

bool TPelk::event(QEvent* Event) {
  // Tab and Shift+Tab stay in the control (they are keys of the view, not focus moves).
  if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    // QWidget::event would try to move the focus on these keys before keyPressEvent saw them, so
    // they are caught first. Qt reports Shift+Tab as Key_Backtab.
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      keyPressEvent(key);
      return true;
    }
  }
  return QWidget::event(Event);
}

// Returning false tells Qt that no focus move took place, which covers requests that do not come
// through the key handling above.
bool TPelk::focusNextPrevChild(bool) { return false; }

void TPelk::focusInEvent(QFocusEvent* Event) {
  QWidget::focusInEvent(Event);
  Kernel->RestoreFocus();
}

void TPelk::focusOutEvent(QFocusEvent* Event) {
  Kernel->RemoveFocus();
  QWidget::focusOutEvent(Event);
}

void TPelk::keyPressEvent(QKeyEvent* Event) {
  platform::TKeyWord key = platform::VirtualKey(*Event);
  const platform::TShiftState shift =
      platform::ShiftStateFromQt(Event->modifiers(), QGuiApplication::mouseButtons());
  // KeyDown takes the key by reference and may set it to VK_NONE to show it was used. The original
  // value is kept to tell that apart from a key that had no virtual code to begin with.
  const platform::TKeyWord pressed = key;
  Kernel->KeyDown(key, shift);
  // A key the view left alone types its text, character by character in CP1251; a character the code page lacks
  // is not typed at all.
  if (pressed == platform::VK_NONE || key != platform::VK_NONE) {
    // Going through code points keeps a character outside the basic plane in one piece, so it is
    // skipped once and not as two halves.
    for (const char32_t c : Event->text().toStdU32String()) {
      const int code = platform::UnicodeToCp1251(c);
      if (code < 0) continue;
      char ch = static_cast<char>(code);
      Kernel->KeyPress(ch);
    }
  }
  Event->accept();
}

void TPelk::keyReleaseEvent(QKeyEvent* Event) {
  // A held key makes Qt send release and press pairs. Dropping these releases gives the kernel
  // repeated KeyDown calls and one KeyUp at the end.
  if (Event->isAutoRepeat()) return;
  platform::TKeyWord key = platform::VirtualKey(*Event);
  Kernel->KeyUp(key, platform::ShiftStateFromQt(Event->modifiers()));
  Event->accept();
}

void TPelk::wheelEvent(QWheelEvent* Event) {
  Event->accept();
  const bool shift = Event->modifiers().testFlag(Qt::ShiftModifier);
  // With Shift, desktops report a vertical wheel as horizontal: that delta counts as well.
  int delta = Event->angleDelta().y() + (shift ? Event->angleDelta().x() : 0) + wheelRemainder_;
  const int notches = delta / 120;
  // Qt counts 120 units to a notch, while touchpads and fine wheels send less. The rest is carried
  // over: two events of 90 give 0 notches with 90 left, then 180, which is 1 notch with 60 left.
  // Division rounds toward zero, so scrolling down works the same with negative numbers.
  wheelRemainder_ = delta - notches * 120;
  TPelkScrollBar& bar = *vertBar_;
  // The remainder is already updated here, so turns made while the bar is disabled are not saved
  // up in full notches.
  if (notches == 0 || !bar.Enabled) return;
  int position = bar.Position();
  // Turning down gives negative notches: -2 from position 100 goes to 200, held at MaxPosition.
  // With Shift the view jumps straight to that end, and turning up jumps to Min.
  if (notches < 0)
    position = shift ? bar.MaxPosition() : std::min(position - 50 * notches, bar.MaxPosition());
  else
    position = shift ? bar.Min() : position - 50 * notches;
  bar.SetPosition(position);
  // Copies the new position to the Qt bar, with its signals blocked, so the move is not reported a
  // second time.
  bar.Changed();
}
