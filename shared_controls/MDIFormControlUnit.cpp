/*
 * Keeps one toggle button per added form in step with the children of an MDI area. AddItem
 * replaces the form's close query with the bar's own, makes the button and frames the form in the
 * area; a click then activates that frame, while a timer presses the button of the active child.
 * When a form agrees to close, CloseQueryEvent hands its own query back, drops the entry and may
 * keep the form hidden. Items_ ties form, button and saved query together, and ResizeScrollBar
 * lays the buttons out in its order.
 */
#include "MDIFormControlUnit.h"

#include <QFontMetrics>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <charconv>

#include "Platform_QtText.h"

using platform::TForm;

namespace {
constexpr int ButtonGroupIndex = 22;  // the bar's buttons form one group: at most one down, all up allowed
// Kept on the button itself and set when an image list was present at AddItem; ButtonImageIndex
// reads a missing property as -1.
const char* const ImageIndexProperty = "ImageIndex";
}  // namespace

TMDIFormControl::TMDIFormControl(QWidget* MainForm) : QWidget(MainForm), MainForm_(MainForm) {
  ScrollBox_ = new QScrollArea(this);
  ScrollBox_->setFrameShape(QFrame::NoFrame);
  ScrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // ResizeScrollBar sizes the inner widget to its buttons, and the scroll bars follow from that
  // size, so the scroll area must not stretch it.
  ScrollBox_->setWidgetResizable(false);
  Inner_ = new QWidget;
  Inner_->setObjectName("Inner");
  Inner_->setAutoFillBackground(true);
  Inner_->setGeometry(0, 0, 48, 80);
  ScrollBox_->setWidget(Inner_);
  ScrollBox_->setAutoFillBackground(true);
  SetCColor(CColor_);
  Align_ = alLeft;
  setFixedWidth(48);
  // The active child is polled, so a change made without the bar reaches its button within about
  // half a second.
  Timer_.setInterval(500);
  connect(&Timer_, &QTimer::timeout, this, &TMDIFormControl::TimerWrapper);
  Timer_.start();
}

TMDIFormControl::~TMDIFormControl() {
  // Keeps the close and destroy handlers from laying out buttons during teardown.
  Destroying_ = true;
  Timer_.stop();
  // Every form is asked to close once while the bar's close query is still installed (so a hide-on-close form is
  // hidden); whatever the answer, it gets its own close query back.
  while (!Items_.empty()) {
    QPointer<TForm> form = Items_.front().Form;
    const std::size_t before = Items_.size();
    if (form) form->close();
    // The entry survived the close, or its form was gone already. Removing it here is what lets
    // the loop end when a form refuses.
    if (Items_.size() == before && !Items_.empty() && Items_.front().Form == form) {
      if (form) form->OnCloseQuery = Items_.front().SavedCloseQuery.Handler;
      RemoveAt(0);
    }
  }
}

// Searched anew on each call, so an area created after the bar is found too.
QMdiArea* TMDIFormControl::MdiArea() const {
  if (!MainForm_) return nullptr;
  if (auto* area = qobject_cast<QMdiArea*>(MainForm_)) return area;
  return MainForm_->findChild<QMdiArea*>();
}

TForm* TMDIFormControl::Forms(int i) const {
  return i >= 0 && i < Count() ? Items_[static_cast<std::size_t>(i)].Form.data() : nullptr;
}

QToolButton* TMDIFormControl::Buttons(int i) const {
  return i >= 0 && i < Count() ? Items_[static_cast<std::size_t>(i)].Button.data() : nullptr;
}

bool TMDIFormControl::HideOnClose(int i) const {
  return i >= 0 && i < Count() && Items_[static_cast<std::size_t>(i)].HideOnClose;
}

int TMDIFormControl::ButtonImageIndex(int i) const {
  QToolButton* b = Buttons(i);
  if (!b) return -1;
  const QVariant v = b->property(ImageIndexProperty);
  return v.isValid() ? v.toInt() : -1;
}

// Forms destroyed since they were hidden leave null pointers in the list; these are skipped.
std::vector<TForm*> TMDIFormControl::HiddenForms() const {
  std::vector<TForm*> out;
  for (const auto& f : HiddenForms_)
    if (f) out.push_back(f.data());
  return out;
}

// Compares the raw address, which still matches after the QPointer has been cleared. Null gives
// -1, as no entry is stored without a form.
int TMDIFormControl::IndexOf(const TForm* Form) const {
  for (std::size_t i = 0; i < Items_.size(); ++i)
    if (Items_[i].Raw == Form) return static_cast<int>(i);
  return -1;
}

