/*
 * Turns the argument list into a decision, either open the window, print a text and exit, or
 * reject with a one-line message, and composes the help and version texts. Both parsing and help
 * set up a fresh parser through the same function, so they share one set of options. Nothing here
 * prints or exits: the outcome goes back to the caller as a value.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <array>

namespace vornic::app {

namespace {

const QString kProgram = QStringLiteral("vornic");

const QString kDescription = QStringLiteral(
    "Vornic lets a game controller (a joystick or gamepad) stand in for the mouse and part\n"
    "of the keyboard: stick positions move the pointer and type arrow keys, controller\n"
    "buttons press mouse buttons, change the step size and type entries of a key list.\n"
    "Everything is set in its window; it takes no other options.");

// Qt's own options for windowed programs, which QApplication reads from the
// same command line afterwards. Accepted here so that they are not rejected as
// unknown; each one that takes a value says so.
struct QtOption {
  const char* name;
  bool takesValue;
};
// Names carry no leading dash, which QCommandLineOption would refuse.
constexpr std::array kQtOptions{
    QtOption{"platform", true},    QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true}, QtOption{"plugin", true},
    QtOption{"display", true},     QtOption{"geometry", true},
    QtOption{"qwindowgeometry", true}, QtOption{"qwindowicon", true},
    QtOption{"qwindowtitle", true}, QtOption{"session", true},
    QtOption{"style", true},       QtOption{"stylesheet", true},
    QtOption{"reverse", false},    QtOption{"widgetcount", false},
};

struct Options {
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Print this help and exit.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Print the version and exit.")};
};

void describe(QCommandLineParser& parser, const Options& options) {
  // "-platform xcb" is one option with a value, as Qt reads it, not -p -l -a ...
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(kDescription);
  parser.addOption(options.help);
  parser.addOption(options.version);
  for (const QtOption& q : kQtOptions) {
    QCommandLineOption option(QString::fromLatin1(q.name));
    // A value name is what makes the parser take the next argument as the value. Without it,
    // "-style fusion" would leave "fusion" as a positional argument, and parseCommandLine would
    // reject the command.
    if (q.takesValue) option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
}

}  // namespace

// VORNIC_VERSION must be a string literal, since the compiler joins it to the prefix.
QString versionText() { return QStringLiteral("Vornic " VORNIC_VERSION); }

QString helpText() {
  QCommandLineParser parser;
  Options options;
  describe(parser, options);
  // Qt names the program after its first argument, a path that differs from
  // one install to the next; the usage line names the command instead.
  QString text = parser.helpText();
  // Drops Qt's usage line, up to and including the first line break. Were there none, indexOf
  // would give -1 and mid(0) would keep the whole text.
  text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
  return QStringLiteral("Usage: %1 [options]\n").arg(kProgram) + text +
         QStringLiteral(
             "\nQt's options for windowed programs (-platform, -display, -style, ...) are\n"
             "accepted as well.\n"
             "\n"
             "In an X11 session Vornic moves the pointer and types through the X server's XTEST\n"
             "extension. In a Wayland session it uses a virtual input device (/dev/uinput, made\n"
             "writable by the udev rule installed with Vornic), else XWayland for X11 windows.\n"
             "VORNIC_INPUT=xtest or VORNIC_INPUT=uinput overrides the choice.\n");
}

CommandLine parseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  Options options;
  describe(parser, options);
  CommandLine result;
  const QString tryHelp = QStringLiteral(" Try '%1 --help'.").arg(kProgram);
  // parse() reports failure by its result, where process() would print and end the program itself.
  if (!parser.parse(arguments)) {
    result.action = CommandLine::Action::RejectAndExit;
    // Both places are filled in one call, so a "%1" typed by the user stays as typed.
    result.text = QStringLiteral("%1: %2").arg(kProgram, parser.errorText()) + tryHelp;
    return result;
  }
  // Checked before the options: "vornic --help extra" is rejected, naming "extra".
  if (!parser.positionalArguments().isEmpty()) {
    result.action = CommandLine::Action::RejectAndExit;
    result.text = QStringLiteral("%1: Unexpected argument '%2'.")
                      .arg(kProgram, parser.positionalArguments().constFirst()) +
                  tryHelp;
    return result;
  }
  // Help wins when both options are given; with neither, the action stays RunWindow.
  if (parser.isSet(options.help)) {
    result.action = CommandLine::Action::PrintAndExit;
    result.text = helpText();
  } else if (parser.isSet(options.version)) {
    result.action = CommandLine::Action::PrintAndExit;
    result.text = versionText() + QLatin1Char('\n');
  }
  // "platform" must stay in kQtOptions, or isSet would not know the name. Rejected command lines
  // return earlier and leave this false.
  result.platformGiven = parser.isSet(QStringLiteral("platform"));
  return result;
}

}  // namespace vornic::app
