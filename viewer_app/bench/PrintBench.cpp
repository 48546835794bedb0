// Printing the sample's long data module by stage: loading "index.sgm" again, the print-mode auto-format, the print
// preparation (working document alone, then with pagination and frames), the preview up to its first page, and the
// print job to PDF. The preparation also over generated modules of two sizes.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "../../document_model/tests/KelmBuilders.h"
#include "AutoFormatUnit.h"
#include "Kelm_SDK_InOut.h"
#include "Platform_Services.h"
#include "PrintFormUnit.h"
#include "PrintPreparator.h"
#include "PrintPreviewFormUnit.h"
#include "PrintPreviewFrameUnit.h"
#include "SamplePublication.h"
#include "XMLUnit.h"

namespace fs = std::filesystem;

namespace {

struct TLongIssue {
  fs::path Folder;
  std::unique_ptr<TXMLElement> XData;
};

// Found and parsed once, at the first call. A benchmark whose first call falls inside its timed
// part would carry that cost, unless an earlier one has already made it.
const TLongIssue& Issue() {
  static const TLongIssue issue = [] {
    TLongIssue i;
    for (const auto& entry : fs::recursive_directory_iterator(samples::SharedSamplePublication()))
      if (entry.is_directory() && entry.path().filename() == samples::sample_ids::DescriptionDoc) i.Folder = entry.path();
    i.XData = LoadXMLFromFile(i.Folder / "xdata.xml");
    return i;
  }();
  return issue;
}

// Reads the file anew at each call, because formatting and preparing use a document up.
TUPtr<TUDocument> Loaded() { return TUInOut::LoadUDocumentFromPath(Issue().Folder / "index.sgm"); }

// The input of the preparation and preview stages: a new document after the print-mode
// auto-format, without placeholder or screen preparation.
TUPtr<TUDocument> Formatted() {
  TUPtr<TUDocument> doc = Loaded();
  AutoFormat(doc.get(), Issue().XData.get(), true, "");
  return doc;
}

TUPtr<TUDocument> Generated(int items);

// One set of page data for preparation, preview and printing, so that the stages can be compared
// and the pages are printed with the values they were laid out for.
TPageData Standard() {
  TPageData d;
  d.BodyWidth = 710;
  d.BodyHeight = 910;
  d.Title = "Bench";
  d.Footer.Reserve = 60;
  d.Footer.HeaderHeight = d.Footer.FooterHeight = 70;
  d.Footer.Security = "S";
  return d;
}

void BM_PrintReload(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Loaded());
}
BENCHMARK(BM_PrintReload)->Unit(benchmark::kMillisecond);

void BM_PrintAutoFormat(benchmark::State& state) {
  for (auto _ : state) {
    // AutoFormat changes the document in place, so each round needs an unformatted one. Loading
    // and releasing it are kept out of the figure.
    state.PauseTiming();
    TUPtr<TUDocument> doc = Loaded();
    state.ResumeTiming();
    AutoFormat(doc.get(), Issue().XData.get(), true, "");
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PrintAutoFormat)->Unit(benchmark::kMillisecond);

void BM_PrintPreparationContent(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TUPtr<TUDocument> doc = Formatted();
    TPrintPreparator prep;
    state.ResumeTiming();
    // The document is moved in, so it cannot serve a second round; a new one is made above while
    // the timer stands.
    TUPtr<TUDocument> work = prep.PrepareWorkDocument(std::move(doc), Standard());
    state.PauseTiming();
    work.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PrintPreparationContent)->Unit(benchmark::kMillisecond);

// Content, pagination and frames; pagination and frames are this less the content figure.
// Prepare timed alone over the documents Make gives.
template <class F>
void TimePrepare(benchmark::State& state, F&& Make) {
  // Keeps the page count of the last round for the counter; a list that was not made counts as 0
  // pages.
  int pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Make is called once a round with the timer stopped, since Prepare takes the document over.
    // However slow it is, it does not enter the figure.
    TUPtr<TUDocument> doc = Make();
    TPrintPreparator prep;
    std::unique_ptr<TUDocuments> list;
    state.ResumeTiming();
    prep.Prepare(std::move(doc), Standard(), list, true);
    state.PauseTiming();
    pages = list ? list->Count() : 0;
    list.reset();
    state.ResumeTiming();
  }
  state.counters["pages"] = pages;
}

