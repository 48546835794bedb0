// The inner frame of the data-module viewer: loads one issue folder ("index.sgm", and "xdata.xml" when there is one),
// runs the screen preparation unless the issue switches it off, shows the document read-only in its view, fills the
// list of changes, answers the view's events (links, pictures, attachments, save-as, revision lists) and shows
// illustrations in a panel above the document.
//
// "xdata.xml" is read by position: child 3 holds the illustrations, child 4 the changes; a file with fewer children
// has none of them. An "X" link ("X" + illustration ID, optionally "-" + item ID) shows an illustration; other
// targets are anchors of the shown document, and "LINK:" targets, like "IETM:" targets that name no object of the
// document, go to OnOpenLink.
//
// The frame talks to its document view through IPelkFrameView, so that it works with any read-only view that can
// show a document; the view's events are the std::function members of that interface, which the frame installs.
#pragma once

#include <QSplitter>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Kelm_SDK_Kelm.h"
#include "XMLUnit.h"

class QFrame;
class QTreeWidget;
class QSplitterHandle;
class TNemboForm;
class TProcessViewerForm;

// The document view as the frame uses it.
class IPelkFrameView {
 public:
  virtual ~IPelkFrameView() = default;
  // The view's widget, which the frame places in RealPelkPanel.
  virtual QWidget* Widget() = 0;
  // Shows a copy of Doc read-only, with no path and no target; Doc stays the caller's.
  virtual void OpenUDocument(const TUDocument& Doc) = 0;
  virtual void CloseLocal() = 0;
  virtual void ScrollTo(const std::string& ID) = 0;
  // The revision keys whose bars show as active.
  virtual void SetRevisionActive(const std::string& Keys) = 0;
  virtual void SetScale(double Scale) = 0;

  // The view's events. The file events answer whether the host processed the file.
  std::function<void(const std::string& Target)> OnWishToOpenPara;
  std::function<bool(const std::string& FileName)> OnWishToOpenImage, OnWishToOpenVideo, OnWishToOpenAttach;
  std::function<void(const std::string& FileName)> OnImageSaveAs, OnAttachSaveAs, OnACISSaveAs, OnVRMLSaveAs,
      OnVideoSaveAs;
  std::function<void(const std::string& RevisionString, std::vector<std::string>& RevisionList)> OnParseRevisionString;
  // TargetCode 0 a link, 1 a revision mark.
  std::function<void(int TargetCode, const std::string& TargetValue)> OnTargetMouseOver, OnTargetMouseOut;
};
using TPelkFrameViewFactory = std::function<std::unique_ptr<IPelkFrameView>(QWidget* Parent)>;

class TPelk;
// The view component set up for reading: database online, an A4 page with 20 mm margins, white background, "Times
// New Roman" 16 with the Russian character set, blue underlined links, sounds "WAV,MP3", revision bars drawn (the
// active ones blue, the others black, 3 wide) and at most 1000000 bytes of bitmaps; every other setting keeps the
// component's default.
class TPelkReadingView : public IPelkFrameView {
 public:
  explicit TPelkReadingView(QWidget* Parent);
  ~TPelkReadingView() override;
  QWidget* Widget() override;
  void OpenUDocument(const TUDocument& Doc) override;
  void CloseLocal() override;
  void ScrollTo(const std::string& ID) override;
  void SetRevisionActive(const std::string& Keys) override;
  void SetScale(double Scale) override;
  TPelk* Pelk() const { return pelk_; }

 private:
  TPelk* pelk_;  // a child of the parent widget
};
// Makes TPelkReadingView objects.
TPelkFrameViewFactory PelkReadingViews();

// The splitter below the illustration panel; a click on its handle raises OnClick.
class TMySplitter : public QSplitter {
  Q_OBJECT

 public:
  explicit TMySplitter(QWidget* parent);
  std::function<void()> OnClick;

 protected:
  QSplitterHandle* createHandle() override;
};

// The XML element an "X" link points at: the illustration ("X" + ID) or a "product" or "note" in its content
// ("X" + ID + "-" + item ID); nil for anything else or when ExtraData is nil.
TXMLElement* FindXLinkElement(const TXMLElement* ExtraData, std::string_view Target);
// The child of "xdata.xml"'s root at a position (3 illustrations, 4 changes); nil when the file has fewer children.
TXMLElement* XDataChild(const TXMLElement* ExtraData, int Position);

