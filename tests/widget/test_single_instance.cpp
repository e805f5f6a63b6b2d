// One copy per desktop where copies meet at a socket (no X server): a second
// copy handing its arguments over to the first, a socket left by a killed copy
// that must not block a new one, a copy that accepts but never answers, and
// callers that send nothing or come in floods.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <QTimer>
#include <algorithm>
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

  // A copy that listens, counting the requests it gets and keeping their arguments.
  std::unique_ptr<SingleInstance> listeningCopy(int& requests, std::vector<QStringList>* received = nullptr) {
    auto copy = SingleInstance::claim(place()).copy;
    if (copy) {
      QObject::connect(copy.get(), &SingleInstance::argumentsHandedOver, [&requests, received](const QStringList& arguments) {
        ++requests;
        if (received) received->push_back(arguments);
      });
    }
    return copy;
  }

  // A copy that asks from another thread, as a second program would: true
  // when it handed over (it would end), false when it would not.
  bool secondCopyHandsOver(const QStringList& arguments = {}) {
    std::atomic<int> outcome{-1};
    std::thread second([&] {
      const SingleInstance::Claim claim = SingleInstance::claim(place(), arguments);
      outcome = claim.copy == nullptr && claim.handedOver ? 1 : 0;
    });
    const bool ended = QTest::qWaitFor([&] { return outcome != -1; }, 10000);
    second.join();
    EXPECT_TRUE(ended) << "the second copy's claim never ended";
    return outcome == 1;
  }
};

TEST_F(SingleInstanceTest, ASecondCopyHandsItsArgumentsToTheFirstAndEnds) {
  int requests = 0;
  std::vector<QStringList> received;
  const auto first = listeningCopy(requests, &received);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->listening());

  // The second copy blocks while it asks; the first answers from its event loop.
  EXPECT_TRUE(secondCopyHandsOver()) << "the second copy did not hand over";
  const QStringList arguments{"--key-list", "/home/me/Spiele/games list.vrn", "", "--activate", "ü\nß"};
  EXPECT_TRUE(secondCopyHandsOver(arguments));
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests == 2; })) << "the first copy was not asked";
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0], QStringList{}) << "no arguments: only the window asked for";
  EXPECT_EQ(received[1], arguments);
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledCopyDoesNotBlockANewOne) {
  // What a killed copy leaves: a socket file that nobody listens on.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const sockaddr_un address = addressOf(place());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFileInfo::exists(place()));

  const auto copy = SingleInstance::claim(place()).copy;
  ASSERT_NE(copy, nullptr) << "a dead copy's socket was taken for a running copy";
  EXPECT_TRUE(copy->listening());
}

TEST_F(SingleInstanceTest, TheLastCopyToEndLeavesNoSocketBehind) {
  { const auto copy = SingleInstance::claim(place()).copy; }
  EXPECT_FALSE(QFileInfo::exists(place()));
  const auto next = SingleInstance::claim(place()).copy;
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->listening());
}

// A copy that hangs: the kernel takes the call into its queue and nobody
// answers, or its queue is full already. A process holds the socket, so a copy
// runs there: the new one must not wait for it forever, nor start beside it; it
// says so (naming the process where the kernel says which) and ends.
TEST_F(SingleInstanceTest, ACopyThatNeverAnswersKeepsANewOneFromStartingBesideIt) {
  struct Case {
    const char* name;
    int backlog;
    int waitingCallers;  // connected before the new copy calls
    bool processNamed;
  };
  const Case cases[] = {
      {"the call waits in its queue", 4, 0, true},
      {"its queue is full", 0, 1, false},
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
    const SingleInstance::Claim claim = SingleInstance::claim(place());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(claim.copy, nullptr) << "a second copy started beside one that does not answer";
    EXPECT_FALSE(claim.handedOver);
    EXPECT_NE(said.find("already running on this desktop"), std::string::npos) << said;
    EXPECT_NE(said.find("does not answer"), std::string::npos) << said;
    const std::string process = "(process " + std::to_string(::getpid()) + ")";
    EXPECT_EQ(said.find(process) != std::string::npos, c.processNamed) << said;
    EXPECT_TRUE(QFileInfo::exists(place())) << "the hung copy's socket was taken from it";
    ::close(hung);
    for (int fd : waiting) ::close(fd);
    ::unlink(place().toLocal8Bit().constData());
  }
}

// A copy that cannot answer for a while (here: its thread is busy) keeps its
// place: the copy started meanwhile ends, and once it goes on it answers the
// next one.
TEST_F(SingleInstanceTest, ACopyThatWasBusyAnswersTheNextCopyOnceItGoesOn) {
  int requests = 0;
  const auto first = listeningCopy(requests);
  ASSERT_NE(first, nullptr);
  // The claim blocks this thread, so nothing runs the first copy's event loop.
  ::testing::internal::CaptureStderr();
  const SingleInstance::Claim second = SingleInstance::claim(place());
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(second.copy, nullptr) << "a second copy started beside the busy one";
  EXPECT_NE(said.find("does not answer"), std::string::npos) << said;
  ASSERT_TRUE(QFileInfo::exists(place()));
  EXPECT_TRUE(secondCopyHandsOver());
  // The busy call, read late, counts too: it was a whole request.
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests >= 1; }));
}

