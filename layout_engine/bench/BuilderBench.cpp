// The layout builder on a long document (20,000 paragraphs of about 330 characters with bold runs and 100 tables of
// 10 x 4 with a merged cell, some 1,400 pages), measured with the Qt metrics: the global build against
// QTextDocument's layout of the same content at the same width, and the incremental rebuild after one typed
// character in the middle of the document.
#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <chrono>
#include <memory>
#include <string>

#include "../../document_model/tests/KelmBuilders.h"
#include "Plix_SDK_PlixBuilder.h"

namespace {

// Lays out the same generated text with TPlixBuilder and with QTextDocument and measures the time.
// MakeContent prepares the paragraph strings, which BuildDocument and BuildQTextDocument turn into
// the two documents with matching widths, bold runs and tables. Layout joins a builder to its
// output document, and its Global() has to run before an incremental build. The first benchmark
// adds up its own clock readings to separate the two engines within an iteration; the second uses
// the library's timer and pauses it while the edit is undone.
constexpr double kWidth = 600;

const char* const kWords[] = {"the", "component", "of", "assembly", "is", "removed", "before", "inspection",
                              "and", "torque", "values", "are", "checked", "against", "limits", "given"};

// About 330 characters: plain text, a bold run, plain text.
std::string Words(int seed, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (i) s += ' ';
    // The text depends only on seed and count, so each run measures the same content. Steps of 3
    // through 16 words reach every word before one repeats: seed 1 starts with entries 7, 10 and
    // 13.
    s += kWords[static_cast<unsigned>(seed * 7 + i * 3) % std::size(kWords)];
  }
  return s;
}

struct Content {
  std::vector<std::string> a, bold, c;  // per paragraph
  int paragraphs;
  int tableEvery;
};

Content MakeContent(int paragraphs) {
  Content k;
  k.paragraphs = paragraphs;
  // 20,000 paragraphs give a table after every 200th, 100 in all. Fewer than 100 paragraphs give
  // 0, which the builders must test before using it as a divisor.
  k.tableEvery = paragraphs / 100;
  for (int i = 0; i < paragraphs; ++i) {
    // The blanks at the end of a and the start of c separate the bold run from its neighbours.
    k.a.push_back(Words(i, 22) + " ");
    k.bold.push_back(Words(i + 1, 6));
    k.c.push_back(" " + Words(i + 2, 22));
  }
  return k;
}

TUPtr<TUDocument> BuildDocument(const Content& k, TUChars** middle) {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b(doc.get());
  kelm_test::RunStyle plain, bold;
  plain.Font = bold.Font = "Times New Roman";
  bold.Bold = true;
  for (int i = 0; i < k.paragraphs; ++i) {
    TUParagraph* p = b.Paragraph(doc.get(), {}, false);
    TUChars* first = b.Run(p, k.a[static_cast<std::size_t>(i)], plain);
    b.Run(p, k.bold[static_cast<std::size_t>(i)], bold);
    b.Run(p, k.c[static_cast<std::size_t>(i)], plain);
    b.EndRun(p, plain);
    // For 2,000 paragraphs this is the first run of paragraph 1,000; callers that need no run pass
    // null.
    if (i == k.paragraphs / 2 && middle) *middle = first;
    if (k.tableEvery > 0 && i % k.tableEvery == k.tableEvery - 1) {
      std::vector<std::vector<std::string>> cells(10, std::vector<std::string>(4));
      for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 4; ++c) cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = Words(r + c, 3);
      TUParagraph* tp = b.Paragraph(doc.get(), {}, false);
      TUTable* t = b.Table(tp, cells);
      b.EndRun(tp, plain);
      // Fixed widths, 600 for the table and 150 for each of the four columns, equal to the
      // constraints set on the Qt table.
      t->Width = CreateTUSize(cuSize_Abs, kWidth);
      for (TUCol* col : t->Cols) col->Width = CreateTUSize(cuSize_Abs, kWidth / 4);
      kelm_test::Span(t, 0, 0, 1, 2);
    }
  }
  return doc;
}

