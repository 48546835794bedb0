// Documents per second through the markup binding: a generated document of about 10,000 paragraphs (a table in every
// tenth) written and read in each encoding. The figures include building or walking the object tree and the
// container; freeing the read document is left out of the read figure.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/KelmFixtures.h"
#include "Kelm_SDK_Kelm.h"
#include "Platform_Streams.h"

namespace {

constexpr int kParagraphs = 10000;

TUDocument& LargeDocument() {
  static TUPtr<TUDocument> doc = kelm_test::LargeDocument(kParagraphs);
  return *doc;
}

std::string Saved(TKelmFormatKind kind) {
  platform::TMemoryStream s;
  LargeDocument().SaveToStream(s, kind);
  return s.Bytes();
}

void Report(benchmark::State& state, std::size_t bytes) {
  state.counters["documents/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_DocumentWrite(benchmark::State& state) {
  const auto kind = static_cast<TKelmFormatKind>(state.range(0));
  TUDocument& doc = LargeDocument();
  std::size_t bytes = 0;
  for (auto _ : state) {
    platform::TMemoryStream s;
    doc.SaveToStream(s, kind);
    bytes = s.Bytes().size();
    benchmark::DoNotOptimize(s.Bytes().data());
  }
  Report(state, bytes);
}

void BM_DocumentRead(benchmark::State& state) {
  const auto kind = static_cast<TKelmFormatKind>(state.range(0));
  const std::string bytes = Saved(kind);
  for (auto _ : state) {
    platform::TMemoryStream s(bytes);
    TUPtr<TUDocument> doc = TUDocument::CreateFromStream(s, kind);
    benchmark::DoNotOptimize(doc.get());
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  Report(state, bytes.size());
}

void Kinds(benchmark::internal::Benchmark* b) {
  b->ArgName("kind");
  for (TKelmFormatKind kind : {cuKelmFormat_SGM, cuKelmFormat_Kelm, cuKelmFormat_ZSG}) b->Arg(kind);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_DocumentWrite)->Apply(Kinds);
BENCHMARK(BM_DocumentRead)->Apply(Kinds);

}  // namespace
