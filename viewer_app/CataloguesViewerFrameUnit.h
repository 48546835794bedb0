// The catalogue frame: shows an issue of content type "#catalog". The catalogue viewer (a tree of the items) fills
// the lower third; the upper two thirds show the selected item's card read-only, or, chosen in the combo box above
// them, one of the catalogue's illustrations in an illustration form ("#ipamodel" a drawing, "#illustration" a
// graphic). A product clicked in an illustration selects its item; a link in the card goes to OnOpenLink; an item's
// file goes to the sound player (".WAV", ".MP3") or the guarded shell "open".
//
// Printing prints the catalogue's table (prepared like a data module, one job), then one job per item card of more
// than 8 objects, walking the structure below printed items only. On the PDF printer the jobs go to numbered files
// beside the chosen one ("x.pdf", "x-2.pdf", ...). The first job that fails ends the print and is reported.
//
// EmptyXData is the extra-data skeleton of a document made here (the layout of "xdata.xml").
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "InternalPelkViewerFrameUnit.h"
#include "PrintPreparator.h"
#include "Vosk_SDK_Interface.h"
#include "XMLUnit.h"

class QComboBox;
class QFrame;
class QLabel;
class QSplitter;
class TBrowserCatalogueViewer;
class TKavrCatalogueViewer;
class TNemboForm;
class TPrintForm;

// A new element "document" (maxid "0") with the children "structure", "multimedia", "tables", "illustrations",
// "changes", in this order; the caller owns it.
std::unique_ptr<TXMLElement> EmptyXData();

class TCataloguesViewerFrame : public QWidget {
  Q_OBJECT

 public:
  // A closed frame; the card view comes from ViewFactory.
  TCataloguesViewerFrame(QWidget* Owner, const TPelkFrameViewFactory& ViewFactory);
  ~TCataloguesViewerFrame() override;

  // Opens the catalogue of Section, selecting Item when given. Nothing opens without the template folder
  // ("Design\template\" + the section's element name) or the codification document.
  void Open(const std::shared_ptr<IPDatabase>& Database, const std::shared_ptr<IPSection>& Section,
            const std::shared_ptr<IPDocument>& Item);
  // The same with the item found among the section's children by its code (RSRV1).
  void OpenWithItem(const std::shared_ptr<IPDatabase>& Database, const std::shared_ptr<IPSection>& Section,
                    const std::string& Code);
  void Close();
  bool IsOpen() const { return open_; }
  // Asks the print form and prints the catalogue.
  void Print(const TPageData& PageData);

  // Handlers.
  void IllustrComboBoxChange();
  void MainPelkPanelResize();
  void PelkWishToOpenPara(const std::string& Link);
  void IllustrSplitterMoved();
  void CatalogueItemSelected(const TXMLElement* Item);
  void CatalogueOpenFile(const std::filesystem::path& FileName);
  void IllustrationOpenLink(const std::string& Link);
  std::string LinkName(const std::string& Link);
  void CloseIllustration();

  // State.
  TKavrCatalogueViewer* CatalogueViewer() const { return catalogueViewer_; }
  TNemboForm* IllustrationForm() const { return illustrationForm_; }
  const TXMLElement* IllustrationXML() const { return illustrationXML_.get(); }
  const std::shared_ptr<IPSection>& CatalogueSection() const { return section_; }
  const std::filesystem::path& TemplateFolder() const { return templateFolder_; }
  IPelkFrameView* Pelk() const { return pelk_.get(); }
  QSplitter* IllustrSplitter() const { return illustrSplitter_; }

  // The design.
  QFrame* MainPelkPanel;
  QFrame* IllustrPanel;
  QWidget* TopPanel;
  QLabel* IllustrLabel;
  QComboBox* IllustrComboBox;
  QFrame* RealPelkPanel;

  std::function<std::string(QObject* Sender, const std::string& Target)> OnGetLinkName;
  std::function<void(const std::string& Target)> OnOpenLink;
  std::function<void(const std::filesystem::path& FileName)> OnPlayAudio;
  std::function<void()> OnAudioClosed;
  std::function<std::shared_ptr<IPNode>(const std::string& Link)> OnResolveLink;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowEmptyCard();
  void SplitNemboPanels();
  // Later (deleteLater) unless Now: the form may be inside one of its own handlers.
  void FreeIllustrationForm(bool Now);
  void PrintCatalogue(TPrintForm& Form, const TPageData& PageData);
  void PrintJob(TPrintForm& Form, TUDocuments& Pages, const TPageData& PageData);

  bool open_ = false;
  std::shared_ptr<IPDatabase> database_;
  std::filesystem::path templateFolder_;
  TKavrCatalogueViewer* catalogueViewer_;
  std::unique_ptr<TXMLElement> codificationXML_;
  bool codificationLoaded_ = false;
  QSplitter* illustrSplitter_;
  TNemboForm* illustrationForm_ = nullptr;
  std::unique_ptr<TXMLElement> illustrationXML_;
  std::shared_ptr<IPSection> section_;
  bool fillingCombo_ = true;
  TPrintForm* printForm_ = nullptr;
  std::unique_ptr<IPelkFrameView> pelk_;
  std::optional<std::filesystem::path> pdfBase_;  // the PDF file the user chose for this print
  int jobNumber_ = 0;
};

// The catalogue frame as the main window uses it: made with Owner as its parent and freed with the returned
// object; its print fills the page data from the request.
std::unique_ptr<TBrowserCatalogueViewer> MakeBrowserCatalogueViewer(QWidget* Owner);
