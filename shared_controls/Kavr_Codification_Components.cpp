/*
 * Lets the user fill in a codification code field by field. Load turns the parts of a realization
 * into edits and painted separators, tying each edit to a state and a layout record. Typing is
 * checked against the field's mask, leaving an edit commits a literal, and a pick from the value
 * list commits an element's id or its literal. The bound matrix gives both the fill-in numbers and
 * the values a list may offer. The list sits on a popup form or, in extended mode, inside the
 * editor, and its items point into the document and the host's values, so Close empties it first.
 */
#include "Kavr_Codification_Components.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <set>

#include "Kavr_Codification_Components_DebugForm.h"
#include "ObservedExceptions.h"
#include "Platform_Numbers.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

namespace {

const char* const kUnit = "Kavr_Codification_Components";
const char* const kCodeFontName = "Courier New";
constexpr int kCodeFontCharset = 204;
const char* const kNumberFontName = "MS Suns Serif";
constexpr int kNumberFontPixels = 8;  // 6 points
const char* const kMemoFontName = "Tahoma";
constexpr int kMemoFontPixels = 13;  // 10 points

template <class F>
void Guarded(const char* routine, F&& f) {
  GuardedCall(kUnit, routine, std::forward<F>(f));
}

std::string W(std::u8string_view utf8) { return platform::Cp1251FromUtf8(utf8); }

// n x 4 / 3 and n x 5 / 3, rounded half to even.
int FourThirds(int n) { return static_cast<int>(platform::Round(n * 4.0 / 3.0)); }
// For a font size of 10 the two give 13 and 17 pixels: the width of an edit per mask character and
// its height.
int FiveThirds(int n) { return static_cast<int>(platform::Round(n * 5.0 / 3.0)); }

}  // namespace

// One popup form, timer and description memo serve all the fields and are wired once here; Load
// only adds the edits.
TKavrCodeEditor::TKavrCodeEditor(QWidget* parent)
    : QWidget(parent),
      popupForm_(std::make_unique<TCodePopupForm>()),
      bgTrueColor_(TColorToTTrueColor(platform::clBtnFace)),
      descriptionMemo_(new QPlainTextEdit(this)) {
  setGeometry(0, 0, 200, 25);
  setFocusPolicy(Qt::NoFocus);
  // Qt no longer clears the background, so paintEvent has to cover the whole widget itself: it
  // fills the rectangle or draws an image of the full size.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Read-only fields start in the background colour; a later SetBgColor does not change them.
  fieldDisabledColor_ = bgColor_;

  popupTimer_ = new QTimer(this);
  popupTimer_->setInterval(100);
  connect(popupTimer_, &QTimer::timeout, this, [this] { Guarded("TKavrCodeEditor.PopupTimerTimer", [&] { PopupTimerTick(); }); });

  popupForm_->RowCount = DropDownCount;
  popupForm_->OnItemSelected = [this] { ExtendedItemSelected(); };
  connect(popupForm_->ValuesListView, &QTableWidget::itemSelectionChanged, this,
          [this] { Guarded("TKavrCodeEditor.DoListViewSelectItem", [&] { DoListViewSelectItem(); }); });

  descriptionMemo_->setObjectName("DescriptionMemo");
  descriptionMemo_->hide();
  descriptionMemo_->setReadOnly(true);
  descriptionMemo_->setFont(platform::MakeQFont(kMemoFontName, kMemoFontPixels, false, false));
  descriptionMemo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  descriptionMemo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  descriptionMemo_->setFocusPolicy(Qt::ClickFocus);
}

// Close still uses the popup form, so it comes first. The list's signals and the callbacks are
// then cut, so that destroying the form calls nothing in this object, and the panel, a child of
// the editor in extended mode, goes back to the form before the form is freed.
TKavrCodeEditor::~TKavrCodeEditor() {
  Close();
  QObject::disconnect(popupForm_->ValuesListView, nullptr, this, nullptr);
  popupForm_->OnHide = nullptr;
  popupForm_->OnItemSelected = nullptr;
  popupForm_->AdoptPanel();
  popupForm_.reset();
}

// Rebuilds the id index but leaves a loaded realization alone. Its parts keep pointing into the
// previous tree, so the editor has to be closed before that tree is freed.
void TKavrCodeEditor::SetDocument(TXMLElement* root) {
  document_ = root;
  index_.Assign(root);
}

// ---- loading

bool TKavrCodeEditor::Load(std::string_view realizationId, std::string_view fieldStates) {
  const TKavrCodeFieldStates states = StrToFieldStates(fieldStates);  // raises before anything changes
  return Load(realizationId, states);
}

QFont TKavrCodeEditor::CodeQFont() const { return platform::MakeQFont(kCodeFontName, CodeFontPixels(), true, false); }

// Points to pixels at 96 per inch, with 36 added to round to the nearest: size 10 gives 996 / 72 =
// 13 and size 8 gives 804 / 72 = 11.
int TKavrCodeEditor::CodeFontPixels() const { return (FontSize * 96 + 36) / 72; }

