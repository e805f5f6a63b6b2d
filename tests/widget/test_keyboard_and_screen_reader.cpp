// The window without a mouse and through a screen reader's eyes: the tab order,
// every control activated from the keyboard, the focus shown, the shortcuts,
// what assistive technology is told, the link's colour on dark palettes, codes
// too long for their boxes, tooltips, and the notices a new user meets.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QFontInfo>
#include <QImage>
#include <QMessageBox>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "app/accessibility.h"
#include "app/dialogs.h"
#include "app/link_colour.h"
#include "support/case_names.h"
#include "support/form_fixture.h"
#include "support/timer_ticks.h"

namespace vornic::testing {
namespace {

using platform::FakeJoystick;

// Shows the window and makes it the active one, so that it takes the focus.
void showActive(app::MainWindow& form) {
  // The steps build on each other: a window must be visible before it can become active, and an
  // inactive one gets no keyboard focus. This runs from SetUp, where a failed ASSERT makes gtest
  // skip the test body.
  form.show();
  QApplication::setActiveWindow(&form);
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form)) << "the window never became active";
}

// Gives null if no widget has that object name, so the caller must be sure of the name or check
// the result.
QWidget* named(app::MainWindow& form, const char* name) {
  return form.findChild<QWidget*>(QString::fromLatin1(name));
}

// Every control that takes the focus, in the designed tab order.
const char* const kTabOrder[] = {
    "Check1",   "Command1", "Combo1",   "Label1",    "VScroll1",  "Command2",  "Text1",
    "Text2",    "Text3",    "Text4",    "Label15",   "Label17",   "Command3",  "Label13",
    "Command4", "Command5", "Command6", "Command7",  "Command8",  "Label21",   "Label23",
    "Command9", "Check2",   "Check3",   "Command10", "Command11", "List1",     "Text5",
    "Check4",   "Check5",   "VScroll2", "VScroll3",  "Check6",    "Command12", "Command13",
};

// Two controllers are plugged in before the window loads, because its controller list needs a
// second entry for Down to move to. The window is then shown and made active, as key presses and
// focus need.
class Keyboard : public FormTest {
 protected:
  void SetUp() override {
    joystick.plug(0, "Pad");
    joystick.plug(1, "Second Pad");
    load();
    showActive(*form);
  }
};

// The name is noted before Tab is pressed, so the 35 presses give the 35 names of the table and
// the last one has to lead back to Check1. A control missing from the order, or an extra one that
// takes the focus, shifts the names after it and so shows as well.
TEST_F(Keyboard, TabVisitsEveryControlInTheDesignedOrderAndComesBackToTheFirst) {
  named(*form, "Check1")->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == named(*form, "Check1"); }))
      << "the first control never took the focus";
  std::vector<std::string> visited;
  for (std::size_t i = 0; i < std::size(kTabOrder); ++i) {
    visited.push_back(QApplication::focusWidget()->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(visited, std::vector<std::string>(std::begin(kTabOrder), std::end(kTabOrder)));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "Check1");
}

// What a case may set up and look at.
struct Seen {
  // References to the fixture's own objects, so what a case prepares is what the window uses, and
  // what it inspects is what the window changed.
  app::MainWindow& form;
  ScriptedDialogs& dialogs;
  MemorySettings& settings;
};

// A control, a key pressed on it, and what must have happened.
struct KeyCase {
  // before may be left empty and is then skipped. done is asked right after the key press, so it
  // can look only at what the press brings about at once, not at what a timer does later.
  const char* what;
  const char* control;
  Qt::Key key;
  std::function<void(Seen&)> before;
  std::function<bool(Seen&)> done;
};

class KeyActivation : public Keyboard, public ::testing::WithParamInterface<KeyCase> {};

// The preparation runs first, because the key press may consume a scripted answer or need a filled
// list. The focus is then waited for, so the control is reached as a keyboard user would reach it
// and not merely sent an event.
TEST_P(KeyActivation, ActsAsAClickWould) {
  const KeyCase& c = GetParam();
  Seen seen{*form, dialogs, settings};
  if (c.before) c.before(seen);
  QWidget* control = named(*form, c.control);
  ASSERT_NE(control, nullptr);
  control->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); })) << c.control << " took no focus";
  QTest::keyClick(control, c.key);
  EXPECT_TRUE(c.done(seen)) << c.what;
}

// True if the text occurs in one message at least. Other messages shown by the same press do not
// matter.
bool messageSaid(Seen& t, const QString& text) {
  return std::any_of(t.dialogs.messages.begin(), t.dialogs.messages.end(),
                     [&](const QString& m) { return m.contains(text); });
}

