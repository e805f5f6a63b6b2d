// A wait that never ends fails the test that holds it, by name, and ends there:
// a button held forever keeps the button poll's release wait going, however the
// wait spends its time.
#include <gtest/gtest-spi.h>

#include "support/case_names.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using platform::FakeJoystick;

struct HeldCase {
  const char* what;
  bool announced;  // the wait sleeps until a window event: only the bound's timer comes
  bool scripted;   // a scripted step on each yield, so the wait yields without sleeping
};

class BoundedWait : public FormTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(BoundedWait, AButtonHeldForeverFailsTheTestByNameAndTheWaitEnds) {
  const HeldCase& c = GetParam();
  if (c.announced) joystick.announces = true;
  joystick.plug(0, "Pad", FakeJoystick::rest(1));
  waitBound.limit = std::chrono::milliseconds(100);
  load();
  form->controls().activateMouse->setChecked(true);
  int yields = 0;
  if (c.scripted) onYield([&](int n) { yields = n; });

  EXPECT_NONFATAL_FAILURE(form->buttonPoll().onTimer(),
                          runningTestName() + ": a wait did not end within 100 ms");
  EXPECT_TRUE(waitBound.fired());
  // Told to end, the wait let go of the button it held.
  EXPECT_EQ(input.transcript(), "leftdown leftup");
  if (c.scripted) {
    EXPECT_GT(yields, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Held, BoundedWait,
    ::testing::Values(HeldCase{"waking on the clock", false, false},
                      HeldCase{"sleeping until the controller is announced", true, false},
                      HeldCase{"yielding to scripted steps", false, true}),
    NamedByWhat{});

}  // namespace
}  // namespace vornic::testing
