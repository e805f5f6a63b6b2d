// The four settings buttons: "Save"/"Load" for the direction thresholds, "S"/"L"
// for the button codes, against an in-memory store that logs every call, and
// once against the real INI store on disk.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/case_names.h"
#include "support/failing_disk.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using ButtonOf = QPushButton* app::WindowControls::*;
using F = app::WindowControls;

// The whole text of an ordinary save message, so tests that compare with it fail on anything
// added. A save onto a damaged store opens with the same words but goes on, and is therefore
// checked against its own longer text.
const QString kSaved = "Settings Saved!";

// Logs each call as one line, and keeps the values in a MemorySettings.
class LoggedStore final : public persistence::SettingsStore {
 public:
  // Keeps a reference, so the inner store must outlive this one. The fixture below sees to that by
  // declaring memory before store.
  explicit LoggedStore(MemorySettings& inner) : inner_(inner) {}
  std::vector<QString> log;
  std::optional<persistence::FileFailure> readProblem() override {
    log.push_back("readProblem");
    return inner_.readProblem();
  }
  QString read(const QString& section, const QString& key, const QString& defaultValue) override {
    // The line is logged before the call is passed on, so a read that fails still leaves its
    // trace. The default is part of the line: an empty one shows as nothing after "default=",
    // while a step code shows as "default=128".
    log.push_back("read " + section + "/" + key + " default=" + defaultValue);
    return inner_.read(section, key, defaultValue);
  }
  void write(const QString& section, const QString& key, const QString& value) override {
    log.push_back("write " + section + "/" + key + "=" + value);
    inner_.write(section, key, value);
  }
  persistence::SaveResult commit() override {
    log.push_back("commit");
    return inner_.commit();
  }

 private:
  MemorySettings& inner_;
};

// Wires one window to fakes and to the logged store. Members are destroyed in reverse order, so
// form, declared last, goes first, while the services it was built with still exist.
class SettingsHandlers : public ::testing::Test {
 protected:
  platform::FakeJoystick joystick;
  platform::RecordingInjector input;
  ScriptedDialogs dialogs;
  MemorySettings memory;
  LoggedStore store{memory};
  std::unique_ptr<app::MainWindow> form;

  void SetUp() override {
    form = std::make_unique<app::MainWindow>(app::MainWindowServices{joystick, input, dialogs, store});
    // Set before onLoad so that it is already in place for any prompt. It looks up form only when
    // called, by which time the pointer has been filled.
    dialogs.outOfAnswers = [this] { form->requestStop(); };
    form->onLoad();
  }
  // The button is given as a pointer to member, which lets a parameter table name it before any
  // window exists; it is resolved here against the current form. The tests check results straight
  // after, relying on click() having run the handler by the time it returns. Qt ignores click() on
  // a disabled button.
  void press(ButtonOf button) { (form->controls().*button)->click(); }
  // The order is left, right, up, down, the same as in texts(), so a vector set here can be
  // compared directly with what texts() returns. Four entries are needed, as the indexing is
  // unchecked.
  void setTexts(const std::vector<QString>& v) {
    form->controls().leftThreshold->setText(v[0]);
    form->controls().rightThreshold->setText(v[1]);
    form->controls().upThreshold->setText(v[2]);
    form->controls().downThreshold->setText(v[3]);
  }
  std::vector<QString> texts() const {
    return {form->controls().leftThreshold->text(), form->controls().rightThreshold->text(), form->controls().upThreshold->text(),
            form->controls().downThreshold->text()};
  }
  // The order is left, middle, right, increase step, decrease step, matching codes() and the keys
  // Left, Middle, Right, ISteps, DSteps. Five entries are needed.
  void setCodes(const std::vector<QString>& v) {
    form->controls().leftButtonCode->setText(v[0]);
    form->controls().middleButtonCode->setText(v[1]);
    form->controls().rightButtonCode->setText(v[2]);
    form->controls().increaseStepCode->setText(v[3]);
    form->controls().decreaseStepCode->setText(v[4]);
  }
  std::vector<QString> codes() const {
    return {form->controls().leftButtonCode->text(), form->controls().middleButtonCode->text(), form->controls().rightButtonCode->text(),
            form->controls().increaseStepCode->text(), form->controls().decreaseStepCode->text()};
  }
};

// One button and everything it is expected to do: log is the complete sequence of store calls and
// messages the complete list of messages, empty where the button should be silent.
struct CallCase {
  const char* what;
  ButtonOf button;
  std::vector<QString> log;
  std::vector<QString> messages;
};