// The expected numbers are one step from the values the window loads with: step size 4 becomes 5,
// time to wait 1000 becomes 1100, timer delay 1 becomes 51. Changing a default or a step size
// therefore changes this table. A typed digit is expected to be the whole text, so those boxes
// must start empty or have their contents selected when they take the focus.
const KeyCase kKeyCases[] = {
    {"Space ticks Activate Mouse", "Check1", Qt::Key_Space, {},
     [](Seen& t) { return t.form.controls().activateMouse->isChecked(); }},
    {"Space on Exit closes the window", "Command1", Qt::Key_Space, {},
     [](Seen& t) { return !t.form.isVisible(); }},
    {"Down picks the next controller", "Combo1", Qt::Key_Down, {},
     [](Seen& t) { return t.form.controls().deviceList->currentIndex() == 1; }},
    {"Enter on the contact label opens the guide", "Label1", Qt::Key_Return, {},
     [](Seen& t) { return t.dialogs.urls.size() == 1; }},
    {"Space on the contact label opens the guide", "Label1", Qt::Key_Space, {},
     [](Seen& t) { return t.dialogs.urls.size() == 1; }},
    {"Up raises the step size", "VScroll1", Qt::Key_Up, {},
     [](Seen& t) { return t.form.controls().stepSize->text() == "5"; }},
    {"Space starts the joystick test", "Command2", Qt::Key_Space, {},
     [](Seen& t) { return t.form.controls().joystickTestTimer->isActive(); }},
    {"a digit typed into Left", "Text1", Qt::Key_7, {},
     [](Seen& t) { return t.form.controls().leftThreshold->text() == "7"; }},
    {"a digit typed into Right", "Text2", Qt::Key_1, {},
     [](Seen& t) { return t.form.controls().rightThreshold->text() == "1"; }},
    {"a digit typed into Up", "Text3", Qt::Key_2, {},
     [](Seen& t) { return t.form.controls().upThreshold->text() == "2"; }},
    {"a digit typed into Down", "Text4", Qt::Key_3, {},
     [](Seen& t) { return t.form.controls().downThreshold->text() == "3"; }},
    {"Enter on the middle button code asks for it", "Label15", Qt::Key_Return,
     [](Seen& t) { t.dialogs.answers = {"16"}; },
     [](Seen& t) { return t.form.controls().middleButtonCode->text() == "16"; }},
    {"Space on the right button code asks for it", "Label17", Qt::Key_Space,
     [](Seen& t) { t.dialogs.answers = {"32"}; },
     [](Seen& t) { return t.form.controls().rightButtonCode->text() == "32"; }},
    {"Enter on the left button code asks for it", "Label13", Qt::Key_Enter,
     [](Seen& t) { t.dialogs.answers = {"8"}; },
     [](Seen& t) { return t.form.controls().leftButtonCode->text() == "8"; }},
    {"Enter on the increase code asks for it", "Label21", Qt::Key_Return,
     [](Seen& t) { t.dialogs.answers = {"256"}; },
     [](Seen& t) { return t.form.controls().increaseStepCode->text() == "256"; }},
    {"Space on the decrease code asks for it", "Label23", Qt::Key_Space,
     [](Seen& t) { t.dialogs.answers = {"512"}; },
     [](Seen& t) { return t.form.controls().decreaseStepCode->text() == "512"; }},
    {"Space on the test's ? explains it", "Command3", Qt::Key_Space, {},
     [](Seen& t) { return messageSaid(t, app::MainWindow::kCalibrationHelp); }},
    {"Space on the codes' ? explains them", "Command4", Qt::Key_Space, {},
     [](Seen& t) { return messageSaid(t, app::MainWindow::kButtonHelp); }},
    {"Space on Save keeps the thresholds", "Command5", Qt::Key_Space,
     [](Seen& t) { t.form.controls().leftThreshold->setText("3"); },
     [](Seen& t) { return !t.settings.values.empty(); }},
    {"Space on Load reads the thresholds", "Command6", Qt::Key_Space,
     [](Seen& t) { t.settings.values[{"Directions", "Left"}] = "11"; },
     [](Seen& t) { return t.form.controls().leftThreshold->text() == "11"; }},
    {"Space on S keeps the button codes", "Command7", Qt::Key_Space, {},
     [](Seen& t) { return !t.settings.values.empty(); }},
    {"Space on L reads the button codes", "Command8", Qt::Key_Space,
     [](Seen& t) { t.settings.values[{"Buttons", "Left"}] = "1024"; },
     [](Seen& t) { return t.form.controls().leftButtonCode->text() == "1024"; }},
    {"Space on Minimize minimises", "Command9", Qt::Key_Space, {},
     [](Seen& t) { return t.form.isMinimized(); }},
    {"Space ticks Mouse warp", "Check2", Qt::Key_Space, {},
     [](Seen& t) { return t.form.controls().edgeWarpTimer->isActive(); }},
    {"Space ticks Activate Keyboard", "Check3", Qt::Key_Space, {},
     [](Seen& t) { return t.form.controls().activateKeyboard->isChecked(); }},
    {"Space on Add adds an entry", "Command10", Qt::Key_Space,
     [](Seen& t) {
       // The code must be set before the press, because an empty box counts as code 0 and would
       // bring up a message as well.
       t.form.controls().joyCode->setText("8");
       t.dialogs.answers = {"a"};
     },
     [](Seen& t) { return t.form.keyList().count() == 1; }},
    {"Space on Remove removes the selected entry", "Command11", Qt::Key_Space,
     [](Seen& t) {
       // Appending does not select, and Remove does nothing without a selection, so the row is
       // chosen here by hand.
       t.form.keyList().append("a", 8);
       t.form.controls().keyListView->setCurrentIndex(t.form.keyList().index(0));
     },
     [](Seen& t) { return t.form.keyList().count() == 0; }},
    {"Down selects an entry of the key list", "List1", Qt::Key_Down,
     [](Seen& t) {
       // Nothing is selected at first, so the joy code box is empty until Down picks a row and the
       // window writes that row's code.
       t.form.keyList().append("a", 8);
       t.form.keyList().append("b", 16);
     },
     [](Seen& t) { return !t.form.controls().joyCode->text().isEmpty(); }},
    {"a digit typed into Joy Code", "Text5", Qt::Key_4, {},
     [](Seen& t) { return t.form.controls().joyCode->text() == "4"; }},
    {"Space ticks Assign to keyboard", "Check4", Qt::Key_Space, {},
     [](Seen& t) { return t.form.controls().assignToKeyboard->isChecked(); }},
    {"Space ticks Activate Vornic", "Check5", Qt::Key_Space, {},
     [](Seen& t) { return t.form.buttonPollSchedule().switchedOn(); }},
    {"Up raises the time to wait", "VScroll2", Qt::Key_Up, {},
     [](Seen& t) { return t.form.controls().timeToWait->text() == "1100"; }},
    {"Up raises the timer delay", "VScroll3", Qt::Key_Up, {},
     [](Seen& t) { return t.form.controls().timerDelay->text() == "51"; }},
    {"Space clears One click", "Check6", Qt::Key_Space, {},
     [](Seen& t) { return !t.form.controls().oneClick->isChecked(); }},
    {"Space on the key list's S asks where to save", "Command12", Qt::Key_Space, {},
     [](Seen& t) { return t.dialogs.filters.size() == 1; }},
    {"Space on the key list's L asks what to load", "Command13", Qt::Key_Space, {},
     [](Seen& t) { return t.dialogs.filters.size() == 1; }},
};

