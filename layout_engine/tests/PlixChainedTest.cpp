// Chained incremental builds: two identical documents get the same edits one after another; one is only ever
// rebuilt incrementally, the other globally after every edit. After each step the debug dumps, the widths needed
// before each line and float, the content widths, the float bands, the revision intervals and the count of empty
// slots of both must agree. Errors in an incremental build therefore pile up instead of being wiped out by a global
// build in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "PlixTestSupport.h"
#include "Plix_SDK_PlixBuilder.h"

using namespace plix_test;

namespace {

TUModification Global() { return CreateTUModification(pkModification_Global, nullptr, 0, false, false, 0); }

// One document with its layout.
struct Side {
  TUPtr<TUDocument> doc = kelm_test::NewDocument();
  kelm_test::KelmBuilder b{doc.get()};
  TVDocument vdoc;
  TPlixBuilder builder;
  std::vector<TUChars*> runs;  // the runs the edits work on, in the order the fixture made them
  std::vector<TUObject*> objects;
  std::vector<TUModificationKind> reports;  // what each build told the host

  explicit Side(double pageWidth) {
    builder.OnCommonBuild = [this](TPlixBuilder*, TUModificationKind k) { reports.push_back(k); };
    vdoc.PreciseMetrics = false;
    vdoc.EOPChar = '\xB6';
    builder.VDocument = &vdoc;
    builder.UDocument = doc.get();
    builder.PageWidth = pageWidth;
    builder.MainTopMargin = builder.MainBottomMargin = builder.MainLeftMargin = builder.MainRightMargin = 10;
    builder.OnParseRevisionString = [](const std::string& s, std::vector<std::string>& list) {
      std::stringstream in(s);
      for (std::string k; std::getline(in, k, ',');) list.push_back(k);
    };
    vdoc.RevisionActive = "R1";
  }
  TUParagraph* Para(std::initializer_list<std::string_view> texts) {
    TUParagraph* p = b.Paragraph(doc.get(), texts);
    for (TUFragment* f : p->Fragments)
      if (auto* c = dynamic_cast<TUChars*>(f); c && !TUEdit::IsEop(c)) runs.push_back(c);
    return p;
  }
  TUImage* Float(TUParagraph* p, double w, double h, TUFloatType side, int index = -1) {
    return FloatingPicture(b, p, w, h, side, index);
  }
  TUTable* Table(TUParagraph* p, const std::vector<std::vector<std::string>>& texts, double colWidth) {
    TUTable* t = BorderedTable(b, p, texts, colWidth);
    for (TURow* r : t->Rows)
      for (TUCell* c : r->Cells)
        for (TUAreaPart* part : c->Parts)
          if (auto* cp = dynamic_cast<TUParagraph*>(part))
            for (TUFragment* f : cp->Fragments)
              if (auto* ch = dynamic_cast<TUChars*>(f); ch && !TUEdit::IsEop(ch)) runs.push_back(ch);
    return t;
  }
  void Build(const TUModification& m) { builder.BuildVDocument(m); }
};

void Line(std::string& s, const std::string& path, const char* what, double v) {
  s += path + " " + what + " " + platform::FloatToStr(v) + "\n";
}

void Bands(std::string& s, const std::string& path, const char* side, const TEdgeStateArray* e) {
  if (!e) return;
  for (int i = 0; i < e->Count(); ++i) {
    const TEdgeState* st = (*e)[i];
    s += path + " " + side + " " + platform::FloatToStr(st->Left) + " " + platform::FloatToStr(st->Right) + " " +
         platform::FloatToStr(st->Top) + " " + platform::FloatToStr(st->Bottom) + (st->Enabled ? " on" : " off") +
         "\n";
  }
}

// What the dump does not show, container by container.
void Extra(const TVContainer* c, const std::string& path, std::string& s, int& nils) {
  if (c->Kind != cvBlock_Line) {
    Line(s, path, "ContentWidth", c->ContentWidth);
    Line(s, path, "ContentHeight", c->ContentHeight);
  }
  if (c->WidthBefore != -1.0) Line(s, path, "WidthBefore", c->WidthBefore);
  Bands(s, path, "left", c->LeftFloats.get());
  Bands(s, path, "right", c->RightFloats.get());
  for (std::size_t i = 0; i < c->Contents.size(); ++i) {
    const TVBlock* b = c->Contents[i];
    if (!b) {
      ++nils;
      continue;
    }
    if (auto* cc = dynamic_cast<const TVContainer*>(b)) Extra(cc, path + "/" + std::to_string(i), s, nils);
  }
}

std::string State(Side& side) {
  std::string s = side.vdoc.DumpToString();
  int nils = 0;
  if (side.vdoc.MainBlock) Extra(side.vdoc.MainBlock.get(), "", s, nils);
  s += "nil slots " + std::to_string(nils) + "\n";
  if (side.vdoc.RevisionIntervals)
    for (const PVRevisionInterval& r : *side.vdoc.RevisionIntervals) {
      s += "revision " + platform::FloatToStr(r->Top) + " " + platform::FloatToStr(r->Bottom) +
           (r->Active ? " active" : "") + " :";
      for (const std::string& k : r->RevisionList) s += " " + k;
      s += "\n";
    }
  return s;
}

// The first line where two states differ, with a few lines around it.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::stringstream sa(a), sb(b);
  std::string la, lb;
  int n = 0;
  while (true) {
    const bool ga = static_cast<bool>(std::getline(sa, la));
    const bool gb = static_cast<bool>(std::getline(sb, lb));
    ++n;
    if (!ga && !gb) return {};
    if (la != lb || ga != gb) return "line " + std::to_string(n) + ":\n  incremental: " + la + "\n  global:      " + lb;
  }
}