class StoreCalls : public SettingsHandlers, public ::testing::WithParamInterface<CallCase> {};

TEST_P(StoreCalls, KeysAndOrder) {
  // The inputs are awkward on purpose: blanks before or after a number, empty fields and a code
  // that is no number. Any trimming or checking on the way to the store would change the logged
  // lines.
  setTexts({"0", " 65535", "", "-1 "});
  setCodes({"1", "", "x", "128", "64"});
  press(GetParam().button);
  // Whole vectors are compared, so an extra, missing or reordered call fails. The log is not
  // cleared after SetUp, so this also requires that building and loading the form made no store
  // call.
  EXPECT_EQ(store.log, GetParam().log);
  EXPECT_EQ(dialogs.messages, GetParam().messages);
}

// A save makes its writes first and commits once at the end; a load asks for a read problem before
// its first read. The defaults 128 and 64 for the step codes are the captions set by the test just
// before, not constants of the store.
INSTANTIATE_TEST_SUITE_P(
    Buttons, StoreCalls,
    ::testing::Values(
        CallCase{"Save writes the thresholds as typed, then says so", &F::saveThresholdsButton,
                 {"write Directions/Left=0", "write Directions/Right= 65535", "write Directions/Up=",
                  "write Directions/Down=-1 ", "commit"},
                 {kSaved}},
        CallCase{"Load reads them with an empty default", &F::loadThresholdsButton,
                 {"readProblem", "read Directions/Left default=", "read Directions/Right default=",
                  "read Directions/Up default=", "read Directions/Down default="},
                 {}},
        CallCase{"S writes the five codes as shown", &F::saveButtonCodesButton,
                 {"write Buttons/Left=1", "write Buttons/Middle=", "write Buttons/Right=x",
                  "write Buttons/ISteps=128", "write Buttons/DSteps=64", "commit"},
                 {kSaved}},
        CallCase{"L reads the step codes with their own captions as default", &F::loadButtonCodesButton,
                 {"readProblem", "read Buttons/Left default=", "read Buttons/Middle default=",
                  "read Buttons/Right default=", "read Buttons/ISteps default=128",
                  "read Buttons/DSteps default=64"},
                 {}}),
    NamedByWhat{});

TEST_F(SettingsHandlers, SaveThenLoadRestoresTheThresholdsExactly) {
  const std::vector<QString> typed{"  0", "65535  ", "", " 1 2 "};
  setTexts(typed);
  press(&F::saveThresholdsButton);
  // Overwrites every field between Save and Load, so the typed values can only come back from the
  // store. The single message expected below belongs to Save; a successful Load says nothing.
  setTexts({"a", "b", "c", "d"});
  press(&F::loadThresholdsButton);
  EXPECT_EQ(texts(), typed);
  EXPECT_EQ(dialogs.messages, std::vector<QString>{kSaved});
}

// With no key stored, each read returns its empty default, and that goes into the field: 1, 2, 3,
// 4 become four empty texts. A missing setting is not treated as a failure, so no message appears.
TEST_F(SettingsHandlers, LoadBeforeAnySaveEmptiesTheThresholds) {
  setTexts({"1", "2", "3", "4"});
  press(&F::loadThresholdsButton);
  EXPECT_EQ(texts(), (std::vector<QString>{"", "", "", ""}));
  EXPECT_TRUE(dialogs.messages.empty());
}

// Mouse codes are read with an empty default, step codes with their current caption. On an empty
// store the first three are therefore cleared, while the last two are given back what they already
// showed.
TEST_F(SettingsHandlers, LBeforeAnySaveEmptiesTheMouseCodesAndKeepsTheStepCodes) {
  press(&F::loadButtonCodesButton);
  EXPECT_EQ(codes(), (std::vector<QString>{"", "", "", "128", "64"}));
  // The step codes keep whatever they show now, not their design-time values.
  setCodes({"1", "2", "4", "9", "10"});
  press(&F::loadButtonCodesButton);
  EXPECT_EQ(codes(), (std::vector<QString>{"", "", "", "9", "10"}));
}

// A key stored with an empty value must differ from a key that is absent. If empty counted as
// absent, the default would apply and the step codes would still show 55 and 66 after the load.
TEST_F(SettingsHandlers, ASavedEmptyStepCodeLoadsAsEmpty) {
  setCodes({"1", "2", "4", "", ""});
  press(&F::saveButtonCodesButton);
  setCodes({"1", "2", "4", "55", "66"});
  press(&F::loadButtonCodesButton);
  EXPECT_EQ(codes(), (std::vector<QString>{"1", "2", "4", "", ""}));
}

