// The program HalvoBrowser: the viewer on the publication database that lies in the program's own folder.
#include <QApplication>

#include "BrowserUnit.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_Services.h"
#include "Platform_Text.h"
#include "UpdateBinUnit.h"
#include "ViewerMessagesUnit.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(BrowserCaption);
  // Whatever a handler of the event loop raises is shown in a message box in words, after the handler returned.
  SetExceptionObserver(ViewerExceptionObserver());

  // Attachments open only from inside the publication, whatever an issue folder links to.
  platform::SetShellOpenBoundary(platform::ProgramDir());
  TBrowserForm form;
  // The update button runs the documentation update's dialog.
  if (!StartBrowser(form, platform::ProgramDir(), [] { OpenUpdateBinDlg(); })) return 0;
  form.show();
  return app.exec();
}
