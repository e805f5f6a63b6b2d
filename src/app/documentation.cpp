#include "app/documentation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vornic::app {

QString installedGuideRelativePath() { return QStringLiteral(VORNIC_GUIDE_RELATIVE_PATH); }

QUrl contactPageUrl(const QString& configuredAddress, const QString& programDir) {
  const QString address = configuredAddress.trimmed();
  if (!address.isEmpty()) return QUrl::fromUserInput(address);

  const QDir dir(programDir);
  const QString installed = QDir::cleanPath(dir.filePath(installedGuideRelativePath()));
  // A program run from its build folder finds the copy the build puts beside it.
  const QString besideProgram = dir.filePath(QStringLiteral("guide/index.html"));
  for (const QString& candidate : {installed, besideProgram}) {
    if (QFileInfo(candidate).isFile()) return QUrl::fromLocalFile(candidate);
  }
  // Neither is there (a broken install): the browser says so, as for a web page
  // that cannot be reached.
  return QUrl::fromLocalFile(installed);
}

QUrl contactPageUrl() {
  return contactPageUrl(QStringLiteral(VORNIC_HOME_URL), QCoreApplication::applicationDirPath());
}

}  // namespace vornic::app