// The previous code is closed before anything is tested, so a load that returns false leaves the
// editor empty. For the same reason the given states must not be the list CurrentState returns:
// Close would empty it before it is read.
bool TKavrCodeEditor::Load(std::string_view realizationId, const TKavrCodeFieldStates& states) {
  Close();
  if (!document_ || realizationId.empty()) return false;
  parts_ = GetCodeParts(index_, realizationId, false);
  if (parts_.empty()) return false;
  // A realization is outside input (an update's "Design" folder): past the bound nothing is built.
  const auto fields = std::count_if(parts_.begin(), parts_.end(), [](TXMLElement* p) { return p->ElementName == "field"; });
  if (static_cast<std::size_t>(fields) > kKavrMaxRealizationFields) {
    parts_.clear();
    return false;
  }

  view_ = std::make_unique<TView>();
  // At least one pixel each way, as the widget may still have no size.
  view_->Resize(std::max(width(), 1), std::max(height(), 1));
  view_->SetFont(CodeFontPixels(), kCodeFontName, kCodeFontCharset, true, false, false, labelColor_);
  // Needs the font set just before. The code font has a fixed pitch, so the width of one letter
  // serves for every character of a separator.
  charWidth_ = view_->TextWidth("X");
  const QFont codeFont = CodeQFont();
  // A tooltip that the host has set on the editor takes precedence over the hints of editable
  // fields.
  const bool ownHint = !toolTip().isEmpty();

  int x = 5;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    TXMLElement* part = parts_[i];
    if (part->ElementName == "separator") {
      auto data = std::make_unique<TFieldData>();
      data->Element = part;
      data->Left = x;
      data->Top = 3;
      // A separator takes its characters and a gap of 5; one of a single character moves the next
      // part by charWidth_ + 5.
      x += static_cast<int>(part->GetFAttr("type").size()) * charWidth_ + 5;
      partControls_.push_back(std::move(data));
      continue;
    }
    if (part->ElementName != "field") continue;  // other parts get no record or control

    auto data = std::make_unique<TFieldData>();
    data->Element = part;
    data->Values = GetChildByName("values", part);
    auto* edit = new TKavrCodeEdit(this);
    edit->setObjectName(QString("Edit%1").arg(i));
    edit->setFont(codeFont);
    edit->setText(QString());
    std::unique_ptr<TKavrCodeFieldState> state;
    std::string hint;
    const std::string fieldId = part->GetFAttr("id");
    // Given states are matched by field id, so their order does not matter and a state for a field
    // this realization lacks is ignored.
    if (const TKavrCodeFieldState* given = FieldStateByID(fieldId, states)) {
      state = given->Clone();
      // A reference is looked up again in the document, so a changed "fixvalue" wins over the
      // saved text; Text is then read back from the edit to agree with what is shown.
      edit->SetTextSilently(GetEditText(state.get()));
      state->Text = edit->Text();
      if (state->ValueType == vtIdRef) hint = ValueHint(index_.Find(state->Value));
      if (state->ReadOnly()) edit->setReadOnly(true);
    } else {
      // A field without a given state starts as an empty literal; it turns to vtNone only when the
      // user clears a text.
      state = std::make_unique<TKavrCodeFieldState>(fieldId, "", vtValue, 0, "");
    }
    if (edit->isReadOnly()) {
      edit->setFocusPolicy(Qt::ClickFocus);  // no tab stop
    } else {
      edit->setFocusPolicy(Qt::StrongFocus);
      // Replaces the hint of the chosen value. A read-only field keeps that hint, as does an
      // editable one when the host has its own tooltip.
      if (!ownHint) hint = FieldHint(part);
    }
    edit->SetHint(hint);
    edit->SetShowHint(!hint.empty());
    data->Edit = edit;
    data->Left = x;
    data->Top = 3;
    // State, layout record and edit now point at one another. The record lives on the heap, so its
    // address stays good when its owner moves into partControls_ below.
    state->FieldData = data.get();
    edit->Tag = state.get();
    states_.push_back(std::move(state));

    const std::string mask = part->GetFAttr("fieldmask");
    edit->SetMaxLength(static_cast<int>(mask.size()));
    // The mask length sets both the typing limit and the width: three characters at font size 10
    // give 3 x 13 = 39 pixels, and the next part starts 44 pixels further on.
    const int w = FourThirds(FontSize) * static_cast<int>(mask.size());
    const int h = FiveThirds(FontSize);
    edit->setGeometry(x, 3, w, h);
    ColourEdit(edit);
    connect(edit, &QLineEdit::textChanged, this,
            [this, edit] { Guarded("TKavrCodeEditor.DoEditChange", [&] { DoEditChange(edit); }); });
    edit->OnEnter = [this](TKavrCodeEdit* e) { DoEditEnter(e); };
    edit->OnExit = [this](TKavrCodeEdit* e) { DoEditExit(e); };
    edit->OnKeyDown = [this](TKavrCodeEdit* e, platform::TKeyWord& key, platform::TShiftState shift) {
      DoKeyDown(e, key, shift);
    };
    edit->OnKeyPress = [this](TKavrCodeEdit* e, char& key) { DoKeyPress(e, key); };
    edit->OnContextPopup = [this](TKavrCodeEdit* e, QPoint at, bool& handled) { DoPopup(e, at, handled); };
    edit->show();
    // edits_ and states_ grow together and separators go only into partControls_, so one index
    // names the same field in both, in the bound matrix and in the order.
    edits_.push_back(edit);
    partControls_.push_back(std::move(data));
    x += w + 5;
  }
  codeWidth_ = x + 5;
  codeHeight_ = FiveThirds(FontSize) + 6;

  boundMatrix_ = CalculateBoundMatrix(index_, realizationId);
  bool cycle = false;
  fieldsOrder_ = CalculateFieldsOrder(boundMatrix_, cycle);
  // Fields that depend on one another in a circle cannot be numbered, so the half-built editor is
  // closed again. An empty order without a cycle is let through.
  if (fieldsOrder_.empty() && cycle) {
    Close();
    return false;
  }

  RecalculateFieldsOrder();
  PlaceEdits();
  if (isVisible()) {
    if (TKavrCodeEdit* first = GetEditByOrder(1)) first->setFocus(Qt::OtherFocusReason);
  }
  DoAutoSize();
  // The value-list panel shows where it sits: docked in extended mode; on the popup form it waits for a list.
  popupForm_->BgPanel->show();
  if (extended_) UpdateExtendedPanel();
  loaded_ = true;
  // Focusing the first edit may already have built a list, but while loaded_ was false its
  // selection left the description empty, so it is filled now.
  DoListViewSelectItem();
  RenderAll();
  return true;
}

