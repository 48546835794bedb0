// The history of visited data modules: the engine's rules, and the window's menus and buttons over it.
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "BFEngineUnit.h"
#include "ViewerTestSupport.h"

using namespace viewer_test;

namespace {

// Each row replays its visits on a fresh engine. A visit to the entry just before or after the
// current one only moves the position; another ID is inserted after the current entry and the
// forward entries stay. In "back twice, then D" the visits to B and A move from 2 to 0, then D
// goes in at 1, giving A, D, B, C.
TEST(BFEngine, Visits) {
  const struct {
    const char* Name;
    TStrings Visits;
    TStrings Entries;
    // An index into Entries; it is 0 for an empty history too, so it does not tell "empty" from
    // "at the first entry".
    int Current;
    // Both lists run from the nearest entry outwards, so the back list is in reverse order of
    // Entries.
    TStrings Back, Forward;
  } cases[] = {
      {"empty", {}, {}, 0, {}, {}},
      {"one", {"A"}, {"A"}, 0, {}, {}},
      {"the current again", {"A", "B", "B"}, {"A", "B"}, 1, {"A"}, {}},
      {"three", {"A", "B", "C"}, {"A", "B", "C"}, 2, {"B", "A"}, {}},
      {"back twice, then D", {"A", "B", "C", "B", "A", "D"}, {"A", "D", "B", "C"}, 1, {"A"}, {"B", "C"}},
      {"back then forward", {"A", "B", "C", "B", "C"}, {"A", "B", "C"}, 2, {"B", "A"}, {}},
      {"not the nearest: inserted", {"A", "B", "C", "A"}, {"A", "B", "C", "A"}, 3, {"C", "B", "A"}, {}},
  };
  for (const auto& c : cases) {
    TBFEngine h;
    for (const auto& id : c.Visits) h.Visit(id);
    EXPECT_EQ(h.Entries(), c.Entries) << c.Name;
    EXPECT_EQ(h.Current(), c.Current) << c.Name;
    EXPECT_EQ(h.BackList(), c.Back) << c.Name;
    EXPECT_EQ(h.ForwardList(), c.Forward) << c.Name;
    EXPECT_EQ(h.CanBack(), !c.Back.empty()) << c.Name;
    EXPECT_EQ(h.CanForward(), !c.Forward.empty()) << c.Name;
    EXPECT_EQ(h.PreviousID(), c.Back.empty() ? "" : c.Back.front()) << c.Name;
  }
}

TEST(BFEngine, ListsHoldTheTenNearest) {
  TBFEngine h;
  // Leaves N13 current with 13 entries behind it; the back list keeps N12 down to N3 and omits N2,
  // N1 and N0.
  for (int i = 0; i < 14; ++i) h.Visit("N" + std::to_string(i));
  const TStrings back = h.BackList();
  ASSERT_EQ(back.size(), 10u);
  EXPECT_EQ(back.front(), "N12");
  EXPECT_EQ(back.back(), "N3");
  // Each ID is the entry just before the current one, so these visits move the position from 13 to
  // 0 and add nothing.
  for (int i = 12; i >= 0; --i) h.Visit("N" + std::to_string(i));  // back to the start
  EXPECT_EQ(h.Current(), 0);
  const TStrings forward = h.ForwardList();
  ASSERT_EQ(forward.size(), 10u);
  EXPECT_EQ(forward.front(), "N1");
  EXPECT_EQ(forward.back(), "N10");
}

TStrings MenuTexts(QMenu* menu) {
  TStrings out;
  for (QAction* a : menu->actions()) out.push_back(Text(a->text()));
  return out;
}

TEST_F(BrowserFixture, MenusAndButtons) {
  namespace id = samples::sample_ids;
  Start();  // the first data module: A
  const std::string A = W(u8"Введение"), B = W(u8"Меры безопасности"), C = W(u8"Перечень инструмента"),
                    D = W(u8"Описание и работа");
  Follow(std::string("IETM:") + std::string(id::Safety));
  Follow(std::string("IETM:") + std::string(id::Tools));
  EXPECT_EQ(MenuTexts(form->BackPopupMenu), (TStrings{B, A}));
  EXPECT_TRUE(form->BackButton->isEnabled());
  EXPECT_FALSE(form->ForwardButton->isEnabled());

  // The handler is called directly here and through the button's click below; either way the shown
  // data module changes only on the timer's tick.
  form->BackButtonClick();  // only queues
  EXPECT_EQ(Current(), id::Tools);
  form->LinkTimerTimer();
  EXPECT_EQ(Current(), id::Safety);
  form->BackButton->click();
  form->LinkTimerTimer();
  EXPECT_EQ(Current(), id::Introduction);
  EXPECT_FALSE(form->BackButton->isEnabled());
  EXPECT_EQ(MenuTexts(form->FwdPopupMenu), (TStrings{B, C}));

  // Followed from position 0, so it lands between A and B. The bare ID is stored with the "IETM:"
  // prefix, like the others.
  Follow(std::string(id::Description));
  EXPECT_EQ(form->History()->Entries(),
            (TStrings{"IETM:" + std::string(id::Introduction), "IETM:" + std::string(id::Description),
                      "IETM:" + std::string(id::Safety), "IETM:" + std::string(id::Tools)}));
  EXPECT_EQ(MenuTexts(form->BackPopupMenu), (TStrings{A}));
  EXPECT_EQ(MenuTexts(form->FwdPopupMenu), (TStrings{B, C}));
  EXPECT_TRUE(form->ForwardButton->isEnabled());
  form->ForwardButtonClick();
  form->LinkTimerTimer();
  EXPECT_EQ(Current(), id::Safety);

  // A menu item further back is visited anew, inserted after the current entry.
  form->FwdPopupMenu->actions().front()->trigger();  // C
  form->LinkTimerTimer();
  // C is current at position 3, so A at position 0 is no neighbour and is added at 4; the entries
  // become A, D, B, C, A.
  form->BackPopupMenu->actions().back()->trigger();  // A
  form->LinkTimerTimer();
  EXPECT_EQ(Current(), id::Introduction);
  EXPECT_EQ(form->History()->Current(), 4);
  EXPECT_EQ(MenuTexts(form->BackPopupMenu), (TStrings{C, B, D, A}));
  (void)D;
}

TEST_F(BrowserFixture, PageButtonsTurnToTheNeighbours) {
  namespace id = samples::sample_ids;
  Start();
  // The next page opens although the history has no forward entry yet: these buttons go by the
  // publication's order.
  form->PageFwdButton->click();
  form->LinkTimerTimer();
  EXPECT_EQ(Current(), id::Safety);
  EXPECT_TRUE(form->PageBackButton->isEnabled());
  form->PageBackButton->click();
  form->LinkTimerTimer();
  EXPECT_EQ(Current(), id::Introduction);
  Follow(std::string(id::Catalogue));  // the last one
  EXPECT_TRUE(form->PageBackButton->isEnabled());
  EXPECT_FALSE(form->PageFwdButton->isEnabled());
}

}  // namespace
