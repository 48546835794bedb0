/*
 * Shows a tree of elements as boxes joined by connectors on a scrolled canvas, with an optional
 * tree view of the same elements. TSEElements creates, registers and frees them; each TSEElement
 * owns its children and its widgets on the canvas. Creating, moving or deleting elements leaves
 * the picture as it is until TSEEditor::Update runs ReCountHeight, ReCountTopLeft and Draw, in
 * that order, because positions need heights and drawing needs both. The editor holds the
 * selection, and user actions reach the host through its callbacks.
 */
#include "SEUnit.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "Platform_Drag.h"
#include "Platform_QtText.h"

using namespace platform;

// Elements form two families: boxes, which have a label, can be selected and take drops, and nodes
// without a label, either wide (50 pixels) or narrow (13).
bool IsBoxType(TSEElementType t) { return t == seSection || t == seSoftLink || t == seDocument || t == seCatalog; }
// These fold and unfold their children, which lie below the element's own row of 30 pixels.
bool IsContainerType(TSEElementType t) { return t == seSection || t == seCatalog; }
bool IsWideNodeType(TSEElementType t) { return t == sePlus || t == seAsterisk || t == seQMark; }
bool IsNarrowNodeType(TSEElementType t) { return t == seSwitcher || t == seVirtual; }

namespace {

constexpr TColor NodeColor = 0x00A7B847;
constexpr TColor SectionColor = 0x00FFDFDD;
constexpr TColor SystemColor_ = 0x00F8F8F8;
constexpr TColor DarkerColor = 0x00E8E8E8;
constexpr TColor TaskColor = 0x00DFDDFF;
constexpr TColor AttachesColor = 0x00A0E2FE;
constexpr TColor CanvasColor = 0x00F5F5F5;
// Controls out of use are parked at this negative position, outside the canvas, and stay visible
// as far as Qt is concerned.
constexpr int Away = -200;

void Paint(QWidget* w, TColor c) {
  // clNone turns background filling off, so whatever lies behind shows through; the palette keeps
  // its last colour.
  w->setAutoFillBackground(c != clNone);
  QPalette pal = w->palette();
  if (c != clNone) pal.setColor(QPalette::Window, ToQColor(ColorToRGB(c)));
  w->setPalette(pal);
}

QPixmap Picture(const TImageList* list, int index) {
  // A missing list or an index out of range, such as -1, gives a null pixmap, which the callers
  // can set as it stands.
  if (!list || index < 0 || index >= list->Count()) return QPixmap();
  return QPixmap::fromImage(list->Picture(index));
}

// The box: context requests on a box element, drops onto it.
class TSEBoxWidget : public QWidget {
 public:
  TSEBoxWidget(TSEElement* e, TSEEditor* editor, QWidget* parent) : QWidget(parent), Element(e), Editor(editor) {}
  TSEElement* Element;
  TSEEditor* Editor;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    event->accept();  // handled in every case
    if (!Element || !IsBoxType(Element->ElementType)) return;
    if (Editor->OnPopup) Editor->OnPopup(Editor, Element);
    // Tested again because OnPopup may have freed the element. Its destructor clears this pointer,
    // while the widget lives on until the event is over.
    if (Element && Editor->PopupMenu) Editor->PopupMenu->popup(event->globalPos());
  }
  // Asked on entry and on each move. A drag without a source object, or a host without the
  // callback, means refusal.
  bool Arrived(const QMimeData* data) {
    void* source = DragSourceOf(data);
    if (!Element || !source) return false;
    bool accept = false;
    if (Editor->OnDragArrived) Editor->OnDragArrived(Editor, source, Element, accept);
    return accept;
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (Arrived(event->mimeData()))
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (Arrived(event->mimeData()))
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dropEvent(QDropEvent* event) override {
    // The host is not asked again here: Qt delivers a drop only after the last move was accepted.
    void* source = DragSourceOf(event->mimeData());
    if (!Element || !source) return;
    event->acceptProposedAction();
    if (Editor->OnDragDropped) Editor->OnDragDropped(Editor, source, Element);
  }
};

// The frame filling the box: pen (dotted for a switcher) and brush; selects on mouse down (box types), takes mouse
// up (virtual and wide nodes).
class TSEFrameWidget : public QWidget {
 public:
  TSEFrameWidget(TSEElement* e, QWidget* parent) : QWidget(parent), Element(e) {}
  TSEElement* Element;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!Element) return;
    QPainter p(this);
    // With clNone the interior is left unpainted and the box colour shows through.
    if (Element->FrameBrush() != clNone) p.fillRect(rect(), ToQColor(ColorToRGB(Element->FrameBrush())));
    QPen pen(ToQColor(ColorToRGB(Element->FramePen())), 1,
             Element->ElementType == seSwitcher ? Qt::DotLine : Qt::SolidLine);
    p.setPen(pen);
    // A one-pixel pen draws a rectangle's right and bottom edges just outside it; shrinking by one
    // keeps them in the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (Element && IsBoxType(Element->ElementType)) Element->Select();
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const TSEElementType t = Element ? Element->ElementType : seSection;
    if (Element && (t == seVirtual || IsWideNodeType(t))) Element->MouseUp(event->button(), event->modifiers());
    event->accept();
  }
};

