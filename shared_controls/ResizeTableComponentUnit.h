// The column-width designer: a flat header with one movable, resizable section per column above a drawn preview of
// the columns' widths (dimension arrows, the width in pixels, title and number in a two-row grid) and a page-end
// marker at 630 pixels. Columns are known by their titles (CP1251); positions are the ones the user sees.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

class QHeaderView;
class QStandardItemModel;

class TCtResizeTable : public QWidget {
  Q_OBJECT

 public:
  explicit TCtResizeTable(QWidget* Owner = nullptr);
  ~TCtResizeTable() override;

  std::function<void(TCtResizeTable* Sender)> OnColumnsMoved;
  std::function<void(TCtResizeTable* Sender)> OnColumnResized;

  // Appended when Index is outside 0..Count - 1, else inserted there; as wide as its title + 16.
  void AddColumn(const std::string& Title, int Index);
  // Every column with the title.
  void RemoveColumn(const std::string& Title);
  int IndexOf(const std::string& Title) const;
  void MoveUp(const std::string& Title);
  void MoveDown(const std::string& Title);
  int GetCount() const;

  std::string GetColumns(int i) const;
  void SetColumns(int i, const std::string& Title);
  int GetHRSizes(int i) const;
  void SetHRSizes(int i, int Width);
  std::string GetColumns2(const std::string& Title) const { return Title; }
  void SetColumns2(const std::string& Title, const std::string& NewTitle) { SetColumns(IndexOf(Title), NewTitle); }
  int GetHRSizes2(const std::string& Title) const { return GetHRSizes(IndexOf(Title)); }
  void SetHRSizes2(const std::string& Title, int Width) { SetHRSizes(IndexOf(Title), Width); }

  void UpdateComponent() { PaintBoxPaint(); }

  QHeaderView* Header() const { return Header_; }
  QWidget* PaintBox() const { return PaintBox_; }
  const QImage& Preview() const { return Preview_; }
  // Draws the preview and shows it.
  void PaintBoxPaint();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int Logical(int visual) const;
  int TitleWidth(const std::string& Title) const;
  void SectionResized();
  void SectionMoved();
  void ShiftWidths();

  QWidget* LeftMargin_;
  QWidget* RightMargin_;
  QWidget* Centre_;
  QHeaderView* Header_;
  QStandardItemModel* Model_;
  QWidget* PaintBox_;
  QImage Preview_;
  bool Resizing_ = false;
  bool UserResized_ = false;
  int LastResized_ = -1;  // the section the user resized last  // a section changed width under the user's mouse since the press
};
