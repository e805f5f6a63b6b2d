#pragma once
// Waiting for a timer of the window to fire, instead of sleeping for as long as
// its interval and hoping that it did.
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <QtTest/QTest>
#include <chrono>

namespace vornic::testing {

// Processes events until timer has fired `times` more times. The handlers that
// were connected before this call have run by then. The bound is generous: a
// timer that does not fire fails the test rather than holding it.
inline ::testing::AssertionResult waitForTicks(QTimer& timer, int times,
                                               std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  int ticks = 0;
  const QMetaObject::Connection counting = QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  const bool reached = QTest::qWaitFor([&] { return ticks >= times; }, static_cast<int>(bound.count()));
  QObject::disconnect(counting);
  if (reached) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the timer " << timer.objectName().toStdString() << " fired " << ticks
                                       << " of " << times << " times within " << bound.count() << " ms"
                                       << (timer.isActive() ? "" : " (it is not running)");
}

}  // namespace vornic::testing