class TSELabelWidget : public QLabel {
 public:
  TSELabelWidget(TSEElement* e, QWidget* parent) : QLabel(parent), Element(e) {}
  TSEElement* Element;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (Element) Element->Select();
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (Element) Element->MouseUp(event->button(), event->modifiers());
    event->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (Element) Element->Activate();
    event->accept();
  }
};

// The tree view: a drag of a node carries the tree view itself.
class TSETreeWidget : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  void startDrag(Qt::DropActions actions) override { StartObjectDrag(this, this, actions); }
};

class TSETreeForm : public QWidget {
 public:
  TSETreeForm(std::function<void()> closed) : Closed(std::move(closed)) {}
  std::function<void()> Closed;

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The base class finishes the close event before the callback moves the tree view out of this
    // window.
    QWidget::closeEvent(event);
    if (Closed) Closed();
  }
};

// Hides at once but deletes from the event loop, so a widget may be forgotten during its own
// event. The caller's pointer is null on return, which makes a second call harmless.
void Forget(QWidget*& w) {
  if (!w) return;
  w->hide();
  w->deleteLater();
  w = nullptr;
}

QToolButton* FlatButton(QWidget* parent, int w, int h) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  // The inset of 2 leaves the frame visible: a button 46 by 20 sits centred in a box of 50 by 24.
  b->setGeometry(2, 2, w, h);
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Heights and positions

void ReCountHeight(TSEElement* e) {
  // Children go first, as the parent's height is built from theirs.
  for (TSEElement* c : e->Children) ReCountHeight(c);
  // Hidden elements take no room, so a folded container comes out at 30, the value DrawOne tests
  // for.
  if (!e->Shown) {
    e->Height = 0;
    return;
  }
  if (e->Children.empty()) {
    e->Height = 30;
    return;
  }
  int sum = 0;
  for (const TSEElement* c : e->Children) sum += c->Height;
  // A container adds its own row: three leaves of 30 give 120. A node stands beside its children,
  // not above them, so it takes their sum, plus 2 unless it is a first child: two leaves give 60
  // or 62.
  if (IsContainerType(e->ElementType))
    e->Height = sum + 30;
  else
    e->Height = e->ParentElement && e->ParentElement->Children.front() == e ? sum : sum + 2;
}

void ReCountTopLeft(TSEElement* e) {
  if (!e->ParentElement) {
    e->X = 16;
    e->Y = 2;
  }
  const bool container = IsContainerType(e->ElementType);
  // A container's children start one row lower, a node's on its own line. Under a root section at
  // (16, 2) the first ordinary child lands at (31, 32) and the next, after a leaf of 30, at (31,
  // 62).
  int y = e->Y + (container ? 30 : 0);
  for (std::size_t i = 0; i < e->Children.size(); ++i) {
    TSEElement* c = e->Children[i];
    c->Y = y;
    y += c->Height;
    int dx = 0;
    if (container)
      dx = 15;
    else if (IsWideNodeType(e->ElementType))
      dx = 66;
    else if (IsNarrowNodeType(e->ElementType))
      dx = 29;
    // This child hangs further right than the usual 15. DrawOne recognises it by the same 81, so
    // the two places must change together.
    if (i == 0 && container && c->ElementType == seDocument) dx = 81;
    if (i == 0 && e->ElementType == seCatalog && !e->StackFirstChild && c->ElementType == seQMark) dx = 81;
    c->X = e->X + dx;
    ReCountTopLeft(c);
  }
}

QSize SECanvasSize(QSize Screen) {
  // The canvas is half as wide again as the screen: 1920 gives 2880. Below 1024 it is 1200. The
  // height is a start value that Update replaces.
  const int w = Screen.width() >= 1024 ? Screen.width() * 3 / 2 : 1200;
  return QSize(w, Screen.height());
}

// ---------------------------------------------------------------------------------------------------------------
// TSEElement

