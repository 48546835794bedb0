/*
 * Builds a window that shows an XML-described illustration as a picture above a product tree and a
 * note list. Opening loads the picture, fills the tree recursively from the content element and
 * may select an entry; a change of the current tree node then refills the notes. Tree and list
 * entries carry raw pointers to the XML elements, so the content must stay alive while they are in
 * use. The controls can be moved to a host's panel before opening, and an event filter on the
 * picture's viewport keeps redrawing it there. The derived form replaces just the drawing step.
 */
#include "NemboUnit.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <system_error>

#include "Platform_Paths.h"
#include "Platform_QtText.h"
#include "XMLUnit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kElementRole = Qt::UserRole + 1;

// The pointer travels as a plain integer, so an entry neither owns its element nor notices when it
// is freed.
QVariant ElementData(const TXMLElement* e) { return QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(e)); }
TXMLElement* ElementFrom(const QVariant& v) {
  return v.isValid() ? reinterpret_cast<TXMLElement*>(v.value<quintptr>()) : nullptr;
}

QString ProductText(const TXMLElement* product) {
  return platform::ToQString("[" + product->GetFAttr("code") + "]  " + product->GetFAttr("name"));
}

// The picture a stored name gives in the folder; a null image when it cannot be read.
QImage LoadPicture(const fs::path& folder, const std::string& stored) {
  if (folder.empty() || stored.empty()) return {};
  const auto path = platform::ResolveStoredName(folder, stored);
  // With an error code is_regular_file does not throw, so a file that cannot be queried also ends
  // in a null image.
  std::error_code ec;
  if (!path || !fs::is_regular_file(*path, ec)) return {};
  QImage image;
  if (!image.load(platform::PathToQString(*path))) return {};
  return image;
}

}  // namespace

TNemboForm::TNemboForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  PicturePanel = new QWidget(this);
  auto* pictureLayout = new QVBoxLayout(PicturePanel);
  pictureLayout->setContentsMargins(0, 0, 0, 0);
  PictureScroll = new QScrollArea(PicturePanel);
  PictureScroll->setBackgroundRole(QPalette::Base);
  PictureScroll->setAlignment(Qt::AlignCenter);
  Picture = new QLabel;
  Picture->setAlignment(Qt::AlignCenter);
  PictureScroll->setWidget(Picture);
  PictureScroll->setWidgetResizable(false);
  pictureLayout->addWidget(PictureScroll);

  ItemsPanel = new QWidget(this);
  auto* itemsLayout = new QHBoxLayout(ItemsPanel);
  itemsLayout->setContentsMargins(0, 0, 0, 0);
  auto* itemsSplitter = new QSplitter(Qt::Horizontal, ItemsPanel);
  ProductTree = new QTreeWidget(itemsSplitter);
  ProductTree->setHeaderHidden(true);
  ProductTree->setColumnCount(1);
  NoteList = new QListWidget(itemsSplitter);
  itemsLayout->addWidget(itemsSplitter);

  Marker = new QFrame(this);
  Marker->setFrameShape(QFrame::HLine);
  Marker->setFixedHeight(2);

  // The order here is both the top-to-bottom layout and the order Controls() returns, which
  // MoveControlsTo keeps.
  for (QWidget* w : {PicturePanel, ItemsPanel, static_cast<QWidget*>(Marker)}) {
    layout->addWidget(w);
    controls_.emplace_back(w);
  }
  // Once the controls sit in another panel, the form's own resizeEvent no longer tells of the
  // picture's size; the viewport's resize does.
  pictureViewport_ = PictureScroll->viewport();
  pictureViewport_->installEventFilter(this);
  ProductTree->installEventFilter(this);
  NoteList->installEventFilter(this);

  connect(ProductTree, &QTreeWidget::currentItemChanged, this, [this] { FillNotes(); });
  connect(ProductTree, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* node) { Activate(ProductOf(node)); });
  connect(NoteList, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { Activate(NoteOf(item)); });
}

// Controls still parented to the form are left to Qt, which deletes them with it; those under
// another parent are deleted here. The flag and the removed filter keep a late resize from drawing
// into controls that are going away.
TNemboForm::~TNemboForm() {
  destroying_ = true;
  if (pictureViewport_) pictureViewport_->removeEventFilter(this);
  // Controls moved into a host's panel are still the form's.
  for (const QPointer<QWidget>& w : controls_)
    if (w && w->parentWidget() != this) delete w.data();
}

// A control that was deleted along with its host's panel has a null QPointer and is left out.
std::vector<QWidget*> TNemboForm::Controls() const {
  std::vector<QWidget*> out;
  for (const QPointer<QWidget>& w : controls_)
    if (w) out.push_back(w.data());
  return out;
}

