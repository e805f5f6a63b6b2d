// The mouse warp: a pointer on a screen edge is placed one pixel inside the
// opposite edge. Ticks called directly with a given screen size, then through the
// window's timer with the size measured at start-up.
#include <QtTest/QTest>
#include <cstdint>

#include "emulation/edge_warp.h"
#include "support/form_fixture.h"
#include "support/case_names.h"

namespace vornic::testing {
namespace {

struct WarpCase {
  const char* what;
  std::int16_t width, height;
  std::int32_t x, y;
  const char* transcript;
};

class EdgeWarp : public ::testing::TestWithParam<WarpCase> {
 protected:
  platform::RecordingInjector input;
  platform::PointerPosition point{-1, -1};
};

TEST_P(EdgeWarp, OneTick) {
  const WarpCase& c = GetParam();
  input.pointer = {c.x, c.y};
  emulation::warpPointerAtEdge(input, c.width, c.height, point);
  EXPECT_EQ(input.transcript(), c.transcript);
  // The window's record holds the position read at the start of the tick.
  EXPECT_EQ(point.x, c.x);
  EXPECT_EQ(point.y, c.y);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, EdgeWarp,
    ::testing::Values(
        WarpCase{"right edge", 1024, 768, 1023, 300, "getpos setpos(1,300)"},
        WarpCase{"left edge", 1024, 768, 0, 300, "getpos setpos(1022,300)"},
        WarpCase{"bottom edge", 1024, 768, 500, 767, "getpos setpos(500,1)"},
        WarpCase{"top edge", 1024, 768, 500, 0, "getpos setpos(500,766)"},
        WarpCase{"one inside the right edge", 1024, 768, 1022, 300, "getpos"},
        WarpCase{"one inside the left edge", 1024, 768, 1, 300, "getpos"},
        WarpCase{"one inside the bottom edge", 1024, 768, 500, 766, "getpos"},
        WarpCase{"one inside the top edge", 1024, 768, 500, 1, "getpos"},
        WarpCase{"a monitor to the left", 1024, 768, -5, 300, "getpos"},
        WarpCase{"beyond the width", 1024, 768, 2000, 300, "getpos"},
        WarpCase{"above", 1024, 768, 500, -5, "getpos"},
        WarpCase{"below", 1024, 768, 500, 2000, "getpos"},
        WarpCase{"just outside the corner", 1024, 768, 1024, 768, "getpos"},
        WarpCase{"both steps use the x read at the start", 1024, 768, 0, 767,
                 "getpos setpos(1022,767) setpos(0,1)"},
        WarpCase{"top-left corner", 1024, 768, 0, 0, "getpos setpos(1022,0) setpos(0,766)"},
        WarpCase{"bottom-right corner", 1024, 768, 1023, 767, "getpos setpos(1,767) setpos(1023,1)"},
        // Sizes minus one and two are worked out in 16 bits: -32768 - 1 wraps to 32767.
        WarpCase{"width -32768: the right edge wraps to 32767", -32768, 768, 32767, 300,
                 "getpos setpos(1,300)"},
        WarpCase{"width -32768: the left edge lands at 32766", -32768, 768, 0, 300,
                 "getpos setpos(32766,300)"},
        WarpCase{"width -32768: no 32-bit edge at -32769", -32768, 768, -32769, 300, "getpos"},
        WarpCase{"height -32768 wraps the same way", 1024, -32768, 500, 32767, "getpos setpos(500,1)"},
        WarpCase{"a width of 0 puts the edge at -1, widened with its sign", 0, 768, -1, 300,
                 "getpos setpos(1,300)"},
        WarpCase{"a width of 1: x 0 is the right edge first", 1, 768, 0, 300, "getpos setpos(1,300)"}),
    NamedByWhat{});

TEST(EdgeWarpCorner, WrapsDiagonallyOverTwoTicks) {
  platform::RecordingInjector input;
  platform::PointerPosition point{};
  input.pointer = {1023, 0};
  emulation::warpPointerAtEdge(input, 1024, 768, point);
  EXPECT_EQ(input.transcript(), "getpos setpos(1,0) setpos(1023,766)");
  input.clear();
  emulation::warpPointerAtEdge(input, 1024, 768, point);
  EXPECT_EQ(input.transcript(), "getpos setpos(1,766)");
  input.clear();
  emulation::warpPointerAtEdge(input, 1024, 768, point);
  EXPECT_EQ(input.transcript(), "getpos");
}

// A position that cannot be read leaves the last one seen, and the warp works
// from that: an unread tick is not taken as the pointer at (0,0).
TEST(EdgeWarpUnreadPosition, WorksFromTheLastPositionSeen) {
  platform::RecordingInjector input;
  input.failPointerRead = true;
  input.pointer = {500, 400};  // where the pointer really is; not read
  struct Row {
    platform::PointerPosition last;
    const char* transcript;
  };
  const Row rows[] = {
      {{1023, 10}, "getpos setpos(1,10)"},
      {{500, 400}, "getpos"},
      {{0, 0}, "getpos setpos(1022,0) setpos(0,766)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.transcript);
    input.clear();
    platform::PointerPosition last = row.last;
    emulation::warpPointerAtEdge(input, 1024, 768, last);
    EXPECT_EQ(input.transcript(), row.transcript);
    EXPECT_EQ(last, row.last);
  }
}

// ---- Through the window ----

class WindowWarp : public FormTest {
 protected:
  void SetUp() override { load(); }
  // Lets the window's own timer tick until it has looked at the pointer.
  void waitForTick() {
    input.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input.transcript().empty(); }, 5000));
  }
  // The transcript of the first tick: every landing place lies inside the edges,
  // so a later tick that came meanwhile only adds "getpos".
  std::string firstTick() const {
    std::string t = input.transcript();
    const std::string idle = " getpos";
    while (t.size() > idle.size() && t.compare(t.size() - idle.size(), idle.size(), idle) == 0) {
      t.resize(t.size() - idle.size());
    }
    return t;
  }
};

