// The injector's notice (such as: only X11 windows receive the keys in this
// Wayland session) is shown once, when emulation is first switched on.
#include <QtTest/QTest>

#include "app/main_window.h"
#include "platform/recording_injector.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using platform::FakeJoystick;

TEST(WindowWithInjectorNotice, SwitchingEmulationOnShowsTheNoticeOnce) {
  struct Row {
    const char* notice;
    std::size_t messages;
  };
  const Row rows[] = {{"only X11 windows receive the keys", 1}, {"", 0}};
  for (const auto& row : rows) {
    FakeJoystick joystick;
    platform::RecordingInjector input;
    input.noticeText = row.notice;
    ScriptedDialogs dialogs;
    MemorySettings settings;
    app::MainWindow form({joystick, input, dialogs, settings});
    form.onLoad();
    form.mouseWarp->click();  // the edge warp alone: also emulation
    form.activateVornic->click();
    form.activateVornic->click();
    form.activateVornic->click();
    form.mouseWarp->click();
    ASSERT_EQ(dialogs.messages.size(), row.messages) << row.notice;
    if (row.messages > 0) {
      EXPECT_EQ(dialogs.messages[0].toStdString(), row.notice);
    }
    EXPECT_TRUE(form.buttonPollTimer->isActive());  // the notice stops nothing
  }
}

}  // namespace
}  // namespace vornic::testing