TSEElement::TSEElement(TSEElements* Owner, TSEElement* Parent, TSEElementType Type, void* Data_)
    : ParentElement(Parent), Elements(Owner), ElementType(Type), Data(Data_) {
  TSEEditor* editor = Owner->Editor;
  Images = editor->Images();
  QWidget* canvas = editor->Canvas();
  const bool box = IsBoxType(Type);

  auto* boxWidget = new TSEBoxWidget(this, editor, canvas);
  Box = boxWidget;
  Box->setFocusPolicy(Qt::ClickFocus);
  QFont bold = Box->font();
  bold.setBold(true);
  Box->setFont(bold);
  Box->setAcceptDrops(box);
  // Starts outside the canvas; DrawOne brings it into place at the next Update.
  Box->setGeometry(-900, -900, box ? 304 : IsWideNodeType(Type) ? 50 : 13, 24);

  Frame = new TSEFrameWidget(this, Box);
  Frame->setGeometry(0, 0, Box->width(), Box->height());

  TColor colour = NodeColor;
  // Stays -1 for the narrow nodes, which therefore get no button.
  int picture = -1;
  switch (Type) {
    case seSection: colour = SectionColor; picture = 9; break;
    case seDocument: colour = 0x00DBFFD9; picture = 7; break;
    case seCatalog: colour = 0x00F8F8F8; picture = 13; break;
    case seSoftLink: colour = 0x00FFEAEA; picture = 8; break;
    case sePlus: picture = 4; break;
    case seAsterisk: picture = 3; break;
    case seQMark: picture = 5; break;
    default: break;
  }
  if (box) {
    auto* label = new TSELabelWidget(this, Box);
    Label = label;
    Label->setGeometry(27, 6, 274, 16);
    QFont f = bold;
    QPalette pal = Label->palette();
    if (Type == seSoftLink) {
      f.setUnderline(true);
      pal.setColor(QPalette::WindowText, ToQColor(clBlue));
    } else {
      pal.setColor(QPalette::WindowText, ToQColor(clBlack));
    }
    Label->setPalette(pal);
    Label->setFont(f);
    // Document and catalogue labels are transparent; the others show the box colour.
    LabelColor_ = Type == seDocument || Type == seCatalog ? clNone : colour;
  }
  if (picture >= 0) {
    const bool wide = IsWideNodeType(Type);
    Button = FlatButton(Box, wide ? 46 : 20, 20);
    QObject::connect(Button, &QToolButton::clicked, Button, [this] { Activate(); });
    // pressed comes before clicked, so the element is already selected when Activate runs.
    if (Type == seDocument || Type == seCatalog) QObject::connect(Button, &QToolButton::pressed, Button, [this] {
        Select();
      });
  }
  // Set after the widgets exist, since the setters write to the box, the label and the button.
  SetBoxColor(colour);
  if (Label) SetLabelColor(LabelColor_);
  if (Button) SetButtonPicture(seImages, picture);
  // The frame fills the whole box, so it must lie under the label and button for them to be seen
  // and clicked.
  Frame->lower();

  Connector = new QLabel(canvas);
  Connector->setAttribute(Qt::WA_TransparentForMouseEvents);
  Connector->setAlignment(Qt::AlignCenter);
  Connector->setGeometry(Away, Away, 32, 32);
  Connector->setPixmap(Picture(Images, 1));

  Shown = Parent ? Parent->Shown : true;
  // A widget added to a parent that is already visible stays hidden until it is shown explicitly.
  Box->show();
  Connector->show();
}

TSEElement::~TSEElement() {
  // A child's destructor does not touch its parent's list, so the loop can run over it directly.
  for (TSEElement* c : Children) delete c;
  Children.clear();
  // Controls go after the current event: a host may free an element from one of its own events.
  static_cast<TSEBoxWidget*>(Box)->Element = nullptr;
  static_cast<TSEFrameWidget*>(Frame)->Element = nullptr;
  if (Label) static_cast<TSELabelWidget*>(Label)->Element = nullptr;
  // The click handlers hold this element, and the buttons outlive it until the event loop deletes
  // them.
  for (QToolButton* b : {Button, TaskButton, AttachesButton})
    if (b) QObject::disconnect(b, nullptr, nullptr, nullptr);
  FreeTaskGroup();
  FreeAttachesGroup();
  QWidget* connector = Connector;
  Forget(connector);
  Forget(VLine);
  // The frame, label and button are children of the box and go with it.
  Forget(Box);
  if (Node) Node = nullptr;
}

TSEEditor* TSEElement::Editor() const { return Elements->Editor; }

// The frame's tooltip is where the hint is stored; the label's tooltip may hold a long caption
// instead.
std::string TSEElement::Hint() const { return FromQString(Frame->toolTip()); }

bool TSEElement::IsFirstChild() const { return ParentElement && ParentElement->Children.front() == this; }

TSEElement* TSEElement::Child(int i) const {
  return i >= 0 && i < Count() ? Children[static_cast<std::size_t>(i)] : nullptr;
}

void TSEElement::SetBoxColor(TColor c) {
  BoxColor_ = c;
  Paint(Box, c);
}

void TSEElement::SetFrameBrush(TColor c) {
  FrameBrush_ = c;
  Frame->update();
}

void TSEElement::SetLabelColor(TColor c) {
  LabelColor_ = c;
  if (Label) Paint(Label, c);
}

void TSEElement::SetButtonPicture(TSEPictureList list, int index) {
  // Narrow nodes have no button and are passed over, so the property setters need no test of their
  // own.
  if (!Button) return;
  ButtonList_ = list;
  ButtonPicture_ = index;
  const TImageList* images = list == seImages ? Editor()->Images() : Editor()->SmallImages();
  const QPixmap pm = Picture(images, index);
  Button->setIcon(QIcon(pm));
  if (!pm.isNull()) Button->setIconSize(pm.size());
}

// The root cannot be moved, and the new parent must belong to the same editor. The element becomes
// the last child there; its place in the diagram changes at the next Update.
void TSEElement::SetProperty_Parent(TSEElement* NewParent) {
  if (!ParentElement || !NewParent || !Elements->Contains(NewParent)) return;
  // Under itself or its own subtree the tree would become a cycle.
  for (const TSEElement* a = NewParent; a; a = a->ParentElement)
    if (a == this) return;
  auto& siblings = ParentElement->Children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  ParentElement = NewParent;
  NewParent->Children.push_back(this);
}