// S stores the codes the form starts with: 1, 2, 4, 128, 64. The scripted answer then turns the
// first into 8, and the assertion on it makes sure that L has a change to undo.
TEST_F(SettingsHandlers, LRestoresACodeChangedByItsPromptAfterS) {
  press(&F::saveButtonCodesButton);
  dialogs.answers = {"8"};
  emit form->controls().leftButtonCode->clicked();
  ASSERT_EQ(form->controls().leftButtonCode->text(), "8");
  press(&F::loadButtonCodesButton);
  EXPECT_EQ(codes(), (std::vector<QString>{"1", "2", "4", "128", "64"}));
}

TEST_F(SettingsHandlers, LoadedCodesBypassThePromptTests) {
  // Filled directly, without S, to hold what a prompt might refuse: 7 twice, 3 twice and a text
  // that is no number. L has to show them as they stand and without a message.
  memory.values = {{{"Buttons", "Left"}, "7"},
                   {{"Buttons", "Middle"}, "7"},
                   {{"Buttons", "Right"}, "abc"},
                   {{"Buttons", "ISteps"}, "3"},
                   {{"Buttons", "DSteps"}, "3"}};
  press(&F::loadButtonCodesButton);
  EXPECT_EQ(codes(), (std::vector<QString>{"7", "7", "abc", "3", "3"}));
  EXPECT_TRUE(dialogs.messages.empty());
}

// Both settings use the key Left and differ only in their section. If the section were dropped,
// the second save would replace 100 with 1 and both fields would load as 1.
TEST_F(SettingsHandlers, LeftInBothSectionsAreDistinctSettings) {
  form->controls().leftThreshold->setText("100");
  form->controls().leftButtonCode->setText("1");
  press(&F::saveThresholdsButton);
  press(&F::saveButtonCodesButton);
  form->controls().leftThreshold->setText("");
  form->controls().leftButtonCode->setText("");
  press(&F::loadThresholdsButton);
  press(&F::loadButtonCodesButton);
  EXPECT_EQ(form->controls().leftThreshold->text(), "100");
  EXPECT_EQ(form->controls().leftButtonCode->text(), "1");
}

class CommitFails : public SettingsHandlers, public ::testing::WithParamInterface<ButtonOf> {};

TEST_P(CommitFails, TheMessageSaysNothingWasSavedAndWhy) {
  // The problem is set on the inner store and reaches the form through LoggedStore, which passes
  // results on unchanged. The message has to carry the reason "disk full" as well as say that
  // nothing was saved.
  memory.writeProblem = persistence::FileFailure(persistence::FileFailure::Kind::StoreUnwritable, "disk full");
  press(GetParam());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString& m = dialogs.messages[0];
  EXPECT_NE(m, kSaved);
  EXPECT_TRUE(m.contains("not saved")) << m.toStdString();
  EXPECT_TRUE(m.contains("disk full")) << m.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SaveButtons, CommitFails,
                         ::testing::Values(&F::saveThresholdsButton, &F::saveButtonCodesButton),
                         [](const ::testing::TestParamInfo<ButtonOf>& p) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and requires them to be unique, and a pointer to member has no
                           // readable form of its own, so the name is chosen by comparison.
                           return p.param == &F::saveThresholdsButton ? "thresholds" : "button_codes";
                         });

class ReadFails : public SettingsHandlers, public ::testing::WithParamInterface<ButtonOf> {};

TEST_P(ReadFails, AMessageAndNoControlChanges) {
  // Each 9 is a marker: the store does hold values, so a handler that went on reading after the
  // reported problem would put a 9 in a field that should still show 1 or 128.
  memory.values = {{{"Directions", "Left"}, "9"}, {{"Buttons", "Left"}, "9"}, {{"Buttons", "ISteps"}, "9"}};
  memory.readFailure = persistence::FileFailure(persistence::FileFailure::Kind::StoreDamaged, "damaged file");
  setTexts({"1", "2", "3", "4"});
  press(GetParam());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("damaged file")) << dialogs.messages[0].toStdString();
  EXPECT_EQ(texts(), (std::vector<QString>{"1", "2", "3", "4"}));
  EXPECT_EQ(codes(), (std::vector<QString>{"1", "2", "4", "128", "64"}));
}

