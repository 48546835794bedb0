/*
 * Hosts an ACIS view; the path is stored only once the view has accepted it.
 */
#include "ACISMODELLib_TLB.h"

#include "Platform_Paths.h"

TAcisModel::TAcisModel(QWidget* owner) : TOleControlWindow(owner), Viewer_(Hold(new TAcisView(this))) {}

void TAcisModel::SetDocumentName(const std::string& Name) {
  Viewer_->SetDocument(Name.empty() ? std::filesystem::path() : platform::ToFsPath(Name));
  DocumentName_ = Name;
}
