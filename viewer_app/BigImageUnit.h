// The overview window of a picture (ShowImage): the whole picture scaled into a window of about 320 x 200 pixels
// with a green rectangle marking the part the detail window (TSmallImageForm) shows. Dragging the rectangle moves
// the detail; resizing the detail window resizes the rectangle; closing either window closes the other.
//
// Both windows exist once per process, owned by the main window, made by CreateImageForms and reused.
#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>
#include <filesystem>

class QLabel;
class TSmallImageForm;

class TBigImageForm : public QWidget {
  Q_OBJECT

 public:
  explicit TBigImageForm(QWidget* Owner);

  // Shows the picture of a file in both windows; nothing when the file does not exist. A file that cannot be read
  // as a picture leaves both windows with an empty picture, hidden.
  void ShowImage(const std::filesystem::path& FileName);

  // The rectangle's mouse handling by screen positions (the widget's events come here).
  void ShapeMouseDown(QPoint ScreenPos);
  void ShapeMouseMove(QPoint ScreenPos);
  void ShapeMouseUp();
  // The detail window got a new client size.
  void SmallFormResized();
  QColor ShapePenColor() const { return shapePen_; }

  QLabel* Image;   // the picture stretched over the client area
  QWidget* Shape;  // the rectangle
  TSmallImageForm* SmallForm = nullptr;

  int PictureWidth = 0, PictureHeight = 0;
  double Ratio = 1.0;  // picture pixels per overview pixel
  QPoint LastPos;      // screen position of the last mouse event while dragging
  bool Dragging = false;
  bool Ready = false;
  bool Closing = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QColor shapePen_ = Qt::green;
};

// The pair of windows, made with Owner on the first call and reused afterwards (made anew when the owner went).
TBigImageForm* CreateImageForms(QWidget* Owner);
// The pair made so far; nil before the first CreateImageForms.
TBigImageForm* BigImageForm();
TSmallImageForm* SmallImageForm();