INSTANTIATE_TEST_SUITE_P(EveryControl, KeyActivation, ::testing::ValuesIn(kKeyCases), NamedByWhat());

// Guards the table above: a control added to the tab order without a key case fails here by name.
// The comparison goes through string_view because two const char pointers may differ although
// their texts are equal.
TEST(KeyCases, CoverEveryControlInTheTabOrder) {
  for (const char* control : kTabOrder) {
    EXPECT_TRUE(std::any_of(std::begin(kKeyCases), std::end(kKeyCases),
                            [&](const KeyCase& c) { return std::string_view(c.control) == control; }))
        << control << " is never activated by a key";
  }
}

// A text box handles key presses itself, so starting there shows that the shortcuts belong to the
// window and not to the control with the focus. Hiding the window is not enough for Ctrl+Q: the
// closing flag must be set too, or waits still running would go on.
TEST_F(Keyboard, F1OpensTheGuideAndCtrlQEndsAsExitDoes) {
  named(*form, "Text1")->setFocus();  // from anywhere in the window, a text box too
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
  EXPECT_EQ(dialogs.urls.size(), 1u);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->link().closing) << "Ctrl+Q did not stop the program's waits as Exit does";
}

// This uses the real dialogs, not the scripted ones. messageBox() blocks in its own event loop, so
// the key has to come from a timer started beforehand that keeps looking for the box.
TEST(MessageBoxes, EscClosesAMessage) {
  app::QtDialogs dialogs;
  bool pressed = false;
  QTimer press;
  press.setInterval(10);
  QObject::connect(&press, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    // Before the box is up there is nothing to press, and the timer simply tries again 10 ms
    // later. After the first press the flag stops a second Esc from reaching some other window.
    if (!box || !box->isVisible() || pressed) return;
    pressed = true;
    QTest::keyClick(box, Qt::Key_Escape);
  });
  press.start();
  dialogs.messageBox(QStringLiteral("A message"));  // returns only once the box is closed
  EXPECT_TRUE(pressed) << "the box was never seen";
}

// "Mouse warp" is 225 px wide and its text ends near 79 px: the far end of the
// box must answer too.
TEST_F(Keyboard, CheckBoxesAnswerAClickAnywhereOnTheirBox) {
  // By default a Qt check box answers only near its mark and text. The click lands 2 px from the
  // right edge at half height, so for a box 225 px wide at x = 223, far beyond text that ends at
  // 79.
  for (QCheckBox* box : {form->controls().activateMouse, form->controls().activateKeyboard, form->controls().mouseWarp, form->controls().assignToKeyboard,
                         form->controls().oneClick, form->controls().activateVornic}) {
    SCOPED_TRACE(box->objectName().toStdString());
    // Compared with the state before and not with "ticked", because One click starts out ticked
    // and is cleared by the click.
    const bool before = box->isChecked();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 2, box->height() / 2));
    EXPECT_NE(box->isChecked(), before);
  }
}

