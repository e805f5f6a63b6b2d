// The four settings buttons: "Save"/"Load" for the direction thresholds, "S"/"L"
// for the button codes, against an in-memory store that logs every call, and
// once against the real INI store on disk.
#include <QFile>
#include <QTemporaryDir>

#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using ButtonOf = QPushButton* app::Form1::*;
using F = app::Form1;

const QString kSaved = "Settings Saved!";

// Logs each call as one line, and keeps the values in a MemorySettings.
class LoggedStore final : public persistence::SettingsStore {
 public:
  explicit LoggedStore(MemorySettings& inner) : inner_(inner) {}
  std::vector<QString> log;
  QString readProblem() override {
    log.push_back("readProblem");
    return inner_.readProblem();
  }
  QString read(const QString& section, const QString& key, const QString& defaultValue) override {
    log.push_back("read " + section + "/" + key + " default=" + defaultValue);
    return inner_.read(section, key, defaultValue);
  }
  void write(const QString& section, const QString& key, const QString& value) override {
    log.push_back("write " + section + "/" + key + "=" + value);
    inner_.write(section, key, value);
  }
  QString commit() override {
    log.push_back("commit");
    return inner_.commit();
  }

 private:
  MemorySettings& inner_;
};

class SettingsHandlers : public ::testing::Test {
 protected:
  platform::FakeJoystick joystick;
  platform::RecordingInjector input;
  ScriptedDialogs dialogs;
  MemorySettings memory;
  LoggedStore store{memory};
  std::unique_ptr<app::Form1> form;

  void SetUp() override {
    form = std::make_unique<app::Form1>(app::Form1Services{joystick, input, dialogs, store});
    dialogs.outOfAnswers = [this] { form->requestStop(); };
    form->Form1_Load();
  }
  void press(ButtonOf button) { ((*form).*button)->click(); }
  void setTexts(const std::vector<QString>& v) {
    form->Text1->setText(v[0]);
    form->Text2->setText(v[1]);
    form->Text3->setText(v[2]);
    form->Text4->setText(v[3]);
  }
  std::vector<QString> texts() const {
    return {form->Text1->text(), form->Text2->text(), form->Text3->text(), form->Text4->text()};
  }
  void setCodes(const std::vector<QString>& v) {
    form->Label13->setText(v[0]);
    form->Label15->setText(v[1]);
    form->Label17->setText(v[2]);
    form->Label21->setText(v[3]);
    form->Label23->setText(v[4]);
  }
  std::vector<QString> codes() const {
    return {form->Label13->text(), form->Label15->text(), form->Label17->text(), form->Label21->text(),
            form->Label23->text()};
  }
};

struct CallCase {
  const char* what;
  ButtonOf button;
  std::vector<QString> log;
  std::vector<QString> messages;
};

class StoreCalls : public SettingsHandlers, public ::testing::WithParamInterface<CallCase> {};

