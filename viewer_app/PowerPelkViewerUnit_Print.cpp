// The data-module viewer's print preview.
#include "AutoFormatUnit.h"
#include "Kelm_SDK_InOut.h"
#include "ObservedExceptions.h"
#include "Platform_Paths.h"
#include "Platform_StoredFiles.h"
#include "Platform_Services.h"
#include "PowerPelkViewerUnit.h"
#include "PrintPreviewFormUnit.h"
#include "ViewerMessagesUnit.h"
#include "XMLUnit.h"

// Returns silently when nothing is open or index.sgm has gone from the folder. A file that no
// longer loads raises OEViewer_DocumentDamaged with a cause text instead.
void TPowerPelkViewer::PrintPreview(const TPageData& PageData) {
  if (!open_) return;
  std::unique_ptr<TXMLElement> xdata;
  if (const auto file = platform::ExistingStoredName(folder_, "xdata.xml")) xdata = LoadXMLFromFile(*file);
  const auto index = platform::ExistingStoredName(folder_, "index.sgm");
  if (!index) return;
  TUPtr<TUDocument> doc;
  try {
    doc = TUInOut::LoadUDocumentFromPath(*index);
  } catch (const EObservedException& e) {
    // The file changed since it was shown: said in words, the reader's own message goes to the log.
    LogToExceptionObserver(e.what());
    throw EObservedException("OEViewer_DocumentDamaged", "PowerPelkViewerUnit", "TPowerPelkViewer.PrintPreview",
                             {platform::FromFsPath(*index), ViewerCauseText(e.Id)});
  }
  // Without xdata.xml the document is previewed as loaded, because AutoFormat works from that
  // file's element; with it, a "doprintprep" other than "0" formats.
  if (xdata && xdata->GetFAttr("doprintprep") != "0") AutoFormat(doc.get(), xdata.get(), true, "");

  auto form = std::make_unique<TPrintPreviewForm>(this);
  form->Preview(std::move(doc), PageData, true, true);
  const QRect main = window()->geometry();
  // A 1000 x 700 main window gives a preview of 960 x 660. For a small main window the 600 x 400
  // minimum wins, so the preview can reach past its edges.
  form->setGeometry(main.left() + 20, main.top() + 20, std::max(main.width() - 40, 600),
                    std::max(main.height() - 40, 400));
  platform::Dialogs().RunModal("TPrintPreviewForm", form.get(), [&] { return form->exec(); });
}
