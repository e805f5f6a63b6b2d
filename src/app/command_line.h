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

  // What a run is asked to do on top of the window as designed; each one also
  // reaches a copy already running, which then does it instead.
  struct Requests {
    bool loadSettings = false;  // as both Load buttons
    QString keyListFile;        // absolute; loaded as the key list's L button loads
    bool activate = false;      // ticks the three "Activate" boxes
    bool hidden = false;        // starts in the tray (or minimised where there is none)
    bool any() const { return loadSettings || !keyListFile.isEmpty() || activate || hidden; }
  } requests;
  // Prints the controllers as the window's list would hold them and ends.
  bool listControllers = false;
};

// The exit status of a rejected command line, as for any misused command.
inline constexpr int kUsageErrorStatus = 2;

// `arguments` as the program received them, the program's name first.
CommandLine parseCommandLine(const QStringList& arguments);

// The requests of a command line as a later copy hands them to the running
// one: the options alone, the program's name left out.
QStringList requestArguments(const CommandLine::Requests& requests);

// The --help text: usage, what the program does, its options.
QString helpText();
// The --version line: "Vornic 4.0".
QString versionText();

}  // namespace vornic::app
