// The print preview window driven with real Qt events, and printing the sample's issues to PDF from the main
// window's print button.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <array>
#include <cstdio>
#include <sstream>

#include "Pelk.h"
#include "Platform_Fonts.h"
#include "Platform_TestSupport.h"
#include "PowerPelkViewerUnit.h"
#include "PrepareTestSupport.h"
#include "PrintFormUnit.h"
#include "PrintPreviewFormUnit.h"
#include "PrintPreviewFrameUnit.h"
#include "ScaleCtrl.h"
#include "ViewerTestSupport.h"

namespace {

using prep_test::Module;
using prep_test::NewModule;
using prep_test::Para;

// The path starts from the parent of the program's directory, so it doesn't depend on where the
// test was started. The folders are made first, because saving an image or a PDF would not create
// them.
QString BuildPath(const QString& relative) {
  const QString path = QCoreApplication::applicationDirPath() + "/../" + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  return QFileInfo(path).absoluteFilePath();
}

// Finds the line starting with the key and a colon and strips the padding: "Pages:          12"
// gives "12" for "Pages". Without such a line the result is empty, which callers that want a
// number have to allow for.
std::string PdfInfo(const std::string& file, const std::string& key) {
  std::istringstream in(platform::CommandOutput("pdfinfo '" + file + "' 2>/dev/null"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) {
      std::string v = line.substr(key.size() + 1);
      v.erase(0, v.find_first_not_of(' '));
      return v;
    }
  return {};
}

// Pages count from 1, and first and last page are the same to get just one. The layout option
// keeps the columns apart by blanks, on which the splitting of list entries below relies.
std::string PdfPageText(const std::string& file, int page) {
  return platform::CommandOutput("pdftotext -q -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                 " '" + file + "' -");
}

TPageData SmallPages() {
  TPageData d;
  d.BodyWidth = 710;
  d.BodyHeight = 200;
  return d;
}

// A module of `count` short paragraphs.
TUPtr<TUDocument> Paragraphs(int count) {
  Module m = NewModule();
  for (int i = 0; i < count; ++i) Para(m.content, "", "line " + std::to_string(i));
  // The member of a local variable isn't moved on return by itself, so the move is written out.
  // The module's raw pointers are dropped here, while the document they point into lives on.
  return std::move(m.doc);
}

// The smallest paragraph count giving three pages at SmallPages.
int ThreePageCount() {
  // The count is searched for because it depends on the font metrics in force. Each round needs a
  // new document, as Prepare takes it over. The result is -1 if no count below 200 gives three
  // pages, and the caller asserts on that.
  for (int n = 10; n < 200; ++n) {
    TPrintPreparator prep;
    std::unique_ptr<TUDocuments> pages;
    prep.Prepare(Paragraphs(n), SmallPages(), pages, true);
    if (pages && pages->Count() == 3) return n;
  }
  return -1;
}

std::string ShownTexts(TPelk* view) {
  std::string out;
  if (!view->UDocument()) return out;
  for (TUObject* o : view->UDocument()->Children())
    if (auto* c = dynamic_cast<TUChars*>(o); c && c->Text.rfind("line ", 0) == 0) out += c->Text + ";";
  return out;
}

}  // namespace

TEST(PrintPreview, PageNumberEditTakesOnlyPagesThatExist) {
  const int count = ThreePageCount();
  ASSERT_GT(count, 0);
  TPrintPreviewForm form(nullptr);
  form.Preview(Paragraphs(count), SmallPages(), true, true);
  form.resize(800, 700);
  form.show();
  QCoreApplication::processEvents();
  TPrintPreviewFrame* frame = form.PrintPreviewFrame;
  ASSERT_EQ(frame->TotalPageCountEd->text(), "3");
  EXPECT_EQ(frame->CurrentPageNumberEd->text(), "1");
  EXPECT_EQ(frame->ScaleCB->currentText(), "100%");
  EXPECT_FALSE(form.Error->isVisible());
  const std::string first = ShownTexts(frame->Viewer);
  ASSERT_NE(first.find("line 0;"), std::string::npos);
  QLineEdit* edit = frame->CurrentPageNumberEd;
  edit->setFocus();
  // One number below and one above the range of 1 to 3. The current page and the text shown must
  // both stay, though the typed digit remains in the field.
  for (const char* typed : {"0", "5"}) {
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    EXPECT_EQ(frame->CurrentPage, 1) << typed;
    EXPECT_EQ(ShownTexts(frame->Viewer), first);
  }
  edit->selectAll();
  QTest::keyClicks(edit, "ab");
  // The 5 is left from the last round; although it was selected, rejected letters don't delete it.
  EXPECT_EQ(edit->text(), "5") << "letters are swallowed";
  edit->selectAll();
  QTest::keyClicks(edit, "2");
  // The page changes with the keystroke itself, without Enter.
  EXPECT_EQ(frame->CurrentPage, 2);
  const std::string second = ShownTexts(frame->Viewer);
  EXPECT_NE(second, first);
  EXPECT_EQ(second.find("line 0;"), std::string::npos);
  EXPECT_TRUE(frame->PrevBtn->isEnabled());
  QTest::mouseClick(frame->NextBtn, Qt::LeftButton);
  EXPECT_EQ(frame->CurrentPage, 3);
  // Page 3 is the last, so there is nothing to go on to.
  EXPECT_FALSE(frame->NextBtn->isEnabled());
  QTest::mouseClick(frame->PrevBtn, Qt::LeftButton);
  EXPECT_EQ(frame->CurrentPage, 2);
  ASSERT_TRUE(form.grab().save(BuildPath("screenshots/print_preview.png")));
}

TEST(PrintPreview, TheMarginIsTwentyFourWhenThePageFitsElseSixtyFour) {
  TPrintPreviewForm form(nullptr);
  form.Preview(Paragraphs(3), SmallPages(), true, true);
  form.show();
  TPrintPreviewFrame* frame = form.PrintPreviewFrame;
  struct Case {
    int frameWidth, frameHeight, pageWidth, pageHeight, margin;
  };
  // The page is 710 x 300. A frame 1000 x 900 holds it with room to spare; width 700 is too
  // narrow, and height 300 leaves nothing for the margin. Width 735 is the near case: 710 + 24 =
  // 734 still fits.
  for (const Case& c : {Case{1000, 900, 710, 300, 24}, Case{700, 900, 710, 300, 64}, Case{1000, 300, 710, 300, 64},
                        Case{735, 900, 710, 300, 24}}) {
    // The page size is set by hand over that of the previewed document, so the cases don't depend
    // on the real layout.
    frame->ShownPageWidth = c.pageWidth;
    frame->ShownPageHeight = c.pageHeight;
    frame->resize(c.frameWidth, c.frameHeight);
    frame->FrameResize();
    EXPECT_EQ(frame->FrameMargin, c.margin) << c.frameWidth << "x" << c.frameHeight;
    const QRect panel = frame->ViewerPanel->geometry();
    if (c.margin == 24) {
      // The panel is as wide as page and margin, unless the frame is narrower: 1000 gives min(976,
      // 734) = 734, and 735 gives min(711, 734) = 711.
      EXPECT_EQ(panel.width(), std::min(c.frameWidth - 24, c.pageWidth + 24));
      EXPECT_EQ(panel.left(), (frame->TabControl->width() - panel.width()) / 2);
    } else {
      // When the page doesn't fit, only the upper limit is checked, for example 676 in a frame of
      // 700.
      EXPECT_LE(panel.width(), c.frameWidth - 24);
    }
  }
}

TEST(PrintPreview, ADocumentThatCannotBePreparedShowsTheErrorText) {
  TPrintPreviewForm form(nullptr);
  Module m = NewModule();
  // With this category the preparer makes no pages, so the form has nothing to preview.
  m.content->Category = "other";
  form.Preview(std::move(m.doc), SmallPages(), true, true);
  form.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.PrintPreviewFrame->isVisible());
  EXPECT_TRUE(form.Error->isVisible());
  EXPECT_FALSE(form.ForcePrintBtn->isEnabled());
  EXPECT_TRUE(form.Error->text().startsWith(QString::fromUtf8("К сожалению")));
  // Escape must still close the form when the preview frame is hidden.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
}

namespace {

// Drives the whole way from the main window to a PDF. The answers to the dialogs are laid out
// first; then one click on the print button opens the preview, whose handler clicks on to the
// print form, whose handler chooses the PDF.
class PrintToPdf : public viewer_test::BrowserFixture {
 protected:
  struct TResult {
    int PreviewPages = 0;
    std::string Pdf;
  };
  // Prints the issue shown through the print button, the preview and the print form answered as a user would.
  TResult PrintShown(const std::string& name) {
    TResult result;
    result.Pdf = BuildPath("print_jobs/" + QString::fromStdString(name) + ".pdf").toStdString();
    // Removes the file of an earlier run, which could otherwise pass for the result of a print
    // that failed.
    std::remove(result.Pdf.c_str());
    dialogs.FileAnswers.push_back(std::filesystem::path(result.Pdf));
    // The handler writes into the local result by reference, so it may run only while PrintShown
    // is active, which holds for the click below. The name is copied.
    dialogs.ModalHandlers["TPrintPreviewForm"] = [&, name](void* dialog) {
      auto* preview = static_cast<TPrintPreviewForm*>(dialog);
      preview->show();
      QCoreApplication::processEvents();
      TUDocuments* pages = preview->PrintPreviewFrame->PageList();
      // A preview without page list counts as 0 pages, which the tests then reject.
      result.PreviewPages = pages ? pages->Count() : 0;
      preview->grab().save(BuildPath("screenshots/print_preview_" + QString::fromStdString(name) + ".png"));
      QTest::mouseClick(preview->ForcePrintBtn, Qt::LeftButton);
      return 1;
    };
    dialogs.ModalHandlers["TPrintForm"] = viewer_test::PrintToPdfChoice;
    QTest::mouseClick(form->PrintButton, Qt::LeftButton);
    return result;
  }
};

}  // namespace

TEST_F(PrintToPdf, TheNewestIntroductionPrintsAsThePreviewShowsIt) {
  UseBuiltInViewers();
  Start();
  ASSERT_EQ(Current(), samples::sample_ids::Introduction);
  const TResult r = PrintShown("introduction");
  ASSERT_GT(r.PreviewPages, 0);
  // The leading zero keeps stoi from throwing when pdfinfo gave nothing: "" is read as 0 and "12"
  // as 12. A missing PDF thus fails the comparison instead of ending the test with an exception.
  ASSERT_EQ(std::stoi("0" + PdfInfo(r.Pdf, "Pages")), r.PreviewPages);
  EXPECT_EQ(PdfInfo(r.Pdf, "Title"), "Halvo Builder | ''Введение''");
  for (int page = 1; page <= r.PreviewPages; ++page) {
    const std::string text = PdfPageText(r.Pdf, page);
    // Text from the PDF tools is compared as UTF-8, so these literals don't go through the code
    // page conversion that document texts need.
    EXPECT_NE(text.find("Страница " + std::to_string(page)), std::string::npos) << page;
    EXPECT_NE(text.find("Для служебного пользования"), std::string::npos) << page;
    EXPECT_NE(text.find(std::string(samples::sample_ids::IntroductionCode)), std::string::npos) << page;
    // Checks both directions at once: the mark must be on the last page and must be missing from
    // the others.
    EXPECT_EQ(text.find("Конец модуля данных") != std::string::npos, page == r.PreviewPages) << page;
    if (page == 1) {
      for (const char* heading : {"Оглавление", "Перечень таблиц", "Перечень иллюстраций"})
        EXPECT_NE(text.find(heading), std::string::npos) << heading;
    }
  }
  // Every list entry names the page that holds its heading or caption.
  std::istringstream lines(PdfPageText(r.Pdf, 1));
  int entries = 0;
  for (std::string line; std::getline(lines, line);) {
    // Fields apart by two blanks or more: number, title, page.
    std::vector<std::string> fields;
    // Single blanks stay inside a field, so "1.1  Pump unit   4" splits into "1.1", "Pump unit"
    // and "4". After the last field, end is npos, and that ends the loop.
    for (std::size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
      std::size_t end = line.find("  ", at);
      fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
    }
    auto numeric = [](const std::string& f, bool dots) {
      return !f.empty() &&
             std::all_of(f.begin(), f.end(), [&](char c) { return (c >= '0' && c <= '9') || (dots && c == '.'); });
    };
    // Everything on the page that doesn't look like an entry is passed over, such as headings,
    // body text and the footer. Dots are allowed in the number but not in the page.
    if (fields.size() != 3 || !numeric(fields[0], true) || !numeric(fields[2], false)) continue;
    ++entries;
    const int page = std::stoi(fields[2]);
    ASSERT_LE(page, r.PreviewPages) << line;
    const std::string text = PdfPageText(r.Pdf, page);
    // The heading itself (the entry on page 1 does not count): the title at least twice there, else once.
    const std::string& title = fields[1];
    std::size_t count = 0;
    for (std::size_t at = text.find(title); at != std::string::npos; at = text.find(title, at + 1)) ++count;
    EXPECT_GE(count, page == 1 ? 2u : 1u) << line;
  }
  // Without a lower bound the loop could skip every line, for instance after a change in the
  // column spacing, and the test would still pass.
  EXPECT_GE(entries, 8);
  platform::CommandOutput("pdftoppm -r 50 -png -f 1 -l 1 '" + r.Pdf + "' '" +
                          BuildPath("screenshots/print_pdf_page").toStdString() + "'");
}

TEST_F(PrintToPdf, TheLongTableShowsItsHeaderOnEachOfItsPages) {
  UseBuiltInViewers();
  Start();
  Follow(std::string(samples::sample_ids::Description));
  ASSERT_EQ(Current(), samples::sample_ids::Description);
  const TResult r = PrintShown("description");
  ASSERT_GT(r.PreviewPages, 3);
  ASSERT_EQ(std::stoi("0" + PdfInfo(r.Pdf, "Pages")), r.PreviewPages);
  int tablePages = 0;
  for (int page = 1; page <= r.PreviewPages; ++page) {
    const std::string text = PdfPageText(r.Pdf, page);
    // The header text itself marks a page as belonging to the table; the second header cell and
    // the caption are then required on the same page.
    if (text.find("Контролируемый параметр") == std::string::npos) continue;
    ++tablePages;
    EXPECT_NE(text.find("Диапазон"), std::string::npos) << page;
    // The first page carries the caption proper, and each later one must carry the continuation
    // mark.
    EXPECT_NE(text.find(tablePages == 1 ? "Контролируемые параметры" : "(продолжение)"), std::string::npos) << page;
  }
  EXPECT_GE(tablePages, 3);
}
