// Word of controller changes from device nodes: our own descriptor on the node,
// the unplug, and while the controller is away the folder its node was in.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <chrono>

#include "platform/controller/controller_changes.h"
#include "platform/controller/joystick.h"
#include "support/stand_in_device_node.h"

namespace vornic::testing {
namespace {

using namespace std::chrono_literals;

// One controller, id 0, whose node the test names; it reads at rest while there.
class ServiceWithNode final : public platform::JoystickService {
 public:
  std::string path;
  bool present = true;
  platform::ReadStatus read(std::uint32_t id, platform::ControllerReading& reading) override {
    if (id != 0) return platform::ReadStatus::BadId;
    if (!present) return platform::ReadStatus::Unplugged;
    reading = {platform::kAxisCentre, platform::kAxisCentre, platform::kAxisCentre, 0};
    return platform::ReadStatus::Ok;
  }
  std::optional<platform::ControllerInfo> info(std::uint32_t) override { return std::nullopt; }
  std::string devicePath(std::uint32_t id) override { return id == 0 && present ? path : std::string(); }
};

bool writeFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly);
}

class NodeChanges : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  ServiceWithNode service;
  std::unique_ptr<StandInDeviceNode> node;
  std::unique_ptr<platform::ControllerChanges> changes;
  int announced = 0;

  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    service.path = folder.filePath("event0").toStdString();
    node = std::make_unique<StandInDeviceNode>(service.path);
    changes = platform::makeControllerChanges(service, node->opener(), 0ms);
    changes->setListener([this] { ++announced; });
  }
  bool announcedTimes(int n) {
    return QTest::qWaitFor([&] { return announced >= n; }, 5000) && announced == n;
  }
};

TEST_F(NodeChanges, EveryEventOnOurOwnDescriptorAndTheUnplugAreAnnounced) {
  EXPECT_FALSE(changes->watch(0));  // just opened: one more read first
  EXPECT_TRUE(changes->watch(0));
  EXPECT_EQ(node->opens(), 1);
  node->sendEvent();
  node->sendEvent();  // drained together or one by one, never lost
  EXPECT_TRUE(QTest::qWaitFor([&] { return announced >= 1; }, 5000));
  const int afterEvents = announced;
  service.present = false;
  node->unplug();
  EXPECT_TRUE(announcedTimes(afterEvents + 1));
}

TEST_F(NodeChanges, AwayTheFolderOfItsNodeIsWatchedForItsReturn) {
  ASSERT_FALSE(changes->watch(0));
  ASSERT_TRUE(changes->watch(0));
  service.present = false;
  node->unplug();
  ASSERT_TRUE(announcedTimes(1));
  EXPECT_FALSE(changes->watch(0));  // the folder's watch begins
  EXPECT_TRUE(changes->watch(0));
  QFile appeared(folder.filePath("event1"));
  ASSERT_TRUE(appeared.open(QIODevice::WriteOnly));
  EXPECT_TRUE(announcedTimes(2));
}

TEST_F(NodeChanges, AControllerThatIsThereWithoutANodeCannotBeWatched) {
  service.path.clear();
  EXPECT_FALSE(changes->watch(0));
  EXPECT_FALSE(changes->watch(0));
  EXPECT_EQ(node->opens(), 0);
}

TEST_F(NodeChanges, ForTheSettleTimeAfterAnUnplugTheCallerKeepsItsClock) {
  changes = platform::makeControllerChanges(service, node->opener(), 1h);
  changes->setListener([this] { ++announced; });
  ASSERT_FALSE(changes->watch(0));
  ASSERT_TRUE(changes->watch(0));
  service.present = false;
  node->unplug();
  ASSERT_TRUE(announcedTimes(1));
  EXPECT_FALSE(changes->watch(0));
  EXPECT_FALSE(changes->watch(0));
}

// A system with no input device yet has no device folder: its parent tells when
// the folder comes, and from then on the folder tells of each new node.
TEST_F(NodeChanges, ADeviceFolderThatIsNotThereYetIsWaitedForWithoutAClock) {
  const std::string devices = folder.filePath("input").toStdString() + "/";
  changes = platform::makeControllerChanges(service, node->opener(), 0ms, devices);
  int arrivals = 0;
  changes->setArrivalListener([&] { ++arrivals; });
  ASSERT_TRUE(changes->announcesArrivals());
  const auto arrivalsBecome = [&](int n) {
    return QTest::qWaitFor([&] { return arrivals >= n; }, 5000) && arrivals == n;
  };

  ASSERT_TRUE(QDir(folder.path()).mkdir("input"));
  EXPECT_TRUE(arrivalsBecome(1)) << arrivals << " arrivals after the folder came";
  ASSERT_TRUE(writeFile(folder.filePath("input/event7")));
  EXPECT_TRUE(arrivalsBecome(2)) << arrivals << " arrivals after a node came into it";
  ASSERT_TRUE(writeFile(folder.filePath("input/event8")));
  EXPECT_TRUE(arrivalsBecome(3)) << arrivals << " arrivals after one more node";
}

TEST_F(NodeChanges, WithoutTheDeviceFolderOrItsParentArrivalsAreNotAnnounced) {
  const std::string devices = folder.filePath("none/input").toStdString() + "/";
  changes = platform::makeControllerChanges(service, node->opener(), 0ms, devices);
  EXPECT_FALSE(changes->announcesArrivals());
}

}  // namespace
}  // namespace vornic::testing
