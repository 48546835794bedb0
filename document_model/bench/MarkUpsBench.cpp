// Writing and reading a generated markup tree of about 200,000 elements in each of the three encodings, beside
// parsing the same tree written as XML with pugixml. Each benchmark reports the bytes of its encoded form processed
// per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "Kelm_SDK_Kelm_MarkUps.h"
#include "Platform_Numbers.h"
#include "Platform_Streams.h"
#include "Platform_Text.h"

namespace {

// A document-like tree: paragraphs of runs, with a table every 50 paragraphs.
TMMarkUp MakeTree() {
  TMMarkUp m;
  m.Name = "Kelm";
  m.Version = "4.7";
  // Elements of these names are written without an end tag, so the code below gives UChars and
  // UCol attributes but no children.
  m.EmptyElements = {"UChars", "UFile", "UCol"};
  m.Root = std::make_unique<TMElement>("UDocument");
  const std::string words = platform::Cp1251FromUtf8(u8"Проверьте затяжку болтов крепления кронштейна, ");
  int id = 1;
  int elements = 1;
  // The limit is tested once per paragraph, so the tree ends a little above it. A paragraph with
  // its five runs adds 6 elements and a table adds 24, which makes 324 for 50 paragraphs. After
  // 617 such groups the count is 1 + 617 * 324 = 199909, and 16 more paragraphs bring it to
  // 200005.
  for (int p = 0; elements < 200000; ++p) {
    TMElement& para = m.Root->NewChild("UParagraph");
    para.NewAttr("ID", platform::IntToStr(id++), qsPlain);
    para.NewAttr("Style", p % 3 ? "Normal" : "Heading2", qsQuoted);
    para.NewAttr("HAlign", p % 2 ? "Justify" : "Left", qsPlain);
    ++elements;
    for (int r = 0; r < 5; ++r) {
      TMElement& run = para.NewChild("UChars");
      run.NewAttr("ID", platform::IntToStr(id++), qsPlain);
      // The phrase is cut at 10 to 47 bytes, and 47 is its full length, as each character takes
      // one byte in this code page. For p = 1 and r = 2 the length is 10 + 33 = 43. The quotes
      // around the number put the delimiter inside a quoted value.
      run.NewAttr("Text", words.substr(0, 10 + (p * 7 + r * 13) % 38) + "\"" + platform::IntToStr(p) + "\"", qsQuoted);
      run.NewAttr("FontName", "Times New Roman", qsQuoted);
      run.NewAttr("FontSize", "16", qsPlain);
      if (r == 2) run.NewAttr("Bold", "1", qsPlain);
      ++elements;
    }
    if (p % 50 == 49) {
      TMElement& table = m.Root->NewChild("UTable");
      table.NewAttr("ID", platform::IntToStr(id++), qsPlain);
      table.NewChild("UCol").NewAttr("Width", "50%", qsPlain);
      table.NewChild("UCol").NewAttr("Width", "50%", qsPlain);
      elements += 3;
      for (int row = 0; row < 3; ++row) {
        TMElement& tr = table.NewChild("URow");
        ++elements;
        for (int c = 0; c < 2; ++c) {
          TMElement& cell = tr.NewChild("UCell");
          cell.NewAttr("ID", platform::IntToStr(id++), qsPlain);
          cell.NewChild("UParagraph").NewChild("UChars").NewAttr("Text", "cell", qsQuoted);
          elements += 3;
        }
      }
    }
  }
  return m;
}

const TMMarkUp& Tree() {
  // A function-local static is built once per process, so the writers, the readers and the XML
  // text all work from the same tree.
  static const TMMarkUp tree = MakeTree();
  return tree;
}

std::size_t CountElements(const TMElement& root) {
  std::size_t n = 0;
  // An explicit stack replaces recursion. The visiting order does not matter for a count, and the
  // root itself is included, so a leaf gives 1.
  std::vector<const TMElement*> work{&root};
  while (!work.empty()) {
    const TMElement* e = work.back();
    work.pop_back();
    ++n;
    for (const auto& c : e->Children) work.push_back(c.get());
  }
  return n;
}

std::string Encoded(void (TMMarkUp::*save)(platform::TStream&) const) {
  platform::TMemoryStream s;
  (Tree().*save)(s);
  return s.Bytes();
}

// Attribute values are written in double quotes, so an apostrophe or a > may stay as it is. Other
// bytes pass unchanged.
std::string Escaped(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The same tree as XML (attributes in double quotes, elements without children self-closed).
std::string Xml() {
  std::string out = "<?xml version=\"1.0\"?>\n";
  // Next is the index of the child to write next, which lets the loop resume a parent after a
  // child's whole subtree is done.
  struct TFrame {
    const TMElement* Element;
    std::size_t Next;
  };
  std::vector<TFrame> open;
  // Only an element with children gets a frame, and only a frame leads to an end tag; a leaf is
  // finished here.
  auto start = [&](const TMElement& e) {
    out += '<' + e.Name;
    for (const TMAttr& a : e.Attrs) out += ' ' + a.Name + "=\"" + Escaped(a.Value) + '"';
    if (e.Children.empty()) {
      out += "/>\n";
    } else {
      out += ">\n";
      open.push_back({&e, 0});
    }
  };
  start(*Tree().Root);
  while (!open.empty()) {
    // This reference dies when start() pushes a frame and the vector grows. Next is therefore
    // advanced before the call, and the loop then fetches the top frame again.
    TFrame& top = open.back();
    if (top.Next < top.Element->Children.size()) {
      start(*top.Element->Children[top.Next++]);
      continue;
    }
    out += "</" + top.Element->Name + ">\n";
    open.pop_back();
  }
  return out;
}

void Write(benchmark::State& state, void (TMMarkUp::*save)(platform::TStream&) const) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // A new stream for each pass makes the growth of its buffer part of the measured cost.
    platform::TMemoryStream s;
    (Tree().*save)(s);
    bytes += s.Size();
    benchmark::DoNotOptimize(s.Bytes().data());
  }
  state.SetBytesProcessed(bytes);
}

