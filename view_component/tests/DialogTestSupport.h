// Drives the component's dialogs as a user does: the form the dialog service is handed is shown, made active,
// photographed when asked and handed to a script of real key and mouse events.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <string>

#include "KernelTestSupport.h"
#include "Platform_Services.h"

namespace pelk_test {

// Runs the form the dialog service is handed under Name with a script driving it; the answer is the form's result.
template <class Form>
struct TFormRun {
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService scope{dialogs};
  std::string shot;
  TFormRun(const char* name, std::function<void(Form&)> script, std::string screenshot = {})
      : shot(std::move(screenshot)) {
    dialogs.ModalHandlers[name] = [this, script](void* d) {
      auto* form = static_cast<Form*>(d);
      form->show();
      form->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(form));
      if (!shot.empty()) form->grab().save(QString::fromStdString(Screenshot(shot).string()));
      script(*form);
      const bool accepted = form->result() == QDialog::Accepted;
      form->hide();
      return accepted ? platform::IDOK : platform::IDCANCEL;
    };
  }
};

inline void Type(QLineEdit* edit, const char* text) {
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QString::fromUtf8(text));
}

}  // namespace pelk_test
