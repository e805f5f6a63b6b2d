// The evdev joystick service through stand-in event nodes: what it lists, what
// a read gives once the node's events arrive, what it says of its own changes,
// lost events, nodes that go, refuse to open, or whose folder is not there yet.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <random>
#include <vector>

#include "platform/controller/evdev/evdev_joystick.h"
#include "support/evdev_stand_in.h"

namespace vornic::testing {
namespace {

using platform::ControllerReading;
using platform::JoystickService;
using platform::ReadStatus;
using News = JoystickService::News;
constexpr std::uint32_t C = platform::kAxisCentre;

struct Told {
  News news;
  std::uint32_t id;
  bool fromReadiness;
  friend bool operator==(const Told&, const Told&) = default;
};

EvdevDevice keyboardShape() {
  return {"a keyboard", "Keyboard", {KEY_A, KEY_B, KEY_ENTER}, {}};
}

class EvdevService : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::string folder;
  std::unique_ptr<JoystickService> service;
  std::vector<Told> told;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    folder = dir.path().toStdString();
  }
  void start(const std::string& where) {
    service = platform::makeEvdevJoystickService({where});
    ASSERT_NE(service, nullptr);
    service->setNewsListener([this](News news, std::uint32_t id, bool fromReadiness) {
      told.push_back({news, id, fromReadiness});
    });
  }
  void start() { start(folder); }
  // Waits until the service has said this (and returns whether it did).
  bool tells(Told what) {
    return QTest::qWaitFor([&] { return std::find(told.begin(), told.end(), what) != told.end(); }, 5000);
  }
  // Gone is told from the node's failing read or from its file's removal, whichever comes first.
  bool toldGone(std::uint32_t id) {
    return QTest::qWaitFor([&] {
      return std::any_of(told.begin(), told.end(), [id](const Told& t) { return t.news == News::Gone && t.id == id; });
    }, 5000);
  }
  ControllerReading reading(std::uint32_t id) {
    ControllerReading r{};
    EXPECT_EQ(service->read(id, r), ReadStatus::Ok);
    return r;
  }
  bool readsAs(std::uint32_t id, ControllerReading expected) {
    return QTest::qWaitFor([&] { return reading(id) == expected; }, 5000);
  }
};

TEST_F(EvdevService, ListsControllersInTheirNodesOrderAndLeavesOtherDevicesOut) {
  EvdevStandInNode keyboard(keyboardShape(), folder);      // event0
  EvdevStandInNode flight(shapes::hidJoystick(), folder);  // event1
  EvdevStandInNode pad(shapes::xpadLike(), folder);        // event2
  start();
  ASSERT_TRUE(service->info(0).has_value());
  EXPECT_EQ(service->info(0)->name, "HID Flight Stick");
  EXPECT_EQ(service->info(0)->buttonCount, 12);
  EXPECT_EQ(service->info(0)->axisCount, 4) << "X, Y, RZ and the throttle; the hat is no axis";
  ASSERT_TRUE(service->info(1).has_value());
  EXPECT_EQ(service->info(1)->name, "Generic X-Box pad");
  EXPECT_FALSE(service->info(2).has_value());
  ControllerReading untouched{1, 2, 3, 4};
  EXPECT_EQ(service->read(2, untouched), ReadStatus::BadId);
  EXPECT_EQ(untouched, (ControllerReading{1, 2, 3, 4}));
  EXPECT_EQ(service->devicePath(1), pad.path());
  // Read-only and never grabbed: other programs go on seeing the pads.
  EXPECT_FALSE(flight.grabbed());
  EXPECT_FALSE(pad.grabbed());
}

TEST_F(EvdevService, ANameIsCutTo31BytesOnACharacterBoundary) {
  EvdevDevice shape = shapes::xpadLike();
  shape.name = std::string(30, 'x') + "\xc3\xa9" + "tail";  // é across bytes 30 and 31
  EvdevStandInNode pad(shape, folder);
  start();
  ASSERT_TRUE(service->info(0).has_value());
  EXPECT_EQ(service->info(0)->name, std::string(30, 'x'));
}

TEST_F(EvdevService, AReportIsReadOnceItArrivesAndTheChangeIsToldFromTheNodesReadiness) {
  EvdevStandInNode pad(shapes::hidJoystick(), folder);
  start();
  EXPECT_EQ(reading(0), (ControllerReading{C, C, C, 0}));
  told.clear();
  pad.report({{EV_ABS, ABS_X, 255}, {EV_KEY, BTN_THUMB, 1}});
  ASSERT_TRUE(tells({News::Changed, 0, true}));
  EXPECT_EQ(reading(0), (ControllerReading{platform::kAxisMax, C, C, 0x2}));
  // A report that changes nothing the reading shows is not news.
  told.clear();
  pad.report({{EV_ABS, ABS_X, 254}});
  pad.report({{EV_KEY, BTN_THUMB, 0}});
  ASSERT_TRUE(tells({News::Changed, 0, true}));
  EXPECT_EQ(told.size(), 1u) << "ABS_X 254 reads as full right still";
  EXPECT_EQ(reading(0), (ControllerReading{platform::kAxisMax, C, C, 0}));
}

