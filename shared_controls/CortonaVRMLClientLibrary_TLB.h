// The VRML client control, as the document view creates it over a VRML block: its class identity and its one
// property, the scene file's path.
#pragma once

#include <string>

#include "Kavr_OleControls.h"
#include "Viewers3DUnit.h"

class TCortona : public TOleControlWindow {
 public:
  static constexpr const char* ClassID = "{86A88967-7A20-11D2-8EDA-00600818EDB1}";
  static constexpr int SceneDispID = 0;

  explicit TCortona(QWidget* owner = nullptr);

  // The scene file's full path (system text). Setting a file that is missing or no VRML97 scene raises
  // EViewer3DError and keeps the scene shown; the empty text releases the scene.
  const std::string& Scene() const { return Scene_; }
  void SetScene(const std::string& Name);
  TVrmlView* Viewer() const { return Viewer_; }

 private:
  TVrmlView* Viewer_;
  std::string Scene_;
};
