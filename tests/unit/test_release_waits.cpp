// The two release waits, with the scripted joystick and a scripted yield.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>

#include "controller/controller.h"
#include "support/fake_joystick.h"
#include "support/wait_bound.h"
#include "support/case_names.h"

namespace vornic::controller {
namespace {

using platform::FakeJoystick;
using platform::ReadStatus;
using platform::ControllerReading;

class ReleaseWait : public ::testing::Test {
 protected:
  FakeJoystick joystick;
  int selected = 0;
  int yields = 0;
  std::function<void(int)> onYield = [](int) {};
  testing::WaitBound bound;
  ControllerLink link{joystick, [this] { return selected; }, [this] {
                        bound.check();
                        onYield(++yields);
                      }};

  void SetUp() override {
    joystick.plug(0, "Pad");
    bound.start([this] { link.closing = true; });
  }
};

TEST_F(ReleaseWait, ReturnsAtOnceWithoutYieldingOrReadingWhenAlreadyAtRest) {
  link.snapshot = FakeJoystick::at(0, 0, 0);  // deflected, no button
  EXPECT_EQ(WaitForRelease(link), WaitEnd::Rest);
  link.snapshot = FakeJoystick::rest(5);  // centred, buttons held
  EXPECT_EQ(WaitForCentre(link), WaitEnd::Rest);
  EXPECT_EQ(yields, 0);
  EXPECT_EQ(joystick.readCalls, 0);
}

TEST_F(ReleaseWait, TwoButtonsReleasedOneByOneEndTheWaitOnlyWhenBothAreUp) {
  link.snapshot = FakeJoystick::rest(1 | 2);
  joystick.script(0, {FakeJoystick::rest(1 | 2), FakeJoystick::rest(2), FakeJoystick::rest(2),
                      FakeJoystick::rest(0)});
  EXPECT_EQ(WaitForRelease(link), WaitEnd::Rest);
  EXPECT_EQ(joystick.readCalls, 4);
  EXPECT_EQ(yields, 4);  // one yield before every read
  EXPECT_EQ(link.snapshot.buttons, 0u);
}

TEST_F(ReleaseWait, AStickThatJumpsBetweenThresholdsKeepsWaitingUntilExactlyCentred) {
  link.snapshot = FakeJoystick::at(0, 32767);
  joystick.script(0, {FakeJoystick::at(65535, 32767), FakeJoystick::at(32767, 32768),
                      FakeJoystick::at(32766, 32767), FakeJoystick::at(32767, 32767, 9)});
  EXPECT_EQ(WaitForCentre(link), WaitEnd::Rest);
  EXPECT_EQ(joystick.readCalls, 4);
  EXPECT_EQ(link.snapshot.buttons, 9u);  // buttons are not looked at
}

struct FailedReadCase {
  const char* what;
  ReadStatus status;
};

class FailedRead : public ReleaseWait, public ::testing::WithParamInterface<FailedReadCase> {};

// Waiting on would test the old values for as long as the reads fail, with the
// mouse button held all that time.
TEST_P(FailedRead, EndsTheWaitAsGoneAndKeepsTheOldValues) {
  link.snapshot = FakeJoystick::rest(4);
  joystick.script(0, {GetParam().status, FakeJoystick::rest(0)});
  EXPECT_EQ(WaitForRelease(link), WaitEnd::Unplugged);
  EXPECT_EQ(joystick.readCalls, 1);
  EXPECT_EQ(yields, 1);
  EXPECT_EQ(link.snapshot, FakeJoystick::rest(4));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, FailedRead,
    ::testing::Values(FailedReadCase{"any other failure", ReadStatus::Failed},
                      FailedReadCase{"unplugged", platform::ReadStatus::Unplugged},
                      FailedReadCase{"no controller with that id", platform::ReadStatus::BadId},
                      FailedReadCase{"no joystick service", platform::ReadStatus::NoService}),
    vornic::testing::NamedByWhat{});

TEST_F(ReleaseWait, EachTestSeesTheWaitsOwnReadNotWhatANestedHandlerLeft) {
  link.snapshot = FakeJoystick::rest(1);
  joystick.script(0, {FakeJoystick::rest(1), FakeJoystick::rest(0)});
  // A nested handler writes "released" into the snapshot during the first yield.
  onYield = [this](int n) {
    if (n == 1) link.snapshot.buttons = 0;
  };
  EXPECT_EQ(WaitForRelease(link), WaitEnd::Rest);
  EXPECT_EQ(yields, 2);
}

TEST_F(ReleaseWait, EndsWhenTheWindowClosesDuringAYield) {
  link.snapshot = FakeJoystick::rest(1);
  joystick.set(0, FakeJoystick::rest(1));
  onYield = [this](int n) {
    if (n == 3) link.closing = true;
  };
  EXPECT_EQ(WaitForRelease(link), WaitEnd::Closing);
  EXPECT_EQ(yields, 3);
  EXPECT_EQ(joystick.readCalls, 2);
}

TEST_F(ReleaseWait, EndsWhenTheSelectedControllerIsUnplugged) {
  link.snapshot = FakeJoystick::at(0, 0);
  joystick.script(0, {FakeJoystick::at(0, 0), ReadStatus::Unplugged});
  EXPECT_EQ(WaitForCentre(link), WaitEnd::Unplugged);
  EXPECT_EQ(link.snapshot, FakeJoystick::at(0, 0));
}

TEST_F(ReleaseWait, ReadsTheControllerSelectedAtTheMomentOfEachRead) {
  joystick.plug(1, "Other", FakeJoystick::rest(0));
  joystick.set(0, FakeJoystick::rest(1));
  link.snapshot = FakeJoystick::rest(1);
  onYield = [this](int n) {
    if (n == 2) selected = 1;
  };
  EXPECT_EQ(WaitForRelease(link), WaitEnd::Rest);
  EXPECT_EQ(yields, 2);
}

// These yields process no window events: the bound is seen on a yield.
TEST_F(ReleaseWait, AButtonHeldForeverFailsTheTestByNameAndTheWaitEnds) {
  bound.limit = std::chrono::milliseconds(50);
  bound.start([this] { link.closing = true; });
  link.snapshot = FakeJoystick::rest(1);
  joystick.set(0, FakeJoystick::rest(1));
  WaitEnd end = WaitEnd::Rest;
  EXPECT_NONFATAL_FAILURE(end = WaitForRelease(link),
                          testing::runningTestName() + ": a wait did not end within 50 ms");
  EXPECT_EQ(end, WaitEnd::Closing);
  EXPECT_GT(yields, 1);
}

// A wait that goes on even when told to end would still hold the test: the
// binary gives up then, naming the test, instead of waiting for CTest.
TEST_F(ReleaseWait, AWaitThatIgnoresBeingToldToEndGivesUpNamingTheTest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  link.snapshot = FakeJoystick::rest(1);
  joystick.set(0, FakeJoystick::rest(1));
  EXPECT_DEATH(
      {
        bound.limit = std::chrono::milliseconds(20);
        bound.start([] {});  // tells nothing to end
        WaitForRelease(link);
      },
      "ReleaseWait\\.AWaitThatIgnoresBeingToldToEndGivesUpNamingTheTest: a wait did not end even when told to");
}

// A yield that finds nothing idles the wait until the next window event; only
// where the controller's changes are not announced does it also wake on the clock.
TEST(IdleWait, WakesOnTheClockOnlyWhereTheServiceTellsNoNews) {
  for (const bool told : {true, false}) {
    FakeJoystick joystick;
    joystick.plug(0, "Pad", FakeJoystick::rest(1));
    joystick.script(0, {FakeJoystick::rest(1), FakeJoystick::rest(0)});
    joystick.announces = told;
    std::vector<bool> idles;  // onClock, per idle
    // Where the service tells its news, that news is what wakes the idle.
    ControllerLink link{joystick, [] { return 0; }, [](bool) { return false; }, [&](bool onClock) {
                          idles.push_back(onClock);
                          if (told) joystick.changed();
                        }};
    link.snapshot = FakeJoystick::rest(1);
    EXPECT_EQ(WaitForRelease(link), WaitEnd::Rest);
    EXPECT_EQ(idles, std::vector<bool>(2, !told)) << (told ? "news told" : "no news");
  }
}

// Inside the node's readiness event no other readiness is dispatched: a wait
// run there looks on its clock, even where the service tells its news.
TEST(IdleWait, InsideAReadinessEventWakesOnTheClock) {
  FakeJoystick joystick;
  joystick.announces = true;
  joystick.plug(0, "Pad", FakeJoystick::rest(1));
  joystick.script(0, {FakeJoystick::rest(1), FakeJoystick::rest(0)});
  std::vector<bool> idles;  // onClock, per idle
  ControllerLink link{joystick, [] { return 0; }, [](bool) { return false; },
                      [&](bool onClock) { idles.push_back(onClock); }};
  link.snapshot = FakeJoystick::rest(1);
  std::optional<WaitEnd> end;
  link.hearNews([&] { end = WaitForRelease(link); }, /*fromReadiness=*/true);
  EXPECT_EQ(end, WaitEnd::Rest);
  EXPECT_EQ(idles, std::vector<bool>(2, true));
}

TEST(ControllerId, NoSelectionNamesNoController) {
  FakeJoystick joystick;
  ControllerLink link{joystick, [] { return -1; }, [] {}};
  EXPECT_EQ(link.selectedId(), 0xFFFFFFFFu);
  EXPECT_EQ(link.readSelected(), platform::ReadStatus::BadId);
}

}  // namespace
}  // namespace vornic::controller
