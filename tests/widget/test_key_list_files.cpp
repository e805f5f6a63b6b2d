// The key list's "S" and "L" buttons: file dialogs scripted, files in a
// temporary folder, compared byte for byte.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <limits>

#include "persistence/keylist_file.h"
#include "support/form_fixture.h"
#include "support/case_names.h"
#include "support/failing_disk.h"
#include "support/vrn_fixtures.h"

namespace vornic::testing {
namespace {

using persistence::KeyEntry;
using Entries = std::vector<KeyEntry>;

// Saves and loads key lists through the window's two buttons, then compares the entries, the bytes
// on disk and the messages shown. A test queues a path for the scripted file dialog and clicks;
// the operation is over when the click returns, and a yield hook can act in the middle of it. The
// parameterized suites derive from KeyListFiles and share its helpers and its temporary folder,
// which is deleted with the test. A cancelled or failed operation must leave the list and any
// existing file as they were and the buttons usable.
const QString kFilter = "Vornic files (*.vrn)|*.vrn";

// The folder is a string literal macro joined to the slash at compile time, so name is a bare file
// name.
QString fixture(const char* name) {
  return QStringLiteral(VORNIC_FIXTURES "/") + QString::fromLatin1(name);
}

// A file that cannot be opened gives a marker text, so that it is not mistaken for an empty file.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Opening with WriteOnly empties an existing file first. The file is closed when f goes out of
// scope, so the bytes are there for whoever opens the path next.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class KeyListFiles : public FormTest {
 protected:
  QTemporaryDir dir;
  // Put into the list ahead of an operation, so that a list left alone can be told from one that
  // was emptied or replaced.
  const Entries kBefore = {{"old", 3}, {"older", 4}};

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without its
    // folder.
    ASSERT_TRUE(dir.isValid());
    load();
  }
  Entries entries() const { return form->keyList().entries(); }
  // An empty path plays a dialog that the user cancelled; the same holds for open.
  void save(const QString& path) {
    dialogs.fileNames.push_back(path);
    form->controls().saveKeyListButton->click();
  }
  void open(const QString& path) {
    dialogs.fileNames.push_back(path);
    form->controls().loadKeyListButton->click();
  }
  // Hidden files are included so that a temporary file left beside the target under a dotted name
  // is noticed.
  QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(KeyListFiles, BothDialogsGetTheFilterAndACancelChangesNothing) {
  form->keyList().replaceAll(kBefore);
  save("");
  open("");
  // Two filters mean that both dialogs were really shown before they were cancelled.
  EXPECT_EQ(dialogs.filters, (std::vector<QString>{kFilter, kFilter}));
  EXPECT_EQ(entries(), kBefore);
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(form->controls().saveKeyListButton->isEnabled());
  EXPECT_FALSE(form->fileOperationRunning());
}

// Falling back on the path chosen earlier would do harm both ways: the cancelled save would write
// kBefore over the file, and the cancelled load would bring the entry a back into the list.
TEST_F(KeyListFiles, ACancelAfterAChosenFileDoesNotReuseIt) {
  const QString path = dir.filePath("keys.vrn");
  form->keyList().replaceAll({{"a", 1}});
  save(path);
  const QByteArray written = readAll(path);
  form->keyList().replaceAll(kBefore);
  save("");
  open("");
  EXPECT_EQ(readAll(path), written);
  EXPECT_EQ(entries(), kBefore);
}

using FileCase = VrnFixture;

class FileCases : public KeyListFiles, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileCases, LoadGivesTheEntriesAndSaveGivesTheBytes) {
  const FileCase& c = GetParam();
  form->keyList().replaceAll(kBefore);
  open(fixture(c.fixture));
  EXPECT_EQ(entries(), c.entries);
  EXPECT_TRUE(dialogs.messages.empty());
  // Some fixtures load correctly but are laid out differently from what Save writes, so their
  // bytes cannot be expected back.
  if (!c.writtenThisWay) return;

  const QString path = dir.filePath("out.vrn");
  save(path);
  EXPECT_EQ(readAll(path), readAll(fixture(c.fixture)));
  // Only a file in UTF-8 brings a word, once.
  const bool utf8 = readAll(path).startsWith("\xEF\xBB\xBF");
  // The three bytes tested for are the UTF-8 byte order mark, so the expected count follows from
  // the file itself and not from the table of cases.
  EXPECT_EQ(dialogs.messages.size(), utf8 ? 1u : 0u);
  dialogs.messages.clear();
  // And back again through the window.
  form->keyList().replaceAll(kBefore);
  open(path);
  EXPECT_EQ(entries(), c.entries);
  EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FileCases, ::testing::ValuesIn(kVrnFixtures), NamedByWhat{});

