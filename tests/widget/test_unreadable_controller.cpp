// A controller whose node this user may not open is named once, with the fix,
// rather than missing silently from the device list.
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

class UnreadableController : public FormTest {};

TEST_F(UnreadableController, IsNamedOnceAtStartWithTheNodeAndTheFix) {
  joystick.plug(0, "Readable Pad");
  joystick.unreadable = {"/dev/input/event7"};
  load();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString& said = dialogs.messages.front();
  EXPECT_TRUE(said.contains("/dev/input/event7")) << said.toStdString();
  EXPECT_TRUE(said.contains("active local session")) << said.toStdString();
  EXPECT_TRUE(said.contains("\"input\"")) << said.toStdString();
  EXPECT_TRUE(said.contains("keyboard")) << "the group's cost is said: " << said.toStdString();
  EXPECT_EQ(form->controls().deviceList->itemText(0), "0 Readable Pad");
  form->controls().activateVornic->click();
  form->controls().activateVornic->click();
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(UnreadableController, NothingIsSaidWhenEveryControllerOpens) {
  joystick.plug(0, "Pad");
  load();
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace vornic::testing
