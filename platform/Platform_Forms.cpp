#include "Platform_Forms.h"

#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include "Platform_QtText.h"

namespace platform {

TForm::TForm(QWidget* parent) : QWidget(parent) {}

TForm::~TForm() = default;

void TForm::SetCaption(const std::string& Text) {
  Caption_ = Text;
  setWindowTitle(ToQString(Text));
}

void TForm::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  // The handler may be replaced while it runs: it runs from a copy.
  if (TCloseQueryEvent handler = OnCloseQuery) handler(this, canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  event->accept();
  // An MDI child closed by itself takes its frame along, after this event; a frame that is closing already (it
  // asked the form) is left to finish on its own.
  if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    QPointer<QWidget> self(this);
    QTimer::singleShot(0, frame, [frame, self] {
      if (self && self->parentWidget() == frame && frame->isVisible() && !self->isVisible()) frame->close();
    });
  }
}

}  // namespace platform
