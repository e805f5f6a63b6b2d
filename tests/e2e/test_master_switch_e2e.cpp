// The real program as a new user meets it: thresholds loaded from the store,
// "Activate Mouse" ticked, the stick pushed and a button held, then one click on
// the timer delay's upper arrow while "Activate Vornic!" is clear. Nothing may
// move until the box is ticked; then the stick moves the pointer and the button
// holds the left mouse button. Clicked with the mouse through XTest, read back
// from the X server.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "real_program.h"

namespace vornic::testing {
namespace {

// Where the controls are on the window, in its own pixels.
constexpr QPoint kTimerDelayUpperArrow{364, 419};
constexpr QPoint kActivateVornic{240, 472};
constexpr int kStepSize = 4;

TEST_F(RealProgram, TheTimerDelayStartsNothingAndTheActivationBoxThenStartsBothPolls) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  QFile store(QDir(config.path()).filePath(QStringLiteral("Kalmero.conf")));
  ASSERT_TRUE(store.open(QIODevice::WriteOnly));
  // The stick fully left reads 0.
  store.write("[Directions]\nLeft=0\nRight=65535\nUp=0\nDown=65535\n");
  store.close();

  // "Load", "Activate Mouse", then the stick fully left and button 1 (code 1,
  // the left mouse button's) held, until the program ends.
  startVornic({{"LD_PRELOAD", VORNIC_STANDIN_PRELOAD},
               {"XDG_CONFIG_HOME", config.path()},
               {"VORNIC_STANDIN_SCRIPT", "click Command6; tick Check1; axis 0 -32768; button 0 1"},
               {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0"}});
  if (HasFatalFailure()) return;
  ASSERT_EQ(x.buttons(), 0u);

  x.click(onWindow(kTimerDelayUpperArrow));
  // Whenever the polls would tick (51 ms after the arrow): the box is clear, so
  // they must not. The box's click then starts them, one delay later.
  const QPoint box = onWindow(kActivateVornic);
  x.click(box);
  const QPoint moved = box - QPoint(kStepSize, 0);
  const bool started = QTest::qWaitFor([&] { return x.pointer() == moved && x.buttons() == 1u; }, kProgramWaitMs);
  EXPECT_TRUE(started) << "after ticking the box the pointer is at (" << x.pointer().x() << ", " << x.pointer().y()
                       << "), not (" << moved.x() << ", " << moved.y() << "), and the button mask is " << x.buttons()
                       << "\nthe program said: " << vornic->output();
}

}  // namespace
}  // namespace vornic::testing
