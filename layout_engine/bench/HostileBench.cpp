// Costs on large or odd input, each at two sizes four times apart: words joined by non-breaking spaces, a row that
// grows in a long table, a frame showing a very long word, the debug dump of nested tables and fonts at many distinct
// sizes. With the Qt metrics of the Liberation faces unless said otherwise.
#include <benchmark/benchmark.h>

#include <string>

#include "../../document_model/tests/KelmBuilders.h"
#include "Platform_Fonts.h"
#include "Plix_SDK_PlixBuilder.h"

namespace {

TUModification Global() { return CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0); }

struct Laid {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TVDocument vdoc;
  TPlixBuilder builder;
  Laid() {
    vdoc.ResizeView(800, 600);
    vdoc.Scale_PPL = 1;
    vdoc.EOPChar = '\xB6';
    builder.VDocument = &vdoc;
    builder.UDocument = doc.get();
    builder.PageWidth = 600;
  }
};

std::string Joined(int pairs, char joint) {
  std::string s;
  s.reserve(static_cast<std::size_t>(pairs) * 3);
  for (int i = 0; i < pairs; ++i) {
    s += "ab";
    s += joint;
  }
  return s;
}

// One paragraph of word pairs joined by character 10 (one unbreakable word), against blanks; at size 0, where the
// whole word fits on a line.
void JoinedWords(benchmark::State& state, char joint) {
  Laid l;
  kelm_test::RunStyle style;
  style.Size = 0;
  TUParagraph* p = l.b.Paragraph(l.doc.get(), {});
  l.b.Run(p, Joined(static_cast<int>(state.range(0)), joint), style, 0);
  for (auto _ : state) l.builder.BuildVDocument(Global());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_WordsJoinedByCharacter10(benchmark::State& state) { JoinedWords(state, '\n'); }
void BM_WordsJoinedByBlanks(benchmark::State& state) { JoinedWords(state, ' '); }

// One keystroke that grows (and then shrinks) a row in the middle of a table of N rows.
void BM_KeystrokeGrowingARow(benchmark::State& state) {
  Laid l;
  const int rows = static_cast<int>(state.range(0));
  std::vector<std::vector<std::string>> texts(static_cast<std::size_t>(rows), {"item", "part number"});
  TUTable* t = l.b.Table(l.b.Paragraph(l.doc.get(), {}), texts);
  for (TUCol* c : t->Cols) c->Width = CreateTUSize(cuSize_Abs, 150);
  t->Width = CreateTUSize(cuSize_Abs, 300);
  l.builder.BuildVDocument(Global());
  auto* run = static_cast<TUChars*>(static_cast<TUParagraph*>(t->GetCell(rows / 2, 1)->Parts[0])->Fragments[0]);
  const std::string shortText = run->Text;
  const std::string longText = shortText + " with a description long enough to need a second line in its cell";
  bool grow = true;
  for (auto _ : state) {
    run->Text = grow ? longText : shortText;
    l.builder.BuildVDocument(CreateTUModification(grow ? pkModification_Insert : pkModification_Delete, run, 0, false,
                                                  false, 0));
    grow = !grow;
  }
}

// A frame of a view showing part of one very long word.
void BM_FrameOfALongWord(benchmark::State& state) {
  Laid l;
  l.b.Paragraph(l.doc.get(), {std::string(static_cast<std::size_t>(state.range(0)), 'w')});
  l.builder.BuildVDocument(Global());
  for (auto _ : state) l.vdoc.Render(false);
}

// A global build of one word of N characters at size 1000, measured at 20 times (sums past the range of int).
void BM_LongWordAtALargeSize(benchmark::State& state) {
  Laid l;
  kelm_test::RunStyle style;
  style.Size = 1000;
  TUParagraph* p = l.b.Paragraph(l.doc.get(), {});
  l.b.Run(p, std::string(static_cast<std::size_t>(state.range(0)), 'w'), style, 0);
  for (auto _ : state) l.builder.BuildVDocument(Global());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The debug dump of tables nested N deep.
void BM_DumpOfNestedTables(benchmark::State& state) {
  Laid l;
  TUParagraph* p = l.b.Paragraph(l.doc.get(), {"top"});
  for (int i = 0; i < state.range(0); ++i) {
    TUTable* t = l.b.Table(p, {{"cell", ""}});
    p = static_cast<TUParagraph*>(t->GetCell(0, 1)->Parts[0]);
  }
  l.builder.BuildVDocument(Global());
  for (auto _ : state) benchmark::DoNotOptimize(l.vdoc.DumpToString().size());
}

// Measuring fonts at N distinct sizes (precise metrics: 0.05 apart is one pixel size apart, so up to size 400),
// then the first ones again (their raw fonts went out of the cache; their metrics stayed).
void BM_DistinctFontSizes(benchmark::State& state) {
  TVDocument vdoc;
  vdoc.PreciseMetrics = true;
  vdoc.SetFont(12, "Arial", false, false);  // the font database is read once, outside the timing
  const int n = static_cast<int>(state.range(0));
  const bool italic = n > 4000;  // the two sizes of the benchmark share no font
  double base = 1;
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) vdoc.SetFont(base + i * 0.05, "Arial", i % 2 == 0, italic);
    for (int i = 0; i < 100; ++i) vdoc.SetFont(base + i * 0.05, "Arial", i % 2 == 0, italic);
    base += n * 0.05;
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_WordsJoinedByCharacter10)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordsJoinedByBlanks)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeGrowingARow)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOfALongWord)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongWordAtALargeSize)->Arg(75000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpOfNestedTables)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DistinctFontSizes)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);
