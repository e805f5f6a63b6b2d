// Two copies started at the same moment on one display: they take turns, so
// that exactly one runs and shows its window, and the other hands over to it.
#include <QTemporaryDir>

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

}  // namespace
}  // namespace vornic::testing
