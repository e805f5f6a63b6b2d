#pragma once
// The real program, started as a user starts it, found by its window on the X
// server, and ended by its pid when the test ends.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace vornic::testing {

inline constexpr int kProgramWaitMs = 5000;
inline const std::string kWindowTitle = "Vornic v4.0";

// A program started for one test and ended by its own pid when the test ends.
class Started {
 public:
  Started(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start();
    process_.waitForStarted(kProgramWaitMs);
  }
  ~Started() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();  // SIGTERM
    if (!process_.waitForFinished(kProgramWaitMs)) {
      process_.kill();
      process_.waitForFinished(kProgramWaitMs);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  bool running() const { return process_.state() == QProcess::Running; }
  qint64 pid() const { return process_.processId(); }
  std::string output() { return process_.readAll().toStdString(); }

 private:
  QProcess process_;
};

inline bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class RealProgram : public ::testing::Test {
 protected:
  XObserver x;
  std::unique_ptr<Started> windowManager;
  std::unique_ptr<Started> vornic;
  XObserver::WindowId window = 0;

  static QProcessEnvironment environment(const std::vector<std::pair<QString, QString>>& extra,
                                         const QStringList& unset = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset) env.remove(name);
    // Only what the test asks for scales the program.
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                             "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_FONT_DPI", "QT_USE_PHYSICAL_DPI"}) {
      env.remove(QString::fromLatin1(name));
    }
    env.insert("QT_QPA_PLATFORM", "xcb");
    for (const auto& [name, value] : extra) env.insert(name, value);
    return env;
  }

  // openbox, as a desktop has it, on the test's display.
  void startWindowManager() {
    ASSERT_TRUE(x.ok()) << "no X server";
    ASSERT_FALSE(QStandardPaths::findExecutable("openbox").isEmpty())
        << "openbox is not installed (scripts/deps.sh test installs it)";
    rootPropertiesBefore = x.propertyNames(x.root());
    windowManager = std::make_unique<Started>("openbox", QStringList{"--sm-disable"}, environment({}));
    const bool managing = QTest::qWaitFor(
        [&] {
          const auto check = x.values(x.root(), "_NET_SUPPORTING_WM_CHECK");
          return windowManager->running() && check && !check->empty() &&
                 x.hasProperty(static_cast<XObserver::WindowId>(check->front()), "_NET_WM_NAME");
        },
        kProgramWaitMs);
    ASSERT_TRUE(managing) << "openbox did not take the display: " << windowManager->output();
  }

  // launcher: a program that execs the rest of its arguments, Vornic last (setsid).
  void startVornic(const std::vector<std::pair<QString, QString>>& env = {}, const QStringList& unset = {},
                   const QStringList& launcher = {}) {
    ASSERT_TRUE(x.ok()) << "no X server";
    vornic = launcher.isEmpty()
                 ? std::make_unique<Started>(QStringLiteral(VORNIC_PROGRAM), QStringList{}, environment(env, unset))
                 : std::make_unique<Started>(launcher.front(), launcher.mid(1) << QStringLiteral(VORNIC_PROGRAM),
                                             environment(env, unset));
    ASSERT_TRUE(vornic->running()) << vornic->output();
    const bool shown = QTest::qWaitFor(
        [&] {
          window = x.findWindow(vornic->pid(), kWindowTitle);
          return window != 0 && x.viewable(window);
        },
        kProgramWaitMs);
    ASSERT_TRUE(shown) << "no window \"" << kWindowTitle << "\" of the program: " << vornic->output();
  }

  // A point of the window given in its own (unscaled) pixels.
  QPoint onWindow(QPoint inWindow, double scale = 1.0) const {
    return x.clientGeometry(window).topLeft() + (QPointF(inWindow) * scale).toPoint();
  }

  long wmState() const {
    const auto state = x.values(window, "WM_STATE");
    return state && !state->empty() ? state->front() : -1;
  }

  void TearDown() override {
    vornic.reset();
    if (windowManager) {
      windowManager.reset();
      // openbox leaves its EWMH notes on the root window; the tests after this
      // one must find a display without a window manager, as before.
      for (const std::string& name : x.propertyNames(x.root())) {
        if (std::find(rootPropertiesBefore.begin(), rootPropertiesBefore.end(), name) ==
            rootPropertiesBefore.end()) {
          x.deleteProperty(x.root(), name);
        }
      }
    }
  }
  std::vector<std::string> rootPropertiesBefore;
};

}  // namespace vornic::testing