// The first line for the class wins. For TFoo, "TFoo=7" gives 7, "TFooBar=7" does not match, and
// "TFoo=7x" gives 0 because the number must fill the rest of the line. No match gives 0 as well.
int TMDIFormControl::PictureIndexFor(const TForm* Form) const {
  const std::string name = Form->ClassName();
  for (const std::string& line : FormsAndImageIndex_) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || line.compare(0, eq, name) != 0 || eq != name.size()) continue;
    int index = 0;
    const char* first = line.data() + eq + 1;
    const char* last = line.data() + line.size();
    const auto [ptr, ec] = std::from_chars(first, last, index);
    return ec == std::errc() && ptr == last ? index : 0;
  }
  return 0;
}

void TMDIFormControl::AddItem(TForm* Form, bool HideOnClose) {
  // A second add would save the bar's own close query as the form's.
  if (!Form || IndexOf(Form) >= 0) return;
  TItem item;
  item.Form = Form;
  item.Raw = Form;
  item.HideOnClose = HideOnClose;
  // Moved out before the bar's handler goes in, so that CloseQueryEvent can ask it and later
  // restore it.
  item.SavedCloseQuery.Handler = std::move(Form->OnCloseQuery);
  Form->OnCloseQuery = [this](TForm* Sender, bool& CanClose) { CloseQueryEvent(Sender, CanClose); };
  // A form hidden by an earlier close may be added again and must then leave the hidden list.
  HiddenForms_.erase(std::remove(HiddenForms_.begin(), HiddenForms_.end(), QPointer<TForm>(Form)),
                     HiddenForms_.end());

  auto* button = new QToolButton(Inner_);
  button->setAutoRaise(true);
  button->setCheckable(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->resize(140, 24);
  button->setText(platform::ToQString(Form->Caption()));
  button->setToolTip(button->text());
  button->setProperty("GroupIndex", ButtonGroupIndex);
  // The picture is chosen once: later calls of SetImages or SetFormImages do not touch existing
  // buttons.
  if (Images_) {
    const int index = PictureIndexFor(Form);
    button->setProperty(ImageIndexProperty, index);
    button->setIcon(QIcon(QPixmap::fromImage(Images_->Picture(index))));
    button->setIconSize(QSize(Images_->Width, Images_->Height));
  }
  // setChecked emits toggled but not clicked, so the timer can press a button and release the
  // others without activating a form again.
  connect(button, &QToolButton::toggled, this, [this, button](bool down) {
    if (down) PressOnly(button);
  });
  connect(button, &QToolButton::clicked, this, [this, button] { ButtonClickWrapper(button); });
  button->show();
  item.Button = button;
  Items_.push_back(std::move(item));
  connect(Form, &QObject::destroyed, this, &TMDIFormControl::FormDestroyed);
  ResizeScrollBar();

  if (QMdiArea* area = MdiArea()) {
    auto* frame = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    // A form already framed in this area keeps its frame. Without an MDI area the form gets its
    // button but is not shown here.
    if (!frame || frame->mdiArea() != area) frame = area->addSubWindow(Form);
    if (frame) {
      Form->show();
      frame->showMaximized();
    }
  }
}

TForm* TMDIFormControl::GetFocusedForm() const {
  QMdiArea* area = MdiArea();
  if (!area) return nullptr;
  QMdiSubWindow* frame = area->currentSubWindow();
  return frame ? qobject_cast<TForm*>(frame->widget()) : nullptr;
}

void TMDIFormControl::SetFormImages(const std::vector<std::string>& Strings) { FormsAndImageIndex_ = Strings; }

void TMDIFormControl::SetCColor(platform::TColor Color) {
  CColor_ = Color;
  // The viewport shows wherever the inner widget does not reach, so it needs the colour too.
  for (QWidget* w : {static_cast<QWidget*>(ScrollBox_), ScrollBox_->viewport(), Inner_}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, platform::ToQColor(platform::ColorToRGB(Color)));
    w->setPalette(pal);
  }
}

void TMDIFormControl::SetStyle(bool Value) {
  Style_ = Value;
  if (!Value) {
    Align_ = alTop;
    // A fixed width pins both minimum and maximum; both are released before the height is fixed
    // instead.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setFixedHeight(26);
    ScrollBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Inner_->setGeometry(0, 0, 80, 26);
  }
  ResizeScrollBar();
}

// setChecked(true) re-enters through toggled, but by then the others are up and this one is down,
// so the inner call changes nothing. Null releases every button.
void TMDIFormControl::PressOnly(QToolButton* Button) {
  for (const TItem& item : Items_)
    if (item.Button && item.Button != Button && item.Button->isChecked()) item.Button->setChecked(false);
  if (Button && !Button->isChecked()) Button->setChecked(true);
}

void TMDIFormControl::ButtonClickWrapper(QToolButton* Button) {
  for (const TItem& item : Items_) {
    if (item.Button != Button || !item.Form) continue;
    TForm* form = item.Form;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget())) {
      if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
      frame->raise();
    }
    form->show();
    form->raise();
    return;
  }
}

