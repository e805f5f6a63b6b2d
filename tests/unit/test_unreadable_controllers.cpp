// The controllers plugged in that cannot be read: found by their nodes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/controller/unreadable_controllers.h"

namespace vornic::platform {
namespace {

TEST(UnreadableControllers, AreTheJoystickNodesThatDoNotOpen) {
  QTemporaryDir input;
  ASSERT_TRUE(input.isValid());
  const auto make = [&](const char* name) {
    QFile file(input.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  };
  make("js0");     // opens: listed by the service, not here
  make("event3");  // not a device node, so no controller
  make("mouse0");  // not a controller's name
  ASSERT_TRUE(QFile::link(input.filePath("gone"), input.filePath("js1")));  // there, but does not open
  const std::vector<UnreadableController> found =
      unreadableControllers(input.path().toStdString(), input.filePath("udev").toStdString());
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].node, input.filePath("js1").toStdString());
  EXPECT_EQ(found[0].reason, "No such file or directory");
  EXPECT_TRUE(unreadableControllers(input.filePath("none").toStdString()).empty());
}

}  // namespace
}  // namespace vornic::platform
