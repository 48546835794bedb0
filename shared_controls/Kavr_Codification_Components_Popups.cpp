/*
 * Shows a list of XML values at an edit box and reports the user's choice. UpdateForm sizes the
 * form by its rows and places it at TargetEdit, so items, caption and target have to be set before
 * it runs. A key or mouse press in the list stores SelectedIndex and calls ItemSelected, which
 * hides the popup or, while BgPanel is docked elsewhere, calls OnItemSelected; hiding ends in
 * OnHide. The rows borrow their elements, so the XML tree must outlive them.
 */
#include "Kavr_Codification_Components_Popups.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "Kavr_Codification_Components_Classes.h"
#include "ObservedExceptions.h"
#include "Platform_Fonts.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"
#include "Platform_Text.h"
#include "XMLUnit.h"

namespace {

const char* const kUnit = "Kavr_Codification_Components_Popups";

// Qt calls the handlers below, and an exception must not travel up through its event loop.
template <class F>
void Guarded(const char* routine, F&& f) {
  GuardedCall(kUnit, routine, std::forward<F>(f));
}

const char* const kListFont = "Tahoma";
constexpr int kListFontPixels = 11;

}  // namespace

// ---- hints and placement

std::string FieldHint(const TXMLElement* field) {
  if (!field) return "";
  return platform::Cp1251FromUtf8(u8"Поле ") + field->GetFAttr("fieldid") + platform::Cp1251FromUtf8(u8" (маска: ") +
         field->GetFAttr("fieldmask") + ")";
}

std::string ValueHint(const TXMLElement* element, std::optional<std::string_view> mask) {
  if (!element) return "";
  if (element->ElementName == "field") return FieldHint(element);
  if (element->ElementName != "value") return "";
  const std::string head = element->GetFAttr("fixvalue") + " - " + element->GetFAttr("namer");
  const std::string maskWord = platform::Cp1251FromUtf8(u8" (маска: ");
  // Above a value stands its "values" element, and above that the field. For a value with a parent
  // the mask argument is ignored, even when no field is found and the mask part stays empty.
  if (element->Parent) {
    const TXMLElement* field = element->Parent->Parent;
    return head + maskWord + (field ? field->GetFAttr("fieldmask") : std::string()) + ")";
  }
  if (mask) return head + maskWord + std::string(*mask) + ")";
  return head;
}

TPopupPlace PopupFormPlace(int screenWidth, int screenHeight, int editLeft, int editTop, int editWidth,
                           int editHeight, int formWidth, int formHeight) {
  TPopupPlace place;
  // The edit's top plus the form's height is held against the limit. On a screen 1080 high the
  // limit is 108 * 8 = 864: a form 155 high goes below an edit at 700 (709 < 700 is false) and
  // above one at 710, to 555.
  place.Top = (screenHeight / 10) * 8 - formHeight < editTop ? editTop - formHeight : editTop + editHeight;
  const int left = std::max(editLeft, 0);
  // On a screen 1920 wide, an edit at 1600 that is 100 wide fails 1600 < 1570 for a form 350 wide,
  // so the form ends at the edit's right edge, 1700, and starts at 1350.
  place.Left = left < screenWidth - formWidth ? left : std::min(editLeft + editWidth, screenWidth) - formWidth;
  return place;
}

TPopupSize PopupFormSize(bool listShown, int captionTextWidth, int rowsHeight, int captionHeight) {
  // Eight rows of 17 give 136 + 18 + 1 = 155 high; a caption 400 wide widens the form to 408.
  if (listShown) return {std::max(350, captionTextWidth + 8), rowsHeight + captionHeight + 1};
  return {std::max(200, captionTextWidth + 8), captionHeight};
}

// ---- the caption strip