void TKavrCodeEditor::Close() {
  // Looks at the containers as well as loaded_, because Load also calls this after a cycle, when
  // edits exist but loaded_ is still false.
  if (!loaded_ && parts_.empty() && partControls_.empty() && !view_) return;
  // The popup's list points into the document and the host's list: both go first, the popup without a target.
  popupForm_->TargetEdit = nullptr;
  if (popupForm_->isVisible()) popupForm_->hide();
  popupForm_->ClearItems();
  parts_.clear();
  // The callbacks go before the focus is cleared further down; otherwise leaving the edit would
  // run DoEditExit in the middle of the teardown.
  for (TKavrCodeEdit* edit : edits_) {
    edit->OnEnter = nullptr;
    edit->OnExit = nullptr;
    edit->OnKeyDown = nullptr;
    edit->OnKeyPress = nullptr;
    edit->OnContextPopup = nullptr;
    edit->blockSignals(true);
  }
  boundMatrix_.clear();
  fieldsOrder_.clear();
  lastEdit_ = nullptr;
  // Deleted once the event that closed the editor is over: a host may close it from inside an edit's own event.
  for (TKavrCodeEdit* edit : edits_) {
    // The edits outlive the states, which are freed below, so the pointer to the state must not
    // stay behind.
    edit->Tag = nullptr;
    if (edit->hasFocus()) edit->clearFocus();
    edit->hide();
    edit->deleteLater();
  }
  edits_.clear();
  states_.clear();
  partControls_.clear();
  loaded_ = false;
  if (extended_) popupForm_->BgPanel->hide();
  descriptionMemo_->clear();
  descriptionMemo_->hide();
  FreeExtraValues();
  if (isVisible()) update();
  view_.reset();
}

// Commits the text of the focused edit as if it had been left, so a host that saves while the user
// is typing gets the current value. The reference is to the editor's own list, which the next Load
// or Close empties.
const TKavrCodeFieldStates& TKavrCodeEditor::CurrentState() {
  if (TKavrCodeEdit* edit = GetActiveEdit()) DoEditExit(edit);
  return states_;
}

// ---- lookups

TFieldData* TKavrCodeEditor::DataOf(const TKavrCodeEdit* edit) const {
  return edit && edit->Tag ? edit->Tag->FieldData : nullptr;
}

// The position doubles as the field's row in the bound matrix; -1 means the state does not belong
// to this editor.
int TKavrCodeEditor::StateIndex(const TKavrCodeFieldState* state) const {
  for (std::size_t i = 0; i < states_.size(); ++i)
    if (states_[i].get() == state) return static_cast<int>(i);
  return -1;
}

std::string TKavrCodeEditor::FieldMask(const TKavrCodeEdit* edit) const {
  const TFieldData* data = DataOf(edit);
  return data && data->Element ? data->Element->GetFAttr("fieldmask") : std::string();
}

TKavrCodeEdit* TKavrCodeEditor::GetEditByOrder(int n) const {
  // Fill-in numbers start at 1. Read-only fields carry 0 and so can't be reached this way.
  if (n < 1 || n > static_cast<int>(edits_.size())) return nullptr;
  for (TKavrCodeEdit* edit : edits_) {
    const TFieldData* data = DataOf(edit);
    if (data && data->OrderNumber == n) return edit;
  }
  return nullptr;
}

TKavrCodeEdit* TKavrCodeEditor::GetEditAt(int x, int y) const {
  for (TKavrCodeEdit* edit : edits_) {
    const QRect r = edit->geometry();
    // One pixel past the right and lower edges still counts: an edit at 5 with width 39 is hit
    // from 5 to 44.
    if (x >= r.left() && x <= r.left() + r.width() && y >= r.top() && y <= r.top() + r.height()) return edit;
  }
  return nullptr;
}

// A reference shows the "fixvalue" of its element. When the id is no longer in the document, or
// belongs to something other than a "value", the text saved with the state is shown instead.
std::string TKavrCodeEditor::GetEditText(const TKavrCodeFieldState* state) const {
  if (!document_ || !state) return "";
  switch (state->ValueType) {
    case vtIdRef: {
      const TXMLElement* e = index_.Find(state->Value);
      if (e && e->ElementName == "value") return e->GetFAttr("fixvalue");
      return state->Text;
    }
    case vtValue: return state->Value;
    default: return "";
  }
}

TKavrCodeEdit* TKavrCodeEditor::GetActiveEdit() const {
  for (TKavrCodeEdit* edit : edits_)
    if (edit->hasFocus()) return edit;
  return nullptr;
}

