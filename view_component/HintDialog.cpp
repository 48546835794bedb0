/*
 * Draws each hint text once into a bitmap sized to fit it, fixes the window to that size and lets
 * every paint copy the bitmap, with a first text set in the constructor so that a picture exists
 * before the window is shown.
 */
#include "HintDialog.h"

#include <QCloseEvent>
#include <QPainter>

#include "Platform_Canvas.h"
#include "Platform_Colors.h"

THintForm::THintForm(QWidget* Owner)
    : QWidget(Owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  SetHintText("Hint");
}

THintForm::~THintForm() = default;

void THintForm::SetHintText(std::string_view Text) {
  text_.assign(Text);
  int w = 0, h = 0;
  {
    // The size must be known before the real bitmap can be made, so a 1 by 1 picture lends its
    // canvas for measuring. Its font has to match the one set for drawing below.
    QImage probe(1, 1, QImage::Format_RGB32);
    platform::TCanvas canvas(&probe);
    canvas.Font.Name = FontName;
    canvas.Font.Size = FontPixelSize;
    w = canvas.TextWidth(text_) + 7;
    h = canvas.TextHeight(text_) + 5;
  }
  bitmap_ = QImage(w, h, QImage::Format_RGB32);
  {
    platform::TCanvas canvas(&bitmap_);
    canvas.Brush.Color = platform::clInfoBk;
    canvas.Brush.Style = platform::bsSolid;
    canvas.FillRect(platform::Rect(0, 0, w, h));
    canvas.Brush.Color = platform::clBlack;
    canvas.FrameRect(platform::Rect(0, 0, w, h));
    canvas.Brush.Style = platform::bsClear;
    canvas.Font.Name = FontName;
    canvas.Font.Size = FontPixelSize;
    canvas.Font.Color = platform::clInfoText;
    canvas.TextOut(4, 2, text_);
  }
  setFixedSize(w, h);
  update();
}

void THintForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, bitmap_);
}

void THintForm::closeEvent(QCloseEvent* Event) {
  hide();
  Event->accept();
}