// An edit applied the same way to both sides: it changes the document and returns the modification to build.
using Edit = std::function<TUModification(Side&)>;

// The band index of a container as it stands, against one built anew for the same children.
::testing::AssertionResult IndexAgreesWithFresh(TVContainer* c) {
  const TVBandIndex* x = c->BandIndexNow();
  if (!x) return ::testing::AssertionSuccess();
  const std::vector<double> maxBottom = x->MaxBottom, minTop = x->MinTop;
  plix::LayoutTreeChanged();
  const TVBandIndex* fresh = c->BandIndexNow();
  if (fresh && fresh->MaxBottom == maxBottom && fresh->MinTop == minTop) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the band index differs from one built anew";
}

struct Pair {
  Side inc, glob;
  bool drawn = false;
  double viewTop = 0;
  explicit Pair(double pageWidth) : inc(pageWidth), glob(pageWidth) {}
  void Make(const std::function<void(Side&)>& fixture) {
    fixture(inc);
    fixture(glob);
    inc.Build(Global());
    glob.Build(Global());
    Draw(inc);
  }
  void Draw(Side& s) {
    if (!drawn) return;
    s.vdoc.ResizeView(300, 150);
    s.vdoc.Scale_PPL = 1.0;
    s.vdoc.YPos = viewTop;
    s.vdoc.Render(false);
  }
  // The state to compare: a drawn side's dump without the places of earlier draws, which only the side drawn
  // again and again keeps.
  std::string Layout(Side& s) const {
    std::string all = State(s);
    if (!drawn) return all;
    std::stringstream in(all);
    std::string out;
    for (std::string line; std::getline(in, line);) {
      if (line.find("<ViewCoords") != std::string::npos) continue;
      if (const auto at = line.find("  LastBaseX = "); at != std::string::npos) line = line.substr(0, at);
      out += line + "\n";
    }
    return out;
  }
  // The blocks of the last draw: where each visible one was put, in tree order.
  static std::string Visible(Side& s) {
    std::string out;
    std::function<void(const TVBlock*, const std::string&)> walk = [&](const TVBlock* b, const std::string& path) {
      if (b->LastVisible)
        out += path + " " + std::to_string(b->LastPxX) + "," + std::to_string(b->LastPxY) + " " +
               std::to_string(b->LastPxWidth) + "x" + std::to_string(b->LastPxHeight) + "\n";
      if (const TVContainer* c = b->AsContainer())
        for (std::size_t i = 0; i < c->Contents.size(); ++i)
          if (c->Contents[i]) walk(c->Contents[i], path + "/" + std::to_string(i));
    };
    walk(s.vdoc.MainBlock.get(), "");
    return out;
  }
  // True when both agree after the edit. Drawn sides are drawn after it (the incremental one through the updated
  // band index and the range of its last draw), so the boxes and visibility of the last draw agree too.
  ::testing::AssertionResult Step(const Edit& edit) {
    inc.Build(edit(inc));
    edit(glob);
    glob.Build(Global());
    Draw(inc);
    Draw(glob);
    const std::string a = Layout(inc), b = Layout(glob);
    if (a != b) return ::testing::AssertionFailure() << FirstDifference(a, b);
    if (drawn && inc.vdoc.MainBlock) {
      const std::string va = Visible(inc), vb = Visible(glob);
      if (va != vb) return ::testing::AssertionFailure() << "last draw: " << FirstDifference(va, vb);
      if (inc.vdoc.ShownView->Image() != glob.vdoc.ShownView->Image() || inc.vdoc.View->Image() != glob.vdoc.View->Image())
        return ::testing::AssertionFailure() << "the frames differ";
      if (auto r = IndexAgreesWithFresh(inc.vdoc.MainBlock.get()); !r) return r;
      Draw(inc);  // the next edit starts from a drawn tree
    }
    return ::testing::AssertionSuccess();
  }
};