void TKavrCodeEditor::SetActiveEdit(TKavrCodeEdit* edit) {
  // Focus moves only when it is already inside the editor. Otherwise the edit is just remembered,
  // and the next click on an empty spot of the editor focuses it.
  const QWidget* focus = QApplication::focusWidget();
  if (focus && (focus == this || isAncestorOf(focus)))
    edit->setFocus(Qt::OtherFocusReason);
  else
    lastEdit_ = edit;
}

std::string TKavrCodeEditor::GetCurrentName() const {
  if (!lastEdit_ || !lastEdit_->Tag) return "";
  const TKavrCodeFieldState* state = lastEdit_->Tag;
  if (state->ValueType == vtIdRef) {
    const TXMLElement* e = index_.Find(state->Value);
    return e ? e->GetFAttr("namer") : std::string();
  }
  if (state->ValueType == vtValue) return state->Value;
  return "";
}

// ---- fill-in numbers

void TKavrCodeEditor::RecalculateFieldsOrder() {
  // Read-only fields drop out and the others are numbered without gaps. With the order 2, 1, 3 and
  // a read-only second field the set holds 2 and 3, so the first field gets 1 and the third gets
  // 2.
  if (states_.empty() || fieldsOrder_.empty()) return;
  std::set<int> numbers;
  for (std::size_t i = 0; i < states_.size() && i < fieldsOrder_.size(); ++i)
    if (!states_[i]->ReadOnly()) numbers.insert(fieldsOrder_[i]);
  std::vector<TKavrCodeEdit*> chain(numbers.size(), nullptr);
  for (std::size_t i = 0; i < states_.size(); ++i) {
    TFieldData* data = states_[i]->FieldData;
    if (!data) continue;
    data->OrderNumber = 0;
    if (i >= fieldsOrder_.size() || states_[i]->ReadOnly()) continue;
    auto at = numbers.find(fieldsOrder_[i]);
    if (at == numbers.end()) continue;
    const auto p = static_cast<std::size_t>(std::distance(numbers.begin(), at));
    data->OrderNumber = static_cast<int>(p) + 1;
    chain[p] = data->Edit;
  }
  // The tab key follows the fill-in numbers rather than the positions on screen; Qt takes the
  // order pair by pair.
  TKavrCodeEdit* previous = nullptr;
  for (TKavrCodeEdit* edit : chain) {
    if (!edit) continue;
    if (previous) QWidget::setTabOrder(previous, edit);
    previous = edit;
  }
}

// ---- typing, entering, leaving

void TKavrCodeEditor::DoEditChange(TKavrCodeEdit* edit) {
  // Blocks a nested change while this one is handled; the reset object lowers the flag on the
  // early returns too.
  if (changing_) return;
  changing_ = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{changing_};
  TFieldData* data = DataOf(edit);
  TKavrCodeFieldState* state = edit->Tag;
  if (!data || !state) return;
  const std::string text = edit->Text();
  // Accepting a text here does not commit it: it is kept as the last good one, and DoEditExit
  // tests it again with the last argument true. EditState 1 stands for typing, 2 for committed. If
  // "12" was accepted and "12x" is refused, "12" comes back from TypedText.
  if (!text.empty() && MaskAccepts(text, FieldMask(edit), false)) {
    data->TypedText = text;
    data->EditState = 1;
  } else if (!text.empty()) {
    // Refused: the previous text comes back and the field stays as it was (typing or committed).
    edit->SetTextSilently(data->EditState == 2 ? GetEditText(state) : data->TypedText);
  } else {
    // Clearing takes effect at once, without waiting for the exit, and the hint returns from the
    // old value's to the field's.
    state->Value.clear();
    state->Text.clear();
    state->ValueType = vtNone;
    const std::string hint = FieldHint(data->Element);
    edit->SetHint(hint);
    edit->SetShowHint(!hint.empty());
    data->EditState = 2;
  }
}

void TKavrCodeEditor::DoEditExit(TKavrCodeEdit* edit) {
  TFieldData* data = DataOf(edit);
  TKavrCodeFieldState* state = edit->Tag;
  if (!data || !state) return;
  const std::string text = edit->Text();
  // State 2 has nothing to commit. Without this test, leaving a field after a pick would turn the
  // chosen id into a literal.
  if (!text.empty() && data->EditState != 2) {
    const std::string mask = FieldMask(edit);
    if (MaskAccepts(text, mask, true)) {
      state->Value = text;
      state->Text = text;
      state->ValueType = vtValue;
      edit->SetHint(W(u8"Введенное в ручную значение: ") + text + W(u8" (маска: ") + mask + ")");
      edit->SetShowHint(true);
    } else {
      // A text that fails the final test is dropped, and the field shows the value of its state
      // again.
      edit->SetTextSilently(GetEditText(state));
    }
  }
  data->EditState = 2;
  RenderAll();
  debugKeyArmed_ = false;
}

void TKavrCodeEditor::DoEditEnter(TKavrCodeEdit* edit) {
  // Entering another field rebuilds the docked list. Coming back to the same one, for example from
  // the list itself, leaves it as it is, so lastEdit_ may be set only after this test.
  if (extended_ && edit != lastEdit_) {
    bool handled = false;
    DoPopup(edit, QPoint(), handled);
  }
  lastEdit_ = edit;
  RenderAll();
  if (AutoPopupOnEnter) popupTimer_->start();
  debugKeyArmed_ = false;
}

void TKavrCodeEditor::PopupTimerTick() {
  // While the popup is open the timer keeps ticking; once it is closed, one tick stops the timer
  // and opens the list of the focused edit.
  if (popupForm_->isVisible()) return;
  popupTimer_->stop();
  PopupActiveEdit();
}