TEST_F(KeyListFiles, SavedBytesFollowTheFormat) {
  form->keyList().replaceAll({{"a", 1}, {"{LEFT}", 12}, {"5", 5}, {"", 0}, {"m", -3}});
  const QString path = dir.filePath("keys.vrn");
  save(path);
  // An entry is two lines, each ended by CR LF: the key, then the code with a blank or a minus
  // sign before its digits and a blank after them. So 12 is written as 20 31 32 20 and -3 as 2D 33
  // 20, and an empty key leaves a bare line end.
  EXPECT_EQ(readAll(path), QByteArray::fromHex("610D0A2031200D0A"
                                               "7B4C4546547D0D0A203132200D0A"
                                               "350D0A2035200D0A"
                                               "0D0A2030200D0A"
                                               "6D0D0A2D33200D0A"));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(KeyListFiles, TheNameIsUsedAsGivenWithoutAnExtension) {
  form->keyList().replaceAll({{"a", 1}});
  save(dir.filePath("keys"));
  save(dir.filePath("keys.txt"));
  // The exact content of the folder also rules out a keys.vrn written beside the names that were
  // given.
  EXPECT_EQ(files(), (QStringList{"keys", "keys.txt"}));
  EXPECT_EQ(readAll(dir.filePath("keys")), "a\r\n 1 \r\n");
  form->keyList().replaceAll(kBefore);
  open(dir.filePath("keys"));
  EXPECT_EQ(entries(), (Entries{{"a", 1}}));
}

TEST_F(KeyListFiles, SavingReplacesALongerFile) {
  const QString path = dir.filePath("keys.vrn");
  // The new list needs 8 bytes. A save that wrote over the old file without shortening it would
  // leave 992 of these behind.
  ASSERT_TRUE(writeFile(path, QByteArray(1000, 'x')));
  form->keyList().replaceAll({{"a", 1}});
  save(path);
  EXPECT_EQ(readAll(path), "a\r\n 1 \r\n");
  EXPECT_EQ(files(), QStringList{"keys.vrn"});
}

// A disk that takes no more: the file keeps its old list and the user is told
// why nothing was saved.
TEST_F(KeyListFiles, ASaveThatCannotBeWrittenKeepsTheOldFileAndSaysWhy) {
  const QString path = dir.filePath("keys.vrn");
  const QByteArray old = readAll(fixture("example.vrn"));
  ASSERT_TRUE(writeFile(path, old));
  form->keyList().replaceAll(kBefore);
  {
    // The block ends this object's life right after the save, so the limit is meant for that one
    // operation and not for the rest of the test.
    FileSizeLimit full(0);
    ASSERT_TRUE(full.ok());
    save(path);
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString& m = dialogs.messages[0];
  EXPECT_TRUE(m.contains(path)) << m.toStdString();
  // This is the system's own text for EFBIG, the error of a write beyond the permitted file size,
  // so the message passes on the real cause.
  EXPECT_TRUE(m.contains("File too large")) << m.toStdString();
  EXPECT_TRUE(m.contains("left as it was")) << m.toStdString();
  // The old bytes are still whole, so the target must not be emptied before the new content has
  // been written in full.
  EXPECT_EQ(readAll(path), old);
  EXPECT_EQ(files(), QStringList{"keys.vrn"});
  EXPECT_EQ(entries(), kBefore);
  EXPECT_TRUE(form->controls().saveKeyListButton->isEnabled());
}

// A load that cleared the list before opening the file would lose the user's entries here.
TEST_F(KeyListFiles, LoadingAMissingFileSaysSoAndKeepsTheList) {
  form->keyList().replaceAll(kBefore);
  const QString path = dir.filePath("missing.vrn");
  open(path);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("missing.vrn")) << dialogs.messages[0].toStdString();
  EXPECT_EQ(entries(), kBefore);
  // The buttons are disabled while an operation runs, so the failing path has to enable them again
  // as well.
  EXPECT_TRUE(form->controls().loadKeyListButton->isEnabled());
  EXPECT_FALSE(form->fileOperationRunning());
}

// The failure is reported with the file's name, and the list is not written to the temporary
// folder itself instead.
TEST_F(KeyListFiles, SavingIntoAMissingFolderSaysSo) {
  form->keyList().replaceAll(kBefore);
  save(dir.filePath("nowhere/keys.vrn"));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("keys.vrn")) << dialogs.messages[0].toStdString();
  EXPECT_TRUE(files().isEmpty());
  EXPECT_TRUE(form->controls().saveKeyListButton->isEnabled());
  EXPECT_EQ(entries(), kBefore);
}

