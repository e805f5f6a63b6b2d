// The two polls nested inside each other's waits, on the window's own timers:
// a button acts while the direction poll waits for the centre, and the stick
// moves the pointer while the button poll holds a mouse button.
#include <QElapsedTimer>
#include <QtTest/QTest>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using platform::FakeJoystick;

// What the user does, each step once its condition holds. The steps are looked
// at from the test's loop and from every yield, since a poll that waits holds
// the test's own code until it returns.
class UserSteps {
 public:
  using Ready = std::function<bool()>;
  UserSteps& then(std::string what, Ready ready, std::function<void()> act) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    return *this;
  }
  void look() {
    while (next_ < steps_.size() && steps_[next_].ready()) steps_[next_++].act();
  }
  bool done() const { return next_ == steps_.size(); }
  std::string waitingFor() const { return done() ? "nothing" : steps_[next_].what; }

 private:
  struct Step {
    std::string what;
    Ready ready;
    std::function<void()> act;
  };
  std::vector<Step> steps_;
  std::size_t next_ = 0;
};

struct NestingCase {
  const char* what;
  bool announced;  // the controller's changes are announced, so the polls sleep at rest
};

class PollNesting : public FormTest, public ::testing::WithParamInterface<NestingCase> {
 protected:
  void SetUp() override {
    joystick.plug(0, "Pad");
    if (GetParam().announced) joystick.announces = true;
    load();
    form->controls().activateMouse->setChecked(true);
    form->controls().leftThreshold->setText("0");
    form->controls().rightThreshold->setText("65535");
    form->controls().upThreshold->setText("0");
    form->controls().downThreshold->setText("65535");
  }
  // The controller as the user leaves it, announced where changes are.
  void controller(platform::ControllerReading state) {
    joystick.set(0, state);
    joystick.changed();
  }
  bool sent(const std::string& call) const { return input.transcript().find(call) != std::string::npos; }
  // Runs the steps to their end; a step that never comes ends every wait, so
  // that the test fails naming it instead of hanging in a wait.
  void run(UserSteps& user) {
    constexpr int kLimitMs = 5000;
    QElapsedTimer clock;
    clock.start();
    form->setYieldHook([&] {
      user.look();
      if (clock.hasExpired(kLimitMs)) form->requestStop();
    });
    form->controls().activateVornic->click();
    const bool finished = QTest::qWaitFor(
        [&user] {
          user.look();
          return user.done();
        },
        kLimitMs);
    form->controls().activateVornic->click();
    form->setYieldHook({});
    EXPECT_TRUE(finished) << "still waiting for: " << user.waitingFor() << "; sent so far: "
                          << input.transcript();
  }
};

TEST_P(PollNesting, AButtonPressedWhileTheStickIsHeldAtAThresholdHoldsTheMouseButton) {
  bool waitingForTheCentre = false;
  UserSteps user;
  user.then("the stick pushed left", [] { return true; }, [&] { controller(FakeJoystick::at(0, 32767)); })
      .then("the pointer moved once", [&] { return sent("move(-4,0)"); },
            [&] { controller(FakeJoystick::at(0, 32767, 1)); })
      .then("the left button down", [&] { return sent("leftdown"); },
            [&] {
              waitingForTheCentre = form->directionPoll().running();
              controller(FakeJoystick::at(0, 32767, 0));
            })
      .then("the left button up", [&] { return sent("leftup"); },
            [&] { controller(FakeJoystick::rest()); })
      .then("both polls done", [&] { return !form->directionPoll().running() && !form->buttonPoll().running(); },
            [] {});
  run(user);
  EXPECT_TRUE(waitingForTheCentre) << "the press came after the wait for the centre had ended";
  EXPECT_EQ(input.transcript(), "move(-4,0) leftdown leftup");
}

TEST_P(PollNesting, WithOneClickTheStickMovesThePointerOnceWhileAButtonIsHeld) {
  unsigned heldWhileMoving = 0;
  UserSteps user;
  user.then("the button pressed", [] { return true; }, [&] { controller(FakeJoystick::rest(1)); })
      .then("the left button down", [&] { return sent("leftdown"); },
            [&] { controller(FakeJoystick::at(32767, 65535, 1)); })
      .then("the pointer moved down", [&] { return sent("move(0,4)"); },
            [&] {
              heldWhileMoving = form->buttonPoll().running() ? 1u : 0u;
              controller(FakeJoystick::rest(1));
            })
      .then("the direction poll back from its wait", [&] { return !form->directionPoll().running(); },
            [&] { controller(FakeJoystick::rest(0)); })
      .then("the left button up", [&] { return sent("leftup"); }, [] {});
  run(user);
  EXPECT_EQ(heldWhileMoving, 1u);
  EXPECT_EQ(input.transcript(), "leftdown move(0,4) leftup");
}

INSTANTIATE_TEST_SUITE_P(Schedules, PollNesting,
                         ::testing::Values(NestingCase{"polls on their timers", false},
                                           NestingCase{"polls asleep at rest", true}),
                         NamedByWhat{});

}  // namespace
}  // namespace vornic::testing
