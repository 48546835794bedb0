// The pool-backed lists of the blocks: an inline list behaves as a vector through its move from the block to pool
// storage and back, and a container's child list and page-break intervals go back to the pool with the layout.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Plix_SDK_BlockPool.h"
#include "Plix_SDK_PageBreaks.h"
#include "Plix_SDK_Plix.h"
#include "Plix_SDK_PoolList.h"

namespace {

struct TPair {
  int A = 0;
  double B = 0;
  bool operator==(const TPair&) const = default;
};

template <class L>
std::vector<TPair> Items(const L& List) {
  return std::vector<TPair>(List.begin(), List.end());
}

// Random edits of an inline list of three and of a vector side by side, the list checked after each: inserts at
// the front, middle and end (some of a value inside the list itself), erases of one and of ranges, resizes that
// grow with zeros and shrink, clears.
TEST(BlockPool, InlineListsFollowAVector) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(seed);
    plix::TInlineList<TPair, 3> list;
    std::vector<TPair> model;
    for (int step = 0; step < 400; ++step) {
      const int n = static_cast<int>(model.size());
      const auto pick = [&](int hi) { return std::uniform_int_distribution<int>(0, hi)(rng); };
      const TPair v{step, step * 0.5};
      switch (pick(9)) {
        case 0:
        case 1:
        case 2:
          list.push_back(v);
          model.push_back(v);
          break;
        case 3:
        case 4: {
          const int at = pick(n);
          if (n > 0 && pick(1)) {
            // The value inserted lies in the list itself, which may move.
            const auto k = static_cast<std::size_t>(pick(n - 1));
            const TPair inner = model[k];
            list.insert(list.begin() + at, list[k]);
            model.insert(model.begin() + at, inner);
          } else {
            EXPECT_EQ(*list.insert(list.begin() + at, v), v);
            model.insert(model.begin() + at, v);
          }
          break;
        }
        case 5:
          if (n > 0) {
            const int at = pick(n - 1);
            list.erase(list.begin() + at);
            model.erase(model.begin() + at);
          }
          break;
        case 6:
          if (n > 0) {
            const int from = pick(n), to = from + pick(n - from);
            EXPECT_EQ(list.erase(list.begin() + from, list.begin() + to), list.begin() + from);
            model.erase(model.begin() + from, model.begin() + to);
          }
          break;
        case 7: {
          const int size = pick(12);
          list.resize(static_cast<std::size_t>(size));
          model.resize(static_cast<std::size_t>(size));
          break;
        }
        case 8:
          if (pick(5) == 0) {
            list.clear();
            model.clear();
          }
          break;
        default:
          if (n > 0) {
            list.back().A += 1;
            model.back().A += 1;
          }
          break;
      }
      ASSERT_EQ(Items(list), model) << "seed " << seed << " step " << step;
      ASSERT_GE(list.capacity(), list.size());
    }
  }
}

// Pushing a list's own element while it moves out of the block keeps the value.
TEST(BlockPool, AnInlineListTakesItsOwnElementWhileGrowing) {
  plix::TInlineList<double, 2> list;
  list.push_back(1.5);
  list.push_back(2.5);
  list.push_back(list[0]);
  list.insert(list.begin(), list[2]);
  EXPECT_EQ((std::vector<double>(list.begin(), list.end())), (std::vector<double>{1.5, 1.5, 2.5, 1.5}));
  list.resize(6);
  EXPECT_EQ(list[4], 0.0);
  EXPECT_EQ(list[5], 0.0);
}

// The lists of a wide area (more children and intervals than fit inside the block) live in pool storage and go
// with the area: a freed tree leaves no slab of the pool held.
TEST(BlockPool, ChildListsAndIntervalsGoBackWithTheirBlocks) {
  if (!plix::BlockPoolActive()) GTEST_SKIP() << "the plain allocator serves the blocks here";
  plix::TrimBlockPool();
  const std::size_t before = plix::BlockPoolBytesHeld();
  {
    auto main = std::make_unique<TVContainer>();
    main->Kind = cvBlock_Main;
    main->Width = 600;
    double y = 0;
    for (int i = 0; i < 5000; ++i) {
      auto* line = new TVContainer;
      line->Kind = cvBlock_Line;
      line->Y = y;
      line->Height = 20;
      line->LineInfo = TLineInfo{4, 12, 10};
      for (int w = 0; w < 12; ++w) line->Add(new TVText);
      main->Add(line);
      y += 20;
    }
    main->Height = y;
    GetAvailableSpaces(main.get(), 0, false);
    // Every line's gap above and below its text is a place to break: one interval at the top, then one per gap.
    EXPECT_EQ(main->AvailableSpaces.size(), 5001u);
    EXPECT_GT(plix::BlockPoolBytesHeld(), before + 1'000'000);
  }
  plix::TrimBlockPool();
  EXPECT_LE(plix::BlockPoolBytesHeld(), before);
}

}  // namespace