void TKavrCodeEditor::DoKeyDown(TKavrCodeEdit* edit, platform::TKeyWord& key, platform::TShiftState shift) {
  using namespace platform;
  // Ctrl+Alt+Shift+Backspace arms the version window, and Page Down as the very next key opens it.
  // Another key, or entering or leaving a field, disarms it.
  if (debugKeyArmed_ && key == VK_NEXT) {
    debugKeyArmed_ = false;
    key = 0;
    ShowDebugForm();
    return;
  }
  debugKeyArmed_ = false;
  if (key == VK_NONE) return;
  bool processed = false;
  // The host sees the key first and can claim it. A key set to 0 goes no further.
  if (OnProcessKeyDown) OnProcessKeyDown(key, shift, processed);
  if (!processed) {
    if (key == VK_BACK) {
      if (shift.Contains(ssCtrl) && shift.Contains(ssAlt) && shift.Contains(ssShift)) {
        debugKeyArmed_ = true;
        processed = true;
      }
    } else if (key >= VK_Digit(1) && key <= VK_Digit(9) && shift.Contains(ssCtrl)) {
      // The digit is the fill-in number, so Ctrl+3 goes to field 3. Without such a field the key
      // is left unprocessed.
      if (TKavrCodeEdit* target = GetEditByOrder(key - VK_0)) {
        target->setFocus(Qt::OtherFocusReason);
        processed = true;
      }
    } else if (key == VK_APPS || (key == VK_F10 && shift.Contains(ssShift))) {
      bool handled = false;
      DoPopup(edit, QPoint(), handled);
      processed = true;
    }
  }
  if (processed) key = 0;
}

void TKavrCodeEditor::DoKeyPress(TKavrCodeEdit*, char& key) {
  // Drops control characters such as Enter (13) but lets Backspace (8) through, which the edit
  // needs for deleting.
  if (platform::Byte(key) < 32 && key != 8) key = 0;
}

void TKavrCodeEditor::DoPanelClick(QPoint at) {
  if (TKavrCodeEdit* edit = GetEditAt(at.x(), at.y()))
    edit->setFocus(Qt::MouseFocusReason);
  else if (lastEdit_)
    lastEdit_->setFocus(Qt::OtherFocusReason);
}

void TKavrCodeEditor::focusInEvent(QFocusEvent* e) {
  QWidget::focusInEvent(e);
  // The editor keeps no focus for itself: it goes to the edit under the mouse, or else to the one
  // used last.
  Guarded("TKavrCodeEditor.DoEnter", [&] { DoPanelClick(mapFromGlobal(QCursor::pos())); });
}

void TKavrCodeEditor::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  Guarded("TKavrCodeEditor.DoPanelClick", [&] { DoPanelClick(e->position().toPoint()); });
}

// ---- painting and geometry

QPoint TKavrCodeEditor::GetAbsCoord(int x, int y) const {
  // Parts are laid out from the upper left corner, and the free space is added here for the other
  // alignments: with a width of 300 and a code 200 wide, a right-aligned part at 5 lands at 105.
  if (ControlsAlignment == taLeftBottom || ControlsAlignment == taRightBottom) y += height() - codeHeight_;
  if (ControlsAlignment == taRightTop || ControlsAlignment == taRightBottom) x += width() - codeWidth_;
  return {x, y};
}

void TKavrCodeEditor::ColourEdit(TKavrCodeEdit* edit) {
  const QColor colour = platform::ToQColor(edit->isReadOnly() ? fieldDisabledColor_ : fieldEnabledColor_);
  const QColor frame = platform::ToQColor(platform::clBtnShadow);
  const QString sheet =
      QString("QLineEdit { border: 1px solid %1; padding: 0px; background: %2; }").arg(frame.name(), colour.name());
  // Setting a style sheet makes Qt restyle the widget, and RenderAll comes here often, so an
  // unchanged one is skipped.
  if (edit->styleSheet() != sheet) edit->setStyleSheet(sheet);
}

void TKavrCodeEditor::PlaceEdits() {
  for (const auto& data : partControls_) {
    if (!data->Edit) continue;
    const QPoint at = GetAbsCoord(data->Left, data->Top);
    if (data->Edit->pos() != at) data->Edit->move(at);
  }
}

void TKavrCodeEditor::DrawEditBorder(TView& view, TKavrCodeEdit* edit, QPoint at) {
  const int w = edit->width(), h = edit->height();
  // The frame is painted on the editor's own surface, 2 pixels outside the edit, since the child
  // widget covers what lies beneath it.
  if (edit == lastEdit_) view.DrawFrame(at.x() - 2, at.y() - 2, w + 4, h + 4, activeEditBorderColor_);
  const TFieldData* data = DataOf(edit);
  if (data && data->OrderNumber > 0) {
    view.SetFont(kNumberFontPixels, kNumberFontName, kCodeFontCharset, false, false, false, labelColor_);
    view.Print(at.x() + w + 2, at.y() - 4, platform::IntToStr(data->OrderNumber));
  }
}

