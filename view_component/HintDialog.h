// The field hint window: a borderless stay-on-top window that never takes the focus, showing one line of text on
// the info colour in a black frame. The text is drawn into an off-screen picture that painting copies.
#pragma once

#include <QImage>
#include <QWidget>
#include <string>
#include <string_view>

class THintForm : public QWidget {
 public:
  // `Owner` owns the window (the application's main window); it stays a top-level window of its own.
  explicit THintForm(QWidget* Owner = nullptr);
  ~THintForm() override;

  // Sizes the window to the text's extent plus 7 by 5 pixels and draws the text (CP1251) at (4, 2) in the info
  // colours, framed in black.
  void SetHintText(std::string_view Text);
  const std::string& HintText() const { return text_; }
  // The drawn picture (the window's whole face).
  const QImage& Bitmap() const { return bitmap_; }

  // The font: "Tahoma" 8 points at 96 pixels per inch, no style.
  static constexpr const char* FontName = "Tahoma";
  static constexpr int FontPixelSize = 11;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  std::string text_;
  QImage bitmap_;
};
