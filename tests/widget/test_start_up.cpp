// Starting ready to use without a mouse: the start-up preferences, the last
// session kept at exit and put back through the window's own handlers, the
// log-in entry, and the command line's requests.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "app/answering_dialogs.h"
#include "app/autostart.h"
#include "app/command_line.h"
#include "app/controls.h"
#include "app/forwarded_arguments.h"
#include "app/last_session.h"
#include "app/preferences_dialog.h"
#include "app/start_up_page.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

// The tests expect two entries in this list. The relative path case also expects this exact string
// back, so the macro must expand to a string literal that names the folder as the parser spells it
// once resolved.
const QString kExample = QStringLiteral(VORNIC_FIXTURES "/example.vrn");

// The window as main() makes it: its file dialogs can be answered ahead.
class StartUp : public FormTest {
 protected:
  // Wraps the fixture's recording dialogs: a file name given ahead answers the next file dialog,
  // and without one the question goes on to dialogs.fileNames.
  app::AnsweringDialogs answering{dialogs};
  QTemporaryDir configHome;
  // Read while the fixture is being built, before SetUp changes the variable, so TearDown can put
  // the old value back.
  QByteArray configHomeBefore = qgetenv("XDG_CONFIG_HOME");

  void SetUp() override {
    ASSERT_TRUE(configHome.isValid());
    // The log-in entry goes to this test's own folder.
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    // Names and positions both matter: the session test plugs these two in again in the other
    // order.
    joystick.plug(0, "First Pad");
    joystick.plug(1, "Second Pad");
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", configHomeBefore); }

  // Stands for one run of the program. Calling it again ends the current window and builds a new
  // one over the same settings and joystick, so whatever the first run stored is there for the
  // next.
  app::MainWindow& open() {
    // The old window goes first; assigning alone would build the new one while the old still lived
    // on the same services.
    form.reset();
    form = std::make_unique<app::MainWindow>(app::MainWindowServices{joystick, input, answering, settings, &settings});
    // The callback looks at form when it fires instead of holding on to one window, so it reaches
    // whichever window is current and does nothing when there is none.
    waitBound.start([this] {
      if (form) form->requestStop();
    });
    form->onLoad();
    return *form;
  }
  const app::WindowControls& c() const { return form->controls(); }
  // The marker tells a key that was never written from one stored as "0" or as empty text.
  QString stored(const QString& section, const QString& key) { return settings.read(section, key, "(absent)"); }
};

TEST_F(StartUp, TheLastSessionComesBackAsClicksWouldLeaveIt) {
  open();
  // Put straight into the store, in a section that keeping a session leaves alone, as if the
  // thresholds had been saved earlier.
  settings.write("Directions", "Right", "60000");
  dialogs.fileNames.push_back(kExample);
  c().loadKeyListButton->click();
  c().stepSizeSpin->setValue(9);
  c().activateVornic->click();
  // A new delay restarts the polls that the box switched on.
  c().timerDelaySpin->setValue(25);
  c().timeToWaitSpin->setValue(300);
  c().oneClick->click();
  c().mouseWarp->click();
  c().deviceList->setCurrentIndex(1);
  c().activateMouse->click();
  // Checked before keeping the session: with the polls already off here, the later checks on the
  // new window would have nothing to bring back.
  ASSERT_TRUE(form->buttonPollSchedule().switchedOn());
  ASSERT_EQ(app::keepLastSession(*form, answering, settings), std::nullopt);
  // Kept by name, without the position that the list shows in front of it. That is what lets the
  // next run find the controller at position 0 after it was at 1.
  EXPECT_EQ(stored(app::kLastSessionSection, "Controller"), "Second Pad");
  EXPECT_EQ(stored(app::kLastSessionSection, "KeyList"), kExample);
  // The window's own sections are the Save buttons' alone.
  EXPECT_EQ(stored("Buttons", "Left"), "(absent)");

  // A new run, the second controller now plugged in first.
  joystick.unplug(0);
  joystick.unplug(1);
  joystick.plug(0, "Second Pad");
  joystick.plug(1, "First Pad");
  // Messages from both runs gather in the same fake, so the check at the end compares against the
  // count taken here.
  const std::size_t messagesBefore = dialogs.messages.size();
  open();
  app::restoreLastSession(*form, answering, settings);
  EXPECT_EQ(c().rightThreshold->text(), "60000") << "the thresholds were not loaded";
  EXPECT_EQ(form->keyList().count(), 2);
  EXPECT_EQ(c().stepSize->text(), "9");
  EXPECT_EQ(c().timerDelay->text(), "25");
  // The text alone would also be right if the value were merely put in the box; the timer's
  // interval changes when the handler runs.
  EXPECT_EQ(c().directionPollTimer->interval(), 25) << "the timer delay's handler did not run";
  EXPECT_EQ(c().timeToWait->text(), "300");
  EXPECT_TRUE(c().oneClick->isChecked());
  EXPECT_TRUE(c().edgeWarpTimer->isActive()) << "Mouse warp is ticked but its handler did not run";
  EXPECT_EQ(c().deviceList->currentText(), "0 Second Pad");
  EXPECT_TRUE(c().activateMouse->isChecked());
  EXPECT_FALSE(c().activateKeyboard->isChecked());
  EXPECT_TRUE(c().activateVornic->isChecked()) << stored(app::kLastSessionSection, "ActivateVornic").toStdString();
  EXPECT_TRUE(form->buttonPollSchedule().switchedOn()) << "Activate Vornic! is ticked but the polls are off";
  EXPECT_TRUE(form->directionPollSchedule().switchedOn());
  EXPECT_FALSE(c().leftThreshold->isEnabled()) << "the switch's handler did not run";
  // The streamed text is evaluated only on a mismatch, so back() is not called on an empty list
  // when all went well.
  EXPECT_EQ(dialogs.messages.size(), messagesBefore) << dialogs.messages.back().toStdString();
}

// The session is written by hand, with the key list that fails beside two entries that must
// survive it.
TEST_F(StartUp, AMissingKeyListIsSaidOnceAndTheRestStillComesBack) {
  settings.write(app::kLastSessionSection, "KeyList", configHome.filePath("gone.vrn"));
  settings.write(app::kLastSessionSection, "Steps", "12");
  settings.write(app::kLastSessionSection, "ActivateVornic", "1");
  open();
  app::restoreLastSession(*form, answering, settings);
  EXPECT_EQ(form->keyList().count(), 0);
  ASSERT_EQ(dialogs.messages.size(), 1U);
  EXPECT_TRUE(dialogs.messages[0].contains("gone.vrn")) << dialogs.messages[0].toStdString();
  EXPECT_EQ(c().stepSize->text(), "12");
  EXPECT_TRUE(form->buttonPollSchedule().switchedOn());
  // The answer was used up: the next L asks the user.
  dialogs.fileNames.push_back("");
  c().loadKeyListButton->click();
  // An empty queue proves that the click reached the user's dialog. Had the restored path still
  // been waiting as an answer, the queued name would be left over.
  EXPECT_TRUE(dialogs.fileNames.empty());
}

TEST_F(StartUp, AStoreOfAnEarlierVersionLeavesEveryPreferenceOff) {
  settings.write("Directions", "Left", "100");
  settings.write("Buttons", "Left", "1");
  open();
  EXPECT_FALSE(form->startUpPage().startAsLeft()->isChecked());
  EXPECT_FALSE(form->startUpPage().startAtLogIn()->isChecked());
  // The preference below is stored as "1", yet reading fails, so the box has to fall back to off
  // instead of showing it.
  settings.readFailure = persistence::FileFailure(persistence::FileFailure::Kind::StoreDamaged, "Kalmero.conf");
  settings.write(app::kPreferencesSection, "StartAsLeft", "1");
  open();
  EXPECT_FALSE(form->startUpPage().startAsLeft()->isChecked()) << "read from a store that cannot be read";
}

TEST_F(StartUp, APreferenceIsKeptWhenTickedAndReadByTheNextWindow) {
  open();
  form->startUpPage().startAsLeft()->click();
  EXPECT_EQ(stored(app::kPreferencesSection, "StartAsLeft"), "1");
  open();
  EXPECT_TRUE(form->startUpPage().startAsLeft()->isChecked());
  // The box is ticked by now, so the next click unticks it and the failing write is that of the
  // untick.
  settings.writeProblem = persistence::FileFailure(persistence::FileFailure::Kind::StoreUnwritable, "Kalmero.conf");
  form->startUpPage().startAsLeft()->click();
  ASSERT_EQ(dialogs.messages.size(), 1U);
  EXPECT_TRUE(dialogs.messages[0].startsWith("The preference was not saved")) << dialogs.messages[0].toStdString();
}

TEST_F(StartUp, TheLogInEntryIsWrittenValidAndRemovedWithTheBox) {
  open();
  QCheckBox* box = form->startUpPage().startAtLogIn();
  box->click();
  const QString entry = app::autostartEntryPath();
  ASSERT_TRUE(entry.startsWith(configHome.path() + "/autostart/")) << entry.toStdString();
  ASSERT_TRUE(QFile::exists(entry));
  QProcess validate;
  // Needs this tool on the machine: if it cannot be started, waitForFinished returns false and the
  // test stops there.
  validate.start("desktop-file-validate", {entry});
  ASSERT_TRUE(validate.waitForFinished(5000));
  EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
  EXPECT_EQ(stored(app::kPreferencesSection, "StartAtLogIn"), "1");
  box->click();
  EXPECT_FALSE(QFile::exists(entry));
  // Unticking stores "0"; the key is not taken out of the store.
  EXPECT_EQ(stored(app::kPreferencesSection, "StartAtLogIn"), "0");
  EXPECT_TRUE(dialogs.messages.empty());
}

// A plain file in the folder's place makes creating the folder fail even for root, which
// permission bits would not.
TEST_F(StartUp, AnAutostartFolderThatCannotBeWrittenIsSaidAndTheBoxStaysOff) {
  // A file where the folder should be.
  QFile blocker(configHome.filePath("autostart"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  open();
  QCheckBox* box = form->startUpPage().startAtLogIn();
  box->click();
  EXPECT_FALSE(box->isChecked());
  ASSERT_EQ(dialogs.messages.size(), 1U);
  EXPECT_TRUE(dialogs.messages[0].startsWith("Vornic cannot start at log-in")) << dialogs.messages[0].toStdString();
  // Neither the failed tick nor the box going back to off may write the preference, so the key is
  // still missing and not "0".
  EXPECT_EQ(stored(app::kPreferencesSection, "StartAtLogIn"), "(absent)");
}

TEST(AutostartEntry, NamesTheProgramAsTheFormatQuotesIt) {
  struct Case {
    const char* program;
    // The dollar case is escaped twice. Quoting an Exec argument turns $ into \$, and the format's
    // string escaping then doubles the backslash, so the file holds /opt/a\\$b/vornic; the literal
    // here doubles each once more for C++. A space needs just the quotes.
    const char* exec;
  } const cases[] = {
      {"/usr/bin/vornic", "Exec=/usr/bin/vornic --hidden --activate\n"},
      {"/opt/my apps/vornic", "Exec=\"/opt/my apps/vornic\" --hidden --activate\n"},
      {"/opt/a$b/vornic", "Exec=\"/opt/a\\\\$b/vornic\" --hidden --activate\n"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(app::autostartEntryText(c.program).contains(c.exec)) << c.program << "\n"
                                                                     << app::autostartEntryText(c.program).toStdString();
  }
}

TEST(CommandLineRequests, ReadAndHandedOverAsTheyWereGiven) {
  const app::CommandLine line = app::parseCommandLine(
      {"vornic", "--load-settings", "--key-list", kExample, "--activate", "--hidden"});
  ASSERT_EQ(line.action, app::CommandLine::Action::RunWindow) << line.text.toStdString();
  EXPECT_TRUE(line.requests.loadSettings);
  EXPECT_EQ(line.requests.keyListFile, kExample);
  EXPECT_TRUE(line.requests.activate);
  EXPECT_TRUE(line.requests.hidden);
  // The round trip a second copy makes: requests become arguments, travel, and are read back.
  // Comparing the argument lists again covers each request that they carry.
  const std::optional<app::CommandLine::Requests> back = app::requestsOf(app::requestArguments(line.requests));
  ASSERT_TRUE(back);
  EXPECT_EQ(app::requestArguments(*back), app::requestArguments(line.requests));
  EXPECT_FALSE(app::parseCommandLine({"vornic"}).requests.any());
}

TEST(CommandLineRequests, AKeyListThatCannotBeLoadedIsRefusedBeforeAnythingRuns) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* what;
    QStringList arguments;
    const char* said;
  } const cases[] = {
      {"a missing file", {"vornic", "--key-list", dir.filePath("none.vrn")}, "none.vrn"},
      {"a folder", {"vornic", "--key-list", dir.path()}, "not a file"},
      {"no file", {"vornic", "--key-list"}, "Missing value"},
  };
  // The refusal comes from parsing itself, with no window made, and its text has to name the
  // trouble.
  for (const Case& c : cases) {
    const app::CommandLine line = app::parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, app::CommandLine::Action::RejectAndExit) << c.what;
    EXPECT_TRUE(line.text.contains(c.said)) << c.what << ": " << line.text.toStdString();
  }
  // Relative to the folder it was started in: the running copy has its own.
  QDir::setCurrent(VORNIC_FIXTURES);
  EXPECT_EQ(app::parseCommandLine({"vornic", "--key-list", "example.vrn"}).requests.keyListFile, kExample);
}

TEST_F(StartUp, TheRequestsRunThroughTheButtonsAndBoxes) {
  open();
  // Written after the window has loaded, so 700 can reach the threshold box through the load
  // request but not through opening.
  settings.write("Directions", "Up", "700");
  app::CommandLine::Requests requests;
  requests.loadSettings = true;
  requests.keyListFile = kExample;
  requests.activate = true;
  app::actOnRequests(*form, answering, requests);
  EXPECT_EQ(c().upThreshold->text(), "700");
  EXPECT_EQ(form->keyList().count(), 2);
  // Activating by request ticks the mouse and keyboard boxes as well as the main switch, though
  // none was on before.
  for (const QCheckBox* box : {c().activateMouse, c().activateKeyboard, c().activateVornic}) EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(form->buttonPollSchedule().switchedOn());
  // Asked again, what is on stays on.
  app::actOnRequests(*form, answering, requests);
  // A click toggles a box, so clicking blindly the second time would switch everything off; the
  // requests have to look at each box's state first.
  EXPECT_TRUE(c().activateVornic->isChecked());
  EXPECT_TRUE(form->buttonPollSchedule().switchedOn());
}

}  // namespace
}  // namespace vornic::testing