void BuildQTextDocument(const Content& k, QTextDocument& doc) {
  doc.setTextWidth(kWidth);
  // Without a margin the text gets the full width of 600, as it does in the builder.
  doc.setDocumentMargin(0);
  QFont font("Liberation Serif");
  font.setPixelSize(16);
  font.setKerning(false);
  doc.setDefaultFont(font);
  QTextCursor cur(&doc);
  QTextCharFormat plain, bold;
  plain.setFont(font);
  QFont bf = font;
  bf.setBold(true);
  bold.setFont(bf);
  QTextTableFormat tf;
  tf.setWidth(QTextLength(QTextLength::FixedLength, kWidth));
  tf.setColumnWidthConstraints(QList<QTextLength>(4, QTextLength(QTextLength::FixedLength, kWidth / 4)));
  for (int i = 0; i < k.paragraphs; ++i) {
    // A new QTextDocument already holds one empty block, which takes the first paragraph.
    if (i) cur.insertBlock();
    cur.insertText(QString::fromStdString(k.a[static_cast<std::size_t>(i)]), plain);
    cur.insertText(QString::fromStdString(k.bold[static_cast<std::size_t>(i)]), bold);
    cur.insertText(QString::fromStdString(k.c[static_cast<std::size_t>(i)]), plain);
    if (k.tableEvery > 0 && i % k.tableEvery == k.tableEvery - 1) {
      cur.insertBlock();
      QTextTable* t = cur.insertTable(10, 4, tf);
      for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 4; ++c) {
          QTextCursor cc = t->cellAt(r, c).firstCursorPosition();
          cc.insertText(QString::fromStdString(Words(r + c, 3)), plain);
        }
      t->mergeCells(0, 0, 1, 2);
      // insertTable leaves the cursor in the first cell; without this move the following
      // paragraphs would be inserted into the table.
      cur.movePosition(QTextCursor::End);
    }
  }
}

// The builder holds plain pointers to vdoc and to the caller's document. That document must
// outlive the Layout, and a copied Layout would still build into the first one's vdoc.
struct Layout {
  TVDocument vdoc;
  TPlixBuilder builder;
  explicit Layout(TUDocument* doc) {
    builder.VDocument = &vdoc;
    builder.UDocument = doc;
    builder.PageWidth = kWidth;
  }
  void Global() { builder.BuildVDocument(CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0)); }
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One iteration lays the whole document out with the builder and then with QTextDocument.
void BM_GlobalBuildVsQTextDocument(benchmark::State& state) {
  const Content k = MakeContent(static_cast<int>(state.range(0)));
  TUPtr<TUDocument> doc = BuildDocument(k, nullptr);
  Layout layout(doc.get());
  QTextDocument qdoc;
  BuildQTextDocument(k, qdoc);
  double plix = 0, qt = 0;
  double height = 0, qtHeight = 0;
  // Runs before timing starts, so that the first measured pass also has an earlier layout to
  // replace.
  layout.Global();
  for (auto _ : state) {
    // Each pass frees the previous layout, as every global build does.
    auto t0 = std::chrono::steady_clock::now();
    layout.Global();
    auto t1 = std::chrono::steady_clock::now();
    // Marks the whole text as changed, since Qt would otherwise answer from its finished layout.
    // Asking for the document size then makes it complete the new one inside the timed span.
    qdoc.markContentsDirty(0, qdoc.characterCount());
    qtHeight = qdoc.documentLayout()->documentSize().height();
    auto t2 = std::chrono::steady_clock::now();
    plix += Seconds(t1 - t0);
    qt += Seconds(t2 - t1);
    height = layout.vdoc.MainBlock->Height;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plix_ms"] = plix / n * 1000;
  state.counters["qtextdoc_ms"] = qt / n * 1000;
  // Above 1 means that Qt took longer than the builder.
  state.counters["qt_over_plix"] = plix > 0 ? qt / plix : 0;
  state.counters["pages"] = height / 1000;  // pages of 1,000 units
  state.counters["qt_pages"] = qtHeight / 1000;
}

// One typed character in the first run of the middle paragraph, laid out incrementally.
void BM_IncrementalAfterOneCharacter(benchmark::State& state) {
  const Content k = MakeContent(static_cast<int>(state.range(0)));
  TUChars* middle = nullptr;
  TUPtr<TUDocument> doc = BuildDocument(k, &middle);
  Layout layout(doc.get());
  layout.Global();
  // Lies well inside the run: its 22 words include all 16 entries of the list, which makes more
  // than 100 characters.
  int pos = 40;
  for (auto _ : state) {
    middle->Text.insert(static_cast<std::size_t>(pos), "x");
    // The change is reported at pos - 1, the character before the inserted one, in line with the
    // restart position that SetStartPosition computes.
    layout.builder.BuildVDocument(CreateTUModification(pkModification_Insert, middle, pos - 1, false, false, 0));
    // Removing the character and rebuilding is not timed. It brings text and layout back to the
    // same state, so that every iteration measures the same edit.
    state.PauseTiming();
    middle->Text.erase(static_cast<std::size_t>(pos), 1);
    layout.builder.BuildVDocument(CreateTUModification(pkModification_Delete, middle, pos - 1, false, false, 0));
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_GlobalBuildVsQTextDocument)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
// The two sizes show whether the cost of one edit grows with the length of the document.
BENCHMARK(BM_IncrementalAfterOneCharacter)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