INSTANTIATE_TEST_SUITE_P(LoadButtons, ReadFails,
                         ::testing::Values(&F::loadThresholdsButton, &F::loadButtonCodesButton),
                         [](const ::testing::TestParamInfo<ButtonOf>& p) {
                           return p.param == &F::loadThresholdsButton ? "thresholds" : "button_codes";
                         });

// ---- Through the real store on disk ----

struct DiskCase {
  const char* what;
  std::vector<QString> texts;  // leftThreshold..downThreshold
  std::vector<QString> codes;  // leftButtonCode, 15, 17, 21, 23
};

// Shares the fakes but no store or window, since each test picks its own path and may need several
// of both. The tests declare the store before the window, so the window is destroyed first.
class RealStore : public ::testing::Test {
 protected:
  platform::FakeJoystick joystick;
  platform::RecordingInjector input;
  ScriptedDialogs dialogs;

  // Builds the window and runs onLoad, as the other fixture's SetUp does. The caller owns the
  // window and keeps the store alive for as long as the window uses it.
  std::unique_ptr<app::MainWindow> window(persistence::SettingsStore& store) {
    auto f = std::make_unique<app::MainWindow>(app::MainWindowServices{joystick, input, dialogs, store});
    f->onLoad();
    return f;
  }
};

class DiskRoundTrip : public RealStore, public ::testing::WithParamInterface<DiskCase> {};

TEST_P(DiskRoundTrip, ValuesComeBackInAFreshRunExactly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ini = dir.filePath("Kalmero.conf");
  const DiskCase& c = GetParam();
  {
    // This inner scope ends the first run: window and store are both destroyed before the second
    // pair is made, so nothing held in memory can stand in for what reached the file.
    persistence::QSettingsStore store(ini);
    auto form = window(store);
    form->controls().leftThreshold->setText(c.texts[0]);
    form->controls().rightThreshold->setText(c.texts[1]);
    form->controls().upThreshold->setText(c.texts[2]);
    form->controls().downThreshold->setText(c.texts[3]);
    form->controls().leftButtonCode->setText(c.codes[0]);
    form->controls().middleButtonCode->setText(c.codes[1]);
    form->controls().rightButtonCode->setText(c.codes[2]);
    form->controls().increaseStepCode->setText(c.codes[3]);
    form->controls().decreaseStepCode->setText(c.codes[4]);
    // Both saves go to the same file, and both groups are checked later, so the second save must
    // leave the section written by the first in place.
    form->controls().saveThresholdsButton->click();
    form->controls().saveButtonCodesButton->click();
  }
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{kSaved, kSaved}));

  // A new store object reads the file afresh, as the next run would.
  persistence::QSettingsStore store(ini);
  auto form = window(store);
  form->controls().loadThresholdsButton->click();
  form->controls().loadButtonCodesButton->click();
  EXPECT_EQ((std::vector<QString>{form->controls().leftThreshold->text(), form->controls().rightThreshold->text(),
                                  form->controls().upThreshold->text(), form->controls().downThreshold->text()}),
            c.texts);
  EXPECT_EQ((std::vector<QString>{form->controls().leftButtonCode->text(), form->controls().middleButtonCode->text(),
                                  form->controls().rightButtonCode->text(), form->controls().increaseStepCode->text(),
                                  form->controls().decreaseStepCode->text()}),
            c.codes);
  // Still the two messages from the saves: neither load added one.
  EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(RealStore, AStoreThatCannotBeWrittenOrReadIsReportedAndLeavesTheControls) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A regular file where the store's folder should be, and a folder where its file
  // should be: both fail whoever runs the test.
  const QString blocker = dir.filePath("not-a-folder");
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The parent of this path is a regular file, so the system refuses to create anything under it,
  // even for root, whom permission bits would not stop.
  persistence::QSettingsStore unwritable(blocker + "/Kalmero.conf");
  auto form = window(unwritable);
  form->controls().saveThresholdsButton->click();
  form->controls().saveButtonCodesButton->click();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  // One prefix, then where and what went wrong.
  for (const QString& m : dialogs.messages) {
    EXPECT_TRUE(m.startsWith("The settings were not saved: \"")) << m.toStdString();
    // The word may occur once only, in the prefix. A reason that brought along its own "The
    // settings were not saved" would make it two.
    EXPECT_EQ(m.count("settings"), 1) << m.toStdString();
    EXPECT_TRUE(m.endsWith("\" cannot be written.")) << m.toStdString();
  }

  dialogs.messages.clear();
  // Here the store's path is the folder itself, which exists but cannot be read as a file.
  persistence::QSettingsStore unreadable(dir.path());
  // The new window is built before the old one is released by the assignment. Both stores live to
  // the end of the test, so either window still has its store during the change.
  form = window(unreadable);
  form->controls().leftThreshold->setText("0");
  form->controls().loadThresholdsButton->click();
  form->controls().loadButtonCodesButton->click();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  for (const QString& m : dialogs.messages) {
    EXPECT_TRUE(m.startsWith("The settings were not loaded: \"")) << m.toStdString();
    EXPECT_EQ(m.count("settings"), 1) << m.toStdString();
    EXPECT_TRUE(m.endsWith("\" is not a file.")) << m.toStdString();
  }
  EXPECT_EQ(form->controls().leftThreshold->text(), "0");
  EXPECT_EQ((std::vector<QString>{form->controls().leftButtonCode->text(), form->controls().middleButtonCode->text(),
                                  form->controls().rightButtonCode->text()}),
            (std::vector<QString>{"1", "2", "4"}));
}

