// The process viewer: a technological process (an illustration of type "2" in "xdata.xml") shown as a sequence of
// pages, one per activity or decision. Each page is a Kelm document built anew: a title with the process icon and
// the process's name, the step's text and attachment, and the choices that lead on as links; a link turns to the
// page of its step. The form is never shown as a window: the data-module viewer moves its view into its
// illustration panel.
//
// The process element's children are read by position: 0 and 1 the steps, 4 the connectors ("from", "to",
// "caption"), 5 the start points (its first child is the start). A missing position reads as empty.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BFEngineUnit.h"
#include "InternalPelkViewerFrameUnit.h"
#include "Kelm_SDK_Kelm.h"
#include "XMLUnit.h"

// One page: the step, the connectors leaving it (in connector order) with the element each leads to, and the
// step's own ID as start mark when the start point leads to it.
struct TTkPageData {
  const TXMLElement* Step = nullptr;
  std::vector<const TXMLElement*> Connectors;
  std::vector<const TXMLElement*> Targets;  // parallel to Connectors; nil where a connector leads nowhere
  std::string StartMark;
};
using TTkPages = std::vector<TTkPageData>;

// The pages of a process, the start page first.
TTkPages BuildPages(const TXMLElement* Process);
// Where a connector leads: the first element of the process with the connector's "to" as "id"; a synchronisation
// bar is passed through its first leaving connector. Nil for no element, a bar without exit, or a cycle of bars.
const TXMLElement* ResolveTarget(const TXMLElement* Process, const TXMLElement* Connector);
// The step ID of the last page marked as the start; empty when none.
std::string StartPageID(const TTkPages& Pages);
// Appends the paragraphs of a text in Kelm text markup to Cell, unless it is only an empty paragraph; with a Link
// every text run of the cell turns link blue and, with SetLink, links to it. False (nothing added) when the text
// does not parse; the failure is reported to the exception observer.
bool AddMarkup(TUCell& Cell, const std::string& Text, const std::string& Link, bool SetLink);

class TProcessViewerForm : public QWidget {
 public:
  TProcessViewerForm(QWidget* owner, const TPelkFrameViewFactory& ViewFactory);
  ~TProcessViewerForm() override;

  // Keeps the process, the issue folder and the icon file, builds the pages and shows the start page.
  void Open(const TXMLElement* Process, const std::filesystem::path& Folder, const std::filesystem::path& IconFile);
  // Builds and shows the page of the step with that ID; nothing when no page has it.
  void ShowPage(const std::string& ID);
  // The page document of a step ID (what ShowPage shows); nil when no page has it. Records the visit.
  TUPtr<TUDocument> BuildPage(const std::string& ID);
  // A link of the page: turns to its step. Nothing raised leaves it.
  void PelkWishToOpenPara(const std::string& Link);

  IPelkFrameView* Pelk() const { return pelk_.get(); }
  const TTkPages& Pages() const { return pages_; }
  const std::string& StartID() const { return startID_; }
  const std::string& ShownID() const { return shownID_; }
  const TBFEngine* History() const { return history_.get(); }

 private:
  std::unique_ptr<IPelkFrameView> pelk_;
  const TXMLElement* process_ = nullptr;
  std::filesystem::path folder_;
  TTkPages pages_;
  std::string startID_;
  std::filesystem::path iconFile_;
  std::unique_ptr<TBFEngine> history_;
  std::string shownID_;
};
