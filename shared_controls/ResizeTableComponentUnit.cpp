/*
 * Lets the user drag header sections to set column widths and order, and mirrors the result in a
 * drawn preview. Titles live in a model under logical numbers that a move does not change, while
 * public indexes are visible positions, translated by Logical. Changes end in PaintBoxPaint, which
 * redraws the whole image that the paint box then copies to the screen. Resizing_ marks changes
 * made by code, so the header's signals act on the user's drags alone; a width drag is settled on
 * mouse release by SectionResized, which then calls the host.
 */
#include "ResizeTableComponentUnit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <algorithm>

#include "Platform_Colors.h"
#include "Platform_QtFonts.h"
#include "Platform_QtText.h"

using namespace platform;

namespace {

constexpr int MinWidth = 10, MaxWidth = 600;
constexpr int PageEndX = 630;
constexpr int FontPixels = 13;  // Arial 10 points

// Copies the ready image, so repainting the screen does not compute the columns again.
class TPaintBox : public QWidget {
 public:
  TPaintBox(TCtResizeTable* owner, QWidget* parent) : QWidget(parent), Owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, Owner_->Preview());
  }

 private:
  TCtResizeTable* Owner_;
};

QWidget* Panel(QWidget* parent, TColor color, int width) {
  auto* w = new QWidget(parent);
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  w->setPalette(pal);
  if (width > 0) w->setFixedWidth(width);
  return w;
}

// A margin: the gap (white, 20 wide) on the outer side and a one-pixel edge on the inner side.
QWidget* Margin(QWidget* parent, bool left) {
  QWidget* margin = Panel(parent, RGBColor(0xF5, 0xF5, 0xF5), 40);
  auto* row = new QHBoxLayout(margin);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QWidget* gap = Panel(margin, clWhite, 20);
  QWidget* edge = Panel(margin, clBlack, 1);
  if (left) {
    row->addWidget(gap);
    // The stretch leaves 40 - 20 - 1 = 19 pixels of the panel's own colour between gap and edge.
    row->addStretch();
    row->addWidget(edge);
  } else {
    row->addWidget(edge);
    row->addStretch();
    row->addWidget(gap);
  }
  return margin;
}

}  // namespace