void TKavrCodeEditor::RenderView() {
  if (!view_) return;
  view_->Clear(TTrueColorToTColor(bgTrueColor_));
  // Until there is an order number for each edit, as during a load, only the background is
  // painted.
  if (fieldsOrder_.empty() || fieldsOrder_.size() < edits_.size()) return;
  for (const auto& data : partControls_) {
    const QPoint at = GetAbsCoord(data->Left, data->Top);
    if (!data->Edit) {
      view_->SetFont(CodeFontPixels(), kCodeFontName, kCodeFontCharset, true, false, false, labelColor_);
      view_->Print(at.x(), at.y(), data->Element->GetFAttr("type"));
    } else if (!data->Edit->isReadOnly()) {
      DrawEditBorder(*view_, data->Edit, at);
    }
  }
}

// Places and colours the edits at once but only requests the painting; paintEvent draws the view
// later.
void TKavrCodeEditor::RenderAll() {
  if (view_) {
    PlaceEdits();
    for (TKavrCodeEdit* edit : edits_) ColourEdit(edit);
  }
  update();
  if (extended_) {
    popupForm_->BgPanel->update();
    popupForm_->ValuesListView->viewport()->update();
    popupForm_->CaptionPaint->update();
    descriptionMemo_->viewport()->update();
  }
}

void TKavrCodeEditor::UpdateVisuals() {
  if (view_) RenderAll();
}

void TKavrCodeEditor::paintEvent(QPaintEvent*) {
  Guarded("TKavrCodeEditor.Paint", [&] {
    QPainter p(this);
    if (!view_) {
      p.fillRect(rect(), platform::ToQColor(bgColor_));
      return;
    }
    // The image must match the widget before it is drawn, or part of an enlarged widget would be
    // left unpainted.
    if (view_->Width() != width() || view_->Height() != height())
      view_->Resize(std::max(width(), 1), std::max(height(), 1));
    RenderView();
    p.drawImage(0, 0, view_->Image());
  });
}

// Returns true when the size already fits and false when it has just been changed, which tells
// resizeEvent to leave the work to the next resize. An aligned editor keeps the side its host
// controls: the width at top or bottom, the height at left or right. A code size of -1 stands for
// no measure yet.
bool TKavrCodeEditor::DoAutoSize() {
  if (!autoSize_) return true;
  const int cw = codeWidth_ == -1 ? width() : codeWidth_;
  const int ch = codeHeight_ == -1 ? height() : codeHeight_;
  int w = cw, h = ch;
  switch (Align) {
    case alTop:
    case alBottom: w = width(); break;
    case alLeft:
    case alRight: h = height(); break;
    case alClient:
      w = width();
      h = height();
      break;
    default: break;
  }
  if (w == width() && h == height()) return true;
  const QRect g = geometry();
  int left = g.left(), top = g.top();
  // The edge the code is aligned to stays in place: a right-aligned editor at 100 that shrinks
  // from 200 to 150 moves to 150.
  if (ControlsAlignment == taLeftBottom || ControlsAlignment == taRightBottom) top = g.top() + g.height() - h;
  if (ControlsAlignment == taRightTop || ControlsAlignment == taRightBottom) left = g.left() + g.width() - w;
  setGeometry(left, top, w, h);
  return false;
}

void TKavrCodeEditor::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  if (autoSize_) DoAutoSize();
}

void TKavrCodeEditor::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Guarded("TKavrCodeEditor.Resize", [&] {
    if (autoSize_ && !DoAutoSize()) return;  // the new bounds bring another resize
    if (view_) view_->Resize(std::max(width(), 1), std::max(height(), 1));
    UpdateExtendedPanel();
    RenderAll();
  });
}

void TKavrCodeEditor::SetBgColor(platform::TColor color) {
  // Both forms of the colour must change together: the loaded view is cleared with one, the empty
  // editor is filled with the other.
  bgColor_ = color;
  bgTrueColor_ = TColorToTTrueColor(color);
  RenderAll();
}
void TKavrCodeEditor::SetFieldEnabledColor(platform::TColor color) {
  fieldEnabledColor_ = color;
  RenderAll();
}
void TKavrCodeEditor::SetFieldDisabledColor(platform::TColor color) {
  fieldDisabledColor_ = color;
  RenderAll();
}
void TKavrCodeEditor::SetLabelColor(platform::TColor color) {
  labelColor_ = color;
  RenderAll();
}
void TKavrCodeEditor::SetActiveEditBorderColor(platform::TColor color) {
  activeEditBorderColor_ = color;
  RenderAll();
}

// ---- the value list

void TKavrCodeEditor::FreeExtraValues() {
  if (extraValues_.empty()) return;
  popupForm_->ClearItems();  // items may point into the host's list
  extraValues_.clear();
}

void TKavrCodeEditor::PopupActiveEdit() {
  if (TKavrCodeEdit* edit = GetActiveEdit()) {
    bool handled = false;
    DoPopup(edit, QPoint(), handled);
  }
}

