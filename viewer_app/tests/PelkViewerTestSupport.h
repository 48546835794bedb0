// The data-module viewer under test: a recording document view in place of the view component, small issue folders
// written into a temporary folder, every service replaced.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../document_model/tests/KelmBuilders.h"
#include "InternalPelkViewerFrameUnit.h"
#include "Kelm_SDK_InOut.h"
#include "ObservedExceptions.h"
#include "Platform_Audio.h"
#include "Platform_Paths.h"
#include "Platform_Services.h"
#include "Platform_TestSupport.h"
#include "Platform_Text.h"
#include "PowerPelkViewerUnit.h"

namespace pelk_test {

namespace fs = std::filesystem;

// Records what the frame asks of its view.
class TRecordingView : public IPelkFrameView {
 public:
  explicit TRecordingView(QWidget* parent) : widget_(new QWidget(parent)) {}
  QWidget* Widget() override { return widget_; }
  void OpenUDocument(const TUDocument& Doc) override {
    ++Opens;
    ContentColumns = -1;
    for (TUObject* o : const_cast<TUDocument&>(Doc).Children())
      if (auto* t = dynamic_cast<TUTable*>(o)) {
        ContentColumns = t->Cols.Count();
        break;
      }
    Shown = true;
  }
  void CloseLocal() override {
    Shown = false;
    Calls.push_back("close");
  }
  void ScrollTo(const std::string& ID) override { Calls.push_back("scroll " + ID); }
  void SetRevisionActive(const std::string& Keys) override {
    RevisionActive = Keys;
    Calls.push_back("revision " + Keys);
  }
  void SetScale(double Scale) override { this->Scale = Scale; }

  int Opens = 0;
  int ContentColumns = -1;  // columns of the first table of the last document shown
  bool Shown = false;
  std::string RevisionActive;
  double Scale = 1.0;
  std::vector<std::string> Calls;

 private:
  QWidget* widget_;
};

inline TPelkFrameViewFactory RecordingViews() {
  return [](QWidget* parent) { return std::make_unique<TRecordingView>(parent); };
}

inline std::string W(std::u8string_view s) { return platform::Cp1251FromUtf8(s); }

inline void WriteText(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// The extra data with two illustrations (ILL1 a graphic, ILL2 a drawing, each with products and notes) and two
// changes; `children` cuts the root's children to that many.
inline std::string XData(std::string_view doScreenPrep, int children = 5) {
  const std::string parts[] = {
      "<structure/>", "<multimedia/>", "<tables/>",
      "<illustrations>"
      "<illustration id=\"ILL1\" type=\"1\" name=\"Figure 1\"><graphic file=\"pic.png\">"
      "<product id=\"P1\" code=\"A-1\" name=\"Body\"><note id=\"N1\" caption=\"Alloy\"/></product>"
      "<product id=\"P2\" code=\"A-2\" name=\"Cover\"><note id=\"N2\" caption=\"Screws\"/>"
      "<note id=\"N3\" caption=\"Seal\"/></product>"
      "</graphic></illustration>"
      "<illustration id=\"ILL2\" type=\"0\" name=\"Drawing 2\"><drawing file=\"missing.png\">"
      "<product id=\"Q1\" code=\"B-1\" name=\"Pump\" link=\"LINK:PUMP\"/></drawing></illustration>"
      "<illustration id=\"ILL9\" type=\"7\" name=\"Other\"><other file=\"pic.png\"/></illustration>"
      "<illustration id=\"ILL0\" type=\"1\" name=\"Empty\"/>"
      "</illustrations>",
      "<changes><change content=\"Change 1\" id=\"REV1\"/><change content=\"Change 2\" id=\"REV2\"/></changes>"};
  std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><document doscreenprep=\"" +
                    std::string(doScreenPrep) + "\" doprintprep=\"1\" maxid=\"20\">";
  for (int i = 0; i < children && i < 5; ++i) xml += parts[i];
  return xml + "</document>";
}

// An issue folder: a document whose one-column table holds the content cell with a heading and a paragraph,
// a picture, attachments, and (unless xdata is empty) "xdata.xml".
struct TIssue {
  platform::TTempFolder Folder{"issue"};
  std::string FirstParagraphID;

  explicit TIssue(const std::string& xdata, bool withIndex = true) {
    if (withIndex) {
      TUPtr<TUDocument> doc = kelm_test::NewDocument(Folder.Text());
      kelm_test::KelmBuilder b(doc.get());
      TUParagraph* holder = b.Paragraph(doc.get());
      FirstParagraphID = holder->ID;
      TUTable* table = b.Table(holder, 1, 1);
      TUCell* content = table->GetCell(0, 0);
      content->Category = "content";
      auto* heading = static_cast<TUParagraph*>(content->Parts[0]);
      b.Run(heading, "Heading");
      heading->Style = "sidehead1";
      TUParagraph* para = b.Paragraph(content, {"Body text"});
      para->Style = "para";
      TUInOut::SaveUDocumentToPath(*doc, Folder / "index.sgm");
    }
    if (!xdata.empty()) WriteText(Folder / "xdata.xml", xdata);
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    picture.save(QString::fromStdString((Folder / "pic.png").string()));
  }
  fs::path Path() const { return Folder.Path(); }
};

// Services replaced for a test's lifetime.
struct TServices {
  platform::TRecordingShellService shell;
  platform::TScopedShellService shellGuard{shell};
  platform::TScriptedDialogService dialogs;
  platform::TScopedDialogService dialogGuard{dialogs};
  platform::TRecordingAudioService audio;
  platform::TScopedAudioService audioGuard{audio};
  TExceptionRecorder exceptions;
};

inline fs::path ScreenshotDir() {
  fs::path dir = fs::current_path() / "screenshots";
  fs::create_directories(dir);
  return dir;
}

}  // namespace pelk_test