// Call this before OpenNemboForm: the show() below also makes ItemsPanel visible, which would undo
// ShowItems = false. Null changes nothing.
void TNemboForm::MoveControlsTo(QWidget* Panel) {
  if (!Panel) return;
  auto* box = qobject_cast<QBoxLayout*>(Panel->layout());
  if (!box) {
    // A widget holds one layout at a time, so one that is not a box must go before the new box can
    // be installed.
    delete Panel->layout();
    box = new QVBoxLayout(Panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
  }
  for (QWidget* w : Controls()) {
    w->setParent(Panel);
    box->addWidget(w);
    // setParent hides a widget, so it has to be shown again.
    w->show();
  }
}

TXMLElement* TNemboForm::ProductOf(const QTreeWidgetItem* Node) { return Node ? ElementFrom(Node->data(0, kElementRole)) : nullptr; }
TXMLElement* TNemboForm::NoteOf(const QListWidgetItem* Item) { return Item ? ElementFrom(Item->data(kElementRole)) : nullptr; }

void TNemboForm::OpenNemboForm(const TXMLElement* Content, const fs::path& Folder, bool ShowItems,
                               const std::string& SelectID) {
  content_ = Content;
  ProductTree->clear();
  NoteList->clear();
  picture_ = Content ? LoadPicture(Folder, Content->GetFAttr("file")) : QImage();
  ShowPicture();
  if (Content) FillTree(Content, nullptr);
  ProductTree->expandAll();
  ItemsPanel->setVisible(ShowItems);
  if (!SelectID.empty() && Content) {
    // The search covers the whole content, so the id may belong to some other element; then
    // nothing is selected. For a note, its parent is the product to select. The cast just
    // satisfies the search's non-const parameter.
    const TXMLElement* item = FindFirstXMLAttr("id", SelectID, const_cast<TXMLElement*>(Content));
    if (item && item->ElementName == "note")
      SelectProduct(item->Parent, item);
    else if (item && item->ElementName == "product")
      SelectProduct(item);
  }
}

// Elements other than products get no node but are still descended into, with the same parent
// node. A product inside a plain wrapper thus hangs on the nearest product above it, or at the top
// level when parent is null.
void TNemboForm::FillTree(const TXMLElement* element, QTreeWidgetItem* parent) {
  for (int i = 0; i < element->GetFCount(); ++i) {
    const TXMLElement* child = element->GetFItems(i);
    QTreeWidgetItem* node = parent;
    if (child->ElementName == "product") {
      node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(ProductTree);
      node->setText(0, ProductText(child));
      node->setData(0, kElementRole, ElementData(child));
    }
    FillTree(child, node);
  }
}

// Takes the direct "note" children of the current product; notes of a nested product appear when
// that one is current.
void TNemboForm::FillNotes() {
  NoteList->clear();
  const TXMLElement* product = ProductOf(ProductTree->currentItem());
  if (!product) return;
  for (int i = 0; i < product->GetFCount(); ++i) {
    const TXMLElement* note = product->GetFItems(i);
    if (note->ElementName != "note") continue;
    auto* item = new QListWidgetItem(platform::ToQString(note->GetFAttr("caption")), NoteList);
    item->setData(kElementRole, ElementData(note));
  }
}

// Compares element addresses, so a product of another XML tree is not found even when its
// attributes are equal.
QTreeWidgetItem* TNemboForm::NodeOf(const TXMLElement* Product) const {
  if (!Product) return nullptr;
  for (QTreeWidgetItemIterator it(ProductTree); *it; ++it)
    if (ProductOf(*it) == Product) return *it;
  return nullptr;
}

void TNemboForm::SelectProduct(const TXMLElement* Product, const TXMLElement* Note) {
  QTreeWidgetItem* node = NodeOf(Product);
  ProductTree->setCurrentItem(node);
  if (!node) ProductTree->clearSelection();
  // The signal fills the list just when the current node changes; this call covers selecting the
  // node that is already current. It must precede the loop, since filling replaces the list items.
  FillNotes();
  for (int i = 0; i < NoteList->count(); ++i)
    if (Note && NoteOf(NoteList->item(i)) == Note) NoteList->setCurrentRow(i);
}

void TNemboForm::Activate(const TXMLElement* element) {
  if (!element || !OnOpenLink) return;
  const std::string link = element->GetFAttr("link");
  // A copy runs: the host may clear or replace the handler (and free this form later) while following the link.
  const auto handler = OnOpenLink;
  if (!link.empty()) handler(link);
}

void TNemboForm::ShowPicture() {
  // The label is not resized by the scroll area, so its size is set by hand below; a label larger
  // than the viewport gets scroll bars.
  PictureScroll->setWidgetResizable(false);
  if (picture_.isNull()) {
    Picture->setPixmap(QPixmap());
    Picture->resize(0, 0);
    return;
  }
  Picture->setPixmap(QPixmap::fromImage(picture_));
  Picture->resize(picture_.size());
}

void TNemboForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ShowPicture();
}

bool TNemboForm::eventFilter(QObject* watched, QEvent* event) {
  // The picture follows its panel wherever the panel was moved to.
  if (!destroying_ && watched == pictureViewport_ && event->type() == QEvent::Resize) ShowPicture();
  return QWidget::eventFilter(watched, event);
}

TGNemboForm::TGNemboForm(QWidget* Owner) : TNemboForm(Owner) {}

void TGNemboForm::ShowPicture() {
  const QImage& image = PictureImage();
  if (image.isNull()) {
    TNemboForm::ShowPicture();
    return;
  }
  // Scaling starts from the stored picture, not the last scaled one, so repeated resizing does not
  // blur it. A picture of 800 x 400 in a viewport of 400 x 400 becomes 400 x 200; a smaller one is
  // enlarged.
  const QSize room = PictureScroll->viewport()->size();
  // A viewport not yet laid out may have next to no room; the picture is then set at its own size
  // until a resize brings a usable one.
  if (room.width() < 2 || room.height() < 2) {
    TNemboForm::ShowPicture();
    return;
  }
  const QImage scaled = image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  Picture->setPixmap(QPixmap::fromImage(scaled));
  Picture->resize(scaled.size());
}