int TSEElement::GetProperty_Index() const {
  if (!ParentElement) return 0;
  const auto& s = ParentElement->Children;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void TSEElement::SetProperty_Index(int i) {
  if (!ParentElement) return;
  ParentElement->Reorder(GetProperty_Index(), i);
}

// To is the final position, counted after removal: in A, B, C, D a move from 0 to 2 gives B, C, A,
// D. An index out of range changes nothing.
void TSEElement::Reorder(int From, int To) {
  const int n = Count();
  if (From < 0 || From >= n || To < 0 || To >= n || From == To) return;
  TSEElement* moved = Children[static_cast<std::size_t>(From)];
  Children.erase(Children.begin() + From);
  Children.insert(Children.begin() + To, moved);
}

void TSEElement::SetProperty_Caption(const std::string& Text) {
  Caption = Text;
  if (Label) {
    const QString text = ToQString(Text);
    Label->setText(text);
    // The full text appears as a tooltip when it does not fit the label, replacing any hint the
    // label showed.
    Label->setToolTip(QFontMetrics(Label->font()).horizontalAdvance(text) > Label->width() ? text : QString());
  }
  // A tree view in its own window is updated at once; otherwise the text arrives with the next
  // TreeSync.
  if (Node && Editor()->TreeForm()->isVisible()) Node->setText(0, ToQString(Text));
}

void TSEElement::SetProperty_Hint(const std::string& Text) {
  Frame->setToolTip(ToQString(Text));
  if (Label) Label->setToolTip(ToQString(Text));
}

void TSEElement::SetProperty_HasTask(bool Value) {
  HasTask = Value;
  // DrawOne creates, places or frees the task group according to the flag.
  DrawOne();
}

void TSEElement::SetProperty_HasAttaches(bool Value) {
  if (HasAttaches == Value) return;
  HasAttaches = Value;
  DrawOne();
}

void TSEElement::SetProperty_Decomposed(bool Value) {
  Decomposed = Value;
  if (ElementType == seSection || ElementType == seDocument || ElementType == seCatalog) {
    // The frame is black once decomposed and red otherwise. Other types store the flag but keep
    // their frame.
    FramePen_ = Value ? clBlack : clRed;
    Frame->update();
  }
}

void TSEElement::SetProperty_Darker() { SetBoxColor(DarkerColor); }

// This setter and those for IsSchema and IsCID share one button picture, so the last call decides
// it. False puts picture 1 there even if another of the flags is still set.
void TSEElement::SetProperty_IsModel(bool Value) {
  IsModel = Value;
  SetButtonPicture(seSmallImages, Value ? 12 : 1);
}

void TSEElement::SetProperty_IsSchema(bool Value) {
  IsSchema = Value;
  SetButtonPicture(seSmallImages, Value ? 11 : 1);
}

void TSEElement::SetProperty_IsCID(bool Value) {
  IsCID = Value;
  SetButtonPicture(seSmallImages, Value ? 13 : 1);
}

void TSEElement::SetProperty_IsSystem(bool Value) {
  IsSystem = Value;
  const TColor c = Value ? SystemColor_ : SectionColor;
  SetBoxColor(c);
  // A selected element is silver at present; the colour it gets back on losing the selection must
  // be the new one.
  if (Editor()->Selected == this) Editor()->SelectedColor = c;
  SetButtonPicture(seImages, Value ? 13 : 9);
}

void TSEElement::SetProperty_IsCatalog(bool Value) {
  IsCatalog = Value;
  // Without both image lists the flag is stored and the picture left alone.
  if (!Editor()->Images() || !Editor()->SmallImages()) return;
  if (Value)
    SetButtonPicture(seSmallImages, 14);
  else
    SetButtonPicture(seImages, 7);
}

void TSEElement::Clear() {
  // Works on a copy, because Delete takes each child out of Children.
  std::vector<TSEElement*> children = Children;
  for (TSEElement* c : children) Elements->Delete(c);
}

void TSEElement::CollapseAndFreeChildren() {
  if (!IsContainerType(ElementType) || Children.empty()) return;
  // Folding reads the first child to find the new state, so it must come before Clear.
  if (Expanded) ToggleChildren();
  Clear();
  Editor()->Update();
}

void TSEElement::Expand() {
  if (!IsContainerType(ElementType) || Children.empty() || Expanded) return;
  ToggleChildren();
}

void TSEElement::Hide() {
  // Parks the controls of the whole subtree, shown or not; the next Draw brings back those whose
  // Shown is set.
  for (QWidget* w : {Box, static_cast<QWidget*>(Connector), VLine, TaskPanel, static_cast<QWidget*>(TaskImage),
                     AttachesPanel, static_cast<QWidget*>(AttachesImage)})
    if (w) w->move(Away, Away);
  for (TSEElement* c : Children) c->Hide();
}

void TSEElement::Select() {
  TSEEditor* editor = Editor();
  if (IsWideNodeType(ElementType) || editor->Selected == this) return;
  if (TSEElement* previous = editor->Selected) {
    // SelectedColor still holds the previous element's box colour here, so it must be used before
    // it is overwritten below.
    previous->SetFrameBrush(editor->SelectedColor);
    previous->SetLabelColor(editor->SelectedColor);
  }
  editor->Selected = this;
  editor->SelectedColor = BoxColor_;
  SetFrameBrush(clSilver);
  SetLabelColor(clSilver);
  Box->setFocus(Qt::MouseFocusReason);
  // Called last, so the host already sees the new selection.
  if (editor->OnSelectElement) editor->OnSelectElement(editor, this);
}

void TSEElement::Activate() {
  TSEEditor* editor = Editor();
  // A container with children folds or unfolds by itself; the host hears of activation in the
  // other cases.
  if (!IsContainerType(ElementType) || Children.empty()) {
    if (editor->OnActivateElement) editor->OnActivateElement(editor, this);
    return;
  }
  ToggleChildren();
}

// Children must not be empty; the callers check this. Direct children alone are flipped, so deeper
// elements keep their own flags and a branch reopens as it was left.
void TSEElement::ToggleChildren() {
  TSEEditor* editor = Editor();
  editor->DoubleBufferOn();
  for (TSEElement* c : Children) {
    c->Shown = !c->Shown;
    // Parks the child in either case; Update then places those that are now shown.
    c->Hide();
  }
  Expanded = Children.front()->Shown;
  SetButtonPicture(seImages, Expanded ? 10 : 9);
  editor->Update();
  editor->DoubleBufferOff();
}

void TSEElement::MouseUp(Qt::MouseButton Button_, Qt::KeyboardModifiers Modifiers) {
  // The callback needs the right button with Ctrl, Alt and Shift all held. Other modifiers are
  // masked out.
  const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
  if (Button_ != Qt::RightButton || (Modifiers & all) != all) return;
  TSEEditor* editor = Editor();
  if (editor->OnCreateContent) editor->OnCreateContent(editor, this);
}

void TSEElement::Draw() {
  // A hidden element ends its branch here, so its descendants stay parked.
  if (!Shown) return;
  DrawOne();
  for (TSEElement* c : Children) c->Draw();
}

void TSEElement::DrawOne() {
  if (!Shown) return;
  QWidget* canvas = Editor()->Canvas();
  Box->move(X, Y + 2);

  // Connector.
  int picture = 1, cx = Away, cy = Away;
  // The parent's kind decides the picture and offset. An ordinary child at (31, 32) under a
  // section gets its connector at (12, 29).
  if (!ParentElement) {
    picture = 0;
    cx = X - 24;
    cy = Y - 3;
  } else if (X == ParentElement->X + 81) {
    // The offset set by ReCountTopLeft for special first children. It is tested before the
    // container case, because such a parent is a container too.
    picture = 2;
    cx = X - 31;
    cy = Y - 5;
  } else if (IsContainerType(ParentElement->ElementType)) {
    picture = 1;
    cx = X - 19;
    cy = Y - 3;
  } else if (IsWideNodeType(ParentElement->ElementType)) {
    const bool first = IsFirstChild();
    picture = first ? 0 : 1;
    cx = X - (first ? 24 : 19);
    cy = Y - 3;
  } else if (IsNarrowNodeType(ParentElement->ElementType)) {
    picture = 0;
    cx = X - 24;
    cy = Y - 3;
  }
  // Draw runs over the shown tree at each Update, so the pixmap is set again just when it differs.
  if (picture != ConnectorIndex) {
    ConnectorIndex = picture;
    Connector->setPixmap(Picture(Images, picture));
  }
  Connector->move(cx, cy);

  // Vertical line.
  int lineX = 0, lineY = 0, lineH = -1;
  if (IsWideNodeType(ElementType)) {
    if (Children.size() > 1) {
      lineX = X + 57;
      lineY = Y + 12;
      lineH = Height - Children.back()->Height;
    }
  } else if (IsContainerType(ElementType)) {
    // A height of 30 means all children are hidden. A lone document hangs on its own connector and
    // needs no line.
    if (Height == 30 || Children.empty() || (Children.size() == 1 && Children.front()->ElementType == seDocument)) {
      SetButtonPicture(seImages, IsSystem ? 13 : 9);
    } else {
      lineX = X + 6;
      lineY = Y + 26;
      lineH = Height - Children.back()->Height - 12;
      SetButtonPicture(seImages, ElementType == seCatalog ? 13 : 10);
    }
  }
  if (lineH >= 0) {
    if (!VLine) {
      VLine = new QWidget(canvas);
      Paint(VLine, clBlack);
      VLine->setAttribute(Qt::WA_TransparentForMouseEvents);
      VLine->show();
    }
    VLine->setGeometry(lineX, lineY, 2, lineH);
  } else {
    Forget(VLine);
  }

  if (IsNarrowNodeType(ElementType)) {
    // A narrow node stretches along its children. Two leaves give Height 60 for a first child and
    // 62 otherwise, and both come to a box 54 high.
    Box->resize(13, std::max(0, Height - 8 + (IsFirstChild() ? 2 : 0)));
    Frame->resize(Box->size());
  }
  PlaceTaskGroups();
}

namespace {

// A task or attaches group: panel, shape, flat button and its picture beside it on the canvas.
void MakeGroup(QWidget* canvas, const TImageList* images, TColor colour, int picture, QWidget*& panel,
               QWidget*& shape, QToolButton*& button, QLabel*& image) {
  panel = new QWidget(canvas);
  panel->resize(50, 24);
  // Created before the button, so the coloured shape lies beneath it.
  shape = new QWidget(panel);
  shape->setGeometry(0, 0, 50, 24);
  Paint(shape, colour);
  button = FlatButton(panel, 46, 20);
  const QPixmap pm = Picture(images, picture);
  button->setIcon(QIcon(pm));
  if (!pm.isNull()) button->setIconSize(pm.size());
  image = new QLabel(canvas);
  image->setAttribute(Qt::WA_TransparentForMouseEvents);
  image->resize(32, 32);
  image->setAlignment(Qt::AlignCenter);
  image->setPixmap(Picture(images, 0));
  panel->show();
  image->show();
}

}  // namespace

// Runs at each DrawOne, so a group is created when first needed, moved while its flag holds and
// freed once it no longer does.
void TSEElement::PlaceTaskGroups() {
  QWidget* canvas = Editor()->Canvas();
  const bool taskType = ElementType == seSection || ElementType == seDocument || ElementType == seCatalog;
  if (HasTask && taskType) {
    if (!TaskPanel) {
      QLabel* image = nullptr;
      MakeGroup(canvas, Images, TaskColor, 12, TaskPanel, TaskShape, TaskButton, image);
      TaskImage = image;
      QObject::connect(TaskButton, &QToolButton::clicked, TaskButton, [this] {
        if (Editor()->OnTaskClick) Editor()->OnTaskClick(Editor(), this);
      });
    }
    TaskPanel->move(X + 321, Y + 2);
    TaskImage->move(TaskPanel->x() - 25, TaskPanel->y() - 3);
  } else {
    FreeTaskGroup();
  }
  if (HasAttaches && ElementType == seSection) {
    if (!AttachesPanel) {
      QLabel* image = nullptr;
      MakeGroup(canvas, Images, AttachesColor, 11, AttachesPanel, AttachesShape, AttachesButton, image);
      AttachesImage = image;
      QObject::connect(AttachesButton, &QToolButton::clicked, AttachesButton, [this] {
        if (Editor()->OnAttachesClick) Editor()->OnAttachesClick(Editor(), this);
      });
    }
    // Beside a task group this one moves right by 67, the panel's 50 plus the same gap of 17 that
    // follows the box. The task part must therefore run first, since TaskPanel tells whether that
    // place is taken.
    AttachesPanel->move(X + (TaskPanel ? 388 : 321), Y + 2);
    AttachesImage->move(AttachesPanel->x() - 25, AttachesPanel->y() - 3);
  } else {
    FreeAttachesGroup();
  }
}

namespace {

// Also accepts an empty group, as Forget skips null pointers; PlaceTaskGroups relies on this when
// a flag is off.
void FreeGroup(QWidget*& panel, QWidget*& shape, QToolButton*& button, QLabel*& image) {
  if (button) QObject::disconnect(button, nullptr, nullptr, nullptr);
  QWidget* picture = image;
  Forget(picture);
  Forget(panel);  // takes its shape and button along
  image = nullptr;
  button = nullptr;
  shape = nullptr;
}

}  // namespace

void TSEElement::FreeTaskGroup() { FreeGroup(TaskPanel, TaskShape, TaskButton, TaskImage); }

void TSEElement::FreeAttachesGroup() { FreeGroup(AttachesPanel, AttachesShape, AttachesButton, AttachesImage); }

// ---------------------------------------------------------------------------------------------------------------
// TSEElements

TSEElements::TSEElements(TSEEditor* Editor_) : Editor(Editor_) {}

TSEElements::~TSEElements() { Clear(); }

TSEElement* TSEElements::Item(int i) const {
  return i >= 0 && i < Count() ? Items[static_cast<std::size_t>(i)] : nullptr;
}

// Reads the element's own fields, so the pointer must refer to an element that still exists.
bool TSEElements::Contains(const TSEElement* Element) const {
  return Element && Element->Elements == this && Element->InItems_;
}

// Null data never counts as used, so elements without data can be added freely.
bool TSEElements::DataUsed(const void* Data) const { return Data && UsedData_.count(Data); }

TSEElement* TSEElements::Create(TSEElement* Parent, TSEElementType ElementType, void* Data, int Index) {
  if (Parent ? !Contains(Parent) : !Items.empty()) return nullptr;  // one root; parents of this editor only
  auto* e = new TSEElement(this, Parent, ElementType, Data);
  if (Data) ++UsedData_[Data];
  // Items keeps creation order. A root can be created only in an empty list, so the front entry is
  // the root, as Update, TreeSync and Clear expect.
  Items.push_back(e);
  if (Parent) {
    auto& c = Parent->Children;
    // An index equal to the number of children is valid and appends; anything outside that range
    // appends as well.
    if (Index >= 0 && Index <= static_cast<int>(c.size()))
      c.insert(c.begin() + Index, e);
    else
      c.push_back(e);
  }
  return e;
}

TSEElement* TSEElements::AddChild(TSEElement* Parent, TSEElementType ElementType, void* Data) {
  if (!Editor->AllowMultiExistance && DataUsed(Data)) return nullptr;
  return Create(Parent, ElementType, Data, -1);
}

TSEElement* TSEElements::Insert(TSEElement* Parent, TSEElementType ElementType, void* Data, int Index) {
  // Refuses data already in use whatever AllowMultiExistance says, unlike AddChild.
  if (DataUsed(Data)) return nullptr;
  return Create(Parent, ElementType, Data, Index);
}

TSEElement* TSEElements::FindData(const void* Data) const {
  // Searches from the newest, so among elements sharing the same data the last created is found.
  for (auto it = Items.rbegin(); it != Items.rend(); ++it)
    if ((*it)->Data == Data) return *it;
  return nullptr;
}

void TSEElements::Unregister(const void* Data) {
  if (!Data) return;
  auto it = UsedData_.find(Data);
  // The count lets elements share data: with two users, removing one leaves 1 and DataUsed still
  // answers true.
  if (it != UsedData_.end() && --it->second <= 0) UsedData_.erase(it);
}

void TSEElements::FreeSubtree(TSEElement* Element) {
  // The subtree leaves Items in one pass, then is freed.
  std::vector<TSEElement*> stack{Element};
  while (!stack.empty()) {
    TSEElement* e = stack.back();
    stack.pop_back();
    e->InItems_ = false;
    Unregister(e->Data);
    // The selection must go before the element does, or Select would later recolour freed memory.
    if (Editor->Selected == e) Editor->Selected = nullptr;
    stack.insert(stack.end(), e->Children.begin(), e->Children.end());
  }
  Items.erase(std::remove_if(Items.begin(), Items.end(), [](const TSEElement* e) { return !e->InItems_; }),
              Items.end());
  // Frees the descendants too. The caller has already taken the element out of its parent's list,
  // or it is the root.
  delete Element;
}

void TSEElements::Delete(TSEElement* Element) {
  if (!Contains(Element)) return;
  // Deleting the root empties the whole editor, including the tree view.
  if (!Element->ParentElement) {
    Clear();
    return;
  }
  auto& siblings = Element->ParentElement->Children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), Element));
  FreeSubtree(Element);
}