TEST_F(WindowWarp, MouseWarpBoxStartsTheTimerAndTicksUseTheScreenMeasuredAtLoad) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const std::int32_t w = form->screenWidthPx();
  const std::int32_t h = form->screenHeightPx();
  ASSERT_GT(w, 2);
  ASSERT_GT(h, 2);
  // At the offscreen platform's 96 dots per inch, 15 twips make a pixel and the
  // measurement gives the pixel size back.
  ASSERT_EQ(screen->logicalDotsPerInchX(), 96.0);
  ASSERT_EQ(screen->logicalDotsPerInchY(), 96.0);
  EXPECT_EQ(w, screen->geometry().width());
  EXPECT_EQ(h, screen->geometry().height());

  form->controls().mouseWarp->click();
  ASSERT_TRUE(form->controls().edgeWarpTimer->isActive());
  EXPECT_EQ(form->controls().edgeWarpTimer->interval(), 50);

  struct Step {
    platform::PointerPosition at;
    std::string transcript;
  };
  const auto n = [](std::int32_t v) { return std::to_string(v); };
  const std::vector<Step> steps = {
      {{w - 1, 10}, "getpos setpos(1,10)"},
      {{0, 10}, "getpos setpos(" + n(w - 2) + ",10)"},
      {{5, h - 1}, "getpos setpos(5,1)"},
      {{5, 0}, "getpos setpos(5," + n(h - 2) + ")"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.transcript);
    input.pointer = s.at;
    waitForTick();
    EXPECT_EQ(firstTick(), s.transcript);
  }

  form->controls().mouseWarp->click();
  EXPECT_FALSE(form->controls().edgeWarpTimer->isActive());
}

}  // namespace
}  // namespace vornic::testing