// A read inside the readiness event of one report drains the reports behind it:
// that change is told too, so that a reader who read before it reads again.
TEST_F(EvdevService, AChangeDrainedByAReadInsideTheReadinessEventIsToldToo) {
  EvdevStandInNode pad(shapes::hidJoystick(), folder);
  start();
  bool reportedInside = false;
  ControllerReading readInside{};
  service->setNewsListener([&](News news, std::uint32_t id, bool fromReadiness) {
    told.push_back({news, id, fromReadiness});
    if (!fromReadiness || reportedInside) return;
    reportedInside = true;
    pad.report({{EV_KEY, BTN_THUMB, 1}});
    EXPECT_EQ(service->read(0, readInside), ReadStatus::Ok);
  });
  pad.report({{EV_ABS, ABS_X, 255}});
  ASSERT_TRUE(tells({News::Changed, 0, true}));
  EXPECT_EQ(readInside, (ControllerReading{platform::kAxisMax, C, C, 0x2}));
  EXPECT_TRUE(tells({News::Changed, 0, false})) << "the change drained inside the event was not told";
}

TEST_F(EvdevService, AReleaseLostWithAFullBufferIsReleasedAfterTheResync) {
  EvdevStandInNode pad(shapes::xpadLike(), folder);
  start();
  pad.report({{EV_KEY, BTN_A, 1}, {EV_KEY, BTN_B, 1}});
  ASSERT_TRUE(readsAs(0, {C, C, platform::kAxisMin, 0x3}));
  // The release of A and a stick move are lost with everything the buffer held;
  // the next read says SYN_DROPPED.
  pad.lose({{EV_KEY, BTN_A, 0}, {EV_ABS, ABS_X, -32768}});
  EXPECT_TRUE(readsAs(0, {platform::kAxisMin, C, platform::kAxisMin, 0x2}))
      << "button A still held after the events were lost";
  // And the events after the loss read as ever.
  pad.report({{EV_KEY, BTN_B, 0}});
  EXPECT_TRUE(readsAs(0, {platform::kAxisMin, C, platform::kAxisMin, 0}));
}

TEST_F(EvdevService, AReaderThatFallsBehindLosesNoRelease) {
  // Far more reports than a buffer holds, with nobody reading meanwhile.
  EvdevStandInNode pad(shapes::xpadLike(), folder);
  start();
  for (int i = 0; i < 20000; ++i) pad.report({{EV_KEY, BTN_X, (i % 2 == 0) ? 1 : 0}, {EV_ABS, ABS_RX, i}});
  EXPECT_TRUE(readsAs(0, {C, C, platform::kAxisMin, 0}));
}

TEST_F(EvdevService, AControllerThatGoesIsToldAndOneLikeItComingBackTakesItsId) {
  auto first = std::make_unique<EvdevStandInNode>(shapes::xpadLike(), folder);
  EvdevStandInNode second(shapes::hidJoystick(), folder);
  start();
  first->report({{EV_KEY, BTN_A, 1}});
  ASSERT_TRUE(readsAs(0, {C, C, platform::kAxisMin, 1}));
  first->unplug();
  ASSERT_TRUE(toldGone(0));
  ControllerReading kept{};
  EXPECT_EQ(service->read(0, kept), ReadStatus::Unplugged);
  EXPECT_FALSE(service->info(0).has_value());
  EXPECT_TRUE(service->info(1).has_value()) << "the other controller keeps its id";

  told.clear();
  first = std::make_unique<EvdevStandInNode>(shapes::xpadLike(), folder);
  ASSERT_TRUE(tells({News::Arrived, 0, false}));
  EXPECT_EQ(reading(0), (ControllerReading{C, C, platform::kAxisMin, 0})) << "back at rest, nothing held";
  EvdevStandInNode third(shapes::tenBitPad(), folder);
  ASSERT_TRUE(tells({News::Arrived, 2, false})) << "one never seen takes the next new id";
}