TUModification Insert(TUFragment* f, int index) {
  return CreateTUModification(pkModification_Insert, f, index, false, false, 0);
}

Edit TypeAt(std::size_t run, int pos, std::string text) {
  return [=](Side& s) {
    TUChars* r = s.runs.at(run);
    const int p = std::clamp(pos, 0, static_cast<int>(r->Text.size()));
    r->Text.insert(static_cast<std::size_t>(p), text);
    return Insert(r, p - 1);
  };
}

Edit EraseAt(std::size_t run, int pos, int count) {
  return [=](Side& s) {
    TUChars* r = s.runs.at(run);
    const int n = static_cast<int>(r->Text.size());
    const int p = std::clamp(pos, 1, std::max(n - 1, 1));
    r->Text.erase(static_cast<std::size_t>(std::min(p, n)), static_cast<std::size_t>(std::max(0, count)));
    return CreateTUModification(pkModification_Delete, r, p - 1, false, false, 0);
  };
}

const char kText[] = "one two three four five six seven eight nine ten eleven twelve";

// A right float anchored after the first line's words, so that placing it pushes the anchor to the second line.
void AnchorMovedByFloat(Side& s) {
  s.Para({"first paragraph"});
  TUParagraph* p = s.Para({"aaaa bbbb cccc dddd eeee ffff ", "gggg hhhh iiii jjjj kkkk llll mmmm nnnn"});
  s.Float(p, 80, 40, cuFloat_Right, 1);
  s.Para({kText});
}

