#include "app/icon.h"

#include <QDir>

namespace vornic::app {

QIcon vornicIcon() {
  QIcon icon;
  // One PNG per size, named after its size; the file tells its size itself.
  const QDir sizes(QStringLiteral(":/vornic/icons"));
  for (const QString& name : sizes.entryList(QDir::Files)) icon.addFile(sizes.filePath(name));
  return icon;
}

}  // namespace vornic::app
