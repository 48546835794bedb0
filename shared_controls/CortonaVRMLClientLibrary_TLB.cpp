/*
 * Hosts a VRML view; the path is stored only once the view has accepted it.
 */
#include "CortonaVRMLClientLibrary_TLB.h"

#include "Platform_Paths.h"

TCortona::TCortona(QWidget* owner) : TOleControlWindow(owner), Viewer_(Hold(new TVrmlView(this))) {}

void TCortona::SetScene(const std::string& Name) {
  Viewer_->SetScene(Name.empty() ? std::filesystem::path() : platform::ToFsPath(Name));
  Scene_ = Name;
}
