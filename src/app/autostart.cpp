#include "app/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

namespace vornic::app {

namespace {

using Kind = persistence::FileFailure::Kind;

// An Exec argument: quoted where the desktop entry format reserves a character,
// with the characters that stay special inside quotes escaped; then every
// backslash doubled once more, as the format's string values require.
QString execArgument(const QString& argument) {
  static const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  const bool plain = std::none_of(argument.begin(), argument.end(), [](QChar c) { return kReserved.contains(c); });
  if (plain) return argument;
  QString quoted;
  for (const QChar c : argument) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  quoted = u'"' + quoted + u'"';
  quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
  return quoted;
}

}  // namespace

QString autostartEntryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/" VORNIC_APP_ID ".desktop");
}

QString autostartEntryText(const QString& program) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Vornic\n"
             "Comment=Use a joystick or gamepad as mouse and keyboard\n"
             "Exec=%1 --hidden --activate\n"
             "Icon=" VORNIC_APP_ID "\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(execArgument(program));
}

std::optional<persistence::FileFailure> writeAutostartEntry(const QString& path, const QString& program) {
  const QString shown = QDir::toNativeSeparators(path);
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    return persistence::FileFailure(Kind::AutostartNotWritten, shown,
                                    QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return persistence::FileFailure(Kind::AutostartNotWritten, shown, file.errorString());
  file.write(autostartEntryText(program).toUtf8());
  if (!file.commit()) return persistence::FileFailure(Kind::AutostartNotWritten, shown, file.errorString());
  return std::nullopt;
}

std::optional<persistence::FileFailure> removeAutostartEntry(const QString& path) {
  QFile file(path);
  if (!file.exists() || file.remove()) return std::nullopt;
  return persistence::FileFailure(Kind::AutostartNotRemoved, QDir::toNativeSeparators(path), file.errorString());
}

}  // namespace vornic::app
