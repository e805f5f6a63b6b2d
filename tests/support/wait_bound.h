#pragma once
// A bound on how long a test may spend in the window's waits. A wait that never
// ends (a controller held forever, a release that is never seen) would otherwise
// hold the test until CTest's time-out and name nothing; past the bound the test
// fails with its own name and the waits are told to end.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace vornic::testing {

// Far beyond what any test needs, even under the sanitizers, and well inside
// CTest's 120 s.
inline constexpr std::chrono::milliseconds kWaitLimit{30000};

// "Suite.Name" of the running test.
inline std::string runningTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("(no test)");
}

class WaitBound {
 public:
  WaitBound() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.callOnTimeout([this] { expire(); });
  }
  WaitBound(const WaitBound&) = delete;
  WaitBound& operator=(const WaitBound&) = delete;

  // Set before start(); a test of the bound itself shortens it.
  std::chrono::milliseconds limit = kWaitLimit;

  // Starts the clock. Once the limit has passed, the next yield that calls
  // check(), or the timer when a wait sleeps between window events, fails the
  // test and calls stop, which must make every wait end.
  void start(std::function<void()> stop) {
    stop_ = std::move(stop);
    fired_ = false;
    clock_.start();
    timer_.start(limit);
  }
  // For every yield: a wait may run on yields alone, without window events.
  void check() {
    if (clock_.isValid() && clock_.hasExpired(limit.count())) expire();
  }
  bool fired() const { return fired_; }

 private:
  void expire() {
    if (!fired_) {
      fired_ = true;
      ADD_FAILURE() << runningTestName() << ": a wait did not end within " << limit.count()
                    << " ms; its waits were told to end";
      if (stop_) stop_();
      // Should being told not end them, give up loudly after as long again
      // rather than leave the test to CTest's time-out.
      clock_.restart();
      timer_.start(limit);
      return;
    }
    if (clock_.hasExpired(limit.count())) {
      std::fprintf(stderr, "%s: a wait did not end even when told to; giving up\n",
                   runningTestName().c_str());
      std::abort();
    }
  }

  std::function<void()> stop_;
  QElapsedTimer clock_;
  QTimer timer_;
  bool fired_ = false;
};

}  // namespace vornic::testing