void TSEElements::Clear() {
  if (!Items.empty()) FreeSubtree(Items.front());
  if (Editor->TreeView()) Editor->TreeView()->clear();
  Items.clear();
  UsedData_.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// TSEEditor

TSEEditor::TSEEditor(QWidget* Owner, QSize Screen) : QWidget(Owner) {
  setGeometry(1, 1, 200, 200);
  if (Screen.isEmpty()) Screen = QSize(1024, 768);
  TreeView_ = new TSETreeWidget(this);
  TreeView_->setHeaderHidden(true);
  TreeView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView_->setMouseTracking(true);  // hot tracking
  TreeView_->setDragEnabled(true);
  TreeView_->setDragDropMode(QAbstractItemView::DragOnly);
  TreeView_->hide();

  ScrollBox_ = new QScrollArea(this);
  ScrollBox_->setFrameShape(QFrame::NoFrame);
  ScrollBox_->setWidgetResizable(false);
  Paint(ScrollBox_->viewport(), CanvasColor);
  const QSize canvasSize = SECanvasSize(Screen);
  Holder_ = new QWidget;
  Paint(Holder_, CanvasColor);
  // Three pixels larger than the canvas, which sits at (3, 3), leaving a margin at the left and
  // top.
  Holder_->resize(canvasSize + QSize(3, 3));
  Canvas_ = new QWidget(Holder_);
  Paint(Canvas_, CanvasColor);
  Canvas_->setGeometry(3, 3, canvasSize.width(), canvasSize.height());
  Background_ = new QLabel(Canvas_);
  Background_->setGeometry(0, 0, canvasSize.width(), canvasSize.height());
  Background_->lower();
  // The scroll area takes ownership of the holder and, through it, of the canvas.
  ScrollBox_->setWidget(Holder_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ScrollBox_);

  TreeForm_ = new TSETreeForm([this] { TreeFormClosed(); });
  TreeForm_->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  TreeForm_->setLayout(new QVBoxLayout);
  TreeForm_->layout()->setContentsMargins(0, 0, 0, 0);
  TreeForm_->resize(300, 400);
  TreeForm_->move((Screen.width() - 300) / 2, (Screen.height() - 400) / 2);

  Elements_ = new TSEElements(this);
}

TSEEditor::~TSEEditor() {
  // Goes first, because clearing the elements still uses the tree view and their widgets on the
  // canvas.
  delete Elements_;
  Elements_ = nullptr;
  TreeView_->setParent(nullptr);
  // Deleted before the tree window, which would otherwise delete it as a child when it is docked
  // there.
  delete TreeView_;
  delete TreeForm_;
}

void TSEEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The tree view fills the editor while it is the editor's (over or behind the diagram).
  if (TreeView_->parentWidget() == this) TreeView_->setGeometry(rect());
}

