// The detail window of a picture: the part of the picture that the overview window's rectangle marks, at its own
// size. A sizeable stay-on-top tool window without scroll bars; its image is moved so that the marked part shows.
// Resizing it resizes the rectangle; closing it closes the overview window too.
#pragma once

#include <QWidget>

class QLabel;
class TBigImageForm;

class TSmallImageForm : public QWidget {
  Q_OBJECT

 public:
  explicit TSmallImageForm(QWidget* Owner);

  QLabel* Image;  // sized to its picture
  TBigImageForm* BigForm = nullptr;  // the paired overview window
  bool Closing = false;

  // The part of the client area the picture still covers from the image's position on: the window may not grow
  // beyond it (the size it is clamped to).
  QSize ClampedSize(QSize wanted) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};
