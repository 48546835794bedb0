// The data-module viewer: the control the main window places on its active tab. It holds the inner frame
// (TInternalPelkViewerFrame), opens issue folders in it, closes them, docks the list of changes, zooms, and shows
// the tooltip of the link under the mouse (TLinkOverForm).
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "InternalPelkViewerFrameUnit.h"
#include "PrintPreparator.h"

class QLabel;

// The link tooltip: a borderless stay-on-top window in the info-tip colour with a raised bevel and NameLabel.
class TLinkOverForm : public QWidget {
  Q_OBJECT

 public:
  explicit TLinkOverForm(QWidget* Owner);
  QLabel* NameLabel;
  // The width the text needs: its width in NameLabel's font + 12.
  int TextWidth(const QString& Text) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* bevel_;
};

// Where the tooltip of a given size goes for a cursor position: at the cursor when it fits left of the screen's
// right edge, else left of the cursor; always its height + 12 pixels above the cursor.
QPoint LinkTooltipPosition(QPoint Cursor, int Width, int Height, int ScreenWidth);

class TPowerPelkViewer : public QWidget {
  Q_OBJECT

 public:
  enum TChangesAlign { caTop, caBottom, caLeft, caRight };

  // A 100 x 100 control holding the frame, which fills it; the frame's document view comes from ViewFactory.
  TPowerPelkViewer(QWidget* Owner, const TPelkFrameViewFactory& ViewFactory);
  // Closes and frees the frame, ignoring failures.
  ~TPowerPelkViewer() override;

  // Shows an issue folder; only a folder holding "index.sgm" is opened.
  void Open(const std::filesystem::path& Folder, const TXMLElement* PictXML, const std::filesystem::path& PictFolder);
  void Close();
  bool IsOpen() const { return open_; }
  const std::filesystem::path& Folder() const { return folder_; }
  void ShowChanges(bool Visible);
  void SetChangesAlign(TChangesAlign Align);
  void SetScale(double Scale);
  // The print preview of the open issue: the document is loaded again, auto-formatted for print unless the issue's
  // "xdata.xml" says "doprintprep" "0", and shown in a modal preview window 20 pixels inside the main window.
  void PrintPreview(const TPageData& PageData);

  // The view's link events: the tooltip of a link (TargetCode 0) and its closing.
  void PelkTargetMouseOver(int TargetCode, const std::string& TargetValue);
  void PelkTargetMouseOut(int TargetCode, const std::string& TargetValue);
  void HideTooltip();
  // The tooltip made so far (nil before the first one).
  TLinkOverForm* LinkOverForm() const { return linkOverForm_; }

  TInternalPelkViewerFrame* Frame() const { return frame_; }

  std::function<std::string(QObject* Sender, const std::string& Target)> OnGetLinkName;
  std::function<void(const std::string& Target)> OnOpenLink;
  std::function<void(const std::filesystem::path& FileName)> OnPlayAudio;
  std::function<void()> OnAudioClosed;
  // Where the mouse cursor is (screen coordinates); replaceable in tests.
  std::function<QPoint()> CursorPos;

 private:
  TInternalPelkViewerFrame* frame_;  // a child widget, freed by the destructor
  std::filesystem::path folder_;
  bool open_ = false;
  QPointer<TLinkOverForm> linkOverForm_;
};

struct TBrowserPrintRequest;
class TBrowserDocumentViewer;
// The data-module viewer as the main window uses it: a TPowerPelkViewer on the component's reading view, made with
// Owner as its parent and freed with the returned object. Its print preview fills the page data from the request.
std::unique_ptr<TBrowserDocumentViewer> MakeBrowserDocumentViewer(QWidget* Owner);