void TSEEditor::SetSmallImages(TImageList* Images) {
  SmallImages_ = Images;
  TreeView_->setIconSize(Images ? QSize(Images->Width, Images->Height) : QSize(16, 16));
}

void TSEEditor::DoubleBufferOn() {
  // Calls nest. ToggleChildren raises the count to 1 and Update to 2 and back, so painting resumes
  // at the outer DoubleBufferOff. A call without its partner is ignored there.
  if (Suspended_++ == 0) {
    Canvas_->setUpdatesEnabled(false);
    ScrollBox_->setUpdatesEnabled(false);
  }
}

void TSEEditor::DoubleBufferOff() {
  if (Suspended_ == 0 || --Suspended_ > 0) return;
  ScrollBox_->setUpdatesEnabled(true);
  Canvas_->setUpdatesEnabled(true);
  Canvas_->update();
  ScrollBox_->update();
}

bool TSEEditor::TreeShowing() const { return TreeForm_->isVisible() || ShortView_; }

void TSEEditor::Update() {
  if (!Elements_->Items.empty()) {
    TSEElement* root = Elements_->Items.front();
    ReCountHeight(root);
    ReCountTopLeft(root);
    DoubleBufferOn();
    root->Draw();
    TotalHeight = root->Height;
    // Keeps 200 pixels free below the diagram: a root 120 high gives a canvas of 320 and a holder
    // of 323.
    Canvas_->resize(Canvas_->width(), TotalHeight + 200);
    Background_->resize(Canvas_->size());
    Holder_->resize(Canvas_->width() + 3, TotalHeight + 203);
    DoubleBufferOff();
    // The tree view is rebuilt while it can be seen; opening it later fills it anyway.
    if (TreeShowing()) TreeSync();
  }
  QWidget::update();
}

