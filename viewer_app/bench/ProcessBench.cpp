// The process viewer on a generated process: a chain of activities, each joined to the next through a
// synchronisation bar and offered a way back, the start at the last one. Building the page list, and one page.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ProcessViewerUnit.h"

namespace {

std::unique_ptr<TXMLElement> Chain(int steps) {
  auto illustration = std::make_unique<TXMLElement>();
  illustration->SetFAttr("name", "process");
  TXMLElement* process = illustration->AddItem();
  TXMLElement* positions[6];
  for (TXMLElement*& p : positions) p = process->AddItem();
  const auto add = [](TXMLElement* parent, const char* name, const std::string& id) {
    TXMLElement* e = parent->AddItem();
    e->SetFElementName(name);
    e->SetFAttr("id", id);
    return e;
  };
  const auto connect = [&](const std::string& from, const std::string& to) {
    TXMLElement* c = add(positions[4], "connector", from + ">" + to);
    c->SetFAttr("from", from);
    c->SetFAttr("to", to);
  };
  for (int i = 0; i < steps; ++i) {
    const std::string a = "A" + std::to_string(i), s = "S" + std::to_string(i);
    add(positions[0], "activity", a);
    add(positions[2], "sync", s);
    connect(a, s);
    connect(s, "A" + std::to_string((i + 1) % steps));
    if (i) connect(a, "A" + std::to_string(i - 1));
  }
  add(positions[5], "start", "ST");
  connect("ST", "A" + std::to_string(steps - 1));
  return illustration;
}

void BM_BuildPages(benchmark::State& state) {
  const auto illustration = Chain(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(BuildPages(illustration->GetFItems(0)));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildPages)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