// What reaches the running copy over its socket, and what it does with it:
// only a whole request, however it arrives, brings the window up with its
// arguments and gets "ok"; anything else is hung up on without an answer.
TEST_F(SingleInstanceTest, OnlyAWholeRequestIsAnsweredHoweverItArrives) {
  using namespace std::string_literals;
  int requests = 0;
  std::vector<QStringList> received;
  const auto copy = listeningCopy(requests, &received);
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->listening());
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent one at a time, the copy's loop running between
    bool answered;
    QStringList arguments = {};
  };
  const Case cases[] = {
      {"at once", {"front\n"}, true},
      {"in three pieces", {"fr", "on", "t\n"}, true},
      {"arguments at once", {"args 2\n--key-list\0games.vrn\0"s}, true, {"--key-list", "games.vrn"}},
      {"arguments split inside one", {"ar", "gs 2\n--key"s, "-list\0games"s, ".vrn\0"s}, true,
       {"--key-list", "games.vrn"}},
      {"an empty argument", {"args 1\n\0"s}, true, {""}},
      {"another request", {"hello\n"}, false},
      {"the request without its line end, then a hang-up", {"front"}, false},
      {"nothing, then a hang-up", {}, false},
      {"fewer arguments than it says, then a hang-up", {"args 2\nx\0"s}, false},
      {"more arguments than it says", {"args 1\nx\0y\0"s}, false},
      {"a count of none", {"args 0\n"}, false},
      {"a count past the most", {"args 257\n"}, false},
      {"a count that is no number", {"args two\n"}, false},
      {"more after the front request", {"front\nfront\n"}, false},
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
    ASSERT_EQ(requests, before + (c.answered ? 1 : 0)) << "the window was (not) brought up";
    if (c.answered) {
      EXPECT_EQ(received.back(), c.arguments);
    }
  }
}

// Descriptors of this process that are open now.
int openDescriptors() { return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

// Callers that connect and send nothing (a flood of them, as a descriptor
// exhaustion attack makes): no more than a few are served at once, each is hung
// up on after a short time, and a real copy is answered once they are gone.
TEST_F(SingleInstanceTest, IdleCallersAreCappedAndDroppedAndARealCopyIsAnsweredAfter) {
  int requests = 0;
  const auto copy = listeningCopy(requests);
  ASSERT_NE(copy, nullptr);
  const int before = openDescriptors();
  const sockaddr_un address = addressOf(place());
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) {
    const int caller = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(caller, 0);
    // Past the copy's queue the kernel refuses the rest at once.
    if (::connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      ::close(caller);
      continue;
    }
    idle.push_back(caller);
    QCoreApplication::processEvents();
  }
  const auto served = [&] { return openDescriptors() - before - static_cast<int>(idle.size()); };
  int mostServed = 0;
  std::vector<bool> hungUp(idle.size(), false);
  const bool allDropped = QTest::qWaitFor(
      [&] {
        mostServed = std::max(mostServed, served());
        for (std::size_t i = 0; i < idle.size(); ++i) {
          char byte = 0;
          if (!hungUp[i] && ::recv(idle[i], &byte, 1, MSG_DONTWAIT) == 0) hungUp[i] = true;
        }
        return std::all_of(hungUp.begin(), hungUp.end(), [](bool b) { return b; });
      },
      20000);
  for (int fd : idle) ::close(fd);
  EXPECT_TRUE(allDropped) << "callers that sent nothing were kept";
  EXPECT_GT(mostServed, 0);
  EXPECT_LE(mostServed, static_cast<int>(SingleInstance::kMostCallers));
  EXPECT_EQ(requests, 0);
  EXPECT_TRUE(secondCopyHandsOver()) << "a real copy was not answered after the flood";
}

// Out of descriptors, accept fails while the caller stays queued and the
// socket readable: looking again at once would spin the window's thread. The
// copy looks again later, and serves the caller once there is room.
TEST_F(SingleInstanceTest, AnAcceptRefusedForWantOfDescriptorsDoesNotSpinAndIsTriedAgain) {
#if defined(__SANITIZE_ADDRESS__)
  // Out of descriptors, the sanitizers' own memory probe (it opens a pipe)
  // fails, and they take every virtual call for one on a broken object.
  GTEST_SKIP() << "not under the sanitizers: they need descriptors of their own";
#endif
  int requests = 0;
  const auto copy = listeningCopy(requests);
  ASSERT_NE(copy, nullptr);
  const sockaddr_un address = addressOf(place());
  const int caller = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(caller, 0);
  ASSERT_EQ(::connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::send(caller, "front\n", 6, MSG_NOSIGNAL), 6);

  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The next descriptor would be the lowest one free: none below the limit.
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  const rlimit none{static_cast<rlim_t>(lowestFree), limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  // The event loop's wake-ups while the copy cannot accept, until a few retries
  // have passed: a copy that spins on its socket wakes it thousands of times.
  int wakes = 0;
  const QMetaObject::Connection counting =
      QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&wakes] { ++wakes; });
  QEventLoop loop;
  QTimer::singleShot(4 * SingleInstance::kAcceptRetryMs, &loop, &QEventLoop::quit);
  loop.exec();
  QObject::disconnect(counting);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_EQ(requests, 0);
  EXPECT_LT(wakes, 200) << "the copy spun on a refused accept";
  EXPECT_TRUE(QTest::qWaitFor([&] { return requests == 1; }, 10000)) << "the queued caller was never served";
  ::close(caller);
}

TEST(SingleInstanceOffscreen, RunsAloneWhereThereIsNoDesktop) {
  const auto copy = SingleInstance::claim(QString()).copy;
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->listening());
}

}  // namespace
}  // namespace vornic::app