// Focus drawn: the control looks different with the focus than without it.
// Styles draw the focus once the keyboard has moved it, so Tab brings it here.
TEST_F(Keyboard, TheSpinControlsTheEmptyKeyListAndTheClickableLabelsShowTheFocus) {
  for (const char* name : {"VScroll1", "VScroll2", "VScroll3", "List1", "Label1", "Label13", "Label23"}) {
    SCOPED_TRACE(name);
    QWidget* control = named(*form, name);
    // Finds the control's place in the tab order to learn which one comes before it: for List1
    // that is Command11. None of the names is the first in the table, which the ASSERT makes sure
    // of before at - 1 is used.
    const auto at = std::find_if(std::begin(kTabOrder), std::end(kTabOrder),
                                 [&](const char* n) { return std::string_view(n) == name; });
    ASSERT_NE(at, std::begin(kTabOrder));
    QWidget* before = named(*form, *(at - 1));
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    // Both pictures are of the same control with the same contents, one taken while its neighbour
    // has the focus and one after Tab. What differs between them is the drawn focus.
    const QImage without = control->grab().toImage();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(control->hasFocus()) << "Tab did not reach " << name;
    const QImage with = control->grab().toImage();
    EXPECT_FALSE(with == without) << "nothing shows that " << name << " has the focus";
  }
}

// ---- What a screen reader is told ----

class ScreenReader : public FormTest {
 protected:
  // The controller is given a position and pressed buttons before loading, so the joystick test
  // has known values to show. The window is not shown: names, roles and actions can be asked for
  // without it.
  void SetUp() override {
    joystick.plug(0, "Pad", FakeJoystick::at(32767, 0, 1048576));
    load();
  }
  // Qt keeps the returned interface in its own cache and owns it, so the tests must not delete it.
  static QAccessibleInterface* spoken(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
};

TEST_F(ScreenReader, ValueLabelsAreNamedAfterWhatTheyShowWithTheValueInTheName) {
  form->controls().joystickTestButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->controls().joystickButtons->text() == "1048576"; }))
      << "the joystick test never showed the controller";
  form->controls().leftButtonCode->setText("1048576");
  const std::pair<QWidget*, const char*> names[] = {
      {form->controls().joystickX, "Left/Right: 32767"},
      {form->controls().joystickY, "Up/Down: 0"},
      {form->controls().joystickButtons, "Button: 1048576"},
      {form->controls().stepSize, "Steps: 4"},
      {form->controls().timerDelay, "Timer delay: 1"},
      {form->controls().timeToWait, "Time to wait: 1000"},
      {form->controls().leftButtonCode, "Left mouse button code: 1048576"},
      {form->controls().middleButtonCode, "Middle mouse button code: 2"},
      {form->controls().decreaseStepCode, "Decrease steps code: 64"},
      {form->controls().deviceList, "Controller"},
  };
  for (const auto& [control, name] : names) {
    EXPECT_EQ(spoken(control)->text(QAccessible::Name).toStdString(), name);
  }
  EXPECT_EQ(spoken(form->controls().deviceList)->text(QAccessible::Value), "Pad, controller 0");
  EXPECT_EQ(spoken(form->controls().joystickButtons)->text(QAccessible::Value), "1048576");
}

// These labels are no buttons to Qt, so role, focus state and press action have to be supplied by
// the program. Pressing through the action must run the same code as a click: one guide opened, or
// a prompt whose answer becomes the label's text.
TEST_F(ScreenReader, TheGuideTextIsALinkAndTheCodeLabelsAreButtonsThatPressLikeAClick) {
  QAccessibleInterface* guide = spoken(form->controls().contactLabel);
  EXPECT_EQ(guide->role(), QAccessible::Link);
  EXPECT_EQ(guide->text(QAccessible::Name), app::MainWindow::kContactText);
  ASSERT_NE(guide->actionInterface(), nullptr);
  EXPECT_TRUE(guide->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  guide->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(dialogs.urls.size(), 1u);

  for (app::ClickLabel* code : {form->controls().leftButtonCode, form->controls().middleButtonCode, form->controls().rightButtonCode,
                                form->controls().increaseStepCode, form->controls().decreaseStepCode}) {
    SCOPED_TRACE(code->objectName().toStdString());
    QAccessibleInterface* button = spoken(code);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_TRUE(button->state().focusable);
    ASSERT_NE(button->actionInterface(), nullptr);
    // Replaces the queue for each label, so an answer left over from the one before cannot reach
    // this prompt.
    dialogs.answers = {"4096"};
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(code->text(), "4096");
    code->setText(code->objectName());  // out of the way of the next one's partners
  }
}

// A screen reader opens the list through the show-menu action and then looks for the entries below
// it. The single child must therefore be the combo box's own view.
TEST_F(ScreenReader, TheControllerListOpensByItsAction) {
  QAccessibleInterface* list = spoken(form->controls().deviceList);
  EXPECT_EQ(list->role(), QAccessible::ComboBox);
  ASSERT_NE(list->actionInterface(), nullptr);
  EXPECT_TRUE(list->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
  ASSERT_EQ(list->childCount(), 1);
  EXPECT_EQ(list->child(0)->object(), form->controls().deviceList->view());
}

struct EntryCase {
  const char* what;
  const char* entry;
  bool connected;
  const char* spoken;
};

const EntryCase kEntryCases[] = {
    {"a named controller", "0 Pad", true, "Pad, controller 0"},
    {"a later id and a name with blanks", "12 Big Stick Pro", true, "Big Stick Pro, controller 12"},
    {"the nameless entry of a start without controllers", "0 ", true, "no controller"},
    {"a controller that went away", "1 Second Pad", false, "Second Pad, controller 1, not connected"},
};

class ControllerEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ControllerEntries, AreSpokenByNameAndIdNotAsTheirDigits) {
  EXPECT_EQ(app::spokenControllerEntry(QString::fromUtf8(GetParam().entry), GetParam().connected),
            QString::fromUtf8(GetParam().spoken));
}

INSTANTIATE_TEST_SUITE_P(Cases, ControllerEntries, ::testing::ValuesIn(kEntryCases), NamedByWhat());

TEST_F(ScreenReader, TheListsValueAndTextAreItsChoiceWhoseEntryIsSelected) {
  QComboBox* list = form->controls().deviceList;
  QAccessibleInterface* combo = spoken(list);
  ASSERT_NE(combo->textInterface(), nullptr) << "a screen reader reads a combo box's value from its text";
  EXPECT_EQ(combo->text(QAccessible::Value), "Pad, controller 0");
  EXPECT_EQ(combo->textInterface()->text(0, combo->textInterface()->characterCount()), "Pad, controller 0");
  EXPECT_EQ(list->itemData(0, Qt::AccessibleTextRole).toString(), "Pad, controller 0");
  EXPECT_EQ(list->itemText(0), "0 Pad") << "the entry's visible text is the designed one";
  const QModelIndex current = list->model()->index(list->currentIndex(), list->modelColumn());
  EXPECT_TRUE(list->view()->selectionModel()->isSelected(current)) << "the current entry is not selected";
}

TEST_F(ScreenReader, TheListSaysWhenTheTestsControllerWentAwayAndWhenItCameBack) {
  QAccessibleInterface* combo = spoken(form->controls().deviceList);
  form->controls().joystickTestButton->click();
  ASSERT_TRUE(waitForTicks(*form->controls().joystickTestTimer, 1));
  joystick.unplug(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return combo->text(QAccessible::Value) == "Pad, controller 0, not connected"; }))
      << combo->text(QAccessible::Value).toStdString();
  EXPECT_EQ(form->controls().deviceList->itemText(0), "0 Pad");
  joystick.plug(0, "Pad");
  ASSERT_TRUE(QTest::qWaitFor([&] { return combo->text(QAccessible::Value) == "Pad, controller 0"; }))
      << combo->text(QAccessible::Value).toStdString();
}

