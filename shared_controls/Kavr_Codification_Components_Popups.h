// The value list of the code editor: a frameless popup with a caption strip and a two-column gridded list (value,
// comment). In the editor's extended mode its panel (BgPanel) is docked inside the editor instead.
#pragma once

#include <QFrame>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TXMLElement;
class TKavrCodeEdit;
class TCodePopupForm;

// The hint of a field edit that holds a chosen value: "fixvalue - namer (маска: mask)", the mask taken from the
// value's field when the value sits in a document, else the given one (without one no mask part); for a field
// element its field hint "Поле fieldid (маска: fieldmask)"; empty for anything else.
std::string ValueHint(const TXMLElement* element, std::optional<std::string_view> mask = std::nullopt);
// "Поле " fieldid " (маска: " fieldmask ")".
std::string FieldHint(const TXMLElement* field);

// Where the popup goes, from the screen's size alone: above the edit when its bottom would pass four fifths of
// the screen height (screen height div 10 x 8), else below it; left-aligned with the edit unless it would leave the
// screen, then right-aligned with the edit's right edge (or the screen's).
struct TPopupPlace {
  int Left = 0, Top = 0;
};
TPopupPlace PopupFormPlace(int screenWidth, int screenHeight, int editLeft, int editTop, int editWidth,
                           int editHeight, int formWidth, int formHeight);
// The popup's client size: with the list at least 350 wide (the caption's width + 8 when larger) and as high as
// the rows shown, the caption strip and 1; without the list at least 200 wide and the caption strip high.
struct TPopupSize {
  int Width = 0, Height = 0;
};
TPopupSize PopupFormSize(bool listShown, int captionTextWidth, int rowsHeight, int captionHeight);

// The caption strip: black, a white frame inset by one pixel, the caption in white at (4, 3).
class TCaptionStrip : public QWidget {
 public:
  explicit TCaptionStrip(TCodePopupForm* form, QWidget* parent);
  static constexpr int kHeight = 18;
  static constexpr const char* kFontName = "Tahoma";
  static constexpr int kFontPixels = 11;  // 8 points

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  TCodePopupForm* form_;
};

// The list: Enter, Space and any mouse press choose the selected row (none when the press hit no row), Escape
// cancels.
class TValuesListView : public QTableWidget {
 public:
  explicit TValuesListView(TCodePopupForm* form, QWidget* parent);
  static constexpr int kRowHeight = 17;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  TCodePopupForm* form_;
};

class TCodePopupForm : public QWidget {
 public:
  TCodePopupForm();
  ~TCodePopupForm() override;

  // Components.
  QWidget* BgPanel;               // everything below; what the extended mode docks into the editor
  TCaptionStrip* CaptionPaint;    // top, 18 high
  QWidget* Panel;                 // the list part
  QFrame* Shape;                  // the list's frame
  TValuesListView* ValuesListView;

  TKavrCodeEdit* TargetEdit = nullptr;
  int SelectedIndex = -1;
  std::string FormCaption;
  int RowCount = 8;
  bool ListViewVisible = true;
  std::function<void()> OnItemSelected;  // the editor's, in extended mode
  std::function<void()> OnHide;          // the form's hide event

  void SetFormCaption(std::string_view caption);
  void SetListViewVisible(bool visible);
  // Sizes the form by its rows and caption and places it at the target edit (on the screen the edit is on).
  void UpdateForm();
  void ItemSelected();
  void CancelDialog();
  // True while BgPanel sits on the form (not docked in an editor).
  bool PanelOnForm() const;
  // Takes BgPanel back onto the form, filling it.
  void AdoptPanel();

  // The list's items: each keeps its element.
  void ClearItems();
  void AddItem(TXMLElement* element);
  int ItemCount() const;
  TXMLElement* ItemElement(int index) const;
  int SelectedRow() const;  // -1 when none
  void SelectRow(int row);
  // Places the list view inside Panel (left 1, top -2, Panel's width - 2, height + 1) and fits its columns.
  void PlaceListView();
  // The comment column takes the width the value column leaves (17 less while not every row fits).
  void FitColumns();
  int CaptionTextWidth() const;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::vector<TXMLElement*> elements_;
  int valueColumnWidth_ = 50;
};
