// The ACIS model viewer control, as the document view creates it over an ACIS block: its class identity and its
// one property, the model file's path.
#pragma once

#include <string>

#include "Kavr_OleControls.h"
#include "Viewers3DUnit.h"

class TAcisModel : public TOleControlWindow {
 public:
  static constexpr const char* ClassID = "{835EDDB5-6CC8-11D1-BE8C-0060973D0D46}";
  static constexpr int DocumentNameDispID = 1;

  explicit TAcisModel(QWidget* owner = nullptr);

  // The model file's full path (system text). Setting a missing or unreadable file raises EViewer3DError and keeps
  // the previous one; the empty text clears it.
  const std::string& DocumentName() const { return DocumentName_; }
  void SetDocumentName(const std::string& Name);
  TAcisView* Viewer() const { return Viewer_; }

 private:
  TAcisView* Viewer_;
  std::string DocumentName_;
};