TEST(ScreenReaderWithoutControllers, TheNamelessEntryIsSpokenAsNoController) {
  FakeJoystick none;
  none.failAll(platform::ReadStatus::NoService);
  platform::RecordingInjector input;
  ScriptedDialogs dialogs;
  MemorySettings settings;
  app::MainWindow form({none, input, dialogs, settings});
  form.onLoad();
  ASSERT_EQ(form.controls().deviceList->itemText(0), "0 ");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(form.controls().deviceList)->text(QAccessible::Value),
            "no controller");
}

// A switch that speaks its state; a screen reader's action runs the test as a
// click does (toggling its state alone would leave the test off).
TEST_F(ScreenReader, TheTestsButtonIsASwitchWhoseActionsRunTheTest) {
  QPushButton* button = form->controls().joystickTestButton;
  QAccessibleInterface* toggle = spoken(button);
  EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
  EXPECT_TRUE(toggle->state().checkable);
  EXPECT_FALSE(toggle->state().checked);
  EXPECT_EQ(toggle->text(QAccessible::Name), "Activate Joystick Test");
  ASSERT_NE(toggle->actionInterface(), nullptr);
  EXPECT_TRUE(toggle->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::toggleAction()).isEmpty());
  toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(form->controls().joystickTestTimer->isActive());
  EXPECT_TRUE(toggle->state().checked);
  EXPECT_EQ(toggle->text(QAccessible::Name), "Deactivate Joystick Test");
  toggle->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(form->controls().joystickTestTimer->isActive());
  EXPECT_FALSE(toggle->state().checked);
  EXPECT_EQ(button->text(), "Activate Joystick Test");
}

TEST_F(ScreenReader, CodeButtonsNameNoKeyAsTheirShortcut) {
  for (app::ClickLabel* code : {form->controls().leftButtonCode, form->controls().increaseStepCode}) {
    QAccessibleActionInterface* actions = spoken(code)->actionInterface();
    ASSERT_NE(actions, nullptr);
    for (const QString& action : actions->actionNames()) {
      EXPECT_TRUE(actions->keyBindingsForAction(action).isEmpty()) << action.toStdString();
    }
  }
}

// Each text box is named by its own caption, which offers its text; a review
// of the window then reads each word once.
TEST_F(ScreenReader, TextBoxesAreLabelledByTheirCaptionsAndLabelsOfferTheirText) {
  const std::pair<QLabel*, QWidget*> pairs[] = {
      {form->controls().leftCaption, form->controls().leftThreshold},
      {form->controls().downCaption, form->controls().downThreshold},
      {form->controls().joyCodeCaption, form->controls().joyCode},
  };
  for (const auto& [caption, box] : pairs) {
    SCOPED_TRACE(caption->text().toStdString());
    EXPECT_EQ(spoken(box)->text(QAccessible::Name), caption->text());
    const auto labels = spoken(box)->relations(QAccessible::Label);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.front().first->object(), caption) << "labelled first by something else";
    QAccessibleTextInterface* text = spoken(caption)->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), caption->text());
  }
  form->controls().joystickTestButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->controls().joystickY->text().isEmpty(); }));
  QAccessibleTextInterface* value = spoken(form->controls().joystickY)->textInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->text(0, value->characterCount()), "0");
}

