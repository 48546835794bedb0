// Fuzz target: the viewer's document preparation. A text-markup document that reads is auto-formatted for print
// and screen and prepared for the screen; nothing may crash, and the prepared document must be written and read
// back. The extra data names the illustrations the corpus documents use.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "AutoFormatUnit.h"
#include "Kelm_SDK_Kelm.h"
#include "ObservedExceptions.h"
#include "Platform_Streams.h"
#include "ScreenPrepareUnit.h"
#include "XMLUnit.h"

namespace {

std::unique_ptr<TXMLElement> ExtraData() {
  auto root = std::make_unique<TXMLElement>();
  root->SetFElementName("document");
  for (const char* name : {"structure", "multimedia", "tables", "illustrations", "changes"})
    root->AddItem()->SetFElementName(name);
  TXMLElement* illustrations = root->GetFItems(3);
  const char* modes[][2] = {{"0", "2"}, {"1", "1"}, {"2", "0"}, {"x", "7"}};
  for (int i = 0; i < 4; ++i) {
    TXMLElement* e = illustrations->AddItem();
    e->SetFElementName("illustration");
    e->SetFAttr("id", "ILL" + std::to_string(i + 1));
    e->SetFAttr("browseprops", modes[i][0]);
    e->SetFAttr("printprops", modes[i][1]);
  }
  return root;
}

TUPtr<TUDocument> Read(const std::string& bytes) {
  try {
    platform::TMemoryStream in(bytes);
    return TUDocument::CreateFromStream(in, cuKelmFormat_SGM);
  } catch (const EObservedException&) {
    return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<TXMLElement> xdata = ExtraData();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TUPtr<TUDocument> print = Read(bytes);
  if (!print) return 0;
  AutoFormat(print.get(), xdata.get(), true, "");

  TUPtr<TUDocument> screen = Read(bytes);
  TUPtr<TUDocument> prepared =
      ScreenPrepare(screen.get(), "w.bmp", "n.bmp", nullptr, "", xdata.get(), "placeholder.bmp");
  if (!prepared) std::abort();
  platform::TMemoryStream written;
  prepared->SaveToStream(written, cuKelmFormat_SGM);
  written.SetPosition(0);
  TUPtr<TUDocument> back = TUDocument::CreateFromStream(written, cuKelmFormat_SGM);
  if (!back) std::abort();
  return 0;
}
