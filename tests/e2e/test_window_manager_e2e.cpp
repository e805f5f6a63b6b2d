// The real program under a window manager (openbox, as a desktop has it): an
// ordinary, fixed-size top-level window that minimises and comes back.
#include "real_program.h"

namespace vornic::testing {
namespace {

constexpr int kWaitMs = kProgramWaitMs;
constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

TEST_F(RealProgram, UnderAWindowManagerItIsAnOrdinaryFixedWindowThatMinimisesAndComesBack) {
  startWindowManager();
  startVornic();

  EXPECT_EQ(x.atoms(window, "_NET_WM_WINDOW_TYPE"),
            (std::vector<std::string>{"_NET_WM_WINDOW_TYPE_NORMAL"}));
  EXPECT_FALSE(x.hasProperty(window, "WM_TRANSIENT_FOR"));
  // Nothing keeps it off the taskbar or the pager.
  const std::vector<std::string> state =
      x.atoms(window, "_NET_WM_STATE").value_or(std::vector<std::string>{});
  EXPECT_FALSE(has(state, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_FALSE(has(state, "_NET_WM_STATE_SKIP_PAGER"));
  EXPECT_EQ(x.sizeLimits(window), std::make_pair(QSize(376, 482), QSize(376, 482)));
  // The program's own hints offer minimising and closing, not maximising. (Qt
  // always offers resizing there too; the size limits above keep the size fixed,
  // and the allowed actions below show that the window manager keeps to them.)
  const std::vector<long> motif = x.values(window, "_MOTIF_WM_HINTS").value_or(std::vector<long>{});
  ASSERT_GE(motif.size(), 2u) << "no _MOTIF_WM_HINTS";
  constexpr long kFunctionsGiven = 1, kAllBut = 1, kMinimize = 8, kMaximize = 16, kClose = 32;
  if (motif[0] & kFunctionsGiven) {
    const auto offered = [&](long function) {
      return (motif[1] & kAllBut) ? !(motif[1] & function) : (motif[1] & function) != 0;
    };
    EXPECT_TRUE(offered(kMinimize));
    EXPECT_TRUE(offered(kClose));
    EXPECT_FALSE(offered(kMaximize));
  }
  EXPECT_EQ(x.clientGeometry(window).size(), QSize(376, 482));

  // What the window manager lets the user do with it: close and minimise, and
  // neither resize nor maximise.
  std::vector<std::string> allowed;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        allowed = x.atoms(window, "_NET_WM_ALLOWED_ACTIONS").value_or(std::vector<std::string>{});
        return !allowed.empty();
      },
      kWaitMs));
  EXPECT_TRUE(has(allowed, "_NET_WM_ACTION_MINIMIZE"));
  EXPECT_TRUE(has(allowed, "_NET_WM_ACTION_CLOSE"));
  EXPECT_TRUE(has(allowed, "_NET_WM_ACTION_MOVE"));
  EXPECT_FALSE(has(allowed, "_NET_WM_ACTION_RESIZE"));
  EXPECT_FALSE(has(allowed, "_NET_WM_ACTION_MAXIMIZE_HORZ"));
  EXPECT_FALSE(has(allowed, "_NET_WM_ACTION_MAXIMIZE_VERT"));

  // "Minimize", then back through the window manager, as a taskbar does it.
  ASSERT_EQ(wmState(), kNormalState);
  x.click(onWindow({112, 456}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return wmState() == kIconicState; }, kWaitMs))
      << "WM_STATE is " << wmState() << " after \"Minimize\"";
  QProcess activate;
  activate.start("xdotool", {"windowactivate", "--sync", QString::number(window)});
  ASSERT_TRUE(activate.waitForFinished(kWaitMs)) << "xdotool windowactivate did not end";
  EXPECT_EQ(activate.exitCode(), 0) << activate.readAllStandardError().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return wmState() == kNormalState && x.viewable(window); }, kWaitMs))
      << "WM_STATE is " << wmState() << " after activating the window";
  EXPECT_EQ(x.clientGeometry(window).size(), QSize(376, 482));
}

// Two copies would both move the pointer and type: the second brings the
// first one's window back from the taskbar and ends; the first goes on.
TEST_F(RealProgram, ASecondCopyBringsTheFirstOnesWindowToTheFrontAndEnds) {
  startWindowManager();
  startVornic();
  x.click(onWindow({112, 456}));  // "Minimize"
  ASSERT_TRUE(QTest::qWaitFor([&] { return wmState() == kIconicState; }, kWaitMs))
      << "WM_STATE is " << wmState() << " after \"Minimize\"";

  QProcess second;
  second.setProcessEnvironment(environment({}));
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.start(QStringLiteral(VORNIC_PROGRAM), {});
  ASSERT_TRUE(second.waitForFinished(kWaitMs)) << "the second copy did not end";
  const std::string said = second.readAll().toStdString();
  EXPECT_EQ(second.exitCode(), 0) << said;
  EXPECT_NE(said.find("already running"), std::string::npos) << said;
  EXPECT_TRUE(QTest::qWaitFor([&] { return wmState() == kNormalState && x.viewable(window); }, kWaitMs))
      << "WM_STATE is " << wmState() << " after the second copy";
  EXPECT_TRUE(vornic->running());
}

}  // namespace
}  // namespace vornic::testing
