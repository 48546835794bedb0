// An image that behaves as a button: normal, hot, pressed and disabled pictures taken from an image list.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <vector>

// A list of equally sized pictures (the host's; buttons do not own it).
struct TImageList {
  int Width = 16, Height = 16;
  std::vector<QImage> Pictures;
  int Count() const { return static_cast<int>(Pictures.size()); }
  // The picture at index, or an empty one.
  QImage Picture(int index) const;
};

class TDImageButton : public QLabel {
  Q_OBJECT

 public:
  enum TShownState { ssNormal = 0, ssHot = 1, ssPressed = 2, ssDisabled = 3 };

  explicit TDImageButton(QWidget* owner = nullptr);
  ~TDImageButton() override;

  std::function<void(TDImageButton* Sender)> OnButtonClick;

  TImageList* Images() const { return Images_; }
  // Takes the list's size and pictures 0 to 3 (normal, hot, pressed, disabled); with fewer pictures the others stay
  // empty, and so does the disabled picture of a three-picture list. Shows the normal picture.
  void SetProperty_Images(TImageList* images);
  bool ImageEnabled() const { return ImageEnabled_; }
  // With Images set: enabled shows the normal picture and takes the mouse and the timer back; disabled shows the
  // disabled picture and ignores the mouse.
  void SetProperty_Enabled(bool enabled);

  int ShownState() const { return ShownState_; }
  bool Pressed() const { return Pressed_; }
  const QImage& NormalBitmap() const { return NormalBitmap_; }
  const QImage& HotBitmap() const { return HotBitmap_; }
  const QImage& DownBitmap() const { return DownBitmap_; }
  const QImage& DisabledBitmap() const { return DisabledBitmap_; }
  // The picture shown now.
  const QImage& ShownBitmap() const { return Shown_; }
  QTimer& Timer() { return Timer_; }
  // What the timer does with the pointer at a screen position: outside the button (edges inside), not pressed and
  // not normal, the normal picture returns.
  void CheckPointer(const QPoint& globalPos);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Show(const QImage& picture, int state);
  // The pictures follow the mouse only with Images; the disabled state (effective only with Images) ignores it.
  bool MouseTaken() const { return Images_ && ImageEnabled_; }
  // Every click of the left button raises OnButtonClick, with pictures or without, unless disabled.
  bool ClickTaken() const { return !Images_ || ImageEnabled_; }

  TImageList* Images_ = nullptr;
  QTimer Timer_;
  bool Pressed_ = false;
  bool clickStarted_ = false;  // the left button went down over the button
  QImage NormalBitmap_, HotBitmap_, DownBitmap_, DisabledBitmap_, Shown_;
  int ShownState_ = ssNormal;
  bool ImageEnabled_ = true;
};