TCaptionStrip::TCaptionStrip(TCodePopupForm* form, QWidget* parent) : QWidget(parent), form_(form) {
  setFixedHeight(kHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCaptionStrip::paintEvent(QPaintEvent*) {
  Guarded("TCodePopupForm.CaptionPaintPaint", [&] {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(Qt::white);
    p.drawRect(1, 1, width() - 3, height() - 3);
    const platform::TFontMetrics& m = platform::Metrics(kFontName, kFontPixels, false, false);
    platform::DrawCp1251Text(p, 4, 3 + m.Ascent, form_->FormCaption, kFontName, kFontPixels, false, false, false,
                             platform::clWhite);
  });
}

// ---- the list

TValuesListView::TValuesListView(TCodePopupForm* form, QWidget* parent) : QTableWidget(parent), form_(form) {
  setObjectName("ValuesListView");
  setColumnCount(2);
  setHorizontalHeaderLabels({"Value", "Comment"});
  horizontalHeader()->hide();
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setMinimumSectionSize(0);
  setShowGrid(true);
  setFrameShape(QFrame::NoFrame);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setFocusPolicy(Qt::ClickFocus);  // no tab stop
  setFont(platform::MakeQFont(kListFont, kListFontPixels, false, false));
  // The selection keeps its colour while the list has no focus.
  QPalette pal = palette();
  pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
  setPalette(pal);
}

void TValuesListView::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      e->accept();
      Guarded("TCodePopupForm.ValuesListViewKeyDown", [&] {
        // SelectedIndex is stored first: on the form ItemSelected hides it, and OnHide runs before
        // hide returns.
        form_->SelectedIndex = form_->SelectedRow();
        form_->ItemSelected();
      });
      return;
    case Qt::Key_Escape:
      e->accept();
      Guarded("TCodePopupForm.ValuesListViewKeyDown", [&] { form_->CancelDialog(); });
      return;
    default: QTableWidget::keyPressEvent(e);
  }
}

void TValuesListView::mousePressEvent(QMouseEvent* e) {
  // The base class moves the selection to the pressed row, so it has to run before SelectedRow is
  // read.
  QTableWidget::mousePressEvent(e);
  Guarded("TCodePopupForm.ValuesListViewMouseDown", [&] {
    // A press beside the rows selects nothing, as it deselects in a list.
    if (!indexAt(e->position().toPoint()).isValid()) clearSelection();
    form_->SelectedIndex = form_->SelectedRow();
    form_->ItemSelected();
  });
}

void TValuesListView::resizeEvent(QResizeEvent* e) {
  QTableWidget::resizeEvent(e);
  Guarded("TCodePopupForm.ValuesListViewResize", [&] { form_->FitColumns(); });
}

// ---- the form

TCodePopupForm::TCodePopupForm() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
  setObjectName("CodePopupForm");
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(258, 143);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, platform::ToQColor(platform::clBtnFace));
  setPalette(pal);
  setAutoFillBackground(true);

  BgPanel = new QWidget(this);
  BgPanel->setObjectName("BgPanel");
  BgPanel->setAutoFillBackground(true);
  BgPanel->setPalette(pal);
  auto* panelLayout = new QVBoxLayout(BgPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);
  CaptionPaint = new TCaptionStrip(this, BgPanel);
  CaptionPaint->setObjectName("CaptionPaint");
  panelLayout->addWidget(CaptionPaint);
  Panel = new QWidget(BgPanel);
  Panel->setObjectName("Panel");
  panelLayout->addWidget(Panel, 1);
  Shape = new QFrame(Panel);
  Shape->setObjectName("Shape");
  Shape->setFrameShape(QFrame::Box);
  Shape->setLineWidth(1);
  ValuesListView = new TValuesListView(this, Panel);
  // Panel has no layout, so this filter places the list whenever Panel is resized. It goes in
  // after Shape and ValuesListView exist, since PlaceListView uses both.
  Panel->installEventFilter(this);

  auto* formLayout = new QVBoxLayout(this);
  formLayout->setContentsMargins(0, 0, 0, 0);
  formLayout->addWidget(BgPanel);
  ListViewVisible = true;
}

TCodePopupForm::~TCodePopupForm() {
  OnHide = nullptr;
  OnItemSelected = nullptr;
}

void TCodePopupForm::SetFormCaption(std::string_view caption) {
  FormCaption = caption;
  CaptionPaint->update();
}

void TCodePopupForm::SetListViewVisible(bool visible) {
  ListViewVisible = visible;
  Panel->setVisible(visible);
}

bool TCodePopupForm::PanelOnForm() const { return BgPanel->parentWidget() == this; }

void TCodePopupForm::AdoptPanel() {
  // Returning early keeps the panel from entering the layout twice. Moving it to another parent
  // took it out of this layout, and setParent hides a widget, so it is added and shown again.
  if (PanelOnForm()) return;
  BgPanel->setParent(this);
  static_cast<QVBoxLayout*>(layout())->addWidget(BgPanel);
  BgPanel->show();
}

int TCodePopupForm::CaptionTextWidth() const {
  return platform::Metrics(TCaptionStrip::kFontName, TCaptionStrip::kFontPixels, false, false).TextWidth(FormCaption);
}

void TCodePopupForm::ClearItems() {
  ValuesListView->clearSelection();
  ValuesListView->setCurrentItem(nullptr);
  ValuesListView->setRowCount(0);
  elements_.clear();
  // The measured width starts again at 50; AddItem only widens it.
  valueColumnWidth_ = 50;
}