TCtResizeTable::TCtResizeTable(QWidget* Owner) : QWidget(Owner) {
  setGeometry(0, 0, 500, 300);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  LeftMargin_ = Margin(this, true);
  RightMargin_ = Margin(this, false);
  Centre_ = new QWidget(this);
  row->addWidget(LeftMargin_);
  row->addWidget(Centre_, 1);
  row->addWidget(RightMargin_);
  auto* column = new QVBoxLayout(Centre_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The model has no rows; it carries just the column titles for the header.
  Model_ = new QStandardItemModel(0, 0, this);
  Header_ = new QHeaderView(Qt::Horizontal, Centre_);
  Header_->setModel(Model_);
  Header_->setFrameShape(QFrame::NoFrame);
  Header_->setSectionsMovable(true);
  Header_->setSectionsClickable(true);
  Header_->setStretchLastSection(false);
  Header_->setSectionResizeMode(QHeaderView::Interactive);
  Header_->setMinimumSectionSize(MinWidth);
  Header_->setMaximumSectionSize(MaxWidth);
  Header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Header_->setFont(MakeQFont("Arial", FontPixels, false, false));
  Header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  Header_->setFixedHeight(QFontMetrics(Header_->font()).height() + 8);
  PaintBox_ = new TPaintBox(this, Centre_);
  // TitleWidth measures with this font and the preview draws with it, so fitted widths match the
  // drawn titles.
  PaintBox_->setFont(MakeQFont("Arial", FontPixels, true, false));
  column->addWidget(Header_);
  column->addWidget(PaintBox_, 1);

  // Comes many times during one drag. The preview follows at once, while the host is told on
  // release.
  connect(Header_, &QHeaderView::sectionResized, this, [this](int logical) {
    if (Resizing_) return;
    UserResized_ = true;
    LastResized_ = logical;
    PaintBoxPaint();
  });
  connect(Header_, &QHeaderView::sectionMoved, this, [this] {
    if (!Resizing_) SectionMoved();
  });
  // Mouse events go to the header's viewport, not to the header, so the filter sits there.
  Header_->viewport()->installEventFilter(this);
}

TCtResizeTable::~TCtResizeTable() = default;

int TCtResizeTable::GetCount() const { return Header_->count(); }

int TCtResizeTable::Logical(int visual) const {
  return visual >= 0 && visual < GetCount() ? Header_->logicalIndex(visual) : -1;
}

int TCtResizeTable::TitleWidth(const std::string& Title) const {
  return QFontMetrics(PaintBox_->font()).horizontalAdvance(ToQString(Title)) + 16;
}

// The column goes last in the model and the header then moves its section. With three columns and
// Index 1 the new section moves from position 3 to 1; Index 3 is already its place. Resizing_
// keeps the header's signals from reporting this as the user's work.
void TCtResizeTable::AddColumn(const std::string& Title, int Index) {
  Resizing_ = true;
  const int logical = Model_->columnCount();
  Model_->insertColumns(logical, 1);
  Model_->setHeaderData(logical, Qt::Horizontal, ToQString(Title));
  Header_->resizeSection(logical, std::clamp(TitleWidth(Title), MinWidth, MaxWidth));
  if (Index >= 0 && Index < GetCount() - 1) Header_->moveSection(Header_->visualIndex(logical), Index);
  Resizing_ = false;
  PaintBoxPaint();
}

void TCtResizeTable::RemoveColumn(const std::string& Title) {
  Resizing_ = true;
  const QString title = ToQString(Title);
  // Runs from the end because each removal shifts the higher logical numbers down by one.
  for (int logical = Model_->columnCount() - 1; logical >= 0; --logical)
    if (Model_->headerData(logical, Qt::Horizontal).toString() == title) Model_->removeColumns(logical, 1);
  Resizing_ = false;
  PaintBoxPaint();
}

// Gives the leftmost visible match, or -1. The setters ignore -1 and GetHRSizes returns -1 for it,
// so the title-based calls pass the result on unchecked.
int TCtResizeTable::IndexOf(const std::string& Title) const {
  const QString title = ToQString(Title);
  for (int v = 0; v < GetCount(); ++v)
    if (Model_->headerData(Logical(v), Qt::Horizontal).toString() == title) return v;
  return -1;
}

void TCtResizeTable::MoveUp(const std::string& Title) {
  const int v = IndexOf(Title);
  // Covers both an unknown title (-1) and a column that is already leftmost (0).
  if (v < 1) return;
  Resizing_ = true;
  Header_->moveSection(v, v - 1);
  Resizing_ = false;
  PaintBoxPaint();
}

void TCtResizeTable::MoveDown(const std::string& Title) {
  const int v = IndexOf(Title);
  if (v < 0 || v >= GetCount() - 1) return;
  Resizing_ = true;
  Header_->moveSection(v, v + 1);
  Resizing_ = false;
  PaintBoxPaint();
}

std::string TCtResizeTable::GetColumns(int i) const {
  const int logical = Logical(i);
  return logical < 0 ? std::string() : FromQString(Model_->headerData(logical, Qt::Horizontal).toString());
}

// Renaming also refits the width to the new title, so a width set earlier is lost.
void TCtResizeTable::SetColumns(int i, const std::string& Title) {
  const int logical = Logical(i);
  if (logical < 0) return;
  Resizing_ = true;
  Model_->setHeaderData(logical, Qt::Horizontal, ToQString(Title));
  Header_->resizeSection(logical, std::clamp(TitleWidth(Title), MinWidth, MaxWidth));
  Resizing_ = false;
  PaintBoxPaint();
}

int TCtResizeTable::GetHRSizes(int i) const {
  const int logical = Logical(i);
  return logical < 0 ? -1 : Header_->sectionSize(logical);
}

void TCtResizeTable::SetHRSizes(int i, int Width) {
  const int logical = Logical(i);
  // A width outside 10..600 is ignored, not clamped: 601 leaves the old width in place.
  if (logical < 0 || Width < MinWidth || Width > MaxWidth) return;
  Resizing_ = true;
  Header_->resizeSection(logical, Width);
  Resizing_ = false;
  PaintBoxPaint();
}

// The filter watches without consuming: the base call returns false, so the header still handles
// the event. A press clears the flag, so a plain click does not count as a resize.
bool TCtResizeTable::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Header_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) UserResized_ = false;
    // The header has finished with the release (its own handling comes first) when the posted call runs.
    if (event->type() == QEvent::MouseButtonRelease && UserResized_) {
      UserResized_ = false;
      QMetaObject::invokeMethod(this, [this] { SectionResized(); }, Qt::QueuedConnection);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TCtResizeTable::SectionResized() {
  if (GetCount() == 0 || Resizing_) return;
  // Past the header, the resized section gives back what overflows (within its limits).
  int total = 0;
  for (int v = 0; v < GetCount(); ++v) total += Header_->sectionSize(Logical(v));
  // In a header 400 wide, sections of 100, 150 and 200 total 450, above 396. If the last was
  // resized, it becomes 400 - 250 - 2 = 148. When the others alone fill the header it stops at 10
  // and the overflow stays. The range test covers a section removed in the meantime.
  if (total > Header_->width() - 4 && LastResized_ >= 0 && LastResized_ < Model_->columnCount()) {
    const int others = total - Header_->sectionSize(LastResized_);
    Resizing_ = true;
    Header_->resizeSection(LastResized_, std::clamp(Header_->width() - others - 2, MinWidth, MaxWidth));
    Resizing_ = false;
  }
  PaintBoxPaint();
  if (OnColumnResized) OnColumnResized(this);
}

// The preview already shows the new order when the host is called; the second draw takes in
// whatever the callback changed.
void TCtResizeTable::SectionMoved() {
  PaintBoxPaint();
  ShiftWidths();
  if (OnColumnsMoved) OnColumnsMoved(this);
  PaintBoxPaint();
}

// Widths end as they began. One pixel up and back makes the header redo each section's geometry,
// and Resizing_ keeps these steps from counting as a user's drag.
void TCtResizeTable::ShiftWidths() {
  Resizing_ = true;
  for (int logical = 0; logical < Model_->columnCount(); ++logical) {
    const int w = Header_->sectionSize(logical);
    Header_->resizeSection(logical, w + 1);
    Header_->resizeSection(logical, w);
  }
  Resizing_ = false;
}

void TCtResizeTable::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PaintBoxPaint();
}