void TSEEditor::TreeSync() {
  TreeView_->clear();
  // clear() has just deleted the tree items, so the pointers to them must not remain.
  for (TSEElement* e : Elements_->Items) e->Node = nullptr;
  if (Elements_->Items.empty()) return;
  // Depth first from the root; a node element's children hang on its nearest box ancestor's node.
  struct TStep {
    TSEElement* Element;
    QTreeWidgetItem* Under;
  };
  std::vector<TStep> stack{{Elements_->Items.front(), nullptr}};
  while (!stack.empty()) {
    const TStep step = stack.back();
    stack.pop_back();
    TSEElement* e = step.Element;
    QTreeWidgetItem* under = step.Under;
    // Nodes get no tree item and pass their ancestor's on. Shown is not tested, so elements folded
    // away in the diagram still appear in the tree.
    if (IsBoxType(e->ElementType)) {
      auto* node = step.Under ? new QTreeWidgetItem(step.Under) : new QTreeWidgetItem(TreeView_);
      node->setText(0, ToQString(e->Caption));
      // User data holds the element's data pointer as an integer; the next role holds the image
      // index, -1 for a catalogue.
      node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(e->Data)));
      const int image = e->ElementType == seSection ? 0 : e->ElementType == seDocument ? 1
                        : e->ElementType == seSoftLink                                   ? 2
                                                                                         : -1;
      if (image >= 0 && SmallImages_) node->setIcon(0, QIcon(Picture(SmallImages_, image)));
      node->setData(0, Qt::UserRole + 1, image);
      e->Node = node;
      under = node;
    }
    // Pushed in reverse, so the first child is popped first and the tree keeps the order of the
    // diagram.
    for (auto it = e->Children.rbegin(); it != e->Children.rend(); ++it) stack.push_back({*it, under});
  }
  TreeView_->expandAll();
}