// The fixture of the issue: typing in the paragraph above a float whose anchor moved keeps the float, and later
// edits in the float's paragraph find its container where it is.
TEST(ChainedBuilds, AFloatWhoseAnchorMovedSurvivesTypingAbove) {
  Pair p(300);
  p.Make(AnchorMovedByFloat);
  TUParagraph* para = static_cast<TUParagraph*>(p.inc.doc->Parts[1]);
  auto* img = static_cast<TUImage*>(para->Fragments[1]);
  ASSERT_TRUE(img->VBlocks && img->VBlocks->size() == 2);
  TVBlock* anchor = (*img->VBlocks)[0];
  ASSERT_TRUE(anchor->Parent);
  TVContainer* main = p.inc.vdoc.MainBlock.get();
  ASSERT_NE(anchor->Parent, main->Contents[static_cast<std::size_t>(GetStartVBlockIndex(main, para))])
      << "the fixture must move the anchor off the paragraph's first line";
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(p.Step(TypeAt(0, 5, "x"))) << "typing above, step " << i;
    ASSERT_TRUE(img->VBlocks && img->VBlocks->size() == 2) << "the float lost its container";
    ASSERT_TRUE(p.Step(TypeAt(2, 3, "y"))) << "typing in the float's paragraph, step " << i;
  }
}

// Content wider than the page: long words, a wide table and a wide float.
void Overflowing(Side& s) {
  s.Para({"short words then averyveryverylongwordthatdoesnotfitonanyline and more"});
  TUParagraph* p = s.Para({"aa bb cc dd ee ff gg hh ii jj"});
  s.Float(p, 260, 30, cuFloat_Left, 0);
  s.Table(s.Para({"before table "}), {{"cell one", "cell two wide"}}, 130);
  s.Para({kText});
}

// A mixture: floats on both sides, revisions, a table with spans and alignments, a relative table.
void Mixture(Side& s) {
  for (int i = 0; i < 5; ++i) {
    TUParagraph* p = s.Para({kText});
    if (i == 1) s.Float(p, 40, 70, cuFloat_Left);
    if (i == 2) {
      p->Revision = "R1,R2";
      s.Float(p, 50, 30, cuFloat_Right, 0);
    }
    if (i == 3) p->Revision = "R3";
  }
  TUTable* t = s.Table(s.Para({"table"}), {{"aa bb cc", "dd"}, {"ee", "ff gg"}, {"hh", "ii"}}, 70);
  kelm_test::Span(t, 1, 0, 2, 1);
  t->GetCell(0, 1)->VCellAlign = cuVCellAlign_Bottom;
  t->GetCell(1, 1)->VCellAlign = cuVCellAlign_Middle;
  TUParagraph* last = s.Para({kText});
  last->Revision = "R1";
  s.Para({"tail words here"});
}

// A long main container (far more lines than a container walked whole holds) with floats on both sides, a table
// and revisions: its band index is updated for the range an edit lays again.
void Long(Side& s) {
  for (int i = 0; i < 30; ++i) {
    TUParagraph* p = s.Para({kText});
    if (i == 4) s.Float(p, 40, 70, cuFloat_Left);
    if (i == 11) s.Float(p, 50, 30, cuFloat_Right, 0);
    if (i == 17) p->Revision = "R1";
    if (i == 20) s.Table(s.Para({"table"}), {{"aa bb cc", "dd"}, {"ee", "ff gg"}}, 70);
  }
}

struct Fixture {
  const char* name;
  double pageWidth;
  std::function<void(Side&)> make;
  bool drawn = false;  // both sides are drawn after every build, the view at a place the seed picks
};

const Fixture kFixtures[] = {
    {"AnchorMovedByFloat", 300, AnchorMovedByFloat},
    {"Overflowing", 200, Overflowing},
    {"Mixture", 260, Mixture},
    {"Long", 260, Long, true},
};

struct Seeded {
  Fixture fixture;
  unsigned seed;
};

std::vector<Seeded> Seeds() {
  std::vector<Seeded> out;
  for (const Fixture& f : kFixtures)
    for (unsigned s = 1; s <= 12; ++s) out.push_back({f, s});
  return out;
}

void PrintTo(const Seeded& s, std::ostream* os) { *os << s.fixture.name << " seed " << s.seed; }

class ChainedEdits : public ::testing::TestWithParam<Seeded> {};