// Frees an illustration form a frame shows. The form may be the one whose handler runs (a product linking on): it
// raises nothing more, its controls leave the panel now, and it is freed once that handler has returned
// (deleteLater), or at once with Now; failures while freeing are ignored.
void ReleaseIllustrationForm(TNemboForm* Form, bool Now);

// Names of the temporary icon files, in the process's private temporary folder.
std::filesystem::path TempIconFile(std::string_view Name);

class TInternalPelkViewerFrame : public QWidget {
  Q_OBJECT

 public:
  TInternalPelkViewerFrame(QWidget* parent, const TPelkFrameViewFactory& ViewFactory);
  ~TInternalPelkViewerFrame() override;

  // Loads and shows an issue folder. False, and nothing shown, when the folder holds no "index.sgm"; a document
  // that cannot be read raises the file front end's error.
  bool Open(const std::filesystem::path& Folder, const TXMLElement* PictXML, const std::filesystem::path& PictFolder);

  // The view's events.
  void PelkWishToOpenPara(const std::string& Target);
  bool PelkWishToOpenImage(const std::string& FileName);
  bool PelkWishToOpenAttach(const std::string& FileName);
  void PelkImageSaveAs(const std::string& FileName);
  void PelkParseRevisionString(const std::string& RevisionString, std::vector<std::string>& RevisionList);
  void ChangesListViewChange();
  void IllustrSplitterMoved();

  void ShowIllustration(const TXMLElement* Content, const TXMLElement* Item, const std::string& Type);
  void CloseIllustration();
  void SelectIllustrationItem(const TXMLElement* Item);
  // The tooltip text of an "X" link; "" when it points at nothing.
  std::string XLinkName(std::string_view Target) const;

  // The file of the issue folder a name the view hands over stands for: its name part, resolved in the folder;
  // nullopt when there is no folder or no name.
  std::optional<std::filesystem::path> IssueFile(std::string_view FileName) const;

  // State.
  const std::filesystem::path& Folder() const { return folder_; }
  const TXMLElement* ExtraData() const { return extraData_.get(); }
  const TXMLElement* ShownIllustration() const { return shownIllustration_; }
  const TXMLElement* PointedItem() const { return pointedItem_; }
  TNemboForm* IllustrationForm() const { return illustrationForm_; }
  // The process viewer shown for a process illustration; nil when none.
  TProcessViewerForm* ProcessForm() const { return processForm_; }
  TMySplitter* IllustrSplitter() const { return illustrSplitter_; }
  IPelkFrameView* Pelk() const { return pelk_.get(); }
  // The element a row of the changes list carries.
  const TXMLElement* ChangeOf(int Row) const;

  // The design.
  QFrame* MainPelkPanel;
  QWidget* IllustrPanel;
  QFrame* RealPelkPanel;
  QSplitter* Splitter1;  // holds MainPelkPanel and ChangesPanel
  QWidget* ChangesPanel;
  QTreeWidget* ChangesListView;

  std::function<void(const std::string& Target)> OnOpenLink;
  std::function<void()> OnHideTooltip;
  std::function<void(const std::filesystem::path& FileName)> OnPlayAudio;

 private:
  // Later (deleteLater) unless Now: the form may be inside one of its own handlers.
  void FreeIllustrationForm(bool Now = false);
  void SplitNemboPanels();
  void WriteIconFiles();
  void FillChanges();

  std::unique_ptr<IPelkFrameView> pelk_;
  std::filesystem::path folder_;
  std::unique_ptr<TXMLElement> extraData_;
  TMySplitter* illustrSplitter_ = nullptr;
  TNemboForm* illustrationForm_ = nullptr;
  TProcessViewerForm* processForm_ = nullptr;
  TPelkFrameViewFactory viewFactory_;  // also makes the process viewer's view
  const TXMLElement* shownIllustration_ = nullptr;
  const TXMLElement* pointedItem_ = nullptr;
  std::filesystem::path processIconFile_;
  std::unordered_set<std::string> objectIDs_;  // identifiers of the shown document's objects
  std::unordered_set<std::string> reportedExtraData_;  // damaged "xdata.xml" files the user was told of
};