// Refuses until the form's own query has agreed. After a refusal the entry stays, ready for the
// next attempt; a sender that is not in the list is refused too.
void TMDIFormControl::CloseQueryEvent(TForm* Sender, bool& CanClose) {
  CanClose = false;
  const int i = IndexOf(Sender);
  if (i < 0) {
    ResizeScrollBar();
    return;
  }
  TItem& item = Items_[static_cast<std::size_t>(i)];
  if (item.SavedCloseQuery.Handler) {
    bool allowed = true;
    TForm::TCloseQueryEvent saved = item.SavedCloseQuery.Handler;
    saved(Sender, allowed);
    if (!allowed) return;
  }
  CanClose = true;
  // Restored before RemoveAt, since the handler lives in the entry and the reference to it ends
  // there. HideOnClose is read early for the same reason.
  Sender->OnCloseQuery = std::move(item.SavedCloseQuery.Handler);
  const bool hide = item.HideOnClose;
  RemoveAt(i);
  if (hide) {
    // Out of its MDI frame: a hidden top-level form, kept for later use.
    auto* frame = qobject_cast<QMdiSubWindow*>(Sender->parentWidget());
    Sender->hide();
    // Detached first, because deleting the frame would take a child form with it.
    Sender->setParent(nullptr);
    if (frame) frame->deleteLater();
    HiddenForms_.emplace_back(Sender);
  }
  if (!Destroying_) ResizeScrollBar();
}

// Cuts the destroyed signal, so the form's later end no longer reaches the bar. The layout is left
// to the caller.
void TMDIFormControl::RemoveAt(int i) {
  TItem item = std::move(Items_[static_cast<std::size_t>(i)]);
  Items_.erase(Items_.begin() + i);
  if (item.Form) disconnect(item.Form, &QObject::destroyed, this, &TMDIFormControl::FormDestroyed);
  if (item.Button) {
    item.Button->hide();
    item.Button->deleteLater();
  }
}

// Handles a form deleted without a close: there is no query to restore, only the button to remove.
void TMDIFormControl::FormDestroyed(QObject* Form) {
  for (std::size_t i = 0; i < Items_.size(); ++i) {
    if (Items_[i].Raw != Form) continue;
    TItem item = std::move(Items_[i]);
    Items_.erase(Items_.begin() + static_cast<std::ptrdiff_t>(i));
    if (item.Button) {
      item.Button->hide();
      item.Button->deleteLater();
    }
    if (!Destroying_) ResizeScrollBar();
    return;
  }
}

// A click on a button that is already down lifts it; the next tick presses it again if its form is
// still active.
void TMDIFormControl::TimerWrapper() {
  TForm* active = GetFocusedForm();
  const int i = IndexOf(active);
  if (!active || i < 0) return;
  QToolButton* b = Items_[static_cast<std::size_t>(i)].Button;
  if (b && !b->isChecked()) b->setChecked(true);
}

void TMDIFormControl::ResizeScrollBar() {
  // The fixed sizes set below can trigger resizeEvent, which calls this method again.
  if (LayingOut_) return;
  LayingOut_ = true;
  if (Style_) {
    int n = 0;
    for (const TItem& item : Items_) {
      if (!item.Button) continue;
      item.Button->setText(QString());
      item.Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
      item.Button->setGeometry(4, n * 46 + 6, 40, 40);
      ++n;
    }
    Inner_->resize(48, n * 46 + 6);
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    // Three buttons make the strip 3 * 46 + 6 = 144 high. If that is not below the box height, 14
    // more pixels of width make room for the scroll bar.
    setFixedWidth(Inner_->height() < ScrollBox_->height() ? 48 : 62);
  } else {
    Align_ = alTop;
    const QFontMetrics fm(font());
    int x = 6;
    for (const TItem& item : Items_) {
      if (!item.Button) continue;
      const QString caption = item.Form ? platform::ToQString(item.Form->Caption()) : item.Button->text();
      item.Button->setText(caption);
      item.Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      const int text = fm.horizontalAdvance(caption);
      // A caption 60 pixels wide at x 6 gets a button of 92, and the next starts at 101, leaving a
      // gap of 3.
      item.Button->setGeometry(x, 1, text + 32, item.Button->height());
      x += text + 35;
    }
    Inner_->resize(x, Inner_->height());
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setFixedHeight(Inner_->width() < ScrollBox_->width() ? 26 : 43);
  }
  LayingOut_ = false;
}

void TMDIFormControl::resizeEvent(QResizeEvent* event) {
  // The box takes its new size first, since the layout compares the buttons' extent with it.
  ScrollBox_->setGeometry(0, 0, width(), height());
  ResizeScrollBar();
  QWidget::resizeEvent(event);
}