// Random typing, deleting, new and deleted paragraphs; the incremental side is never rebuilt globally.
TEST_P(ChainedEdits, IncrementalAgreesWithGlobal) {
  const Seeded& param = GetParam();
  Pair p(param.fixture.pageWidth);
  p.drawn = param.fixture.drawn;
  p.viewTop = 100.0 * (param.seed % 4);
  p.Make(param.fixture.make);
  unsigned seed = param.seed;
  auto next = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const char* const inserts[] = {"x", "ab ", " cd", "longer words here ", " ", "wordwithoutanyblankinside"};
  for (int i = 0; i < 40; ++i) {
    const std::size_t ri = next(static_cast<unsigned>(p.inc.runs.size()));
    TUChars* r = p.inc.runs[ri];
    auto* para = static_cast<TUParagraph*>(r->Parent);
    const bool inMain = dynamic_cast<TUDocument*>(para->Parent) != nullptr;
    const int at = inMain ? p.inc.doc->Parts.IndexOf(para) : -1;
    const int len = static_cast<int>(r->Text.size());
    const unsigned what = next(12);
    Edit e;
    std::string label;
    if (inMain && at > 0 && p.inc.doc->Parts.Count() > 3 && what == 0) {
      // The paragraph goes (unless it holds a table); the change starts at the end of the one before.
      bool table = false;
      for (TUFragment* f : para->Fragments) table = table || dynamic_cast<TUTable*>(f);
      if (table) continue;
      label = "delete paragraph " + std::to_string(at);
      e = [at](Side& s) {
        auto* gone = static_cast<TUParagraph*>(s.doc->Parts[at]);
        auto* prev = static_cast<TUParagraph*>(s.doc->Parts[at - 1]);
        TUFragment* before = prev->Fragments[prev->Fragments.Count() - 1];
        for (TUFragment* f : prev->Fragments)
          if (auto* c = dynamic_cast<TUChars*>(f); c && !TUEdit::IsEop(c)) before = c;
        for (TUFragment* f : gone->Fragments) s.runs.erase(std::remove(s.runs.begin(), s.runs.end(), f), s.runs.end());
        FreeUObject(gone);
        auto* c = dynamic_cast<TUChars*>(before);
        if (c && !TUEdit::IsEop(c))
          return CreateTUModification(pkModification_Delete, c, static_cast<int>(c->Text.size()) - 1, false, false,
                                      0);
        return CreateTUModification(pkModification_Delete, before, 0, false, false, 0);
      };
    } else if (inMain && at >= 0 && what == 1) {
      const char* text = inserts[next(6)];
      const bool clear = next(2) == 0;
      label = std::string("new paragraph after ") + std::to_string(at);
      e = [at, text, clear](Side& s) {
        auto* prev = static_cast<TUParagraph*>(s.doc->Parts[at]);
        TUParagraph* np = s.b.Paragraph(s.doc.get(), {text}, true, at + 1);
        np->Clear = clear;
        // Kept at the end of the list so that both sides number their runs alike.
        s.runs.push_back(static_cast<TUChars*>(np->Fragments[0]));
        return Insert(prev->Fragments[prev->Fragments.Count() - 1], 0);
      };
    } else if (inMain && at == 0 && what == 2) {
      const char* text = inserts[next(6)];
      label = "typing at the area start";
      e = [ri, text](Side& s) {
        s.runs[ri]->Text.insert(0, text);
        return Insert(s.runs[ri], -1);
      };
    } else if (len > 3 && what < 6) {
      const int pos = 1 + static_cast<int>(next(static_cast<unsigned>(len - 1)));
      const int count = std::min(1 + static_cast<int>(next(8)), len - pos);
      label = "erase " + std::to_string(count) + " at " + std::to_string(pos);
      e = EraseAt(ri, pos, count);
    } else {
      const int pos = 1 + static_cast<int>(next(static_cast<unsigned>(std::max(len, 1))));
      const char* text = inserts[next(6)];
      label = std::string("type \"") + text + "\" at " + std::to_string(pos);
      e = TypeAt(ri, pos, text);
    }
    ASSERT_TRUE(p.Step(e)) << "edit " << i << ": " << label << " in run " << ri;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChainedEdits, ::testing::ValuesIn(Seeds()),
                         [](const ::testing::TestParamInfo<Seeded>& info) {
                           return std::string(info.param.fixture.name) + "_" + std::to_string(info.param.seed);
                         });

}  // namespace

