// Two copies started at the same moment on one display: they take turns, so
// that exactly one runs and shows its window, and the other hands over to it.
// Copies meet on the X server, however DISPLAY is spelt and wherever the
// user's runtime folder is; a copy that is stopped keeps its place.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>

#include "real_program.h"

namespace vornic::testing {
namespace {

TEST_F(RealProgram, TwoCopiesStartedAtOnceLeaveOneRunning) {
  ASSERT_TRUE(x.ok()) << "no X server";
  QTemporaryDir runtime;  // where the copies meet, this test's own
  ASSERT_TRUE(runtime.isValid());
  const QProcessEnvironment env = environment({{"XDG_RUNTIME_DIR", runtime.path()}});
  Started a(QStringLiteral(VORNIC_PROGRAM), {}, env);
  Started b(QStringLiteral(VORNIC_PROGRAM), {}, env);
  // The one that hands over ends; the other stays and shows its window.
  Started* ended = nullptr;
  Started* running = nullptr;
  const bool settled = QTest::qWaitFor(
      [&] {
        if (a.running() == b.running()) return false;
        ended = a.running() ? &b : &a;
        running = a.running() ? &a : &b;
        return x.findWindow(running->pid(), kWindowTitle) != 0;
      },
      kProgramWaitMs * 2);
  ASSERT_TRUE(settled) << "not one copy running with its window: first " << (a.running() ? "runs" : "ended")
                       << ", second " << (b.running() ? "runs" : "ended") << "\n"
                       << a.output() << "\n"
                       << b.output();
  const std::string said = ended->output();
  EXPECT_NE(said.find("already running"), std::string::npos) << said;
}

// A later copy, started with its own environment, until it ends; what it said.
std::string laterCopySays(const QProcessEnvironment& env) {
  Started later(QStringLiteral(VORNIC_PROGRAM), {}, env);
  const bool ended = QTest::qWaitFor([&] { return !later.running(); }, kProgramWaitMs * 2);
  std::string said = later.output();
  if (!ended) said = "(still running) " + said;
  return said;
}

TEST_F(RealProgram, OneCopyRunsPerDisplayHoweverItIsSpeltAndWhereverTheRuntimeFolderIs) {
  QTemporaryDir runtime;
  QTemporaryDir otherRuntime;
  ASSERT_TRUE(runtime.isValid() && otherRuntime.isValid());
  const QRegularExpressionMatch display =
      QRegularExpression(QStringLiteral("^[a-z]*:(\\d+)(\\.\\d+)?$")).match(qEnvironmentVariable("DISPLAY"));
  ASSERT_TRUE(display.hasMatch()) << "DISPLAY is not a local display: " << qEnvironmentVariable("DISPLAY").toStdString();
  const QString number = display.captured(1);
  startVornic({{"XDG_RUNTIME_DIR", runtime.path()}, {"DISPLAY", ":" + number}});
  if (HasFatalFailure()) return;

  struct Later {
    QString display;
    QString runtimeDir;  // empty: unset, as sudo leaves it
  };
  const Later laterCopies[] = {
      {":" + number + ".0", runtime.path()},
      {"unix:" + number, runtime.path()},
      {":" + number, otherRuntime.path()},
      {":" + number + ".0", {}},
  };
  for (const Later& c : laterCopies) {
    SCOPED_TRACE("DISPLAY=" + c.display.toStdString() + " XDG_RUNTIME_DIR=" + c.runtimeDir.toStdString());
    const QProcessEnvironment env =
        c.runtimeDir.isEmpty() ? environment({{"DISPLAY", c.display}}, {QStringLiteral("XDG_RUNTIME_DIR")})
                               : environment({{"DISPLAY", c.display}, {"XDG_RUNTIME_DIR", c.runtimeDir}});
    const std::string said = laterCopySays(env);
    EXPECT_NE(said.find("already running on this desktop: its window was brought to the front"), std::string::npos)
        << said;
    EXPECT_TRUE(vornic->running());
  }
}

// Stopped (SIGSTOP, or too busy to answer), the running copy still holds the
// desktop: the later copy says so, names it, and does not start a second
// injector beside it. Once it goes on, it answers later copies again.
TEST_F(RealProgram, AStoppedCopyKeepsALaterOneFromStartingAndTheLaterOneSaysSo) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  startVornic({{"XDG_RUNTIME_DIR", runtime.path()}});
  if (HasFatalFailure()) return;
  const auto first = static_cast<pid_t>(vornic->pid());
  ASSERT_EQ(::kill(first, SIGSTOP), 0);
  const std::string said = laterCopySays(environment({{"XDG_RUNTIME_DIR", runtime.path()}}));
  ASSERT_EQ(::kill(first, SIGCONT), 0);
  EXPECT_NE(said.find("already running on this desktop (process " + std::to_string(first) + ") but does not answer"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("No second copy is started"), std::string::npos) << said;

  const std::string afterwards = laterCopySays(environment({{"XDG_RUNTIME_DIR", runtime.path()}}));
  EXPECT_NE(afterwards.find("its window was brought to the front"), std::string::npos) << afterwards;
  EXPECT_TRUE(vornic->running());
}

}  // namespace
}  // namespace vornic::testing