void TKavrCodeEditor::DoPopup(QObject* sender, QPoint, bool& handled) {
  debugKeyArmed_ = false;
  // Set even when no list can be shown, so that the edit's own context menu does not open instead.
  handled = true;
  auto* edit = dynamic_cast<TKavrCodeEdit*>(sender);
  if (!edit || std::find(edits_.begin(), edits_.end(), edit) == edits_.end() || edit->isReadOnly()) {
    if (extended_) HideControls();
    return;
  }
  if (popupBuilding_) return;  // focusing the edit below enters it, which in extended mode asks again
  popupBuilding_ = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{popupBuilding_};

  edit->setFocus(Qt::OtherFocusReason);
  // Moving the focus and asking the host can both run code that closes or reloads the editor, so
  // the edit is looked up again after each before it is used.
  const auto ours = [&] { return std::find(edits_.begin(), edits_.end(), edit) != edits_.end() && DataOf(edit); };
  if (!ours()) return;

  popupForm_->ClearItems();
  FreeExtraValues();
  std::uint8_t action = 0;
  if (OnGetValues) {
    std::vector<std::unique_ptr<TXMLElement>> host;
    OnGetValues(DataOf(edit)->Element->GetFAttr("id"), host, action);
    if (!ours()) return;  // the host closed or reloaded the editor
    // Ownership moves to extraValues_, because the list keeps plain pointers to these elements
    // until ClearItems.
    for (auto& e : host)
      if (e) extraValues_.push_back(std::move(e));
  }
  TKavrCodeFieldState* state = edit->Tag;
  const int index = StateIndex(state);
  const TFieldData* data = DataOf(edit);
  const TXMLElement* field = data->Element;
  std::vector<TXMLElement*> candidates;
  const auto addHost = [&] {
    for (const auto& e : extraValues_) candidates.push_back(e.get());
  };
  // The host's action places its values: 1 uses them instead of the document's, provided there are
  // some, 2 puts them before and 3 after. With another action they are not listed.
  if (action == 1 && !extraValues_.empty()) {
    addHost();
  } else {
    if (action == 2) addHost();
    if (data->Values)
      for (int i = 0; i < data->Values->GetFCount(); ++i) candidates.push_back(data->Values->GetFItems(i));
    if (action == 3) addHost();
  }

  popupForm_->TargetEdit = edit;
  popupForm_->OnHide = [this] { PopupFormHide(); };
  const std::string fieldName = field->GetFAttr("fieldid");
  if (candidates.empty() || index < 0) {
    popupForm_->SetListViewVisible(false);
    popupForm_->SetFormCaption(W(u8"Для поля ") + fieldName + W(u8" не задано ни одно значение"));
    ShowControls();
    return;
  }

  std::vector<std::string> chosen;
  // Collects the ids chosen in the fields this one depends on, as marked in its matrix row. Typed
  // literals have no id and so satisfy no reference.
  if (static_cast<std::size_t>(index) < boundMatrix_.size()) {
    const auto& row = boundMatrix_[static_cast<std::size_t>(index)];
    for (std::size_t j = 0; j < row.size() && j < states_.size(); ++j)
      if (row[j] && states_[j]->ValueType == vtIdRef && !states_[j]->Value.empty()) chosen.push_back(states_[j]->Value);
  }

  int selected = -1;
  for (TXMLElement* candidate : candidates) {
    bool offered = true;
    // A value is offered only if each of its "valueref" children names a chosen id: with
    // references to A1 and B2 both must be chosen, and a value without references is always
    // offered.
    for (int r = 0; offered && r < candidate->GetFCount(); ++r) {
      const TXMLElement* ref = candidate->GetFItems(r);
      if (ref->ElementName != "valueref") continue;
      const std::string target = ref->GetFAttr("ref");
      offered = std::any_of(chosen.begin(), chosen.end(), [&](const std::string& c) { return platform::SameText(c, target); });
    }
    if (!offered) continue;
    popupForm_->AddItem(candidate);
    if (state->ValueType != vtValue && !state->Value.empty() && state->Value == candidate->GetFAttr("id"))
      selected = popupForm_->ItemCount() - 1;
  }

  if (popupForm_->ItemCount() > 0) {
    // Without a current choice the first row is highlighted; that alone commits nothing.
    popupForm_->SelectRow(selected >= 0 ? selected : 0);
    popupForm_->RowCount = DropDownCount;
    popupForm_->SetListViewVisible(true);
    popupForm_->SetFormCaption(W(u8"Значения поля ") + fieldName + W(u8" (маска: ") + field->GetFAttr("fieldmask") +
                               ")");
    ShowControls();
    if (selected >= 0) popupForm_->ValuesListView->scrollToItem(popupForm_->ValuesListView->item(selected, 0));
  } else {
    popupForm_->SetListViewVisible(false);
    if (candidates.size() == 1)
      popupForm_->SetFormCaption(W(u8"Единственное заданное значение поля ") + fieldName +
                                 W(u8" не удовлетворяет условиям"));
    else
      popupForm_->SetFormCaption(W(u8"Ни одно из ") + platform::IntToStr(static_cast<std::int64_t>(candidates.size())) +
                                 W(u8" заданных значений поля ") + fieldName + W(u8" не удовлетворяет условиям"));
    ShowControls();
  }
}

void TKavrCodeEditor::ShowControls() {
  popupForm_->BgPanel->show();
  if (extended_) {
    UpdateExtendedPanel();
    // In extended mode the user normally goes on typing in the edit, so the list takes the focus
    // only on request; the popup takes it whenever it has a list.
    if (AutoFocusListView && popupForm_->ListViewVisible) popupForm_->ValuesListView->setFocus(Qt::OtherFocusReason);
    return;
  }
  popupForm_->UpdateForm();
  if (popupForm_->ListViewVisible) popupForm_->ValuesListView->setFocus(Qt::OtherFocusReason);
  popupForm_->show();
}

void TKavrCodeEditor::HideControls() {
  if (!extended_) return;
  popupForm_->BgPanel->hide();
  descriptionMemo_->hide();
}