void TCtResizeTable::PaintBoxPaint() {
  // At least 1 by 1, because a painter cannot work on a null image.
  const QSize size = PaintBox_->size().expandedTo(QSize(1, 1));
  if (Preview_.size() != size) Preview_ = QImage(size, QImage::Format_RGB32);
  Preview_.fill(Qt::white);
  QPainter p(&Preview_);
  const int h = Preview_.height();

  // Page end.
  QPen dash(ToQColor(clGreen), 1, Qt::DashLine);
  p.setPen(dash);
  p.drawLine(PageEndX, 0, PageEndX, h);
  p.setFont(MakeQFont("Arial", 8, true, false));
  p.drawText(QRect(633, -2, 200, 20), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8("Конец страницы"));

  const QFont font = PaintBox_->font();
  p.setFont(font);
  const QFontMetrics fm(font);
  const int letterHeight = fm.tightBoundingRect("I").height();
  const QPen solid(Qt::black, 1, Qt::SolidLine);
  const QPen dotted(Qt::black, 1, Qt::DotLine);
  int a = 0;
  for (int v = 0; v < GetCount(); ++v) {
    const int logical = Logical(v);
    const int width = Header_->sectionSize(logical);
    // Widths 100 and 80 give the spans 0..100 and 100..180; neighbours share their border line.
    const int b = a + width;
    p.setPen(solid);
    p.drawLine(a, 8, a, 20);
    p.drawLine(b, 8, b, 20);
    p.drawLine(a, 15, b, 15);
    p.setBrush(Qt::black);
    const QPoint left[] = {{a, 15}, {a + 6, 13}, {a + 6, 17}};
    const QPoint right[] = {{b, 15}, {b - 6, 13}, {b - 6, 17}};
    p.drawPolygon(left, 3);
    p.drawPolygon(right, 3);
    p.setBrush(Qt::NoBrush);
    // The width, blue on white, centred at y 7.
    const QString number = QString::number(width);
    const int nw = fm.horizontalAdvance(number);
    const QRect numberBox((a + b - nw) / 2, 7 - fm.height() / 2, nw, fm.height());
    p.fillRect(numberBox, Qt::white);
    p.setPen(ToQColor(clBlue));
    p.drawText(numberBox, Qt::AlignCenter, number);
    // Grid.
    p.setPen(solid);
    for (int y : {25, 50, 75}) p.drawLine(a, y, b, y);
    p.drawLine(a, 25, a, 75);
    p.drawLine(b, 25, b, 75);
    p.setPen(dotted);
    p.drawLine(a, 75, a, 125);
    p.drawLine(b, 75, b, 125);
    p.setPen(solid);
    // Title in the band 25..50, number in 50..75, centred by the height of "I".
    const auto centred = [&](const QString& text, int top) {
      const int tw = fm.horizontalAdvance(text);
      // drawText takes the baseline. With an "I" 9 high and top 25 it is 25 + 8 + 9 = 42, leaving
      // 8 pixels above and below.
      const int y = top + (25 - letterHeight) / 2 + letterHeight;  // baseline
      p.drawText((a + b - tw) / 2, y, text);
    };
    centred(Model_->headerData(logical, Qt::Horizontal).toString(), 25);
    // Numbers follow the visible order, so they change when a column moves.
    centred(QString::number(v + 1), 50);
    a = b;
  }
  // The painter must let go of the image before the paint box reads it.
  p.end();
  PaintBox_->update();
}
