/*
 * Fills a combo box with the visible styles of a loaded table and paints them itself, in the
 * closed field as in the dropped-down list. Open puts a raw pointer to a table-owned style into
 * each item, and ItemStyle reads it back for drawing, selection and notification. Those pointers
 * hold only while Table keeps its styles, so the items must go before the table is cleared or
 * reloaded. A user's pick travels from activated through Change to OnStyleChanged.
 */
#include "Kavr_Styles_Components.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "ObservedExceptions.h"
#include "Platform_QtText.h"
#include "Platform_Text.h"

using namespace platform;

namespace {

// The three type pictures ("StyleTypeIcons"): font, paragraph, combined; 16 x 16 on white, which is transparent.
// 'F' is the font colour (navy), 'P' the paragraph colour (dark green).
const char* const kTypePictures[3][16] = {
    {"................", "................", ".......FF.......", ".......FF.......", "......FFFF......",
     "......F..F......", ".....FF..FF.....", ".....F....F.....", "....FFFFFFFF....", "....FF....FF....",
     "...FF......FF...", "...FF......FF...", "..FFFF....FFFF..", "................", "................",
     "................"},
    {"................", "................", "..PPPPPPPPPPPP..", "................", "..PPPPPPPPPPPP..",
     "................", "..PPPPPPPPPPPP..", "................", "..PPPPPPPP......", "................",
     "..PPPPPPPPPPPP..", "................", "..PPPPPPP.......", "................", "................",
     "................"},
    {"................", "..FF............", ".FFFF...PPPPPPP.", "FF..FF..........", "FFFFFF..PPPPPPP.",
     "FF..FF..........", "FF..FF..PPPPPPP.", "................", ".PPPPPPPPPPPPPP.", "................",
     ".PPPPPPPPPPPPPP.", "................", ".PPPPPPPPP......", "................", "................",
     "................"},
};

// The order of the pictures follows the style types 0, 1 and 2, because DrawItem uses the type
// itself as the picture index: a combined style, type 2, gets the third picture.
TImageList StyleTypeIcons() {
  TImageList list;
  list.Width = 16;
  list.Height = 16;
  for (const auto& rows : kTypePictures) {
    QImage picture(16, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const char c = rows[y][x];
        picture.setPixel(x, y, c == 'F' ? qRgb(0, 0, 128) : c == 'P' ? qRgb(0, 128, 0) : qRgb(255, 255, 255));
      }
    list.Pictures.push_back(std::move(picture));
  }
  return list;
}

// A picture with every pixel of its bottom-left pixel's colour replaced by the background.
QImage OnBackground(const QImage& picture, QColor background) {
  QImage out = picture.convertToFormat(QImage::Format_RGB32);
  // Read before the loop, since the loop overwrites this corner pixel too. An empty picture has no
  // such corner, so DrawItem checks the picture before calling.
  const QRgb transparent = out.pixel(0, out.height() - 1);
  const QRgb fill = background.rgb();
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      if (out.pixel(x, y) == transparent) out.setPixel(x, y, fill);
  return out;
}

}  // namespace

// ---- the item delegate

TKavrStyleItemDelegate::TKavrStyleItemDelegate(TKavrStyleComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

void TKavrStyleItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  combo_->DrawItem(*painter, index.row(), option.rect, option.state.testFlag(QStyle::State_Selected));
}

QSize TKavrStyleItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width(), TKavrStyleComboBox::ItemHeight};
}

// ---- the picker

TKavrStyleComboBox::TKavrStyleComboBox(QWidget* owner) : QComboBox(owner), TypeIcons_(StyleTypeIcons()) {
  setEditable(false);
  setItemDelegate(new TKavrStyleItemDelegate(this));
  setEnabled(false);
  // Qt emits activated for a user's choice, even of the row already selected, but not for
  // setCurrentIndex; currentIndexChanged would also report selections made by Open and
  // SetKavrStyle.
  connect(this, &QComboBox::activated, this, [this](int index) {
    GuardedCall("Kavr_Styles_Components", "TKavrStyleComboBox.Change", [&] { Change(index); });
  });
}

TKavrStyleComboBox::~TKavrStyleComboBox() = default;

void TKavrStyleComboBox::SetDrawElements(TKavrStyleDrawElements Value) {
  DrawElements_ = Value;
  update();
}

TKavrStyle* TKavrStyleComboBox::ItemStyle(int Index) const {
  if (Index < 0 || Index >= count()) return nullptr;
  return static_cast<TKavrStyle*>(itemData(Index).value<void*>());
}

bool TKavrStyleComboBox::Open(std::string_view FileName) {
  // Closing first drops the items while their styles still exist, and leaves the picker empty and
  // disabled if loading then fails.
  Close();
  const std::string file = FileName.empty() ? StyleFilename : std::string(FileName);
  if (!Table.LoadStyleTable(file)) return false;
  if (Table.GroupIndex(StyleGroupName) >= 0) {
    CurrentGroupName_ = StyleGroupName;
  } else if (Table.DefaultGroup) {
    CurrentGroupName_ = Table.DefaultGroup->Name;
  } else {
    Table.Clear();
    return false;
  }
  for (int i = 0; i < Table.StylesCount(kstNone); ++i) {
    TKavrStyle* s = Table.GetStyle(i);
    if (s->Visible && TKavrStyleTable::ClassToStyleType(s) <= kstCombo)
      addItem(ToQString(s->Name), QVariant::fromValue(static_cast<void*>(s)));
  }
  setCurrentIndex(-1);  // nothing is picked yet
  if (count() == 0) {
    Close();
    return false;
  }
  OpenedFile_ = file;
  // SetEnabled tests OpenedFile_, so the name has to be stored before this call.
  SetEnabled(true);
  return true;
}

