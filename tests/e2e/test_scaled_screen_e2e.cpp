// The real program on a screen scaled to 150 %, set up either way a user would.
#include <optional>

#include "real_program.h"
#include "support/case_names.h"

namespace vornic::testing {
namespace {

constexpr int kWaitMs = kProgramWaitMs;

// A 150 % desktop, set up either way a user would: the pointer calls still work
// in the X server's pixels, so the warp must measure the screen in those.
struct ScaledCase {
  const char* what;
  const char* resources;  // merged into the X resources before the program starts
  std::vector<std::pair<QString, QString>> env;
};

class ScaledScreen : public RealProgram, public ::testing::WithParamInterface<ScaledCase> {};

TEST_P(ScaledScreen, TheWarpUsesTheWholeScreenInTheServersPixels) {
  ASSERT_TRUE(x.ok()) << "no X server";
  std::optional<ResourcesMerged> merged;
  if (GetParam().resources) merged.emplace(x, GetParam().resources);
  startVornic(GetParam().env);
  constexpr double kScale = 1.5;
  // 1024 x 768 at 150 % is 512 logical pixels high: the window (482) and room
  // for a title bar (48) do not fit, so it is drawn smaller, in proportion.
  constexpr double kFitted = (512.0 - 48) / 482;
  ASSERT_EQ(x.clientGeometry(window).size(), QSize(543, 696)) << "the window is not drawn at 150 %, fitted";

  // Tick "Mouse warp" (at 6480 twips from the top, 255 high).
  x.click(onWindow({40, int((6480 + 127) / 15 * kFitted)}, kScale));
  struct Warp {
    QPoint from, to;
  };
  // 1024 x 768 measured: the last pixel is 1023 (767), the one inside the far
  // edge 1022 (766).
  for (const Warp& w : {Warp{{0, 400}, {1022, 400}}, Warp{{1023, 300}, {1, 300}},
                        Warp{{500, 0}, {500, 766}}, Warp{{600, 767}, {600, 1}}}) {
    x.warp(w.from.x(), w.from.y());
    const bool moved = QTest::qWaitFor([&] { return x.pointer() == w.to; }, kWaitMs);
    EXPECT_TRUE(moved) << "from (" << w.from.x() << ", " << w.from.y() << ") the pointer went to ("
                       << x.pointer().x() << ", " << x.pointer().y() << "), not (" << w.to.x() << ", "
                       << w.to.y() << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ScaledScreen,
    ::testing::Values(ScaledCase{"Xft dpi 144", "Xft.dpi:\t144\n", {}},
                      ScaledCase{"QT_SCALE_FACTOR 1 5", nullptr, {{"QT_SCALE_FACTOR", "1.5"}}}),
    NamedByWhat{});

}  // namespace
}  // namespace vornic::testing