// A key takes one line of the file, so a line break inside it would shift every line after it when
// read back. The save is refused for an existing file and for a new one alike, and the message
// counts entries from 1.
TEST_F(KeyListFiles, AKeyThatNoFileCanHoldIsNamedAndNothingIsWritten) {
  const QString existing = dir.filePath("existing.vrn");
  const QByteArray old = "old\r\n 9 \r\n";
  ASSERT_TRUE(writeFile(existing, old));
  form->keyList().replaceAll({{"a", 1}, {"x\ny", 2}});
  int yields = 0;
  onYield([&](int) { ++yields; });
  save(existing);
  save(dir.filePath("fresh.vrn"));
  ASSERT_EQ(dialogs.messages.size(), 2u);
  for (const QString& m : dialogs.messages) EXPECT_TRUE(m.contains("entry 2 (\"x\ny\")")) << m.toStdString();
  EXPECT_EQ(readAll(existing), old);
  EXPECT_EQ(files(), QStringList{"existing.vrn"});
  // No yield at all shows that the list is checked before the save first lets the window process
  // events.
  EXPECT_EQ(yields, 0);
}

// As found: entries typed with characters beyond Windows-1252 were taken by Add
// and typed, and then Save refused the whole list. Add now says at once that
// the list needs UTF-8, Save writes it so and says it once, and it loads back.
TEST_F(KeyListFiles, KeysBeyondWindows1252AreSavedAsUtf8AndSaidOnce) {
  // The first three characters exist in Windows-1252 and only the last does not; one such
  // character is enough to make the whole list need UTF-8.
  const QString beyond = QString::fromUtf8("üé€ж");
  form->controls().joyCode->setText("5");
  dialogs.answers = {beyond};
  form->controls().addKeyButton->click();
  ASSERT_EQ(dialogs.messages.size(), 1u) << "Add did not say that the list now needs UTF-8";
  EXPECT_TRUE(dialogs.messages[0].startsWith("\"" + beyond + "\" was added.")) << dialogs.messages[0].toStdString();
  EXPECT_TRUE(dialogs.messages[0].contains("UTF-8")) << dialogs.messages[0].toStdString();
  form->controls().joyCode->setText("1");
  dialogs.answers = {QStringLiteral("a")};
  form->controls().addKeyButton->click();
  EXPECT_EQ(dialogs.messages.size(), 1u) << "said again for a list that already needed UTF-8";

  // Save's notice is counted from zero, because Add having mentioned UTF-8 must not silence it.
  dialogs.messages.clear();
  const QString first = dir.filePath("first.vrn");
  save(first);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("\"" + first + "\" as UTF-8")) << dialogs.messages[0].toStdString();
  EXPECT_EQ(readAll(first), readAll(fixture("utf8.vrn")));
  save(dir.filePath("second.vrn"));
  // The second save goes to another path, so the notice is not repeated for each new file.
  EXPECT_EQ(dialogs.messages.size(), 1u) << "said more than once";

  form->keyList().replaceAll(kBefore);
  open(first);
  EXPECT_EQ(entries(), (Entries{{beyond, 5}, {"a", 1}}));
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

// Characters that Windows-1252 has never bring up UTF-8: such files stay
// readable by earlier versions.
TEST_F(KeyListFiles, KeysWithinWindows1252AreAddedAndSavedWithoutANotice) {
  form->controls().joyCode->setText("5");
  dialogs.answers = {QString::fromUtf8("é")};
  form->controls().addKeyButton->click();
  form->controls().joyCode->setText("-7");
  // This sign has a byte in Windows-1252 but none in Latin-1, so a check against Latin-1 would
  // wrongly ask for UTF-8 here.
  dialogs.answers = {QString::fromUtf8("€")};
  form->controls().addKeyButton->click();
  const QString path = dir.filePath("keys.vrn");
  save(path);
  // GoogleTest evaluates the streamed part only when the check fails, and then there is a first
  // message for front to return.
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
  EXPECT_EQ(readAll(path), readAll(fixture("windows1252.vrn")));
}

