#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <array>

#include "app/failure_text.h"
#include "persistence/keylist_file.h"

namespace vornic::app {

namespace {

const QString kProgram = QStringLiteral("vornic");

const QString kDescription = QStringLiteral(
    "Vornic lets a game controller (a joystick or gamepad) stand in for the mouse and part\n"
    "of the keyboard: stick positions move the pointer and type arrow keys, controller\n"
    "buttons press mouse buttons, change the step size and type entries of a key list.\n"
    "Everything is set in its window. The options below start it ready to use without\n"
    "a mouse; given while Vornic already runs on this desktop, they are handed to the\n"
    "running copy, which does them, and this one ends.");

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
  QCommandLineOption loadSettings{QStringLiteral("load-settings"),
                                  QStringLiteral("Load the saved settings, as both Load buttons do.")};
  QCommandLineOption keyList{QStringLiteral("key-list"),
                             QStringLiteral("Load the key-list file FILE, as the key list's L button does."),
                             QStringLiteral("FILE")};
  QCommandLineOption activate{QStringLiteral("activate"),
                              QStringLiteral("Tick \"Activate Mouse\", \"Activate Keyboard\" and \"Activate "
                                             "Vornic!\".")};
  QCommandLineOption hidden{QStringLiteral("hidden"),
                            QStringLiteral("Start with the window hidden, in the tray; where the desktop has "
                                           "no tray, minimised.")};
  QCommandLineOption listControllers{QStringLiteral("list-controllers"),
                                     QStringLiteral("Print the controllers as the window's list shows them "
                                                    "(id, name, buttons, axes, the device node read), and "
                                                    "those that cannot be read, and exit.")};
};

void describe(QCommandLineParser& parser, const Options& options) {
  // "-platform xcb" is one option with a value, as Qt reads it, not -p -l -a ...
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(kDescription);
  parser.addOption(options.help);
  parser.addOption(options.version);
  for (const QCommandLineOption* o : {&options.loadSettings, &options.keyList, &options.activate, &options.hidden,
                                      &options.listControllers}) {
    parser.addOption(*o);
  }
  for (const QtOption& q : kQtOptions) {
    QCommandLineOption option(QString::fromLatin1(q.name));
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
  text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
  return QStringLiteral("Usage: %1 [options]\n").arg(kProgram) + text +
         QStringLiteral(
             "\nQt's options for windowed programs (-platform, -display, -style, ...) are\n"
             "accepted as well.\n"
             "\n"
             "In an X11 session Vornic moves the pointer and types through the X server's XTEST\n"
             "extension. In a Wayland session it uses a virtual input device (/dev/uinput, made\n"
             "writable by the udev rule installed with Vornic), else XWayland for X11 windows.\n"
             "VORNIC_INPUT=xtest or VORNIC_INPUT=uinput overrides the choice.\n"
             "\n"
             "Ready without a mouse:\n"
             "None of this is on until you switch it on; without it, Vornic starts as it always has.\n"
             "- Preferences: Ctrl+, opens them, and so do the window's context menu (the Menu key or a\n"
             "  right click) and the tray menu. They are kept in Kalmero.conf, in a section of their\n"
             "  own beside the window's.\n"
             "- \"Start as I left it\": at start-up Vornic loads the saved settings as both Load buttons\n"
             "  do and the last key-list file loaded or saved, puts back Steps, Timer delay, Time to\n"
             "  wait, One click, Mouse warp and the controller, and ticks the \"Activate\" boxes that\n"
             "  were ticked at exit.\n"
             "- \"Start at log-in\": Vornic starts hidden and active when you log in (an entry in\n"
             "  ~/.config/autostart).\n"
             "- \"Show an icon in the tray\": the icon shows whether Vornic is active; its menu has\n"
             "  \"Activate Vornic!\", the window, the preferences and Quit. Where the desktop has no\n"
             "  tray, the window is never hidden: --hidden minimises it.\n"
             "- \"Step aside on a chord\": holding the chord's buttons (its button code) for the hold\n"
             "  time switches Vornic off, releasing everything held first; holding them again switches\n"
             "  it back on. The screen reader, a desktop notification and the tray icon tell each\n"
             "  change. Until the hold time is reached, the buttons act as they always do.\n"
             "- \"Fill in button codes from the controller\": while a button-code prompt is open, or the\n"
             "  Joy Code box has the focus, pressing the controller's buttons fills in their code; the\n"
             "  prompt checks it as a typed one.\n");
}

CommandLine parseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  Options options;
  describe(parser, options);
  CommandLine result;
  const QString tryHelp = QStringLiteral(" Try '%1 --help'.").arg(kProgram);
  if (!parser.parse(arguments)) {
    result.action = CommandLine::Action::RejectAndExit;
    result.text = QStringLiteral("%1: %2").arg(kProgram, parser.errorText()) + tryHelp;
    return result;
  }
  if (!parser.positionalArguments().isEmpty()) {
    result.action = CommandLine::Action::RejectAndExit;
    result.text = QStringLiteral("%1: Unexpected argument '%2'.")
                      .arg(kProgram, parser.positionalArguments().constFirst()) +
                  tryHelp;
    return result;
  }
  if (parser.isSet(options.help)) {
    result.action = CommandLine::Action::PrintAndExit;
    result.text = helpText();
  } else if (parser.isSet(options.version)) {
    result.action = CommandLine::Action::PrintAndExit;
    result.text = versionText() + QLatin1Char('\n');
  }
  result.platformGiven = parser.isSet(QStringLiteral("platform"));
  result.listControllers = parser.isSet(options.listControllers);
  CommandLine::Requests& requests = result.requests;
  requests.loadSettings = parser.isSet(options.loadSettings);
  requests.activate = parser.isSet(options.activate);
  requests.hidden = parser.isSet(options.hidden);
  if (parser.isSet(options.keyList) && result.action == CommandLine::Action::RunWindow) {
    // Read here, before a running copy is asked: a file it could not load would
    // otherwise replace nothing there and say so only in its window.
    const QString file = parser.value(options.keyList);
    const persistence::LoadResult loaded = persistence::loadKeyListFile(file, {});
    if (file.isEmpty() || loaded.failure) {
      result.action = CommandLine::Action::RejectAndExit;
      result.text = QStringLiteral("%1: --key-list: %2").arg(kProgram, file.isEmpty() ? QStringLiteral("no file given.")
                                                                                     : failureText(loaded.failure));
      return result;
    }
    // A running copy has a folder of its own.
    requests.keyListFile = QFileInfo(file).absoluteFilePath();
  }
  return result;
}

QStringList requestArguments(const CommandLine::Requests& requests) {
  QStringList arguments;
  if (requests.loadSettings) arguments << QStringLiteral("--load-settings");
  if (!requests.keyListFile.isEmpty()) arguments << QStringLiteral("--key-list") << requests.keyListFile;
  if (requests.activate) arguments << QStringLiteral("--activate");
  if (requests.hidden) arguments << QStringLiteral("--hidden");
  return arguments;
}

}  // namespace vornic::app