void BM_PrintPreparationWhole(benchmark::State& state) { TimePrepare(state, Formatted); }
BENCHMARK(BM_PrintPreparationWhole)->Unit(benchmark::kMillisecond);

// From the formatted document to the preview window showing its first page.
void BM_PrintPreviewFirstPage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TUPtr<TUDocument> doc = Formatted();
    auto form = std::make_unique<TPrintPreviewForm>(nullptr);
    form->resize(900, 700);
    state.ResumeTiming();
    form->Preview(std::move(doc), Standard(), true, true);
    // Forces the frame to paint inside the timed part; the form itself is built before and
    // destroyed after it.
    benchmark::DoNotOptimize(form->PrintPreviewFrame->grab());
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PrintPreviewFirstPage)->Unit(benchmark::kMillisecond);

void BM_PrintToPdf(benchmark::State& state) {
  // Declared first and so destroyed last: the folder with the PDF is removed after the form and
  // the pages are gone.
  QTemporaryDir dir;
  TPrintPreparator prep;
  std::unique_ptr<TUDocuments> pages;
  // The pages are prepared once, before the loop, and the same list is printed in each round.
  prep.Prepare(Formatted(), Standard(), pages, true);
  TPrintForm form(nullptr);
  // Selects the last entry of the printer list, whatever its length; the target file is set next
  // to it.
  form.SelectPrinterCombo->setCurrentIndex(form.SelectPrinterCombo->count() - 1);
  form.PdfFile = fs::path(dir.filePath("bench.pdf").toStdString());
  for (auto _ : state) form.Print(*pages, Standard());
  state.counters["pages"] = pages->Count();
  // Counts pages as items, so the reported rate is pages per second.
  state.SetItemsProcessed(state.iterations() * pages->Count());
}
// The number of rounds is fixed at two instead of being found by the library from the running
// time.
BENCHMARK(BM_PrintToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

// Generated modules: a heading every ten paragraphs, a header table every fifty.
TUPtr<TUDocument> Generated(int items) {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b;
  // A table of one cell marked "content" holds the whole body, as in a real module. The documents
  // are prepared as built, without the auto-format.
  TUCell* content = b.Table(b.Paragraph(doc.get()), 1, 1)->GetCell(0, 0);
  content->Category = "content";
  for (int i = 0; i < items; ++i) {
    if (i % 10 == 0) {
      // The heading styles take turns: item 0 gets sidehead1, 10 sidehead2, 20 sidehead3 and 30
      // sidehead1 again.
      b.Paragraph(content, {"Heading"})->Style = "sidehead" + std::to_string(1 + (i / 10) % 3);
    } else if (i % 50 == 25) {
      // Reached at items 25, 75, 125 and so on, which are never heading places. Each table has a
      // header row and 20 body rows; 250 items give 25 headings, 5 tables and 220 text paragraphs.
      std::vector<std::vector<std::string>> rows = {{"Head", "Value"}};
      for (int r = 0; r < 20; ++r) rows.push_back({"row", std::to_string(r)});
      TUTable* t = b.Table(b.Paragraph(content), rows);
      t->GetCell(0, 0)->Category = t->GetCell(0, 1)->Category = "tableheader";
    } else {
      b.Paragraph(content, {"Some text of the body that runs over a line or two of the printed page, with words "
                           "enough to be cut at the bottom of a page now and then."});
    }
  }
  return doc;
}

void BM_PrintPrepareGenerated(benchmark::State& state) {
  // The size is read inside the lambda, and TimePrepare calls it with the timer stopped, so
  // building the module is not measured.
  TimePrepare(state, [&] { return Generated(static_cast<int>(state.range(0))); });
}
BENCHMARK(BM_PrintPrepareGenerated)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
