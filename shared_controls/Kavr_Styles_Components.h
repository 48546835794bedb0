// The style picker: a drop-down list (not editable) of the visible styles of a style-table file under their display
// names in one style group, with an optional type picture and the style's own icon, reporting the user's pick.
#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "Kavr_StyleTables.h"
#include "Kavr_StyleTables_Utils.h"
#include "TDImageButtonUnit.h"

enum TKavrStyleDrawElement : std::uint8_t { deIcon_Icon, deIcon_Type };

// A set of TKavrStyleDrawElement.
class TKavrStyleDrawElements {
 public:
  constexpr TKavrStyleDrawElements() = default;
  constexpr TKavrStyleDrawElements(std::initializer_list<TKavrStyleDrawElement> elements) {
    for (TKavrStyleDrawElement e : elements) bits_ = static_cast<std::uint8_t>(bits_ | (1u << e));
  }
  constexpr bool Contains(TKavrStyleDrawElement e) const { return (bits_ & (1u << e)) != 0; }
  constexpr bool operator==(const TKavrStyleDrawElements&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

class TKavrStyleComboBox;

// Draws the items of the dropped-down list the way the picker draws them (fixed item height 18).
class TKavrStyleItemDelegate : public QStyledItemDelegate {
 public:
  explicit TKavrStyleItemDelegate(TKavrStyleComboBox* combo);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TKavrStyleComboBox* combo_;
};

class TKavrStyleComboBox : public QComboBox {
  Q_OBJECT

 public:
  using TKavrStyleChangedEvent = std::function<void(TKavrStyleComboBox* Sender, TKavrStyle* NewStyle)>;

  static constexpr int ItemHeight = 18;

  // Created disabled, with no file open. A widget owner also becomes the parent.
  explicit TKavrStyleComboBox(QWidget* owner = nullptr);
  ~TKavrStyleComboBox() override;

  TKavrStyleTable Table;
  std::string StyleFilename;   // the file Open uses when given none
  std::string StyleGroupName;  // the group whose display names are shown
  TKavrStyleChangedEvent OnStyleChanged;

  const std::string& OpenedFile() const { return OpenedFile_; }
  // The group actually used while a file is open.
  const std::string& CurrentGroupName() const { return CurrentGroupName_; }
  TKavrStyleDrawElements DrawElements() const { return DrawElements_; }
  void SetDrawElements(TKavrStyleDrawElements Value);
  // The type pictures: font, paragraph, combined; white is transparent.
  const TImageList& TypeIcons() const { return TypeIcons_; }

  // Loads the file (StyleFilename when none is given) and lists its visible styles in the group named by
  // StyleGroupName, else the table's default group. True and enabled when at least one style is listed; otherwise
  // closed, disabled, the table cleared.
  bool Open(std::string_view FileName = {});
  // Clears the table and the items; disabled.
  void Close();
  // The selected item's style, or none.
  TKavrStyle* GetCurrentStyle() const;
  // Selects the first item whose style has that name (any letter case) and type; with type 255 a combined style is
  // looked for first, then a font style, then a paragraph style. No OnStyleChanged. True when an item is selected.
  bool SetKavrStyle(std::string_view Name, TKavrStyleType Type);
  // Selects the style StyleByShortCut gives, by its name and type; clears the selection when there is none.
  bool SetKavrStyle(std::string_view ShortCutCode);
  // The first style of the table in table order holding exactly that code; none for an invalid code.
  TKavrStyle* StyleByShortCut(std::string_view Code) const;
  // Enabled only when asked to be and a file is open.
  void SetEnabled(bool Value);

  // Draws one item into Rect: background, type picture, style icon, display name.
  void DrawItem(QPainter& Painter, int Index, const QRect& Rect, bool Selected) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TKavrStyle* ItemStyle(int Index) const;
  void Change(int Index);

  std::string OpenedFile_;
  std::string CurrentGroupName_;
  TKavrStyleDrawElements DrawElements_;
  TImageList TypeIcons_;
};