void TSEEditor::SetShortView(bool Value) {
  ShortView_ = Value;
  if (Value) {
    // Hiding is not closing, so TreeFormClosed does not run and the view is moved back here
    // instead.
    TreeForm_->hide();
    if (TreeView_->parentWidget() != this) {
      TreeView_->setParent(this);
    }
    TreeView_->setGeometry(rect());
    TreeSync();
    // Reparenting hides a widget, so it has to be shown again explicitly.
    TreeView_->show();
    TreeView_->raise();
  } else {
    TreeView_->clear();
    for (TSEElement* e : Elements_->Items) e->Node = nullptr;
    TreeView_->lower();
    TreeView_->hide();
  }
}

void TSEEditor::ShowTreeView() {
  // Adding it to the layout makes the tree window its parent until TreeFormClosed takes it back.
  TreeForm_->layout()->addWidget(TreeView_);
  TreeView_->show();
  TreeForm_->show();
  TreeSync();
}

void TSEEditor::TreeFormClosed() {
  TreeForm_->hide();
  // Back under the editor, hidden and emptied; the diagram's elements themselves are untouched.
  TreeView_->setParent(this);
  TreeView_->setGeometry(rect());
  TreeView_->lower();
  TreeView_->hide();
  TreeView_->clear();
  for (TSEElement* e : Elements_->Items) e->Node = nullptr;
}
