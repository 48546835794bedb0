// The program HalvoBrowser: the viewer on the publication database that lies in the program's own folder.
#include <QApplication>

#include "BrowserUnit.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Services.h"
#include "Platform_Text.h"
#include "UpdateBinUnit.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(BrowserCaption);
  // Whatever a handler of the event loop raises is shown in a message box.
  SetExceptionObserver([](const std::string& id, const std::string& unit, const std::string& routine,
                          const std::vector<std::string>& args) {
    std::string text = id + " (" + unit + ", " + routine + ")";
    for (std::size_t i = 0; i < args.size(); ++i) text += (i == 0 ? ": " : ", ") + args[i];
    platform::ShowMessage(text, platform::Cp1251FromUtf8(u8"Ошибка"), platform::MB_ICONERROR);
  });

  // Attachments open only from inside the publication, whatever an issue folder links to.
  platform::SetShellOpenBoundary(platform::ProgramDir());
  TBrowserForm form;
  // The update button runs the documentation update's dialog.
  if (!StartBrowser(form, platform::ProgramDir(), [] { OpenUpdateBinDlg(); })) return 0;
  form.show();
  return app.exec();
}