// Sets an environment variable, or unsets it for a null value, for one scope.
class ScopedEnv {
 public:
  // The old state is recorded in the initialiser list, before the body changes anything. The name
  // is kept as a pointer and must outlive the object, as a literal does; the value is needed only
  // during construction, so a temporary's constData() will do.
  ScopedEnv(const char* name, const char* value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value) {
      qputenv(name, value);
    } else {
      qunsetenv(name);
    }
  }
  ~ScopedEnv() {
    // qgetenv gives an empty array both for an unset variable and for an empty one. The flag tells
    // them apart, so a variable that was unset is unset again, not left behind as empty.
    if (had_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  // A copy would restore the same variable a second time, perhaps after something else had set it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// A file that cannot be opened gives a marker, not an empty array, so it cannot pass for an empty
// file in a comparison.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Creates the file or truncates an existing one, and counts a short write as failure. The file is
// closed on return, so the bytes are there for whoever opens the path next.
bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The user's own store is opened only by the buttons: a Kalmero.conf that is a
// pipe nobody writes would hold start-up for ever if it were read then. A
// watcher takes the pipe's other end whenever someone reads it, so that such a
// reader is seen and let go, not left hanging.
TEST_F(RealStore, StartUpDoesNotReadTheStore) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // Has to come before the store is made, because that store is given no path and finds its folder
  // through the environment.
  ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(home.path()).constData());
  const QByteArray pipe = QFile::encodeName(home.filePath("Kalmero.conf"));
  ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);

  // Counts the times someone had the pipe open for reading; joined on every way
  // out of the test.
  struct Watcher {
    std::atomic<bool> done{false};
    std::atomic<int> readers{0};
    // Declared after done and readers so that both are initialised before the thread starts to use
    // them. The lambda holds its own copy of the path.
    std::thread thread;
    explicit Watcher(const QByteArray& path)
        : thread([this, path] {
            while (!done) {
              // Succeeds only while someone has the pipe open for reading.
              const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
              // With O_NONBLOCK the open fails at once while the pipe has no reader, so a valid
              // descriptor means someone was reading. Closing it gives a waiting reader end of
              // file and lets it go on. A reader that stays may be counted more than once; the
              // test only asks for zero.
              if (fd >= 0) {
                ++readers;
                ::close(fd);
              }
              std::this_thread::yield();
            }
          }) {}
    ~Watcher() {
      // The flag must be set before the join, or the loop would never end. Without the join,
      // destroying a running std::thread would terminate the program.
      done = true;
      thread.join();
    }
  } watcher(pipe);
  std::atomic<int>& readers = watcher.readers;
  {
    persistence::QSettingsStore store;
    auto form = window(store);
    form->show();
    // Runs the work queued by show(), so that a read put off until the first events would be
    // noticed too.
    QApplication::processEvents();
    EXPECT_EQ(readers.load(), 0) << "the settings store was opened at start-up";

    // Load refuses what is not a file instead of waiting on it.
    form->controls().loadThresholdsButton->click();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              "The settings were not loaded: \"" + home.filePath("Kalmero.conf") + "\" is not a file.");
  }
  // Load opened the pipe, without waiting, only to see what it is: not an
  // open that the watcher had to let go.
}

