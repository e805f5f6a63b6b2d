// Controllers that come and go after start-up: the device list gains the new
// ones at its end and never moves an entry.
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <functional>

#include "support/case_names.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using platform::FakeJoystick;

// One round of plugging: atStart is in place before the window loads, later changes the fake while
// the window is shown, and both listed vectors hold the whole expected list, not just the
// additions.
struct PlugCase {
  const char* what;
  std::vector<std::pair<std::uint32_t, std::string>> atStart;
  std::vector<QString> listedAtStart;
  std::function<void(FakeJoystick&)> later;
  std::vector<QString> listedLater;
};

class DeviceListUpdates : public FormTest, public ::testing::WithParamInterface<PlugCase> {
 protected:
  // Gives the entries from top to bottom, so one comparison checks count, text and order together.
  std::vector<QString> listed() const {
    std::vector<QString> entries;
    for (int i = 0; i < form->controls().deviceList->count(); ++i) entries.push_back(form->controls().deviceList->itemText(i));
    return entries;
  }
};

// The service tells of each arrival: the list is looked over then and never on
// a clock. New controllers join its end and no entry moves.
TEST_P(DeviceListUpdates, AnnouncedArrivalsAreListedAndNothingRunsOnAClock) {
  const PlugCase& c = GetParam();
  joystick.announces = true;
  for (const auto& [id, name] : c.atStart) joystick.plug(id, name);
  load();
  form->show();
  ASSERT_EQ(listed(), c.listedAtStart);
  // Searches the form's children afresh on each call, so a timer created while an arrival is
  // handled is counted as well.
  const auto timersRunning = [this] {
    const auto timers = form->findChildren<QTimer*>();
    return std::count_if(timers.begin(), timers.end(), [](const QTimer* t) { return t->isActive(); });
  };
  EXPECT_EQ(timersRunning(), 0) << "a timer runs at rest although arrivals are announced";

  // The change is made first and announced after. The announced id is 1 in every case, even where
  // another id changed: when Pad A is plugged as 0, entry 0 must still gain its name.
  c.later(joystick);
  joystick.arrived(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == c.listedLater; }, 3000));
  // Repeats the awaited condition because a failure here prints both lists, where the wait reports
  // only false.
  EXPECT_EQ(listed(), c.listedLater);
  EXPECT_EQ(form->controls().deviceList->currentIndex(), 0);
  EXPECT_EQ(timersRunning(), 0) << "a timer runs after an arrival";
}

// The list at start ends before the first missing id: with 0 and 2 plugged it holds "0 Pad A"
// alone, and plugging 1 brings in both 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceListUpdates,
    ::testing::Values(
        PlugCase{"a second controller is appended",
                 {{0, "Pad A"}},
                 {"0 Pad A"},
                 [](FakeJoystick& j) { j.plug(1, "Pad B"); },
                 {"0 Pad A", "1 Pad B"}},
        PlugCase{"two at once are appended in id order",
                 {{0, "Pad A"}},
                 {"0 Pad A"},
                 [](FakeJoystick& j) {
                   // Plugged with the higher id first, so that order of arrival and order of id
                   // differ.
                   j.plug(2, "Pad C");
                   j.plug(1, "Pad B");
                 },
                 {"0 Pad A", "1 Pad B", "2 Pad C"}},
        PlugCase{"the first controller names the nameless entry 0",
                 {},
                 {"0 "},
                 [](FakeJoystick& j) { j.plug(0, "Pad A"); },
                 {"0 Pad A"}},
        PlugCase{"a gap filled later lists what lay beyond it",
                 {{0, "Pad A"}, {2, "Pad C"}},
                 {"0 Pad A"},
                 [](FakeJoystick& j) { j.plug(1, "Pad B"); },
                 {"0 Pad A", "1 Pad B", "2 Pad C"}},
        PlugCase{"an unplugged controller keeps its entry",
                 {{0, "Pad A"}, {1, "Pad B"}},
                 {"0 Pad A", "1 Pad B"},
                 [](FakeJoystick& j) { j.unplug(0); },
                 {"0 Pad A", "1 Pad B"}},
        PlugCase{"a returning controller takes its old entry, not a new one",
                 {{0, "Pad A"}, {1, "Pad B"}},
                 {"0 Pad A", "1 Pad B"},
                 [](FakeJoystick& j) {
                   // Gone and back before anything is announced; a third entry would mean the id
                   // was listed twice.
                   j.unplug(1);
                   j.plug(1, "Pad B");
                 },
                 {"0 Pad A", "1 Pad B"}}),
    NamedByWhat{});

TEST_F(FormTest, TheListStopsAtIdOneHundredAfterStartUpToo) {
  joystick.announces = true;
  // Ids 0 to 99 make 100 entries, which leaves room for id 100 alone.
  for (std::uint32_t id = 0; id <= 99; ++id) joystick.plug(id, "P" + std::to_string(id));
  load();
  ASSERT_EQ(form->controls().deviceList->count(), 100);
  joystick.plug(100, "P100");
  joystick.plug(101, "P101");
  joystick.arrived(100);
  joystick.arrived(101);
  // No events are processed after arrived(), so entry 100 has to be there when that call returns;
  // 101 is already plugged and must stay out.
  ASSERT_EQ(form->controls().deviceList->count(), 101);
  EXPECT_EQ(form->controls().deviceList->itemText(100), "100 P100");
  // A full list has nothing left to look for: nothing of the window runs on the clock.
  for (const QTimer* t : form->findChildren<QTimer*>()) {
    EXPECT_FALSE(t->isActive()) << t->objectName().toStdString() << " every " << t->interval() << " ms";
  }
  joystick.plug(102, "P102");
  joystick.arrived(102);
  // Lets queued work run first, so that an entry added late would still be counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(form->controls().deviceList->count(), 101);
}

}  // namespace
}  // namespace vornic::testing