TEST_F(EvdevService, ANodeWhoseReadsFailIsGoneThoughItsFileStays) {
  EvdevStandInNode pad(shapes::xpadLike(), folder);
  start();
  pad.report({{EV_KEY, BTN_A, 1}});
  ASSERT_TRUE(readsAs(0, {C, C, platform::kAxisMin, 1}));
  pad.failReads();
  ASSERT_TRUE(tells({News::Gone, 0, true}));
  ControllerReading kept{};
  EXPECT_EQ(service->read(0, kept), ReadStatus::Unplugged);
  told.clear();
  pad.recover();
  ASSERT_TRUE(tells({News::Arrived, 0, false}));
}

TEST_F(EvdevService, ANodeThatRefusesToOpenIsOpenedWhenItsAccessIsGranted) {
  start();
  EvdevStandInNode pad(shapes::xpadLike(), folder);
  pad.refuse();  // before the service has looked at the new node
  ASSERT_TRUE(QTest::qWaitFor([&] { return pad.refusals() >= 1; }, 5000));
  EXPECT_FALSE(service->info(0).has_value());
  EXPECT_TRUE(told.empty());
  pad.allow();
  ASSERT_TRUE(tells({News::Arrived, 0, false}));
  EXPECT_EQ(pad.opens(), 1);
}

TEST_F(EvdevService, WithoutItsFolderItWatchesTheParentsUntilTheFolderAppears) {
  const std::string input = folder + "/dev/input";
  start(input);
  ASSERT_TRUE(QDir(dir.path()).mkpath("dev/input"));
  EvdevStandInNode pad(shapes::xpadLike(), input);
  ASSERT_TRUE(tells({News::Arrived, 0, false}));
  pad.unplug();
  ASSERT_TRUE(toldGone(0));
  // The folder goes and comes back: the watch follows it.
  ASSERT_TRUE(QDir(QString::fromStdString(input)).removeRecursively());
  ASSERT_TRUE(QDir(dir.path()).mkpath("dev/input"));
  told.clear();
  EvdevStandInNode again(shapes::xpadLike(), input);
  ASSERT_TRUE(tells({News::Arrived, 0, false}));
}

}  // namespace
}  // namespace vornic::testing

namespace vornic::testing {
namespace {

TEST_F(EvdevService, AControllersNodeThatStillRefusesIsReportedUntilItOpens) {
  std::vector<std::string> asked;
  service = platform::makeEvdevJoystickService({folder, [&asked](const std::string& path) {
                                                  asked.push_back(path);
                                                  return path.ends_with("event1");
                                                }});
  ASSERT_NE(service, nullptr);
  EvdevStandInNode keyboard(keyboardShape(), folder);  // event0: refuses, but is no controller
  EvdevStandInNode pad(shapes::xpadLike(), folder);    // event1
  keyboard.refuse();
  pad.refuse();
  ASSERT_TRUE(QTest::qWaitFor([&] { return pad.refusals() >= 1 && keyboard.refusals() >= 1; }, 5000));
  EXPECT_EQ(service->unreadableControllers(), std::vector<std::string>{pad.path()});
  EXPECT_FALSE(service->info(0).has_value());
  pad.allow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return service->info(0).has_value(); }, 5000));
  EXPECT_TRUE(service->unreadableControllers().empty());
}

}  // namespace
}  // namespace vornic::testing

namespace vornic::testing {
namespace {

TEST_F(EvdevService, TwoHundredReplugsAtRandomMomentsLeaveOneIdAndNothingHeld) {
  start();
  std::mt19937 random(20270105);
  std::uniform_int_distribution<int> reports(0, 6);
  std::uniform_int_distribution<int> settle(0, 2);  // how far the service is let catch up before the pull
  auto pad = std::make_unique<EvdevStandInNode>(shapes::xpadLike(), folder);
  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->info(0).has_value(); }, 5000)) << "round " << round;
    // Buttons pressed and the stick moved, the pull coming at any point of it:
    // before the service read them, while it reads them, or after.
    const int count = reports(random);
    for (int i = 0; i < count; ++i) {
      pad->report({{EV_KEY, static_cast<std::uint16_t>(BTN_A + (i % 4)), 1}, {EV_ABS, ABS_X, -32768}});
      if (settle(random) == 0) QCoreApplication::processEvents();
    }
    if (settle(random) == 0) QCoreApplication::processEvents();
    pad.reset();  // pulled, and plugged in again
    pad = std::make_unique<EvdevStandInNode>(shapes::xpadLike(), folder);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] {
    ControllerReading r{};
    return service->read(0, r) == ReadStatus::Ok && r == ControllerReading{C, C, platform::kAxisMin, 0};
  }, 5000)) << "the controller back, at rest, nothing held";
  EXPECT_FALSE(service->info(1).has_value()) << "the same controller back each time keeps id 0";
}

}  // namespace
}  // namespace vornic::testing