// The test's readouts change away from the focus, where a screen reader says
// only what a live region tells it.
TEST(LiveReadouts, SayWhatChangedInOneNoticeByNameAndValueAndNothingElse) {
  QWidget host;
  QLabel x(&host), y(&host), buttons(&host);
  app::setSpokenCaption(&x, QStringLiteral("Left/Right"));
  app::setSpokenCaption(&y, QStringLiteral("Up/Down"));
  app::setSpokenCaption(&buttons, QStringLiteral("Button"));
  x.setText("32767");
  y.setText("32767");
  buttons.setText("0");
  std::vector<QString> said;
  app::LiveReadouts readouts({&x, &y, &buttons}, new app::SpokenNotice(&host),
                             [&](const QString& text) { said.push_back(text); });
  readouts.announceChanges();
  EXPECT_TRUE(said.empty()) << "spoke with nothing changed";
  x.setText("0");
  buttons.setText("1");
  readouts.announceChanges();
  readouts.announceChanges();
  EXPECT_EQ(said, std::vector<QString>{"Left/Right: 0, Button: 1"});
  x.clear();  // the controller went away
  readouts.announceChanges();
  EXPECT_EQ(said.size(), 1u) << "spoke a cleared readout: " << said.back().toStdString();
}

// Nothing runs for them while no assistive technology listens.
TEST_F(ScreenReader, TheAnnouncementsRunNoTimerWhileNobodyListens) {
  ASSERT_FALSE(QAccessible::isActive());
  for (QObject* announcer : form->findChildren<app::ValueAnnouncer*>()) {
    for (QTimer* timer : announcer->findChildren<QTimer*>()) EXPECT_FALSE(timer->isActive());
  }
  EXPECT_FALSE(form->findChildren<app::ValueAnnouncer*>().isEmpty());
}

// The test display changes its labels up to 200 times a second: assistive
// technology hears each label at most once per look, and only what changed.
TEST(ValueAnnouncements, SayEachChangedLabelOncePerLookAndNothingUnchanged) {
  QLabel changing;
  QLabel still;
  app::setSpokenCaption(&changing, QStringLiteral("Left/Right"));
  app::setSpokenCaption(&still, QStringLiteral("Up/Down"));
  // From here on a label with a caption answers with caption and value. The listener below relies
  // on it when it records "Left/Right: 200" and not a bare "200".
  app::installAccessibleInterfaces();
  changing.setText("0");
  still.setText("32767");
  std::vector<QString> heard;
  // Created after both labels have their first text, which it takes as already known. That is why
  // 0 and 32767 are not spoken at the first look, though neither has been announced.
  app::ValueAnnouncer announcer({&changing, &still}, nullptr, [&](QLabel* label) {
    heard.push_back(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name));
  });
  // 200 changes happen between two looks, and only the last value is worth saying. The first look
  // reports 200; the second finds nothing new and stays silent.
  for (int v = 1; v <= 200; ++v) changing.setText(QString::number(v));
  announcer.announceChanges();
  announcer.announceChanges();
  EXPECT_EQ(heard, std::vector<QString>{"Left/Right: 200"});
  // Now the other label changes while this one stays at 200, so the third look adds "Up/Down: 0"
  // alone. Comparing with the last heard value, and not counting setText() calls, gives this
  // result.
  still.setText("0");
  changing.setText("200");  // back where it was last heard
  announcer.announceChanges();
  EXPECT_EQ(heard, (std::vector<QString>{"Left/Right: 200", "Up/Down: 0"}));
}

// ---- The link on light and dark palettes ----

struct PaletteCase {
  const char* what;
  QColor window;
  QColor link;
  // Whether the label must show exactly the designed blue. When false, another colour is expected,
  // and the contrast check alone decides whether it will do.
  bool keepsDesignedBlue;
};

class LinkColour : public FormTest, public ::testing::WithParamInterface<PaletteCase> {};

// Starts from the form's own palette and changes two roles. Setting it on the form must make the
// window work out the label's colour again, as happens when the desktop switches themes while the
// program runs.
TEST_P(LinkColour, IsReadableOnTheWindowBackground) {
  const PaletteCase& c = GetParam();
  load();
  QPalette palette = form->palette();
  palette.setColor(QPalette::Window, c.window);
  palette.setColor(QPalette::Link, c.link);
  form->setPalette(palette);
  const QColor shown = form->controls().contactLabel->palette().color(QPalette::WindowText);
  EXPECT_GE(app::contrastRatio(shown, c.window), app::kReadableContrast)
      << shown.name().toStdString() << " on " << c.window.name().toStdString();
  EXPECT_EQ(shown == app::kDesignedLinkBlue, c.keepsDesignedBlue) << shown.name().toStdString();
}