TEST_F(RealStore, AStoreFileOverTheLimitIsRefusedUnreadAndUntouched) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ini = dir.filePath("Kalmero.conf");
  {
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Real settings at the start of the file: had any of it been read, the field would show 7
    // instead of 1.
    ASSERT_TRUE(file.write("[Directions]\nLeft=7\n") > 0);
    // One byte over the limit, the smallest size that must be refused.
    ASSERT_TRUE(file.resize(persistence::QSettingsStore::kMaxFileBytes + 1));
  }
  persistence::QSettingsStore store(ini);
  auto form = window(store);
  form->controls().leftThreshold->setText("1");
  form->controls().loadThresholdsButton->click();
  form->controls().saveThresholdsButton->click();
  // Load and Save give the same reason behind their own prefixes. Save must refuse as well, since
  // replacing the file would lose what it holds; the size and the first bytes are checked for that
  // below.
  const QString why = "\"" + ini + "\" is larger than 4 MiB, far more than a settings store holds, "
                      "and was left unread.";
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{"The settings were not loaded: " + why,
                                                    "The settings were not saved: " + why}));
  EXPECT_EQ(form->controls().leftThreshold->text(), "1");
  EXPECT_EQ(QFileInfo(ini).size(), persistence::QSettingsStore::kMaxFileBytes + 1);
  EXPECT_TRUE(bytesOf(ini).startsWith("[Directions]\nLeft=7\n"));
}

// A read-only store in a read-only folder: Save fails, and Load still reads what
// the file holds, not the values that failed to go out.
TEST_F(RealStore, AfterAFailedSaveLoadReadsWhatIsOnDisk) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString ini = folder + "/Kalmero.conf";
  const QByteArray onDisk = "[Directions]\nLeft=7\nRight=8\nUp=9\nDown=10\n";
  ASSERT_TRUE(writeBytes(ini, onDisk));
  // Both locks matter: a read-only file cannot be rewritten in place, and a read-only folder does
  // not let a new file be moved over it.
  ASSERT_EQ(chmod(QFile::encodeName(ini).constData(), 0444), 0);
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);

  persistence::QSettingsStore store(ini);
  auto form = window(store);
  {
    // Root is not held back by permission bits, so the buttons are pressed only while this object
    // is in effect, and the test stops if it could not be set up.
    PermissionBitsApply asAUser;
    ASSERT_TRUE(asAUser.ok()) << "cannot make permission bits apply to this thread";
    form->controls().leftThreshold->setText("1");
    form->controls().saveThresholdsButton->click();
    form->controls().loadThresholdsButton->click();
    // A second load from a different starting text. Both must bring back the 7 on disk, neither
    // the 1 whose save failed nor the 2 typed here.
    form->controls().leftThreshold->setText("2");
    form->controls().loadThresholdsButton->click();
  }
  // Gives the folder back its write permission, without which an ordinary user could not delete
  // the file in it when the temporary folder is cleaned up.
  chmod(QFile::encodeName(folder).constData(), 0755);
  ASSERT_EQ(dialogs.messages.size(), 1u) << dialogs.messages.back().toStdString();
  EXPECT_EQ(dialogs.messages[0], "The settings were not saved: \"" + ini + "\" cannot be written.");
  EXPECT_EQ((std::vector<QString>{form->controls().leftThreshold->text(), form->controls().rightThreshold->text(),
                                  form->controls().upThreshold->text(), form->controls().downThreshold->text()}),
            (std::vector<QString>{"7", "8", "9", "10"}));
  EXPECT_EQ(bytesOf(ini), onDisk);
}

// A store QSettings cannot parse: Load refuses it, Save rewrites it, says so,
// and keeps the damaged bytes beside it.
TEST_F(RealStore, ASaveOntoADamagedStoreSaysItWroteItAnew) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ini = dir.filePath("Kalmero.conf");
  // The section header lacks its closing bracket, which makes the file unparsable although it
  // looks like settings.
  const QByteArray damaged = "[Directions\nLeft=1\n";
  ASSERT_TRUE(writeBytes(ini, damaged));
  persistence::QSettingsStore store(ini);
  auto form = window(store);
  form->controls().leftThreshold->setText("5");
  // Load comes first to show that it only refuses: the damaged bytes must still be there for Save
  // to set aside, as the comparison with the .damaged file proves.
  form->controls().loadThresholdsButton->click();
  form->controls().saveThresholdsButton->click();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0], "The settings were not loaded: \"" + ini + "\" is damaged.");
  EXPECT_EQ(dialogs.messages[1], "Settings Saved! \"" + ini + "\" was damaged, so it was written anew "
                                 "with the values just saved; the damaged file is kept as \"" +
                                     ini + ".damaged\".");
  EXPECT_EQ(bytesOf(ini + ".damaged"), damaged);

  dialogs.messages.clear();
  // Clearing the field and loading again shows that the rewritten file parses and holds the 5, and
  // that the damage is not reported a second time.
  form->controls().leftThreshold->setText("");
  form->controls().loadThresholdsButton->click();
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(form->controls().leftThreshold->text(), "5");
}