// Commits the picked row to the field the list was opened for. The popup calls it on hiding,
// whether or not something was picked; a cleared TargetEdit makes it commit nothing, which Close
// and DockPanel rely on.
void TKavrCodeEditor::PopupFormHide() {
  TKavrCodeEdit* edit = popupForm_->TargetEdit;
  if (edit) edit->SetShowHint(!edit->Hint().empty());
  TXMLElement* element = popupForm_->ItemElement(popupForm_->SelectedIndex);
  if (popupForm_->SelectedIndex < 0 || !element || !edit) {
    // Closed without a choice. A docked list still shows the host's values, so they stay until the next list.
    if (popupForm_->PanelOnForm()) FreeExtraValues();
    return;
  }
  TKavrCodeFieldState* state = edit->Tag;
  TFieldData* data = DataOf(edit);
  if (!state || !data) return;
  const std::string fix = element->GetFAttr("fixvalue");
  const std::string id = element->GetFAttr("id");
  edit->SetTextSilently(fix);
  // An element with an id is stored as a reference and can satisfy the references of other fields;
  // one without is stored as its literal text.
  if (!id.empty()) {
    state->Value = id;
    state->ValueType = vtIdRef;
  } else {
    state->Value = fix;
    state->ValueType = vtValue;
  }
  state->Text = fix;
  const std::string hint = ValueHint(element, FieldMask(edit));
  edit->SetHint(hint);
  edit->SetShowHint(!hint.empty());
  data->EditState = 2;  // a pick commits the field: leaving it later keeps the chosen value
  // After the highest number there is no next field, and the focus returns to the same edit.
  TKavrCodeEdit* next = AutoChangeEdit ? GetEditByOrder(data->OrderNumber + 1) : nullptr;
  RenderAll();
  (next ? next : edit)->setFocus(Qt::OtherFocusReason);
}

// The docked list does not hide after a pick, so the commit is called directly.
void TKavrCodeEditor::ExtendedItemSelected() { PopupFormHide(); }

void TKavrCodeEditor::DoListViewSelectItem() {
  // Follows the highlighted row, not the committed value, so the user can read a description
  // before choosing.
  const TXMLElement* element = popupForm_->ItemElement(popupForm_->SelectedRow());
  if (loaded_ && element)
    descriptionMemo_->setPlainText(platform::ToQString(element->GetFAttr("descriptionr")));
  else
    descriptionMemo_->clear();
}

// ---- extended mode

void TKavrCodeEditor::DockPanel() {
  QWidget* panel = popupForm_->BgPanel;
  if (popupForm_->isVisible()) {
    // Without a target, hiding the form cannot commit a half-made choice.
    popupForm_->TargetEdit = nullptr;
    popupForm_->hide();
  }
  if (QLayout* l = popupForm_->layout()) l->removeWidget(panel);
  panel->setParent(this);
  // Giving a widget a new parent hides it, so its visibility is set again.
  panel->setVisible(loaded_);
}

void TKavrCodeEditor::SetExtended(bool extended) {
  if (extended == extended_) return;
  extended_ = extended;
  if (extended_) {
    DockPanel();
    descriptionMemo_->show();
    if (view_) view_->Resize(std::max(width(), 1), std::max(height(), 1));
    UpdateExtendedPanel();
    RenderAll();
    if (TKavrCodeEdit* last = lastEdit_) {
      // Forgetting the last edit makes DoEditEnter treat it as newly entered and build the docked
      // list. An edit that already has the focus gets no focus event, hence the direct call.
      lastEdit_ = nullptr;
      if (last->hasFocus())
        DoEditEnter(last);
      else
        last->setFocus(Qt::OtherFocusReason);
    } else if (TKavrCodeEdit* first = GetEditByOrder(1)) {
      first->setFocus(Qt::OtherFocusReason);
    }
  } else {
    popupForm_->AdoptPanel();
    descriptionMemo_->hide();
    if (popupForm_->isVisible()) popupForm_->UpdateForm();
    RenderAll();
  }
}

void TKavrCodeEditor::UpdateExtendedPanel() {
  if (!extended_) return;
  QWidget* panel = popupForm_->BgPanel;
  const int code = std::max(codeHeight_, 0);
  const int left = GetAbsCoord(0, 0).x();
  const int w = std::min(ExtendedPanelWidth, width());
  // The panel takes the side the code leaves free: below it when the code is aligned to the top,
  // from the upper edge otherwise. Without a list it shrinks to the caption strip.
  const int top = ControlsAlignment == taLeftTop || ControlsAlignment == taRightTop ? code : 0;
  const int h = popupForm_->ListViewVisible ? height() - code : TCaptionStrip::kHeight;
  panel->setGeometry(left, top, w, std::max(h, 0));
  if (QLayout* l = panel->layout()) l->activate();
  // Asks isHidden and not isVisible, which would also be false while the editor's own window is
  // not shown yet.
  descriptionMemo_->setVisible(popupForm_->ListViewVisible && !panel->isHidden());
  // The description gets the width right of the panel: 200 pixels in an editor 600 wide with a
  // left-aligned panel of 400, and none when the panel reaches the edge.
  descriptionMemo_->setGeometry(left + w, top, std::max(0, width() - (left + w)), std::max(h, 0));
  popupForm_->PlaceListView();
}

// ---- the version window

void TKavrCodeEditor::ShowDebugForm() {
  TDebugDlg dialog(window());
  dialog.setWindowTitle("Code editor");
  dialog.CurVerLbl->setText(QString::fromStdString(GetVersion()));
  platform::Dialogs().RunModal("TDebugDlg", &dialog, [&dialog] { return dialog.exec(); });
}