// On white the designed blue stays, although the theme offers its own link colour: it is replaced
// only where it cannot be read. The black case offers a link colour with a contrast of about 1.3,
// so the theme's colour must be tested as well before it is used. On mid grey pure blue reaches
// about 2.2, so a background need not be dark to rule it out.
INSTANTIATE_TEST_SUITE_P(
    Palettes, LinkColour,
    ::testing::Values(PaletteCase{"the designed light grey", QColor(0xf0, 0xf0, 0xf0), QColor(0, 0, 255), true},
                      PaletteCase{"white with a theme's own link", Qt::white, QColor(0x29, 0x80, 0xb9), true},
                      PaletteCase{"Fusion dark", QColor(0x35, 0x35, 0x35), QColor(0x2a, 0x82, 0xda), false},
                      PaletteCase{"dark with pure blue links", QColor(0x2b, 0x2b, 0x2b), QColor(0, 0, 255), false},
                      PaletteCase{"black", Qt::black, QColor(0, 0, 0x80), false},
                      PaletteCase{"mid grey", QColor(0x80, 0x80, 0x80), QColor(0, 0, 255), false}),
    NamedByWhat());

TEST(ContrastRatio, MatchesKnownPairs) {
  EXPECT_NEAR(app::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
  EXPECT_NEAR(app::contrastRatio(Qt::white, Qt::white), 1.0, 0.001);
  EXPECT_NEAR(app::contrastRatio(QColor(0, 0, 255), Qt::white), 8.59, 0.01);
  EXPECT_NEAR(app::contrastRatio(QColor(0, 0, 255), QColor(0x35, 0x35, 0x35)), 1.43, 0.01);
}

// ---- The focus on light, dark and high-contrast palettes ----

QPalette paletteOf(QColor window, QColor text, QColor base, QColor highlight) {
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, text);
  return p;
}

struct FocusPaletteCase {
  const char* what;
  QPalette palette;
};

const FocusPaletteCase kFocusPalettes[] = {
    {"light", paletteOf(QColor(0xef, 0xef, 0xef), Qt::black, Qt::white, QColor(0x30, 0x8c, 0xc6))},
    {"dark", paletteOf(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xee), QColor(0x23, 0x23, 0x23),
                       QColor(0x2a, 0x82, 0xda))},
    {"high contrast", paletteOf(Qt::black, Qt::white, Qt::black, QColor(0xff, 0xff, 0x00))},
    {"Adwaita dark", paletteOf(QColor(0x35, 0x35, 0x35), QColor(0xee, 0xee, 0xec), QColor(0x2d, 0x2d, 0x2d),
                               QColor(0x15, 0x53, 0x9e))},
};

// The focus indicator's contrast: of each pixel that the focus changes, the
// new colour against the old one (what the indicator stands out from), at its
// strongest.
double focusContrast(const QImage& without, const QImage& with) {
  double strongest = 1.0;
  for (int y = 0; y < with.height() && y < without.height(); ++y) {
    for (int x = 0; x < with.width() && x < without.width(); ++x) {
      const QColor before = without.pixelColor(x, y);
      const QColor after = with.pixelColor(x, y);
      if (before != after) strongest = std::max(strongest, app::contrastRatio(before, after));
    }
  }
  return strongest;
}

class FocusContrast : public FormTest, public ::testing::WithParamInterface<FocusPaletteCase> {};

TEST_P(FocusContrast, EveryKindOfControlShowsItsFocusAtThreeToOne) {
  joystick.plug(0, "Pad");
  load();
  form->setPalette(GetParam().palette);
  showActive(*form);
  // One of each kind that takes the focus.
  for (const char* name : {"VScroll1", "VScroll2", "VScroll3", "List1", "Label13", "Label1", "Check1", "Command1",
                           "Command2", "Text1", "Combo1"}) {
    SCOPED_TRACE(name);
    QWidget* control = named(*form, name);
    form->controls().exitButton->setFocus();
    if (control == form->controls().exitButton) form->controls().activateMouse->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !control->hasFocus(); }));
    // As the control is seen: with whatever lies over it.
    const auto seen = [control] { return control->parentWidget()->grab(control->geometry()).toImage(); };
    const QImage without = seen();
    control->setFocus(Qt::TabFocusReason);
    form->setAttribute(Qt::WA_KeyboardFocusChange);  // as after a Tab: styles show the focus then
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }));
    const double contrast = focusContrast(without, seen());
    std::printf("focus contrast, %s palette, %s: %.2f:1\n", GetParam().what, name, contrast);
    EXPECT_GE(contrast, app::kVisibleFocusContrast);
  }
}

INSTANTIATE_TEST_SUITE_P(Palettes, FocusContrast, ::testing::ValuesIn(kFocusPalettes), NamedByWhat());

// ---- Codes too long for their 17-pixel boxes ----

class LongCodes : public FormTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LongCodes, FitTheBoxAndShowWhollyInTheTooltipAndToAScreenReader) {
  load();
  const QString code = QString::fromLatin1(GetParam());
  app::ClickLabel* box = form->controls().increaseStepCode;
  box->setText(code);
  EXPECT_EQ(box->width(), 17);
  const int room = box->contentsRect().width();
  const app::FittedCaption fitted = app::fitCaption(code, box->font(), room);
  EXPECT_LE(QFontMetrics(fitted.font).horizontalAdvance(fitted.text), room) << fitted.text.toStdString();
  // Never smaller than the window's text: a code of 3 pixels cannot be read.
  EXPECT_GE(QFontInfo(fitted.font).pixelSize(), QFontInfo(form->font()).pixelSize()) << fitted.text.toStdString();
  EXPECT_TRUE(fitted.text == code || fitted.text.endsWith(QChar(0x2026))) << fitted.text.toStdString();
  EXPECT_TRUE(box->liveToolTip().contains(code)) << box->liveToolTip().toStdString();
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name).endsWith(": " + code));
}

