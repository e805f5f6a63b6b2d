#pragma once
// What the command line asks of the window, done through the handlers a click
// runs: at start-up, and in the running copy when a later copy hands its
// arguments over.
#include <QStringList>
#include <optional>

#include "app/command_line.h"

namespace vornic::app {

class AnsweringDialogs;
class MainWindow;
class SingleInstance;
class Tray;

// --load-settings clicks both Load buttons, --key-list loads the file by the
// key list's L button, --activate ticks the "Activate" boxes that are not ticked.
// --hidden is the caller's (it decides where the window goes).
void actOnRequests(MainWindow& window, AnsweringDialogs& dialogs, const CommandLine::Requests& requests);

// From now on, what a later copy hands over is done here, once the turn that
// received it is over; --hidden puts the window into the tray.
void actOnHandedOverArguments(SingleInstance& onlyCopy, MainWindow& window, AnsweringDialogs& dialogs, Tray& tray);

// The arguments a later copy handed over, as requestArguments() wrote them.
// Nothing for arguments that do not read as requests (none of ours sends such).
std::optional<CommandLine::Requests> requestsOf(const QStringList& handedOver);

}  // namespace vornic::app
