// The text forms of boxes, connectors and explanations: what they write, what they read, and that a bad form
// changes nothing.
#include <gtest/gtest.h>

#include "DiagramTestSupport.h"
#include "Platform_Errors.h"
#include "Platform_Fonts.h"

namespace {

TEST(DiagramForms, BoxWritesItsGeometryAndRefusesAShortForm) {
  TTkActivityBox box;
  EXPECT_EQ(box.ToString(), "100,100,150,100,");

  box.FromString("-5,7,80,90,");
  EXPECT_EQ(box.ToString(), "-5,7,80,90,");

  // Each form gets a fresh note, so the default geometry afterwards proves that nothing was
  // stored. In "10,20,x,40," two good numbers come before the bad one, and even those must not be
  // kept.
  for (const char* bad : {"10,20,", "10,20,x,40,", "", "1,2,3,4"}) {
    TTkNote note;
    // The conversion to std::string makes this compare the characters; two char pointers would
    // compare addresses.
    if (std::string(bad) == "1,2,3,4") {
      // The last token needs no comma after it.
      note.FromString(bad);
      EXPECT_EQ(note.ToString(), "1,2,3,4,");
      continue;
    }
    EXPECT_THROW(note.FromString(bad), platform::EConvertError) << bad;
    EXPECT_EQ(note.ToString(), "100,100,150,100,") << bad;
  }
}

struct TConnectorFixture : TDiagramFixture {
  TConnectorFixture() {
    A = D->AddActivity(100, 100, 150, 100);
    B = D->AddActivity(400, 100, 150, 100);
    C = D->AddConnector(A, B, false);
  }
  TTkActivityBox* A;
  TTkActivityBox* B;
  TTkConnector* C;
};

TEST(DiagramForms, ConnectorReadsAnchorsOffsetsAndBendPoints) {
  TConnectorFixture f;
  EXPECT_EQ(f.C->ToString(), "50 50,50 50,0 0,");

  // The form holds the start anchor, the end anchor and the label offset, then any bend points.
  // With three pairs there are none, so only the two end vertices remain.
  f.C->FromString("30 40,60 70,-5 -7,");
  EXPECT_EQ(f.C->Vertices.size(), 2u);
  EXPECT_EQ(f.C->Vertices.front()->AnchorX, 30);
  EXPECT_EQ(f.C->Vertices.front()->AnchorY, 40);
  EXPECT_EQ(f.C->Vertices.back()->AnchorX, 60);
  EXPECT_EQ(f.C->Vertices.back()->AnchorY, 70);
  EXPECT_EQ(f.C->Label->OffsetX, -5);
  EXPECT_EQ(f.C->Label->OffsetY, -7);

  // Two bend points round-trip; reading the form again replaces them rather than adding two more.
  const std::string form = "10 20,90 80,3 4,300 50,320 260,";
  f.C->FromString(form);
  f.C->FromString(form);
  // Two ends plus two bend points make four, with the bend points at indexes 1 and 2. The form
  // names no boxes, so the ends must stay attached to A and B.
  ASSERT_EQ(f.C->Vertices.size(), 4u);
  EXPECT_EQ(f.C->Vertices[1]->X, 300);
  EXPECT_EQ(f.C->Vertices[2]->Y, 260);
  EXPECT_EQ(f.C->Vertices.front()->Obj, f.A);
  EXPECT_EQ(f.C->Vertices.back()->Obj, f.B);
  EXPECT_EQ(f.C->ToString(), form);

  // A bad pair anywhere leaves the connector as it was.
  std::string many = "50 50,50 50,0 0,";
  // Every pair here is well formed, so the number of bend points alone must cause the refusal.
  for (int i = 0; i < 10001; ++i) many += "1 1,";
  // In order: no label pair, a pair with one number, a non-number, a value too large for a 32-bit
  // int, one that fits an int but is still refused, and too many points.
  for (const std::string& bad :
       {std::string("10 20,90 80,"), std::string("10 20,90,3 4,"), std::string("1 2,3 4,5 6,7 x,"),
        std::string("1 2,3 4,5 6,7 99999999999,"), std::string("1 2,3 4,5 6,7 20000000,"), many}) {
    EXPECT_THROW(f.C->FromString(bad), platform::EConvertError) << bad.substr(0, 40);
    EXPECT_EQ(f.C->ToString(), form) << bad.substr(0, 40);
  }
}

TEST(DiagramForms, ExplanationStyleAndArrowWords) {
  struct TCase {
    const char* Tail;
    AreaNoteStyle Beg, End;
    bool ArrowInd;
  };
  // An unknown begin word falls back to asRect and an unknown end word to asClear, while only
  // "true" among these words sets the arrow.
  const TCase cases[] = {
      {"asCircle,asRect,true,", asCircle, asRect, true},
      {"asOval,asRect,true,", asRect, asRect, true},
      {"asClear,xx,true,", asClear, asClear, true},
      {"asRect,asCircle,yes,", asRect, asCircle, false},
      {"", asRect, asClear, false},  // the form ends after the label pair
  };
  for (const TCase& c : cases) {
    TDiagramFixture f;
    // The explanation starts with circles at both ends and an arrow, so the fallback results
    // cannot be values left over from creation.
    TTkExpl* e = f->AddExpl(10, 10, 200, 200, asCircle, asCircle, true, platform::clRed, "Note");
    // Four numbers place the begin shape and four the end marker; the connector's three pairs
    // follow, then the style words. Those words must not be taken for bend points, hence two
    // vertices below.
    e->FromString(std::string("15,25,0,0,300,310,7,8,") + "20 30,40 50,1 2," + c.Tail);
    EXPECT_EQ(e->GetBegObjStyle(), c.Beg) << c.Tail;
    EXPECT_EQ(e->GetEndObjStyle(), c.End) << c.Tail;
    EXPECT_EQ(e->GetArrow(), c.ArrowInd) << c.Tail;
    EXPECT_EQ(e->Beg->Left, 15);
    EXPECT_EQ(e->Beg->Top, 25);
    EXPECT_EQ(e->End->ToString(), "300,310,7,8,");
    EXPECT_EQ(e->Connector->Vertices.size(), 2u) << c.Tail;
    EXPECT_EQ(e->Connector->Label->OffsetX, 1);
  }
}

TEST(DiagramForms, ExplanationRoundTripsWithBendPoints) {
  TDiagramFixture f;
  TTkExpl* e = f->AddExpl(10, 10, 200, 200, asRect, asClear, false, platform::clBlue, "Text");
  e->Connector->AddVertex(150, 60, 1, nullptr);
  e->Connector->AddVertex(170, 90, 2, nullptr);
  const std::string form = e->ToString();
  EXPECT_NE(form.find("150 60,170 90,asRect,asClear,false,"), std::string::npos) << form;

  // The copy starts with other positions and styles, so equal forms show that these were read. The
  // second read must leave four vertices, not six.
  TTkExpl* copy = f->AddExpl(0, 0, 50, 50, asCircle, asRect, true, platform::clBlue, "Text");
  copy->FromString(form);
  copy->FromString(form);
  EXPECT_EQ(copy->ToString(), form);
  EXPECT_EQ(copy->Connector->Vertices.size(), 4u);

  // An unreadable end-marker number changes nothing.
  const std::string before = copy->ToString();
  // The begin shape's 1,2,3,4 is valid and comes before the bad x, so the whole form must be
  // checked before anything moves.
  EXPECT_THROW(copy->FromString("1,2,3,4,5,x,7,8,50 50,50 50,0 0,"), platform::EConvertError);
  EXPECT_EQ(copy->ToString(), before);
}

// Texts 10 pixels a character wide and 40 high.
class TTallMetrics : public platform::IFontMetricsProvider {
 public:
  TTallMetrics() {
    m_.Height = 40;
    m_.Ascent = 30;
    m_.Descent = 10;
    m_.Advance.fill(10);
  }
  // The font arguments are ignored, which makes text sizes independent of the installed fonts. The
  // result refers to a member, so the provider must outlive its users.
  const platform::TFontMetrics& Metrics(std::string_view, int, bool, bool) override { return m_; }

 private:
  platform::TFontMetrics m_;
};

TEST(DiagramForms, CalloutBeginShapeIsSizedToItsText) {
  TTallMetrics metrics;
  platform::TScopedMetricsProvider scope(metrics);
  TDiagramFixture f;
  // Three characters at 10 pixels make the text 30 x 40. A circle has to enclose its diagonal,
  // sqrt(900 + 1600) = 50, plus 2.
  TTkExplBeg* circle = f->AddExplBeg(0, 0, asCircle, "abc", platform::clBlack);
  EXPECT_EQ(circle->Width, 52);  // trunc(sqrt(30^2 + 40^2)) + 2
  EXPECT_EQ(circle->Height, 52);
  TTkExplBeg* rect = f->AddExplBeg(0, 0, asRect, "abc", platform::clBlack);
  // A rectangle needs only the text's own extent plus 2 each way: 30 + 2 and 40 + 2.
  EXPECT_EQ(rect->Width, 32);
  EXPECT_EQ(rect->Height, 42);
  // The canvas keeps its own font height.
  EXPECT_EQ(f->ActiveCanvas->Font.Size, platform::TCanvasFont{}.Size);
}

}  // namespace