void TCodePopupForm::AddItem(TXMLElement* element) {
  // A row and its element share one index, which ItemElement relies on. The element must not be
  // null; the table owns the two cells. Starting from 50, a value 30 pixels wide needs 42 and
  // changes nothing, one of 60 widens the column to 72.
  const int row = static_cast<int>(elements_.size());
  elements_.push_back(element);
  ValuesListView->setRowCount(row + 1);
  const QString value = platform::ToQString(element->GetFAttr("fixvalue"));
  ValuesListView->setItem(row, 0, new QTableWidgetItem(value));
  ValuesListView->setItem(row, 1, new QTableWidgetItem(platform::ToQString(element->GetFAttr("namer"))));
  valueColumnWidth_ = std::max(valueColumnWidth_, QFontMetrics(ValuesListView->font()).horizontalAdvance(value) + 12);
}

int TCodePopupForm::ItemCount() const { return static_cast<int>(elements_.size()); }

TXMLElement* TCodePopupForm::ItemElement(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return elements_[static_cast<std::size_t>(index)];
}

int TCodePopupForm::SelectedRow() const {
  const QList<QTableWidgetItem*> items = ValuesListView->selectedItems();
  return items.isEmpty() ? -1 : items.front()->row();
}

void TCodePopupForm::SelectRow(int row) {
  if (row < 0 || row >= ItemCount()) return;
  ValuesListView->setCurrentCell(row, 0);
  ValuesListView->selectRow(row);
}

void TCodePopupForm::PlaceListView() {
  // In a Panel of 350 by 137 the list takes 348 by 138 from y = -2 and ends at 136, so Shape's
  // left, right and bottom lines stay visible while its top line is covered.
  ValuesListView->setGeometry(1, -2, Panel->width() - 2, Panel->height() + 1);
  Shape->setGeometry(0, 0, Panel->width(), Panel->height());
  // An unchanged size brings no resize event, so the columns are fitted here as well.
  FitColumns();
}

void TCodePopupForm::FitColumns() {
  const int listWidth = ValuesListView->width();
  // In a list 348 by 138 with a value column of 50, eight rows take 136 and fit, leaving the
  // comment column 298; nine take 153 and leave it 281.
  const bool allFit = ItemCount() * TValuesListView::kRowHeight <= ValuesListView->height();
  const int first = std::min(valueColumnWidth_, listWidth);
  ValuesListView->setColumnWidth(0, first);
  ValuesListView->setColumnWidth(1, std::max(0, listWidth - first - (allFit ? 0 : 17)));
  ValuesListView->viewport()->update();
}

void TCodePopupForm::UpdateForm() {
  int rowsHeight = 0;
  // A RowCount below 1 counts as 1, but an empty list still gives no rows.
  const int rows = std::min(std::max(RowCount, 1), ItemCount());
  for (int i = 0; i < rows; ++i) rowsHeight += ValuesListView->rowHeight(i);
  const TPopupSize size = PopupFormSize(ListViewVisible, CaptionTextWidth(), rowsHeight, TCaptionStrip::kHeight);
  resize(size.Width, size.Height);
  if (QLayout* l = layout()) l->activate();
  if (ListViewVisible) {
    // PlaceListView reads Panel's size at once, so it is set here and not left to the layout.
    Panel->resize(size.Width, size.Height - TCaptionStrip::kHeight);
    PlaceListView();
  }
  if (!TargetEdit) return;
  const QScreen* screen = TargetEdit->screen();
  const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
  const QPoint at = TargetEdit->mapToGlobal(QPoint(0, 0));
  const TPopupPlace place = PopupFormPlace(screenSize.width(), screenSize.height(), at.x(), at.y(),
                                           TargetEdit->width(), TargetEdit->height(), size.Width, size.Height);
  move(place.Left, place.Top);
}

void TCodePopupForm::ItemSelected() {
  if (PanelOnForm()) {
    hide();
  } else if (OnItemSelected) {
    OnItemSelected();
  }
}

void TCodePopupForm::CancelDialog() {
  // A docked panel stays as it is. On the form SelectedIndex keeps the -1 from showEvent unless it
  // was changed since, so OnHide can tell that nothing was chosen.
  if (PanelOnForm()) hide();
}

void TCodePopupForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // An index set before showing is lost here; SelectRow is the way to mark a row beforehand.
  SelectedIndex = -1;
  if (TargetEdit) TargetEdit->SetShowHint(false);
}

void TCodePopupForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  Guarded("TCodePopupForm.FormHide", [&] {
    if (OnHide) OnHide();
  });
}

bool TCodePopupForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Panel && e->type() == QEvent::Resize) PlaceListView();
  return QWidget::eventFilter(watched, e);
}