// As found: a 5 MB one-line entry in a file took the window to hundreds of
// megabytes and over a second a click while it was listed. An entry longer
// than the longest string that can be typed is left out and its line named;
// the rest of the list loads.
TEST_F(KeyListFiles, AnEntryTooLongToTypeIsLeftOutAndItsLineNamed) {
  const QString path = dir.filePath("huge.vrn");
  const QByteArray huge(5 * 1000 * 1000, 'x');
  ASSERT_TRUE(writeFile(path, "a\r\n 1 \r\n" + huge + "\r\n 2 \r\n{LEFT}\r\n 12 \r\n"));
  form->keyList().replaceAll(kBefore);
  open(path);
  EXPECT_EQ(entries(), (Entries{{"a", 1}, {"{LEFT}", 12}}));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], "Line 3 of the key list \"" + path +
                                     "\" was left out: its entry is longer than the 256 KiB that Vornic can "
                                     "type. The rest of the list was loaded.");
}

// Entry number i has the key k followed by i and the code i, so an entry read back tells its place
// in the file.
QByteArray entriesFile(int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes += persistence::encodeEntry({"k" + QString::number(i), i});
  return bytes;
}

// With a limit of 32767 the file holds 34001 entries. The list keeps k0 to k32766, and the message
// must give the 1234 left out.
TEST_F(KeyListFiles, AFileOfMoreEntriesThanTheListHoldsLoadsTheFirstAndSaysHowManyWereLeftOut) {
  constexpr int kMax = persistence::KeyListModel::kMaxEntries;
  const QString path = dir.filePath("big.vrn");
  ASSERT_TRUE(writeFile(path, entriesFile(kMax + 1234)));
  open(path);
  ASSERT_EQ(form->keyList().count(), kMax);
  EXPECT_EQ(entries().front(), (KeyEntry{"k0", 0}));
  EXPECT_EQ(entries().back(), (KeyEntry{"k" + QString::number(kMax - 1), kMax - 1}));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("1234")) << dialogs.messages[0].toStdString();
}

// The boundary itself is no overflow. The entry k0 also has code 0, which a load accepts without
// the message that Add gives for it.
TEST_F(KeyListFiles, AFileThatFillsTheListExactlyLoadsWithoutAMessage) {
  constexpr int kMax = persistence::KeyListModel::kMaxEntries;
  const QString path = dir.filePath("full.vrn");
  ASSERT_TRUE(writeFile(path, entriesFile(kMax)));
  open(path);
  EXPECT_EQ(form->keyList().count(), kMax);
  EXPECT_TRUE(dialogs.messages.empty());
}

// ---- Entries loaded as they are that cannot be typed ----

struct UntypableCase {
  const char* what;
  Entries entries;
  // Each must be in the one message; none means no message.
  std::vector<const char*> said;
};

class UntypableEntries : public KeyListFiles, public ::testing::WithParamInterface<UntypableCase> {};

// A load neither repairs nor drops an entry that cannot be typed: the list shows what the file
// has, and a single message speaks for all such entries.
TEST_P(UntypableEntries, AreLoadedAsTheFileHasThemAndNamedOnce) {
  const UntypableCase& c = GetParam();
  const QString path = dir.filePath("keys.vrn");
  QByteArray bytes;
  for (const KeyEntry& e : c.entries) bytes += persistence::encodeEntry(e);
  ASSERT_TRUE(writeFile(path, bytes));
  open(path);
  EXPECT_EQ(entries(), c.entries);
  if (c.said.empty()) {
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().toStdString();
    return;
  }
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // Only parts are compared, as the reason given by the key string check stands between or after
  // them. The literals are UTF-8 because one holds an ellipsis.
  for (const char* part : c.said)
    EXPECT_TRUE(dialogs.messages[0].contains(QString::fromUtf8(part))) << dialogs.messages[0].toStdString();
}

// One bad entry is named with its code and the reason; with more, they are counted and only the
// first in list order is named, here the brace with code 5 and not {a 0} with code 6. A long key
// is cut short with an ellipsis, so the {NOPE} that spoils the last case lies beyond the part
// shown.
INSTANTIATE_TEST_SUITE_P(
    Loads, UntypableEntries,
    ::testing::Values(
        UntypableCase{"all typable", {{"a", 1}, {"{LEFT}", 2}, {"+(ab)", 3}, {"", 4}}, {}},
        UntypableCase{"one bad key name",
                      {{"a", 1}, {"{WIN}", 9}},
                      {"\"{WIN}\" (joy code 9) was loaded, but Vornic cannot type it: ", "{WIN}"}},
        UntypableCase{"an open brace, then a bad count; the first is named",
                      {{"{", 5}, {"a", 1}, {"{a 0}", 6}},
                      {"2 entries were loaded that Vornic cannot type. The first, \"{\" (joy code 5): "}},
        UntypableCase{"a long entry is shown by its start",
                      {{QString(100, 'x') + "{NOPE}", 7}},
                      {"\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\u2026\" (joy code 7)"}}),
    NamedByWhat{});

