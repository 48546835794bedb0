// The window bar of an MDI main form: one flat toggle button per added child form (caption and picture) that brings
// the form to the front, the active child's button held down, as a vertical strip of icons or a horizontal row of
// captioned buttons in a scroll box.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "Platform_Colors.h"
#include "Platform_Forms.h"
#include "TDImageButtonUnit.h"

class QMdiArea;
class QScrollArea;
class QToolButton;

// The close query a form had before it was added.
struct TCloseQEvent {
  platform::TForm::TCloseQueryEvent Handler;
};

class TMDIFormControl : public QWidget {
  Q_OBJECT

 public:
  // The owner is the main form; its MDI area (the owner itself, or the first QMdiArea inside it) holds the children.
  explicit TMDIFormControl(QWidget* MainForm);
  ~TMDIFormControl() override;

  enum TAlign { alTop, alLeft };
  TAlign Align() const { return Align_; }

  // Adds a form: its button, its close query, MDI child, maximised. No form, or one added already, does nothing.
  void AddItem(platform::TForm* Form, bool HideOnClose);
  // The main form's active MDI child, or none.
  platform::TForm* GetFocusedForm() const;

  // Lines "TFormClass=picture index" (copied).
  void SetFormImages(const std::vector<std::string>& Strings);
  const std::vector<std::string>& FormsAndImageIndex() const { return FormsAndImageIndex_; }
  void SetImages(TImageList* Images) { Images_ = Images; }
  TImageList* Images() const { return Images_; }
  void SetCColor(platform::TColor Color);
  platform::TColor GetCColor() const { return CColor_; }
  bool Style() const { return Style_; }
  void SetStyle(bool Value);

  QWidget* MainForm() const { return MainForm_; }
  QMdiArea* MdiArea() const;
  // The added forms (nullptr for none left), their buttons, the forms hidden instead of closed.
  int Count() const { return static_cast<int>(Items_.size()); }
  platform::TForm* Forms(int i) const;
  QToolButton* Buttons(int i) const;
  bool HideOnClose(int i) const;
  // The picture of Images that button i shows, -1 for none.
  int ButtonImageIndex(int i) const;
  std::vector<platform::TForm*> HiddenForms() const;
  QWidget* Inner() const { return Inner_; }
  QScrollArea* ScrollBox() const { return ScrollBox_; }
  QTimer& Timer() { return Timer_; }

  // Handlers.
  void ButtonClickWrapper(QToolButton* Button);
  void CloseQueryEvent(platform::TForm* Sender, bool& CanClose);
  void TimerWrapper();
  void ResizeScrollBar();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TItem {
    QPointer<platform::TForm> Form;
    const QObject* Raw = nullptr;  // to know the form again while it is being destroyed
    QPointer<QToolButton> Button;
    TCloseQEvent SavedCloseQuery;
    bool HideOnClose = false;
  };
  int IndexOf(const platform::TForm* Form) const;
  void RemoveAt(int i);
  void FormDestroyed(QObject* Form);
  void PressOnly(QToolButton* Button);
  int PictureIndexFor(const platform::TForm* Form) const;

  QWidget* MainForm_;
  std::vector<TItem> Items_;
  std::vector<QPointer<platform::TForm>> HiddenForms_;
  std::vector<std::string> FormsAndImageIndex_;
  TImageList* Images_ = nullptr;
  QTimer Timer_;
  QScrollArea* ScrollBox_;
  QWidget* Inner_;
  bool Style_ = false;
  platform::TColor CColor_ = platform::clBtnFace;
  TAlign Align_ = alLeft;
  bool LayingOut_ = false;
  bool Destroying_ = false;
};