TEST_P(StoreCalls, KeysAndOrder) {
  setTexts({"0", " 65535", "", "-1 "});
  setCodes({"1", "", "x", "128", "64"});
  press(GetParam().button);
  EXPECT_EQ(store.log, GetParam().log);
  EXPECT_EQ(dialogs.messages, GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, StoreCalls,
    ::testing::Values(
        CallCase{"Save writes the thresholds as typed, then says so", &F::Command5,
                 {"write Directions/Left=0", "write Directions/Right= 65535", "write Directions/Up=",
                  "write Directions/Down=-1 ", "commit"},
                 {kSaved}},
        CallCase{"Load reads them with an empty default", &F::Command6,
                 {"readProblem", "read Directions/Left default=", "read Directions/Right default=",
                  "read Directions/Up default=", "read Directions/Down default="},
                 {}},
        CallCase{"S writes the five codes as shown", &F::Command7,
                 {"write Buttons/Left=1", "write Buttons/Middle=", "write Buttons/Right=x",
                  "write Buttons/ISteps=128", "write Buttons/DSteps=64", "commit"},
                 {kSaved}},
        CallCase{"L reads the step codes with their own captions as default", &F::Command8,
                 {"readProblem", "read Buttons/Left default=", "read Buttons/Middle default=",
                  "read Buttons/Right default=", "read Buttons/ISteps default=128",
                  "read Buttons/DSteps default=64"},
                 {}}),
    [](const ::testing::TestParamInfo<CallCase>& p) { return "case" + std::to_string(p.index); });

TEST_F(SettingsHandlers, SaveThenLoadRestoresTheThresholdsExactly) {
  const std::vector<QString> typed{"  0", "65535  ", "", " 1 2 "};
  setTexts(typed);
  press(&F::Command5);
  setTexts({"a", "b", "c", "d"});
  press(&F::Command6);
  EXPECT_EQ(texts(), typed);
  EXPECT_EQ(dialogs.messages, std::vector<QString>{kSaved});
}

TEST_F(SettingsHandlers, LoadBeforeAnySaveEmptiesTheThresholds) {
  setTexts({"1", "2", "3", "4"});
  press(&F::Command6);
  EXPECT_EQ(texts(), (std::vector<QString>{"", "", "", ""}));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SettingsHandlers, LBeforeAnySaveEmptiesTheMouseCodesAndKeepsTheStepCodes) {
  press(&F::Command8);
  EXPECT_EQ(codes(), (std::vector<QString>{"", "", "", "128", "64"}));
  // The step codes keep whatever they show now, not their design-time values.
  setCodes({"1", "2", "4", "9", "10"});
  press(&F::Command8);
  EXPECT_EQ(codes(), (std::vector<QString>{"", "", "", "9", "10"}));
}

TEST_F(SettingsHandlers, ASavedEmptyStepCodeLoadsAsEmpty) {
  setCodes({"1", "2", "4", "", ""});
  press(&F::Command7);
  setCodes({"1", "2", "4", "55", "66"});
  press(&F::Command8);
  EXPECT_EQ(codes(), (std::vector<QString>{"1", "2", "4", "", ""}));
}

TEST_F(SettingsHandlers, LRestoresACodeChangedByItsPromptAfterS) {
  press(&F::Command7);
  dialogs.answers = {"8"};
  emit form->Label13->clicked();
  ASSERT_EQ(form->Label13->text(), "8");
  press(&F::Command8);
  EXPECT_EQ(codes(), (std::vector<QString>{"1", "2", "4", "128", "64"}));
}

TEST_F(SettingsHandlers, LoadedCodesBypassThePromptTests) {
  memory.values = {{{"Buttons", "Left"}, "7"},      {{"Buttons", "Middle"}, "7"}, {{"Buttons", "Right"}, "abc"},
                   {{"Buttons", "ISteps"}, "3"},    {{"Buttons", "DSteps"}, "3"}};
  press(&F::Command8);
  EXPECT_EQ(codes(), (std::vector<QString>{"7", "7", "abc", "3", "3"}));
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(SettingsHandlers, LeftInBothSectionsAreDistinctSettings) {
  form->Text1->setText("100");
  form->Label13->setText("1");
  press(&F::Command5);
  press(&F::Command7);
  form->Text1->setText("");
  form->Label13->setText("");
  press(&F::Command6);
  press(&F::Command8);
  EXPECT_EQ(form->Text1->text(), "100");
  EXPECT_EQ(form->Label13->text(), "1");
}

class CommitFails : public SettingsHandlers, public ::testing::WithParamInterface<ButtonOf> {};

TEST_P(CommitFails, TheMessageSaysNothingWasSavedAndWhy) {
  memory.writeProblem = "disk full";
  press(GetParam());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  const QString& m = dialogs.messages[0];
  EXPECT_NE(m, kSaved);
  EXPECT_TRUE(m.contains("not saved")) << m.toStdString();
  EXPECT_TRUE(m.contains("disk full")) << m.toStdString();
}

INSTANTIATE_TEST_SUITE_P(SaveButtons, CommitFails, ::testing::Values(&F::Command5, &F::Command7),
                         [](const ::testing::TestParamInfo<ButtonOf>& p) { return "case" + std::to_string(p.index); });

class ReadFails : public SettingsHandlers, public ::testing::WithParamInterface<ButtonOf> {};

TEST_P(ReadFails, AMessageAndNoControlChanges) {
  memory.values = {{{"Directions", "Left"}, "9"}, {{"Buttons", "Left"}, "9"}, {{"Buttons", "ISteps"}, "9"}};
  memory.readProblemText = "damaged file";
  setTexts({"1", "2", "3", "4"});
  press(GetParam());
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("damaged file")) << dialogs.messages[0].toStdString();
  EXPECT_EQ(texts(), (std::vector<QString>{"1", "2", "3", "4"}));
  EXPECT_EQ(codes(), (std::vector<QString>{"1", "2", "4", "128", "64"}));
}

INSTANTIATE_TEST_SUITE_P(LoadButtons, ReadFails, ::testing::Values(&F::Command6, &F::Command8),
                         [](const ::testing::TestParamInfo<ButtonOf>& p) { return "case" + std::to_string(p.index); });

// ---- Through the real store on disk ----

struct DiskCase {
  const char* what;
  std::vector<QString> texts;  // Text1..Text4
  std::vector<QString> codes;  // Label13, 15, 17, 21, 23
};

class RealStore : public ::testing::Test {
 protected:
  platform::FakeJoystick joystick;
  platform::RecordingInjector input;
  ScriptedDialogs dialogs;

  std::unique_ptr<app::Form1> window(persistence::SettingsStore& store) {
    auto f = std::make_unique<app::Form1>(app::Form1Services{joystick, input, dialogs, store});
    f->Form1_Load();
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
    persistence::QSettingsStore store(ini);
    auto form = window(store);
    form->Text1->setText(c.texts[0]);
    form->Text2->setText(c.texts[1]);
    form->Text3->setText(c.texts[2]);
    form->Text4->setText(c.texts[3]);
    form->Label13->setText(c.codes[0]);
    form->Label15->setText(c.codes[1]);
    form->Label17->setText(c.codes[2]);
    form->Label21->setText(c.codes[3]);
    form->Label23->setText(c.codes[4]);
    form->Command5->click();
    form->Command7->click();
  }
  EXPECT_EQ(dialogs.messages, (std::vector<QString>{kSaved, kSaved}));

  // A new store object reads the file afresh, as the next run would.
  persistence::QSettingsStore store(ini);
  auto form = window(store);
  form->Command6->click();
  form->Command8->click();
  EXPECT_EQ((std::vector<QString>{form->Text1->text(), form->Text2->text(), form->Text3->text(),
                                  form->Text4->text()}),
            c.texts);
  EXPECT_EQ((std::vector<QString>{form->Label13->text(), form->Label15->text(), form->Label17->text(),
                                  form->Label21->text(), form->Label23->text()}),
            c.codes);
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
  persistence::QSettingsStore unwritable(blocker + "/Kalmero.conf");
  auto form = window(unwritable);
  form->Command5->click();
  form->Command7->click();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  for (const QString& m : dialogs.messages) {
    EXPECT_NE(m, kSaved);
    EXPECT_TRUE(m.contains("not saved")) << m.toStdString();
  }

  dialogs.messages.clear();
  persistence::QSettingsStore unreadable(dir.path());
  form = window(unreadable);
  form->Text1->setText("0");
  form->Command6->click();
  form->Command8->click();
  EXPECT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(form->Text1->text(), "0");
  EXPECT_EQ((std::vector<QString>{form->Label13->text(), form->Label15->text(), form->Label17->text()}),
            (std::vector<QString>{"1", "2", "4"}));
}

INSTANTIATE_TEST_SUITE_P(
    Values, DiskRoundTrip,
    ::testing::Values(
        DiskCase{"blanks, empty, separators and comment marks",
                 {"  both ends  ", "", "=", ";"},
                 {"#", "\\", "\"quoted\"", "", " "}},
        DiskCase{"non-ASCII, Qt's type prefix, lists and sections",
                 {QString::fromUtf8("äöü € 中"), "@leading", "a,b", "@Invalid()"},
                 {"[Buttons]", "x=y;z", "'single'", "C:\\dir\\", "100%"}}),
    [](const ::testing::TestParamInfo<DiskCase>& p) { return "case" + std::to_string(p.index); });

}  // namespace
}  // namespace vornic::testing
