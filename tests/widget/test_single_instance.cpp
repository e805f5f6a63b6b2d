// One copy per desktop: where copies meet, a second copy handing over to the
// first, a socket left by a killed copy that must not block a new one, and a
// copy that accepts but never answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

sockaddr_un addressOf(const QString& place) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray path = place.toLocal8Bit();
  std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
  return address;
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString place() const { return dir.filePath("vornic-xcb-_5.socket"); }

  // A copy that listens, counting the requests for the front it gets.
  std::unique_ptr<SingleInstance> listeningCopy(int& requests) {
    auto copy = SingleInstance::claim(place());
    if (copy) QObject::connect(copy.get(), &SingleInstance::frontRequested, [&requests] { ++requests; });
    return copy;
  }

  // A copy that asks from another thread, as a second program would: true
  // when it handed over (it would end), false when it would run.
  bool secondCopyHandsOver() {
    std::atomic<int> outcome{-1};
    std::thread second([&] { outcome = SingleInstance::claim(place()) == nullptr ? 1 : 0; });
    const bool ended = QTest::qWaitFor([&] { return outcome != -1; }, 10000);
    second.join();
    EXPECT_TRUE(ended) << "the second copy's claim never ended";
    return outcome == 1;
  }
};

TEST_F(SingleInstanceTest, ASecondCopyAsksTheFirstToComeToTheFrontAndEnds) {
  int requests = 0;
  const auto first = listeningCopy(requests);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->listening());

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
  const sockaddr_un address = addressOf(place());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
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

// A copy that hangs: the kernel takes the call into its queue and nobody
// answers, or its queue is full already. The new copy must not wait for it
// forever nor end: it says so, runs, and is the one that later copies reach.
TEST_F(SingleInstanceTest, ACopyThatNeverAnswersDoesNotKeepANewOneFromRunning) {
  struct Case {
    const char* name;
    int backlog;
    int waitingCallers;  // connected before the new copy calls
  };
  const Case cases[] = {
      {"the call waits in its queue", 4, 0},
      {"its queue is full", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int hung = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(hung, 0);
    const sockaddr_un address = addressOf(place());
    ASSERT_EQ(::bind(hung, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(hung, c.backlog), 0);
    std::vector<int> waiting;
    for (int i = 0; i < c.waitingCallers; ++i) {
      waiting.push_back(::socket(AF_UNIX, SOCK_STREAM, 0));
      ASSERT_EQ(::connect(waiting.back(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }

    ::testing::internal::CaptureStderr();
    auto copy = SingleInstance::claim(place());
    const std::string said = ::testing::internal::GetCapturedStderr();
    ::close(hung);
    for (int fd : waiting) ::close(fd);
    ASSERT_NE(copy, nullptr) << "the new copy ended although nobody answered";
    EXPECT_NE(said.find("does not answer; starting anyway"), std::string::npos) << said;
    ASSERT_TRUE(copy->listening());
    int requests = 0;
    QObject::connect(copy.get(), &SingleInstance::frontRequested, [&] { ++requests; });
    EXPECT_TRUE(secondCopyHandsOver()) << "a later copy did not reach the copy that took over";
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests == 1; })) << "the copy that took over was not asked";
    copy.reset();
  }
}

// The copy that was taken over from ends later: it must leave the socket of
// the copy that replaced it, or the third copy would start beside the second.
TEST_F(SingleInstanceTest, ACopyEndingAfterItWasTakenOverLeavesTheNewSocketInPlace) {
  auto first = SingleInstance::claim(place());
  ASSERT_NE(first, nullptr);
  // The claim blocks this thread, so nothing runs the first copy's event loop
  // meanwhile: the first accepts and stays silent.
  ::testing::internal::CaptureStderr();
  const auto second = SingleInstance::claim(place());
  ::testing::internal::GetCapturedStderr();
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->listening());
  first.reset();
  ASSERT_TRUE(QFileInfo::exists(place())) << "the first copy removed the second one's socket";
  int requests = 0;
  QObject::connect(second.get(), &SingleInstance::frontRequested, [&] { ++requests; });
  EXPECT_TRUE(secondCopyHandsOver());
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests == 1; }));
}

// What reaches the running copy over its socket, and what it does with it:
// only a whole "front" line, however it arrives, brings the window up and
// gets "ok"; anything else is hung up on without an answer.
TEST_F(SingleInstanceTest, OnlyAWholeFrontRequestIsAnsweredHoweverItArrives) {
  int requests = 0;
  const auto copy = listeningCopy(requests);
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->listening());
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent one at a time, the copy's loop running between
    bool answered;
  };
  const Case cases[] = {
      {"at once", {"front\n"}, true},
      {"in three pieces", {"fr", "on", "t\n"}, true},
      {"another request", {"hello\n"}, false},
      {"the request without its line end, then a hang-up", {"front"}, false},
      {"nothing, then a hang-up", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = requests;
    const int caller = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(caller, 0);
    const sockaddr_un address = addressOf(place());
    ASSERT_EQ(::connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    for (const std::string& piece : c.pieces) {
      ASSERT_EQ(::send(caller, piece.data(), piece.size(), MSG_NOSIGNAL), static_cast<ssize_t>(piece.size()));
      // The copy accepts and reads what is there before the next piece comes.
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
    }
    if (!c.answered) ::shutdown(caller, SHUT_WR);
    // The copy answers or hangs up; either ends the caller's read.
    std::string reply;
    const bool ended = QTest::qWaitFor(
        [&] {
          pollfd in{caller, POLLIN, 0};
          if (::poll(&in, 1, 0) <= 0) return false;
          char bytes[16];
          const ssize_t got = ::recv(caller, bytes, sizeof bytes, 0);
          if (got > 0) reply.append(bytes, static_cast<std::size_t>(got));
          return got <= 0 || reply.find('\n') != std::string::npos;
        },
        10000);
    ::close(caller);
    ASSERT_TRUE(ended) << "the copy neither answered nor hung up";
    EXPECT_EQ(reply, c.answered ? "ok\n" : "");
    EXPECT_EQ(requests, before + (c.answered ? 1 : 0)) << "the window was (not) brought up";
  }
}

TEST(SingleInstanceOffscreen, RunsAloneWhereThereIsNoDesktop) {
  const auto copy = SingleInstance::claim(QString());
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->listening());
}

}  // namespace
}  // namespace vornic::app