namespace {

// A cell's absolute block deleted by an edit: the next incremental build of the cell drops its container without
// looking at the freed block, and agrees with a global build.
TEST(ChainedBuilds, ADeletedAbsoluteLeavesItsCell) {
  Pair p(300);
  p.Make([](Side& s) {
    TUTable* t = s.Table(s.Para({"before"}), {{"aa bb", "cc dd"}}, 120);
    for (TUAnchorType a : {cuAnchor_LeftTop, cuAnchor_RightBottom}) {
      TUPtr<TUImage> img = s.b.NewMedia<TUImage>("");
      img->Width = CreateTUSize(cuSize_Abs, 10);
      img->Height = CreateTUSize(cuSize_Abs, 8);
      s.b.Absolute(t->GetCell(0, 1), std::move(img), a, 2, 3);
    }
    s.b.Paragraph(t->GetCell(0, 1), {"second paragraph"});
    s.objects.push_back(t->GetCell(0, 1));
    s.Para({"after"});
  });
  for (int gone = 0; gone < 2; ++gone) {
    ASSERT_TRUE(p.Step([](Side& s) {
      auto* cell = static_cast<TUCell*>(s.objects[0]);
      FreeUObject(cell->Absolutes[0]);
      // Deleting a word of the first paragraph moves the second one up past the absolutes' slots.
      auto* run = static_cast<TUChars*>(static_cast<TUParagraph*>(cell->Parts[0])->Fragments[0]);
      run->Text.erase(0, 3);
      return CreateTUModification(pkModification_Delete, run, 0, false, false, 0);
    })) << gone;
    EXPECT_EQ(p.inc.reports.back(), pkModification_Delete) << "the cell was not rebuilt incrementally";
    ASSERT_TRUE(p.Step(TypeAt(2, 1, " more words here to grow the row"))) << gone;
  }
}

}  // namespace

namespace {

// A revised paragraph deleted by an edit takes its revision interval along, with no host hook set; the next build
// never looks at the freed paragraph.
TEST(ChainedBuilds, ADeletedRevisedParagraphDropsItsInterval) {
  Side s(300);
  s.Para({kText});
  TUParagraph* revised = s.Para({kText});
  revised->Revision = "R1";
  s.Para({"after"})->Revision = "R2";
  s.Build(Global());
  ASSERT_TRUE(s.vdoc.RevisionIntervals);
  ASSERT_EQ(s.vdoc.RevisionIntervals->size(), 2u);
  FreeUObject(revised);
  ASSERT_EQ(s.vdoc.RevisionIntervals->size(), 1u);
  EXPECT_EQ((*s.vdoc.RevisionIntervals)[0]->RevisionList, std::vector<std::string>{"R2"});
  TUChars* run = s.runs[0];
  s.Build(CreateTUModification(pkModification_Delete, run, static_cast<int>(run->Text.size()) - 1, false, false, 0));
  EXPECT_EQ(s.reports.back(), pkModification_Delete);
  ASSERT_EQ(s.vdoc.RevisionIntervals->size(), 1u);
  // A host hook is still called after the builder dropped the interval.
  TUParagraph* third = static_cast<TUParagraph*>(s.doc->Parts[1]);
  int called = 0;
  s.builder.OnDestroyEx = [&](TUObject* o) { called += o == third; };
  s.Build(Global());
  FreeUObject(third);
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(s.vdoc.RevisionIntervals->empty());
}

}  // namespace
