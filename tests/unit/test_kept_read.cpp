// A read made while the controller's node is watched stands until the node says
// something changed; every other read goes to the joystick service.
#include <gtest/gtest.h>

#include <functional>

#include "controller/controller.h"
#include "support/case_names.h"
#include "support/fake_controller_changes.h"
#include "support/fake_joystick.h"

namespace vornic::controller {
namespace {

using platform::FakeJoystick;
using platform::ReadStatus;

struct Between {
  FakeJoystick& joystick;
  platform::FakeControllerChanges& changes;
  ControllerLink& link;
  int& selected;
  platform::FakeControllerChanges& otherChanges;  // a source the link is not yet on
};

struct KeptReadCase {
  const char* what;
  bool watchedAtFirstRead;
  // Runs between the two reads; the controller has moved meanwhile.
  std::function<void(Between&)> between;
  bool secondReadAsksTheService;
};

class KeptRead : public ::testing::TestWithParam<KeptReadCase> {};

TEST_P(KeptRead, TheSecondReadAsksTheServiceOnlyWhenTheFirstMayBeStale) {
  const KeptReadCase& c = GetParam();
  FakeJoystick joystick;
  joystick.plug(0, "Pad", FakeJoystick::at(0, 0));
  joystick.plug(1, "Other", FakeJoystick::at(0, 0));
  platform::FakeControllerChanges changes;
  if (c.watchedAtFirstRead) changes.watchable = {0, 1};
  int selected = 0;
  ControllerLink link{joystick, [&selected] { return selected; }, [] {}};
  link.setChanges(changes);

  const ReadStatus first = link.readSelected();
  const int readsBefore = joystick.readCalls;
  joystick.set(0, FakeJoystick::rest(4));
  joystick.set(1, FakeJoystick::rest(4));
  platform::FakeControllerChanges otherChanges;
  otherChanges.watchable = {0};
  Between between{joystick, changes, link, selected, otherChanges};
  c.between(between);

  EXPECT_EQ(link.readSelected(), ReadStatus::Ok);
  EXPECT_EQ(joystick.readCalls - readsBefore, c.secondReadAsksTheService ? 1 : 0);
  if (c.secondReadAsksTheService) {
    EXPECT_EQ(link.snapshot, FakeJoystick::rest(4));
  } else {
    ASSERT_EQ(first, ReadStatus::Ok);
    EXPECT_EQ(link.snapshot, FakeJoystick::at(0, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reads, KeptRead,
    ::testing::Values(
        // The controller "moved" here without a word from its node, which a
        // watched node cannot do: the kept read shows that nothing was asked.
        KeptReadCase{"watched and nothing announced", true, [](Between&) {}, false},
        KeptReadCase{"watched and a change announced", true, [](Between& b) { b.changes.change(); }, true},
        KeptReadCase{"a change announced from the node's readiness", true,
                     [](Between& b) { b.changes.changeFromReadiness(); }, true},
        KeptReadCase{"not watched", false, [](Between&) {}, true},
        KeptReadCase{"watched only after the first read", false,
                     [](Between& b) { b.changes.watchable = {0}; }, true},
        KeptReadCase{"a watch began between the reads", true,
                     [](Between& b) {
                       b.changes.watchable.clear();
                       EXPECT_FALSE(b.link.changesAnnounced());
                       b.changes.watchable = {0};
                     },
                     true},
        KeptReadCase{"the watch ended", true, [](Between& b) { b.changes.watchable.clear(); }, true},
        KeptReadCase{"another controller selected", true, [](Between& b) { b.selected = 1; }, true},
        KeptReadCase{"a new source of changes", true,
                     [](Between& b) { b.link.setChanges(b.otherChanges); },
                     true}),
    vornic::testing::NamedByWhat{});

// A failed read is never kept: the one after it asks again, and sees the
// controller once it is back.
TEST(KeptReadAfterAFailure, TheNextReadAsksTheServiceAgain) {
  FakeJoystick joystick;
  joystick.plug(0, "Pad", FakeJoystick::rest(1));
  joystick.script(0, {ReadStatus::Unplugged});
  platform::FakeControllerChanges changes;
  changes.watchable = {0};
  ControllerLink link{joystick, [] { return 0; }, [] {}};
  link.setChanges(changes);
  EXPECT_EQ(link.readSelected(), ReadStatus::Unplugged);
  EXPECT_EQ(link.readSelected(), ReadStatus::Ok);
  EXPECT_EQ(joystick.readCalls, 2);
  EXPECT_EQ(link.snapshot, FakeJoystick::rest(1));
}

}  // namespace
}  // namespace vornic::controller
