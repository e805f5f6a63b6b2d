#pragma once
// What `vornic ...` asks for, decided before any window system is touched, so
// that --help and --version answer on a console or over ssh as well.
#include <QString>
#include <QStringList>

namespace vornic::app {

struct CommandLine {
  enum class Action { RunWindow, PrintAndExit, RejectAndExit };
  Action action = Action::RunWindow;
  // For PrintAndExit: the text for standard output. For RejectAndExit: one line
  // for standard error.
  QString text;
  // Set when a window-system choice was given on the command line (-platform),
  // so that no DISPLAY is needed to go on.
  bool platformGiven = false;
};

// The exit status of a rejected command line, as for any misused command.
inline constexpr int kUsageErrorStatus = 2;

// `arguments` as the program received them, the program's name first.
CommandLine parseCommandLine(const QStringList& arguments);

// The --help text: usage, what the program does, its options.
QString helpText();
// The --version line: "Vornic 4.0".
QString versionText();

}  // namespace vornic::app
