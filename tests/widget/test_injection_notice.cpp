// The injector's notice (such as: only X11 windows receive the keys in this
// Wayland session) is shown once, when emulation is first switched on.
#include <QtTest/QTest>

#include "app/form1.h"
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
    app::Form1 form({joystick, input, dialogs, settings});
    form.Form1_Load();
    form.Check2->click();  // the edge warp alone: also emulation
    form.Check5->click();
    form.Check5->click();
    form.Check5->click();
    form.Check2->click();
    ASSERT_EQ(dialogs.messages.size(), row.messages) << row.notice;
    if (row.messages > 0) {
      EXPECT_EQ(dialogs.messages[0].toStdString(), row.notice);
    }
    EXPECT_TRUE(form.Timer1->isActive());  // the notice stops nothing
  }
}

}  // namespace
}  // namespace vornic::testing
