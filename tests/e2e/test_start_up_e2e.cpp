// The real program started ready to use without a mouse: as the user left it,
// and as a session's autostart starts it. The stand-in controller's stick is
// the only input; nothing is clicked and no key is pressed.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include "app/autostart.h"
#include "real_program.h"

namespace vornic::testing {
namespace {

constexpr long kIconicState = 3;

// A settings store as an earlier run left it: the window's own sections, and
// the start-up preference and last session beside them.
void writeStore(const QString& configHome, const QString& text) {
  QFile file(QDir(configHome).filePath("Kalmero.conf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
}

const QString kSavedThresholds = QStringLiteral("[Directions]\nLeft=\nRight=65535\nUp=\nDown=\n");

class StartUp : public RealProgram {
 protected:
  QTemporaryDir configHome;
  QTemporaryDir runtime;

  std::unique_ptr<Started> run(const QString& program, const QStringList& arguments) {
    return std::make_unique<Started>(
        program, arguments,
        environment({{"XDG_CONFIG_HOME", configHome.path()},
                     {"XDG_RUNTIME_DIR", runtime.path()},
                     {"LD_PRELOAD", VORNIC_STANDIN_PRELOAD},
                     // The stick pushed right once the window runs, and held.
                     {"VORNIC_STANDIN_SCRIPT", "wait 200; axis 0 32767"},
                     {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0"}}));
  }

  void waitForWindow(Started& program) {
    const bool found = QTest::qWaitFor(
        [&] {
          window = x.findWindow(program.pid(), kWindowTitle);
          return window != 0;
        },
        kProgramWaitMs);
    ASSERT_TRUE(found) << "no window of the program: " << program.output();
  }
};

TEST_F(StartUp, AsTheUserLeftItTheStickMovesThePointerWithNoClickAndNoKey) {
  ASSERT_TRUE(x.ok()) << "no X server";
  writeStore(configHome.path(), kSavedThresholds +
                                    "[Preferences]\nStartAsLeft=1\n"
                                    "[LastSession]\nSteps=7\nActivateMouse=1\nActivateKeyboard=0\nActivateVornic=1\n");
  x.warp(300, 300);
  vornic = run(QStringLiteral(VORNIC_PROGRAM), {});
  waitForWindow(*vornic);
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.pointer() == QPoint(307, 300); }, kProgramWaitMs))
      << "the pointer is at (" << x.pointer().x() << ", " << x.pointer().y() << "): " << vornic->output();
}

TEST_F(StartUp, TheAutostartEntryIsValidAndStartsVornicHiddenAndActive) {
  startWindowManager();
  if (HasFatalFailure()) return;
  writeStore(configHome.path(), kSavedThresholds + "[Preferences]\nStartAsLeft=1\n[LastSession]\nSteps=7\n");
  const QString entry = QDir(configHome.path()).filePath("autostart/vornic.desktop");
  ASSERT_EQ(app::writeAutostartEntry(entry, QStringLiteral(VORNIC_PROGRAM)), std::nullopt);
  QProcess validate;
  validate.start("desktop-file-validate", {entry});
  ASSERT_TRUE(validate.waitForFinished(kProgramWaitMs));
  EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();

  // As a session starts it: the program and the arguments that Exec names.
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QRegularExpressionMatch exec =
      QRegularExpression("^Exec=(.*)$", QRegularExpression::MultilineOption).match(QString::fromUtf8(file.readAll()));
  ASSERT_TRUE(exec.hasMatch());
  QStringList words = QProcess::splitCommand(exec.captured(1));
  ASSERT_FALSE(words.isEmpty());
  const QString program = words.takeFirst();
  x.warp(300, 300);
  vornic = run(program, words);
  waitForWindow(*vornic);
  // No tray on this desktop: hidden is minimised, and it says why.
  EXPECT_TRUE(QTest::qWaitFor([&] { return wmState() == kIconicState; }, kProgramWaitMs))
      << "the window is not minimised: " << vornic->output();
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.pointer() == QPoint(307, 300); }, kProgramWaitMs))
      << "not active: the pointer is at (" << x.pointer().x() << ", " << x.pointer().y() << ")";
  EXPECT_NE(vornic->output().find("no tray"), std::string::npos);
}

TEST_F(StartUp, ASecondCopyHandsItsKeyListAndActivationToTheRunningOne) {
  ASSERT_TRUE(x.ok()) << "no X server";
  writeStore(configHome.path(), kSavedThresholds + "[Preferences]\nStartAsLeft=1\n[LastSession]\nSteps=7\n");
  x.warp(300, 300);
  vornic = run(QStringLiteral(VORNIC_PROGRAM), {});
  waitForWindow(*vornic);
  if (HasFatalFailure()) return;
  const QString keyList = QStringLiteral(VORNIC_FIXTURES "/example.vrn");

  QProcess second;
  second.setProcessEnvironment(environment({{"XDG_CONFIG_HOME", configHome.path()}, {"XDG_RUNTIME_DIR", runtime.path()}}));
  second.setWorkingDirectory(VORNIC_FIXTURES);  // the file named relative to it
  second.start(VORNIC_PROGRAM, {"--key-list", "example.vrn", "--activate"});
  ASSERT_TRUE(second.waitForFinished(kProgramWaitMs));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(second.readAllStandardError().contains("already running")) << "the second copy did not hand over";
  EXPECT_TRUE(QTest::qWaitFor([&] { return x.pointer() == QPoint(307, 300); }, kProgramWaitMs))
      << "the running copy was not activated: the pointer is at (" << x.pointer().x() << ", " << x.pointer().y()
      << ")";

  // It keeps the key list it was handed for the next start.
  vornic.reset();
  QSettings store(QDir(configHome.path()).filePath("Kalmero.conf"), QSettings::IniFormat);
  EXPECT_EQ(store.value("LastSession/KeyList").toString(), keyList);
  EXPECT_EQ(store.value("LastSession/ActivateVornic").toString(), "1");
}

TEST_F(StartUp, ABadKeyListIsRefusedAndTheRunningCopyIsLeftAlone) {
  ASSERT_TRUE(x.ok()) << "no X server";
  vornic = run(QStringLiteral(VORNIC_PROGRAM), {});
  waitForWindow(*vornic);
  if (HasFatalFailure()) return;
  QProcess second;
  second.setProcessEnvironment(environment({{"XDG_CONFIG_HOME", configHome.path()}, {"XDG_RUNTIME_DIR", runtime.path()}}));
  second.start(VORNIC_PROGRAM, {"--key-list", configHome.filePath("missing.vrn")});
  ASSERT_TRUE(second.waitForFinished(kProgramWaitMs));
  EXPECT_EQ(second.exitCode(), 2);
  EXPECT_TRUE(second.readAllStandardError().contains("missing.vrn"));
  EXPECT_TRUE(vornic->running());
}

}  // namespace
}  // namespace vornic::testing
