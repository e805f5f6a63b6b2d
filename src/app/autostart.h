#pragma once
// Starting at log-in: an XDG autostart entry in the user's autostart folder,
// which a desktop session runs as it starts. It starts Vornic hidden and active.
#include <QString>
#include <optional>

#include "persistence/file_failure.h"

namespace vornic::app {

// $XDG_CONFIG_HOME/autostart/<application id>.desktop
QString autostartEntryPath();

// The entry's text: `program` (an absolute path) started with --hidden --activate.
QString autostartEntryText(const QString& program);

// Writes the entry whole, creating the folder; the old entry stays on failure.
std::optional<persistence::FileFailure> writeAutostartEntry(const QString& path, const QString& program);
// Removes it; no entry is no failure.
std::optional<persistence::FileFailure> removeAutostartEntry(const QString& path);

}  // namespace vornic::app