// ---- While a save or load lets the window process events ----

class DuringFileOperation : public KeyListFiles, public ::testing::WithParamInterface<bool> {
 protected:
  bool saving() const { return GetParam(); }
  // Returns when the operation is over; the yield hook is called from inside this call.
  void start(const QString& path) { saving() ? save(path) : open(path); }
  // The controls through which a user could change the list or begin another operation. The view
  // is among them because Remove acts on its selection.
  std::vector<bool> editable() const {
    return {form->controls().addKeyButton->isEnabled(), form->controls().removeKeyButton->isEnabled(),
            form->controls().saveKeyListButton->isEnabled(), form->controls().loadKeyListButton->isEnabled(),
            form->controls().keyListView->isEnabled()};
  }
};

// The hook plays a user who tries everything during the first yield, while the operation is still
// under way inside start. Afterwards the result must be that of the one operation alone.
TEST_P(DuringFileOperation, EditingAndAnotherSaveOrLoadAreLockedOut) {
  const QString path = dir.filePath("keys.vrn");
  const Entries three = {{"a", 1}, {"b", 2}, {"c", 3}};
  form->keyList().replaceAll(three);
  if (!saving()) {
    // These entries differ from the three already listed, so finding them at the end proves that
    // the load was carried through.
    ASSERT_TRUE(writeFile(path, "x\r\n 7 \r\ny\r\n 8 \r\n"));
  }
  // Remove does nothing without a selection, so a row is selected to give a wrongly accepted press
  // something to take out.
  form->controls().keyListView->setCurrentIndex(form->keyList().index(0));

  std::vector<std::vector<bool>> seen;
  std::vector<bool> running;
  // n counts the yields from 1. The state is recorded at each of them, but the attempts below are
  // made only once.
  onYield([&](int n) {
    seen.push_back(editable());
    running.push_back(form->fileOperationRunning());
    if (n != 1) return;
    // A user cannot press a disabled button; a stray signal must not start a
    // second operation either.
    dialogs.fileNames = {dir.filePath("second.vrn"), dir.filePath("second.vrn")};
    // With answers waiting, a dialog shown by mistake would run through and leave a trace, either
    // the file second.vrn or the entry new.
    dialogs.answers = {"new"};
    form->controls().saveKeyListButton->click();
    form->controls().loadKeyListButton->click();
    // click does nothing on a disabled button, but an emitted signal still reaches its slot. The
    // handlers therefore cannot rely on the disabled buttons and must refuse while an operation is
    // running.
    emit form->controls().saveKeyListButton->clicked();
    emit form->controls().loadKeyListButton->clicked();
    form->controls().addKeyButton->click();
    form->controls().removeKeyButton->click();
  });
  start(path);
  // The hook refers to local variables of this test, so it is taken out before they go.
  form->setYieldHook({});

  // The attempts are made during the first yield, so it takes a second one to show that the
  // controls are still locked after them.
  ASSERT_GE(seen.size(), 2u);
  for (const auto& s : seen) EXPECT_EQ(s, (std::vector<bool>{false, false, false, false, false}));
  for (bool r : running) EXPECT_TRUE(r);
  // The single filter belongs to the dialog that start itself opened.
  EXPECT_EQ(dialogs.filters.size(), 1u) << "a second file dialog was shown";
  EXPECT_EQ(dialogs.prompts.size(), 0u) << "Add prompted during the operation";
  EXPECT_FALSE(QFile::exists(dir.filePath("second.vrn")));
  EXPECT_EQ(editable(), (std::vector<bool>{true, true, true, true, true}));
  EXPECT_FALSE(form->fileOperationRunning());
  EXPECT_TRUE(dialogs.messages.empty());
  if (saving()) {
    EXPECT_EQ(entries(), three);
    // The entry a was selected when Remove was pressed, and it is still written first.
    EXPECT_EQ(readAll(path), "a\r\n 1 \r\nb\r\n 2 \r\nc\r\n 3 \r\n");
  } else {
    EXPECT_EQ(entries(), (Entries{{"x", 7}, {"y", 8}}));
  }
}

INSTANTIATE_TEST_SUITE_P(SaveAndLoad, DuringFileOperation, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                           return p.param ? "saving" : "loading";
                         });

}  // namespace
}  // namespace vornic::testing
