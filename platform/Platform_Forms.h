// A form of the class library on a QWidget: a caption, a class name for hosts that tell forms apart by it, and a
// close query asked before the form closes.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QCloseEvent;

namespace platform {

class TForm : public QWidget {
  Q_OBJECT

 public:
  explicit TForm(QWidget* parent = nullptr);
  ~TForm() override;

  // Asked from every close; CanClose starts True and a handler that sets it False keeps the form open.
  using TCloseQueryEvent = std::function<void(TForm* Sender, bool& CanClose)>;
  TCloseQueryEvent OnCloseQuery;

  // The caption (CP1251), shown as the window title.
  const std::string& Caption() const { return Caption_; }
  void SetCaption(const std::string& Text);
  // The form's class name; every form class returns its own.
  virtual std::string ClassName() const { return "TForm"; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::string Caption_;
};

}  // namespace platform