INSTANTIATE_TEST_SUITE_P(Codes, LongCodes,
                         ::testing::Values("1", "128", "1024", "32768", "1048576", "-2147483648", "2.5"));

// A fixed pixel size keeps the result from depending on the desktop's font size.
TEST(FitCaption, LeavesWhatFitsAsItIsAndShrinksBeforeEliding) {
  QFont font;
  font.setPixelSize(11);
  const QString wide = QStringLiteral("1024");
  // Two pixels less than the text needs: too narrow for the plain font, but close enough that a
  // smaller or narrower face can still show all four digits. The result must then keep its text
  // and change its font alone.
  const int room = QFontMetrics(font).horizontalAdvance(wide) - 2;
  const app::FittedCaption same = app::fitCaption(QStringLiteral("1"), font, 100);
  EXPECT_EQ(same.text, "1");
  EXPECT_EQ(same.font, font);
  const app::FittedCaption narrower = app::fitCaption(wide, font, room);
  EXPECT_EQ(narrower.text, wide) << "elided although a narrower face would do";
  EXPECT_LE(QFontMetrics(narrower.font).horizontalAdvance(wide), room);
}

// ---- Tooltips and a new user's notices ----

TEST_F(Keyboard, EveryControlThatDoesSomethingSaysWhatInItsTooltip) {
  for (const char* name : kTabOrder) {
    QWidget* control = named(*form, name);
    // The clickable labels make up their tooltip from the present value, so they are asked through
    // liveToolTip(); the other controls have a plain one. More than 10 characters are wanted, so
    // repeating a short caption would not pass.
    auto* click = qobject_cast<app::ClickLabel*>(control);
    const QString tip = click ? click->liveToolTip() : control->toolTip();
    EXPECT_GT(tip.size(), 10) << name << ": \"" << tip.toStdString() << "\"";
  }
  // These labels only show values and take no focus, so they are missing from the tab order and
  // have to be checked by themselves.
  for (QWidget* value : std::initializer_list<QWidget*>{form->controls().stepSize, form->controls().timerDelay, form->controls().timeToWait,
                                                        form->controls().joystickX, form->controls().joystickY, form->controls().joystickButtons}) {
    EXPECT_FALSE(value->toolTip().isEmpty()) << value->objectName().toStdString();
  }
}

TEST(NoControllerNotice, IsSaidOnceWhenEmulationIsSwitchedOnWithNothingToRead) {
  struct Case {
    const char* what;
    bool plugged;
    std::size_t notices;
  };
  for (const Case& c : {Case{"no controller", false, 1}, Case{"a controller", true, 0}}) {
    SCOPED_TRACE(c.what);
    FakeJoystick joystick;
    if (c.plugged) joystick.plug(0, "Pad");
    platform::RecordingInjector input;
    ScriptedDialogs dialogs;
    MemorySettings settings;
    app::MainWindow form({joystick, input, dialogs, settings});
    form.onLoad();
    const int reads = joystick.readCalls;
    for (int i = 0; i < 4; ++i) form.controls().activateVornic->click();  // on, off, on, off
    const auto notices = std::count(dialogs.messages.begin(), dialogs.messages.end(),
                                    app::MainWindow::kNoControllerNotice);
    EXPECT_EQ(static_cast<std::size_t>(notices), c.notices);
    EXPECT_EQ(joystick.readCalls, reads) << "the check used up a controller read";
  }
}

// A thousand activations in a row start one guide. The wait below goes on activating the label at
// each look, so refused attempts must not start the second anew: if they did, the guide would not
// open again and the wait would end after 5 seconds.
TEST_F(Keyboard, TheGuideIsLaunchedAtMostOnceASecond) {
  for (int i = 0; i < 1000; ++i) form->controls().contactLabel->activate();
  EXPECT_EQ(dialogs.urls.size(), 1u);
  // A second later it opens again.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        form->controls().contactLabel->activate();
        return dialogs.urls.size() == 2u;
      },
      5000))
      << "the guide never opened a second time";
}

// The attempt to open is still recorded, but reported as failed. The message must then give the
// user something to work with: the plain path if the guide is a local file, otherwise the full
// address, and the name of the tool that opens it.
TEST_F(Keyboard, WithoutABrowserTheMessageSaysWhereTheGuideIs) {
  dialogs.browserStarts = false;
  form->controls().contactLabel->activate();
  ASSERT_EQ(dialogs.urls.size(), 1u);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QUrl& url = dialogs.urls[0];
  EXPECT_TRUE(dialogs.messages[0].contains(url.isLocalFile() ? url.toLocalFile() : url.toString()))
      << dialogs.messages[0].toStdString();
  EXPECT_TRUE(dialogs.messages[0].contains("xdg-open"));
}

}  // namespace
}  // namespace vornic::testing
