// The program HalvoBrowser: the viewer on the publication database that lies in the program's own folder.
#include <QApplication>
#include <functional>

#include "BrowserUnit.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Services.h"
#include "Platform_Text.h"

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

  TBrowserForm form;
  // The update dialog of the documentation update is stored here as the update procedure once it is part of the
  // build; until then the update button shows and does nothing.
  std::function<void()> updateProcedure;
  if (!StartBrowser(form, platform::ProgramDir(), updateProcedure)) return 0;
  form.show();
  return app.exec();
}