// Arg 0: reading includes freeing the tree, as a caller that loads, converts and drops a document pays it; arg 1:
// the tree is freed outside the timing.
void Read(benchmark::State& state, void (TMMarkUp::*save)(platform::TStream&) const,
          TMMarkUp (*load)(platform::TStream&)) {
  // The input is encoded before the loop, so writing it is not timed.
  platform::TMemoryStream s(Encoded(save));
  for (auto _ : state) {
    // Loading moves the position, so without the rewind the second pass would not start at the
    // beginning of the document.
    s.SetPosition(0);
    TMMarkUp m = load(s);
    benchmark::DoNotOptimize(m.Root.get());
    // With argument 0 the tree goes in the destructor of m at the end of the pass, while the clock
    // still runs.
    if (state.range(0)) {
      state.PauseTiming();
      m.Root.reset();
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * s.Size());
  state.counters["input_MB"] = static_cast<double>(s.Size()) / 1e6;
  state.counters["elements"] = static_cast<double>(CountElements(*Tree().Root));
}

void BM_TextWrite(benchmark::State& state) { Write(state, &TMMarkUp::SaveToASCIIStream); }
void BM_TextRead(benchmark::State& state) { Read(state, &TMMarkUp::SaveToASCIIStream, &TMMarkUp::CreateFromStream); }
void BM_BinaryWrite(benchmark::State& state) { Write(state, &TMMarkUp::SaveToBinaryStream); }
void BM_BinaryRead(benchmark::State& state) {
  Read(state, &TMMarkUp::SaveToBinaryStream, &TMMarkUp::CreateFromBinaryStream);
}
void BM_ZLibWrite(benchmark::State& state) { Write(state, &TMMarkUp::SaveToZLibSGMLStream); }
void BM_ZLibRead(benchmark::State& state) {
  Read(state, &TMMarkUp::SaveToZLibSGMLStream, &TMMarkUp::CreateFromZLibSGMLStream);
}

void BM_PugiXmlParse(benchmark::State& state) {
  const std::string xml = Xml();
  for (auto _ : state) {
    // The document is on the heap so that reset() can free it while the clock is stopped.
    // load_buffer parses a copy of its own, so the same text serves every pass.
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result r = doc->load_buffer(xml.data(), xml.size());
    if (!r) state.SkipWithError(r.description());
    benchmark::DoNotOptimize(doc->first_child());
    if (state.range(0)) {
      state.PauseTiming();
      doc.reset();
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(xml.size()));
  state.counters["input_MB"] = static_cast<double>(xml.size()) / 1e6;
}

BENCHMARK(BM_TextWrite)->Unit(benchmark::kMillisecond);
// Read asks for state.range(0), so each benchmark that calls it must be registered with an
// argument.
BENCHMARK(BM_TextRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZLibWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZLibRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiXmlParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
