#pragma once
// "Start as I left it": what the window's own store does not keep is kept at
// exit in a section of its own, and at start-up the window is brought back to
// it through the handlers a click runs, so that every control ends as a click
// would leave it.
#include <QString>
#include <optional>

#include "persistence/file_failure.h"

namespace vornic::persistence {
class SettingsStore;
}

namespace vornic::app {

class AnsweringDialogs;
class MainWindow;

inline const QString kLastSessionSection = QStringLiteral("LastSession");

// Loads the store as both Load buttons do, the last key-list file as L does,
// puts back Steps, Timer delay, Time to wait, One click, Mouse warp and the
// controller (by name), and then ticks the "Activate" boxes that were ticked.
// `dialogs` are the window's; the session is kept in `preferences`.
void restoreLastSession(MainWindow& window, AnsweringDialogs& dialogs, persistence::SettingsStore& preferences);

// Keeps the values above as the controls hold them now.
std::optional<persistence::FileFailure> keepLastSession(const MainWindow& window, const AnsweringDialogs& dialogs,
                                                        persistence::SettingsStore& settings);

}  // namespace vornic::app
