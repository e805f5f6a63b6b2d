// The guide, the README, the man page and --help say the same of what makes
// Vornic ready without a mouse: each of --help's points, word for word.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "app/command_line.h"

namespace vornic::app {
namespace {

QString words(QString text) { return text.simplified(); }

QString read(const char* path) {
  QFile file(QString::fromLatin1(VORNIC_SOURCE_DIR "/") + QString::fromLatin1(path));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
  return QString::fromUtf8(file.readAll());
}

// --help's points: the lines after its heading, each "- " starting one.
QStringList helpPoints() {
  const QString help = helpText();
  const qsizetype at = help.indexOf("Ready without a mouse:\n");
  EXPECT_GE(at, 0);
  QStringList points;
  for (const QString& line : help.mid(at).split('\n').mid(1)) {
    if (line.startsWith("- ") || points.isEmpty()) {
      points << line.mid(line.startsWith("- ") ? 2 : 0);
    } else {
      points.back() += ' ' + line;
    }
  }
  for (QString& p : points) p = words(p);
  points.removeAll(QString());
  return points;
}

TEST(ReadyWithoutAMouseDocs, EveryPlaceSaysWhatHelpSays) {
  const QStringList points = helpPoints();
  ASSERT_GE(points.size(), 7);
  QString guide = read("data/guide/index.html.in");
  guide.remove(QRegularExpression("</?(em|li|ul|p)>")).replace("&amp;", "&");
  QString man = read("data/vornic.h2m.in");
  man.replace("\\-", "-").replace("\\\\", "\\");
  // A point's title is a term of its own in the man page.
  man.replace(QRegularExpression("\\.TP\\n\\.B ([^\\n]+)\\n"), "\"\\1\": ");
  man.replace("\"Preferences\": ", "Preferences: ");
  QString readme = read("README.md");
  readme.replace("\n- ", "\n");
  struct Place {
    const char* name;
    QString text;
  } const places[] = {{"the guide", words(guide)}, {"the man page", words(man)}, {"the README", words(readme)}};
  for (const Place& place : places) {
    for (const QString& point : points) {
      QString inPlace = point;
      if (QString(place.name) == "the guide") inPlace.replace(QRegularExpression("^\"([^\"]+)\""), "\\1");
      EXPECT_TRUE(place.text.contains(inPlace)) << place.name << " does not say: " << point.toStdString();
    }
  }
}

}  // namespace
}  // namespace vornic::app
