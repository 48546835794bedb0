// The window the 3-D control wrappers share: it holds the viewer filling it and never becomes a top-level window
// of its own, so a control nobody placed stays hidden until it gets a parent.
#pragma once

#include <QVBoxLayout>
#include <QWidget>

class TOleControlWindow : public QWidget {
 public:
  explicit TOleControlWindow(QWidget* owner) : QWidget(owner) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
  }

  // Showing without a parent does nothing.
  void setVisible(bool visible) override {
    if (visible && !parentWidget()) return;
    QWidget::setVisible(visible);
  }

 protected:
  // Puts the viewer into the window, filling it.
  template <class T>
  T* Hold(T* viewer) {
    layout()->addWidget(viewer);
    return viewer;
  }
};
