// HTML export of a generated document of about 50 pages (2,000 paragraphs, each with a bold run and a picture whose
// file is missing, so nothing is copied) and of ten times that document. Reports the page bytes written per second;
// the time of the larger run should stay within twelve times the smaller one's.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/KelmBuilders.h"
#include "Kelm_SDK_InOut_ExportHTML.h"
#include "Platform_Numbers.h"
#include "Platform_Paths.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

namespace {

TUPtr<TUDocument> PicturesDocument(int paragraphs) {
  TUPtr<TUDocument> doc = kelm_test::NewDocument(platform::FromFsPath(platform::PrivateTempDir()));
  const kelm_test::KelmBuilder b(doc.get());
  kelm_test::RunStyle bold;
  bold.Bold = true;
  const std::string words = platform::Cp1251FromUtf8(
      u8"Перед снятием крышки блока отключите электропитание, проверьте затяжку болтов крепления кронштейна. ");
  for (int i = 0; i < paragraphs; ++i) {
    TUParagraph* p = b.Paragraph(doc.get(), {words + words});
    b.Run(p, platform::Cp1251FromUtf8(u8"Внимание: ") + platform::IntToStr(i), bold);
    b.Run(p, words);
    b.Media<TUImage>(p, "pict\\missing" + platform::IntToStr(i) + ".png");
  }
  return doc;
}

void BM_ExportHTML(benchmark::State& state) {
  TUPtr<TUDocument> doc = PicturesDocument(static_cast<int>(state.range(0)) * 2000);
  const std::string dir = platform::FromFsPath(platform::PrivateTempDir() / "html-bench");
  std::int64_t bytes = 0;
  for (auto _ : state) {
    platform::TMemoryStream page;
    MakeHTMLFromUDocument(*doc, page, dir, dir + "/page.files", "Bench");
    bytes += page.Size();
    benchmark::DoNotOptimize(page.Bytes().data());
  }
  state.SetBytesProcessed(bytes);
  state.counters["page_MB"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) / 1e6;
}
BENCHMARK(BM_ExportHTML)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