// As found: the copy of a private store was made 0644, and a link planted where
// the copy goes was followed. The copy has the store's own permission bits, and
// a link there is replaced, never written through.
TEST_F(RealStore, TheDamagedStoresCopyKeepsItsModeAndIsNeverWrittenThroughALink) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ini = dir.filePath("Kalmero.conf");
  const QString keptAs = ini + ".damaged";
  const QString victim = dir.filePath("victim");
  const QByteArray damaged = "[Directions\nLeft=1\n";
  ASSERT_TRUE(writeBytes(ini, damaged));
  ASSERT_TRUE(writeBytes(victim, "the victim's own bytes"));
  ASSERT_EQ(chmod(QFile::encodeName(ini).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(victim, keptAs));
  // Under this mask a file created with the usual 0666 comes out as 0644, so a copy that did not
  // take over the store's 0600 would be noticed. The mask belongs to the whole process and is put
  // back before the first assertion that could leave the test.
  const mode_t umaskBefore = umask(022);

  persistence::QSettingsStore store(ini);
  auto form = window(store);
  form->controls().leftThreshold->setText("5");
  form->controls().saveThresholdsButton->click();
  umask(umaskBefore);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].startsWith("Settings Saved! \"" + ini + "\" was damaged"))
      << dialogs.messages[0].toStdString();
  EXPECT_EQ(bytesOf(victim), "the victim's own bytes");
  const QFileInfo copy(keptAs);
  EXPECT_FALSE(copy.isSymLink());
  EXPECT_EQ(bytesOf(keptAs), damaged);
  // lstat looks at the entry itself, where stat would follow a link and report on its target.
  // Masking with 07777 drops the file type and leaves the permission bits.
  struct stat kept {};
  ASSERT_EQ(lstat(QFile::encodeName(keptAs).constData(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 07777, 0600u);
  struct stat saved {};
  ASSERT_EQ(stat(QFile::encodeName(ini).constData(), &saved), 0);
  EXPECT_EQ(saved.st_mode & 07777, 0600u);
  // The complete listing, hidden files included and sorted by name, so a temporary file left over
  // from the save would show up as a fourth entry.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            (QStringList{"Kalmero.conf", "Kalmero.conf.damaged", "victim"}));
}

// As found: with the temporary folder full or closed, Load and Save failed and
// blamed Kalmero.conf. The working copy goes beside the store instead, and is
// gone again afterwards.
struct WorkingCopyCase {
  const char* what;
  // Chooses between two ways to fail: a folder that exists but has no room, and a path under which
  // nothing can be created.
  bool fullDisk;  // a full tmpfs as TMPDIR (needs root); else a plain file as TMPDIR
};

class WorkingCopy : public RealStore, public ::testing::WithParamInterface<WorkingCopyCase> {};

TEST_P(WorkingCopy, LoadAndSaveWorkWhenTheTemporaryFolderCannotTakeIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::unique_ptr<SmallTmpfs> disk;
  QString temporary = dir.filePath("not-a-folder");
  if (GetParam().fullDisk) {
    disk = std::make_unique<SmallTmpfs>();
    // Without the right to mount there is nothing to test in this case, so it is skipped, not
    // failed. The other case needs no such right.
    if (!disk->mounted()) GTEST_SKIP() << "needs a small tmpfs of its own: " << disk->why().toStdString();
    ASSERT_TRUE(disk->fill());
    temporary = disk->filePath("");
  } else {
    ASSERT_TRUE(writeBytes(temporary, "a file"));
  }
  const QString folder = dir.filePath("config");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString ini = folder + "/Kalmero.conf";
  // Declared after disk, so TMPDIR is restored before the mounted folder it names goes away.
  ScopedEnv tmp("TMPDIR", QFile::encodeName(temporary).constData());

  persistence::QSettingsStore store(ini);
  auto form = window(store);
  // Each step depends on the one before: 12 is saved, the field cleared, and Load must bring 12
  // back. The second save then writes 12 and 34 together; had the load failed, it would have
  // stored an empty left value and the final check would see that.
  form->controls().leftThreshold->setText("12");
  form->controls().saveThresholdsButton->click();
  form->controls().leftThreshold->setText("");
  form->controls().loadThresholdsButton->click();
  form->controls().rightThreshold->setText("34");
  form->controls().saveThresholdsButton->click();
  form->controls().loadThresholdsButton->click();
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{kSaved, kSaved}));
  EXPECT_EQ(form->controls().leftThreshold->text(), "12");
  EXPECT_EQ(form->controls().rightThreshold->text(), "34");
  // Lists hidden entries too: once the buttons are done, the working copy made beside the store
  // must be gone.
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"Kalmero.conf"});
}

