// The illustration forms: a picture of a drawing (TNemboForm) or of a graphic (TGNemboForm) above a tree of the
// products the picture shows and a list of the notes of the selected product.
//
// A host creates a form hidden, with its main window as owner, moves the form's controls into a panel of its own
// (MoveControlsTo) and opens it on an illustration's content element:
//
//   <graphic file="pic.bmp">                       the picture, a file of the folder given to OpenNemboForm
//     <product id="P1" code="A-1" name="Body">     a node of ProductTree (products may nest)
//       <note id="N1" caption="..."/>              an item of NoteList while its product is selected
//
// The form owns its controls wherever they are placed; freeing the form frees them. A product or note carrying a
// "link" attribute raises OnOpenLink with that text when it is activated (double click or Enter).
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;
class TXMLElement;

class TNemboForm : public QWidget {
  Q_OBJECT

 public:
  // A hidden top-level form owned by Owner (may be nil).
  explicit TNemboForm(QWidget* Owner);
  ~TNemboForm() override;

  // Shows the illustration Content describes: the picture named by its "file" attribute in Folder (an empty picture
  // when the file is missing, unreadable or its name leaves the folder), the products of its subtree in ProductTree.
  // ShowItems shows the panel of products and notes; SelectID, when not empty, selects the product or note of that
  // "id". Content stays the caller's and must outlive the form's use of it.
  void OpenNemboForm(const TXMLElement* Content, const std::filesystem::path& Folder, bool ShowItems,
                     const std::string& SelectID);

  // The form's controls in their order (picture panel, item panel, marker); they stay the form's.
  std::vector<QWidget*> Controls() const;
  // Puts every control into Panel, top to bottom, appending them to Panel's box layout (one is made when it has none).
  void MoveControlsTo(QWidget* Panel);

  // The product element of a tree node and the note element of a list item; nil for none.
  static TXMLElement* ProductOf(const QTreeWidgetItem* Node);
  static TXMLElement* NoteOf(const QListWidgetItem* Item);
  // The tree node of a product element; nil when the tree has none.
  QTreeWidgetItem* NodeOf(const TXMLElement* Product) const;
  // Selects the node of a product (nil: clears the selection), which refills the note list, and a note of it.
  void SelectProduct(const TXMLElement* Product, const TXMLElement* Note = nullptr);

  const QImage& PictureImage() const { return picture_; }
  const TXMLElement* Content() const { return content_; }

  // The design.
  QFrame* Marker;         // a thin line below the two panels
  QWidget* PicturePanel;  // the upper panel: the picture
  QWidget* ItemsPanel;    // the lower panel: products and notes
  QScrollArea* PictureScroll;
  QLabel* Picture;
  QTreeWidget* ProductTree;
  QListWidget* NoteList;

  // A link of an activated product or note.
  std::function<void(const std::string& Link)> OnOpenLink;

 protected:
  // Draws the picture into Picture: a drawing at its own size (scrolled).
  virtual void ShowPicture();
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillTree(const TXMLElement* element, QTreeWidgetItem* parent);
  void FillNotes();
  void Activate(const TXMLElement* element);

  const TXMLElement* content_ = nullptr;
  QImage picture_;
  std::vector<QPointer<QWidget>> controls_;
  QPointer<QWidget> pictureViewport_;
  bool destroying_ = false;
};

// A graphic: the picture scaled to the panel, keeping its proportions.
class TGNemboForm : public TNemboForm {
  Q_OBJECT

 public:
  explicit TGNemboForm(QWidget* Owner);

 protected:
  void ShowPicture() override;
};
