// The code editor on a large codification: 8 fields of 1,000 values each, every value of a field after the first
// going with one value of the field before it. Figures: SetDocument and Load of the realization (id index,
// parts, dependency matrix, order, 8 edits), and one value list built and shown (the first field's 1,000 values,
// and the last field's 1,000 candidates filtered down by the chosen value before it). Goal: each within 50 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "Kavr_Codification_Components.h"
#include "XMLUnit.h"
#include "BenchApplication.h"

namespace {

constexpr int kFields = 8;
constexpr int kValues = 1000;

std::unique_ptr<TXMLElement> LargeCodification() {
  auto root = std::make_unique<TXMLElement>();
  root->SetFElementName("codification");
  TXMLElement* r = root->AddItem(-1);
  r->SetFElementName("realization");
  r->SetFAttr("id", "big");
  for (int f = 0; f < kFields; ++f) {
    if (f > 0) {
      TXMLElement* sep = r->AddItem(-1);
      sep->SetFElementName("separator");
      sep->SetFAttr("type", "-");
    }
    TXMLElement* field = r->AddItem(-1);
    field->SetFElementName("field");
    field->SetFAttr("id", "f" + std::to_string(f));
    field->SetFAttr("fieldid", "Field " + std::to_string(f));
    field->SetFAttr("fieldmask", "XXXX");
    TXMLElement* values = field->AddItem(-1);
    values->SetFElementName("values");
    for (int v = 0; v < kValues; ++v) {
      TXMLElement* value = values->AddItem(-1);
      value->SetFElementName("value");
      value->SetFAttr("id", "v" + std::to_string(f) + "_" + std::to_string(v));
      value->SetFAttr("fixvalue", std::to_string(1000 + v).substr(0, 4));
      value->SetFAttr("namer", "Value " + std::to_string(v) + " of field " + std::to_string(f));
      value->SetFAttr("descriptionr", "A longer description of value " + std::to_string(v));
      if (f > 0) {
        TXMLElement* ref = value->AddItem(-1);
        ref->SetFElementName("valueref");
        ref->SetFAttr("ref", "v" + std::to_string(f - 1) + "_" + std::to_string(v % 10));
      }
    }
  }
  return root;
}

TXMLElement* Document() {
  static std::unique_ptr<TXMLElement> doc = LargeCodification();
  return doc.get();
}

void BM_SetDocumentAndLoad(benchmark::State& state) {
  EnsureBenchApplication();
  QWidget window;
  auto* editor = new TKavrCodeEditor(&window);
  editor->resize(600, 40);
  for (auto _ : state) {
    editor->SetDocument(Document());
    if (!editor->Load("big", "2::f0::v0_3::IdRef::1003::0")) state.SkipWithError("not loaded");
    benchmark::DoNotOptimize(editor->Edits().size());
  }
}
BENCHMARK(BM_SetDocumentAndLoad)->Unit(benchmark::kMillisecond);

void BM_ListBuild(benchmark::State& state) {
  EnsureBenchApplication();
  QWidget window;
  auto* editor = new TKavrCodeEditor(&window);
  editor->resize(600, 40);
  window.show();
  editor->SetDocument(Document());
  std::string states;
  for (int f = 0; f + 1 < kFields; ++f)
    states += "::f" + std::to_string(f) + "::v" + std::to_string(f) + "_3::IdRef::1003::0";
  editor->Load("big", "2" + states);
  TKavrCodeEdit* edit = editor->Edits().at(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    bool handled = false;
    editor->DoPopup(edit, QPoint(), handled);
    benchmark::DoNotOptimize(editor->PopupForm()->ItemCount());
    state.PauseTiming();
    editor->PopupForm()->hide();
    state.ResumeTiming();
  }
  state.counters["items"] = editor->PopupForm()->ItemCount();
}
BENCHMARK(BM_ListBuild)->Arg(0)->Arg(kFields - 1)->Unit(benchmark::kMillisecond);

}  // namespace