INSTANTIATE_TEST_SUITE_P(Folders, WorkingCopy,
                         ::testing::Values(WorkingCopyCase{"a full temporary folder", true},
                                           WorkingCopyCase{"a temporary folder that is a file", false}),
                         NamedByWhat{});

// Neither the temporary folder nor the store's own can take the copy: the
// message names the temporary folder, not the store.
TEST_F(RealStore, WhenNoFolderTakesTheWorkingCopyTheMessageSaysSo) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString temporary = dir.filePath("not-a-folder");
  ASSERT_TRUE(writeBytes(temporary, "a file"));
  const QString folder = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString ini = folder + "/Kalmero.conf";
  ASSERT_TRUE(writeBytes(ini, "[Directions]\nLeft=7\n"));
  // The folder can still be entered and the store read, but no new file can be made in it. Only
  // the working copy is prevented, which is why the message must speak of that.
  ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);
  ScopedEnv tmp("TMPDIR", QFile::encodeName(temporary).constData());

  persistence::QSettingsStore store(ini);
  auto form = window(store);
  {
    PermissionBitsApply asAUser;
    ASSERT_TRUE(asAUser.ok()) << "cannot make permission bits apply to this thread";
    form->controls().loadThresholdsButton->click();
  }
  chmod(QFile::encodeName(folder).constData(), 0755);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString& m = dialogs.messages[0];
  // Only the beginning is fixed: the store's path and the temporary folder. What follows about the
  // second folder is left open.
  EXPECT_TRUE(m.startsWith("The settings were not loaded: Vornic could not make its working copy of \"" + ini +
                           "\": neither the temporary folder \"" + temporary + "\""))
      << m.toStdString();
  // The store holds 7, so an empty field shows that nothing was loaded.
  EXPECT_EQ(form->controls().leftThreshold->text(), "");
}

// No HOME and no XDG_CONFIG_HOME: no folder of the user's own to keep the store
// in, and nothing is put at the filesystem root.
TEST_F(RealStore, WithoutAHomeFolderTheButtonsSaySo) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  // The machine running the test may already have such a file, so its presence is compared before
  // and after instead of being ruled out.
  const bool rootHadOne = QFileInfo::exists("/.config/Kalmero.conf");
  persistence::QSettingsStore store;
  auto form = window(store);
  form->controls().leftThreshold->setText("3");
  form->controls().saveThresholdsButton->click();
  form->controls().loadButtonCodesButton->click();
  const QString why = "there is no home folder (HOME is not set), so there is no place for the settings.";
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{"The settings were not saved: " + why,
                                                    "The settings were not loaded: " + why}));
  // A load that went ahead with nothing stored would have cleared this code through its empty
  // default; it keeps its 1 because the load was refused.
  EXPECT_EQ(form->controls().leftButtonCode->text(), "1");
  EXPECT_EQ(QFileInfo::exists("/.config/Kalmero.conf"), rootHadOne);
}

// Values that the INI format or QSettings would read differently if written unescaped: blanks at
// the ends, "=" and ";", quotes and backslashes. A leading "@" marks a typed value, "@Invalid()"
// stands for no value, and an unquoted comma makes a list, so "a,b" would otherwise come back as
// two strings.
INSTANTIATE_TEST_SUITE_P(
    Values, DiskRoundTrip,
    ::testing::Values(
        DiskCase{"blanks, empty, separators and comment marks",
                 {"  both ends  ", "", "=", ";"},
                 {"#", "\\", "\"quoted\"", "", " "}},
        DiskCase{"non-ASCII, Qt's type prefix, lists and sections",
                 {QString::fromUtf8("äöü € 中"), "@leading", "a,b", "@Invalid()"},
                 {"[Buttons]", "x=y;z", "'single'", "C:\\dir\\", "100%"}}),
    NamedByWhat{});

}  // namespace
}  // namespace vornic::testing
