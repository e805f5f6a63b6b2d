// A session without a bus: the program must not start one (a dbus-launch and
// a bus daemon for the display) on its way to the window. Where a bus is
// there, the screen-reader test finds the program on it.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "real_program.h"

namespace vornic::testing {
namespace {

TEST_F(RealProgram, WithoutASessionBusItShowsItsWindowWithoutStartingOne) {
  // A dbus-launch of our own, first on the PATH, that notes each run.
  QTemporaryDir bin;
  QTemporaryDir runtime;  // the user's runtime folder, with no bus socket in it
  ASSERT_TRUE(bin.isValid() && runtime.isValid());
  const QString launcher = bin.filePath("dbus-launch");
  const QString ran = bin.filePath("ran");
  {
    QFile script(launcher);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\nexit 1\n").arg(ran).toUtf8());
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  const QString path = bin.path() + QLatin1Char(':') + qEnvironmentVariable("PATH");
  startVornic({{"PATH", path}, {"XDG_RUNTIME_DIR", runtime.path()}}, {"DBUS_SESSION_BUS_ADDRESS"});
  // The screen-reader bridge and the joystick library have looked for the bus
  // by the time the window shows.
  EXPECT_FALSE(QFileInfo::exists(ran)) << "dbus-launch was run: " << [&] {
    QFile log(ran);
    return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
  }();
  EXPECT_TRUE(vornic->running()) << vornic->output();
}

}  // namespace
}  // namespace vornic::testing
