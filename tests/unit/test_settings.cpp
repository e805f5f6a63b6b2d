#include "app/failure_text.h"
#include "persistence/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <vector>

namespace vornic::persistence {
namespace {

// Texts a user may type into a threshold or a code, chosen for what INI files
// treat specially: blanks at the ends, separators, comment marks, escapes,
// quotes, Qt's '@' type prefix, non-ASCII.
const std::vector<QString> kAwkwardValues = {
    "32767",
    "",
    " ",
    "  padded  ",
    "\ttab\t",
    "=",
    "a=b",
    ";",
    "; not a comment",
    "#",
    "# not a comment",
    "\\",
    "C:\\path\\",
    "\\n",
    "\"",
    "\"quoted\"",
    "'single'",
    "a,b",
    " , ",
    "@",
    "@leading",
    "@Invalid()",
    "@ByteArray(x)",
    "@Variant(x)",
    "[Buttons]",
    "100%",
    "x\ny",
    QString::fromUtf8("ünïcødé € 中文 😀"),
    QString(QChar(u'\u00A0')) + "nbsp",
};

QString valueKey(std::size_t i) { return QStringLiteral("Value%1").arg(i); }

TEST(SettingsStore, ValuesComeBackExactlyFromTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("Kalmero.ini");
  {
    QSettingsStore store(path);
    EXPECT_EQ(app::failureText(store.readProblem()), "");
    for (std::size_t i = 0; i < kAwkwardValues.size(); ++i) {
      store.write("Directions", valueKey(i), kAwkwardValues[i]);
    }
    store.write("Directions", "Left", "100");
    store.write("Buttons", "Left", "1");
    EXPECT_EQ(app::failureText(store.commit().failure), "");
  }
  // A copy under another name is parsed afresh from its bytes, not served from
  // the values QSettings still holds for the original path.
  const QString copy = dir.filePath("copy.ini");
  ASSERT_TRUE(QFile::copy(path, copy));
  QSettingsStore store(copy);
  EXPECT_EQ(app::failureText(store.readProblem()), "");
  for (std::size_t i = 0; i < kAwkwardValues.size(); ++i) {
    SCOPED_TRACE("\"" + kAwkwardValues[i].toStdString() + "\"");
    EXPECT_EQ(store.read("Directions", valueKey(i), "<default>"), kAwkwardValues[i]);
  }
  // The same key in two sections is two settings.
  EXPECT_EQ(store.read("Directions", "Left", ""), "100");
  EXPECT_EQ(store.read("Buttons", "Left", ""), "1");
}

TEST(SettingsStore, AbsentKeyGivesTheDefaultAndStoredEmptyStaysEmpty) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("Kalmero.ini");
  {
    QSettingsStore store(path);
    EXPECT_EQ(store.read("Buttons", "ISteps", "128"), "128");
    store.write("Buttons", "DSteps", "");
    EXPECT_EQ(store.read("Buttons", "DSteps", "64"), "");
    EXPECT_EQ(app::failureText(store.commit().failure), "");
  }
  const QString copy = dir.filePath("copy.ini");
  ASSERT_TRUE(QFile::copy(path, copy));
  QSettingsStore store(copy);
  EXPECT_EQ(store.read("Buttons", "ISteps", "128"), "128");
  EXPECT_EQ(store.read("Buttons", "DSteps", "64"), "");
  EXPECT_EQ(store.read("Directions", "DSteps", "64"), "64");
}

TEST(SettingsStore, HandEditedListValueReadsAsItsText) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("Kalmero.ini");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Buttons]\nLeft=1,2\n");
  file.close();
  QSettingsStore store(path);
  EXPECT_EQ(store.read("Buttons", "Left", "<default>"), "1,2");
}

TEST(SettingsStore, UnwritableStoreReportsOnCommit) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder that is a regular file cannot hold the store, whoever runs the test.
  const QString blocker = dir.filePath("not-a-folder");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString path = blocker + "/Kalmero.ini";
  QSettingsStore store(path);
  store.write("Directions", "Left", "0");
  // The end of a sentence that the caller begins.
  EXPECT_EQ(app::failureText(store.commit().failure), "\"" + path + "\" cannot be written.");
}

TEST(SettingsStore, SaveWorksAgainOnceTheCauseIsGone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString blocker = dir.filePath("folder");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QSettingsStore store(blocker + "/Kalmero.ini");
  store.write("Directions", "Up", "0");
  ASSERT_FALSE(app::failureText(store.commit().failure).isEmpty());

  ASSERT_TRUE(QFile::remove(blocker));
  ASSERT_TRUE(QDir().mkpath(blocker));
  EXPECT_EQ(app::failureText(store.readProblem()), "");
  store.write("Directions", "Up", "1");
  EXPECT_EQ(app::failureText(store.commit().failure), "");
  EXPECT_EQ(QSettingsStore(blocker + "/Kalmero.ini").read("Directions", "Up", ""), "1");
}

TEST(SettingsStore, UnreadableStoreReportsBeforeReading) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder where the file should be: no store, even for root.
  EXPECT_EQ(app::failureText(QSettingsStore(dir.path()).readProblem()), "\"" + dir.path() + "\" is not a file.");

  EXPECT_EQ(app::failureText(QSettingsStore(dir.filePath("not-yet-saved.ini")).readProblem()), "");
}

// A Kalmero.conf for the whole system (as an administrator might leave in
// /etc/xdg) never answers for a key the user's own file lacks: an unsaved value
// reads as the caller's default.
TEST(SettingsStore, ASystemWideFileNeverStandsInForAnUnsavedValue) {
  QTemporaryDir system;
  ASSERT_TRUE(system.isValid());
  {
    QFile conf(system.filePath("Kalmero.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[Buttons]\nLeft=9\nISteps=7\n[Directions]\nUp=1000\n");
  }
  // The system-wide folder, for this process; later tests find no file there.
  QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, system.path());
  QSettingsStore store;
  ASSERT_EQ(QSettings(store.location(), QSettings::IniFormat).allKeys(), QStringList())
      << "the user's own file should be empty here: " << store.location().toStdString();
  // Nothing is written: the user's file is left as it was.
  EXPECT_EQ(app::failureText(store.readProblem()), "");
  EXPECT_EQ(store.read("Buttons", "Left", "").toStdString(), "");
  EXPECT_EQ(store.read("Buttons", "ISteps", "128").toStdString(), "128");
  EXPECT_EQ(store.read("Directions", "Up", "64").toStdString(), "64");
}

TEST(SettingsStore, UserStoreIsKalmeroConfInTheConfigFolder) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  EXPECT_EQ(QSettingsStore().location(), folder + "/Kalmero.conf");
}

}  // namespace
}  // namespace vornic::persistence