void TKavrStyleComboBox::Close() {
  clear();
  Table.Clear();
  OpenedFile_.clear();
  CurrentGroupName_.clear();
  setEnabled(false);
}

TKavrStyle* TKavrStyleComboBox::GetCurrentStyle() const { return ItemStyle(currentIndex()); }

// The rows are searched, not the table, so a hidden style is not found. Suppose row 0 is a font
// style "Title" and row 4 a combined style "title": type 255 gives row 4, kstFont gives row 0, and
// kstPara gives -1, which clears the selection and returns false.
bool TKavrStyleComboBox::SetKavrStyle(std::string_view Name, TKavrStyleType Type) {
  auto find = [&](TKavrStyleType type) {
    for (int i = 0; i < count(); ++i) {
      const TKavrStyle* s = ItemStyle(i);
      if (s && SameText(s->Name, Name) && TKavrStyleTable::ClassToStyleType(s) == type) return i;
    }
    return -1;
  };
  int found = -1;
  if (Type == kstNone) {
    for (TKavrStyleType t : {kstCombo, kstFont, kstPara})
      if ((found = find(t)) >= 0) break;
  } else {
    found = find(Type);
  }
  if (found != currentIndex()) setCurrentIndex(found);
  return currentIndex() >= 0;
}

// When two styles hold "1-0042", this gives the earlier one, whereas the table's own
// StyleByShortCut gives the later. Hidden styles are searched as well.
TKavrStyle* TKavrStyleComboBox::StyleByShortCut(std::string_view Code) const {
  if (!TKavrStyleTable::CorrectShortCut(Code)) return nullptr;
  for (int i = 0; i < Table.StylesCount(kstNone); ++i) {
    TKavrStyle* s = Table.GetStyle(i);
    for (const std::string& c : s->ShortCuts)
      if (c == Code) return s;
  }
  return nullptr;
}

bool TKavrStyleComboBox::SetKavrStyle(std::string_view ShortCutCode) {
  if (const TKavrStyle* s = StyleByShortCut(ShortCutCode))
    return SetKavrStyle(std::string(s->Name), TKavrStyleTable::ClassToStyleType(s));
  setCurrentIndex(-1);
  return false;
}

// Differs from Qt's setEnabled only by the capital letter; calling that one directly skips the
// test for an open file.
void TKavrStyleComboBox::SetEnabled(bool Value) { setEnabled(Value && !OpenedFile_.empty()); }

void TKavrStyleComboBox::Change(int Index) {
  TKavrStyle* s = ItemStyle(Index);
  if (s && OnStyleChanged) OnStyleChanged(this, s);
}

void TKavrStyleComboBox::DrawItem(QPainter& Painter, int Index, const QRect& Rect, bool Selected) const {
  const QColor background = ToQColor(ColorToRGB(Selected ? clHighlight : clWindow));
  const QColor text = ToQColor(ColorToRGB(Selected ? clHighlightText : clWindowText));
  Painter.save();
  Painter.fillRect(Rect, background);
  if (const TKavrStyle* s = ItemStyle(Index)) {
    // Offset of the next column from the left edge. With both elements on, the type picture starts
    // at 1, the icon at 19 and the name at 37; with the icon alone, they are at 1 and 19. A style
    // without an icon still takes up the column, so names stay aligned.
    int x = 1;
    if (DrawElements_.Contains(deIcon_Type)) {
      const QImage picture = TypeIcons_.Picture(TKavrStyleTable::ClassToStyleType(s));
      if (picture.width() == 16 && picture.height() == 16)
        Painter.drawImage(Rect.left() + 1, Rect.top(), OnBackground(picture, background));
      x = 19;
    }
    if (DrawElements_.Contains(deIcon_Icon)) {
      const QImage icon = Table.GetIcon(s->Icon);
      if (!icon.isNull()) Painter.drawImage(Rect.left() + x, Rect.top(), OnBackground(icon, background));
      x += 18;
    }
    const int group = Table.GroupIndex(CurrentGroupName_);
    const std::string name = TKavrStyleTable::GetActualName(s, Table.GetGroup(group));
    Painter.setFont(font());
    Painter.setPen(text);
    const QFontMetrics metrics(font());
    // A point given to drawText is the base line, so the ascent is added to bring the text's top
    // one pixel below the top of Rect.
    Painter.drawText(QPoint(Rect.left() + x, Rect.top() + 1 + metrics.ascent()), ToQString(name));
  }
  Painter.restore();
}

void TKavrStyleComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The item text is the style's Name, not its display name in the group, so text and icon are
  // blanked and DrawItem fills the edit field instead.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  if (currentIndex() >= 0) DrawItem(painter, currentIndex(), field, hasFocus());
}
