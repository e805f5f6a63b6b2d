// One copy per desktop: where copies meet, a second copy handing over to the
// first, and a socket left by a killed copy that must not block a new one.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "app/single_instance.h"

namespace vornic::app {
namespace {

TEST(SingleInstancePlace, IsOnePerDesktopAndNoneWithoutAScreen) {
  struct Case {
    const char* platform;
    const char* display;
    const char* place;
  };
  const Case cases[] = {
      {"xcb", ":0", "/run/user/7/vornic-xcb-_0.socket"},
      {"xcb", ":12.0", "/run/user/7/vornic-xcb-_12_0.socket"},
      {"wayland", "wayland-1", "/run/user/7/vornic-wayland-wayland-1.socket"},
      {"xcb", "../../x", "/run/user/7/vornic-xcb-______x.socket"},
      {"offscreen", "", ""},
      {"minimal", ":0", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SingleInstance::meetingPlace("/run/user/7", c.platform, c.display).toStdString(), c.place)
        << c.platform << " " << c.display;
  }
  EXPECT_TRUE(SingleInstance::meetingPlace("", "xcb", ":0").isEmpty());
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString place() const { return dir.filePath("vornic-xcb-_5.socket"); }
};

TEST_F(SingleInstanceTest, ASecondCopyAsksTheFirstToComeToTheFrontAndEnds) {
  const auto first = SingleInstance::claim(place());
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->listening());
  int requests = 0;
  QObject::connect(first.get(), &SingleInstance::frontRequested, [&] { ++requests; });

  // The second copy blocks while it asks; the first answers from its event loop.
  std::atomic<int> secondOutcome{-1};  // 1: handed over (ends), 0: runs
  std::thread second([&] { secondOutcome = SingleInstance::claim(place()) == nullptr ? 1 : 0; });
  const bool answered = QTest::qWaitFor([&] { return secondOutcome != -1; }, 10000);
  second.join();
  ASSERT_TRUE(answered) << "the second copy never got an answer";
  EXPECT_EQ(secondOutcome, 1) << "the second copy did not hand over";
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests == 1; })) << "the first copy was not asked";
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledCopyDoesNotBlockANewOne) {
  // What a killed copy leaves: a socket file that nobody listens on.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = place().toLocal8Bit();
  std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(place()));

  const auto copy = SingleInstance::claim(place());
  ASSERT_NE(copy, nullptr) << "a dead copy's socket was taken for a running copy";
  EXPECT_TRUE(copy->listening());
}

TEST_F(SingleInstanceTest, TheLastCopyToEndLeavesNoSocketBehind) {
  { const auto copy = SingleInstance::claim(place()); }
  EXPECT_FALSE(QFileInfo::exists(place()));
  const auto next = SingleInstance::claim(place());
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->listening());
}

TEST(SingleInstanceOffscreen, RunsAloneWhereThereIsNoDesktop) {
  const auto copy = SingleInstance::claim(QString());
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->listening());
}

}  // namespace
}  // namespace vornic::app
