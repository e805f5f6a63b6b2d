// Setting a code by pressing it: with the preference on, pressing the
// controller's buttons while a button-code prompt is open, or while the Joy
// Code box has the focus, fills in their code; the prompt's checks still apply.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include "app/button_prompts.h"
#include "app/code_from_controller.h"
#include "app/controls.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

constexpr int kWaitMs = 3000;
using platform::FakeJoystick;

// The window with its real prompts, as main() makes them.
class PressedCodes : public ::testing::Test {
 protected:
  FakeJoystick joystick;
  platform::RecordingInjector input;
  MemorySettings settings;
  app::QtDialogs shown;
  app::PressedCodeDialogs prompts{shown};
  std::unique_ptr<app::MainWindow> form;
  std::unique_ptr<app::CodeFromController> codes;

  void SetUp() override {
    joystick.plug(0, "Pad");
    form = std::make_unique<app::MainWindow>(app::MainWindowServices{joystick, input, prompts, settings, &settings});
    shown.setParent(form.get());
    form->onLoad();
    codes = std::make_unique<app::CodeFromController>(form->link(), form->controls().joyCode,
                                                      form->codesPage().pressToSet());
    prompts.listenWith(codes.get());
    form->codesPage().pressToSet()->click();
  }
  void TearDown() override {
    prompts.listenWith(nullptr);
    codes.reset();
  }

  static QInputDialog* openPrompt() { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()); }

  // Presses `first`, then adds `second`, once the prompt is open; then lets go
  // and confirms. What the prompt said is kept in `said`.
  void pressWhenOpen(std::uint32_t first, std::uint32_t second, QString& said, QString& filled) {
    QTimer::singleShot(0, [=, this, &said, &filled] {
      QInputDialog* prompt = nullptr;
      if (!QTest::qWaitFor([&] { return (prompt = openPrompt()) != nullptr; }, kWaitMs)) return;
      said = prompt->labelText();
      // A code that never comes ends the prompt, so that the test goes on to fail.
      joystick.set(0, FakeJoystick::rest(first));
      if (!QTest::qWaitFor([&] { return prompt->textValue() == QString::number(first); }, kWaitMs)) {
        prompt->reject();
        return;
      }
      joystick.set(0, FakeJoystick::rest(first | second));
      if (!QTest::qWaitFor([&] { return prompt->textValue() == QString::number(first | second); }, kWaitMs)) {
        prompt->reject();
        return;
      }
      joystick.set(0, FakeJoystick::rest());
      filled = prompt->textValue();
      prompt->accept();
    });
  }
};

TEST_F(PressedCodes, EveryButtonCodePromptTakesTheCodeOfTheButtonsPressed) {
  const app::WindowControls& c = form->controls();
  struct Case {
    app::ClickLabel* label;
    const QString& prompt;
    std::uint32_t first, second;
  } const cases[] = {
      {c.leftButtonCode, app::kMouseButtonPrompt, 1, 2},      {c.middleButtonCode, app::kMouseButtonPrompt, 4, 1},
      {c.rightButtonCode, app::kMouseButtonPrompt, 8, 16},    {c.increaseStepCode, app::kIncreasePrompt, 32, 0},
      {c.decreaseStepCode, app::kDecreasePrompt, 64, 128},
  };
  for (const Case& k : cases) {
    QString said, filled;
    pressWhenOpen(k.first, k.second, said, filled);
    emit k.label->clicked();
    const QString code = QString::number(k.first | k.second);
    EXPECT_EQ(filled, code) << k.label->objectName().toStdString();
    EXPECT_EQ(k.label->text(), code) << k.label->objectName().toStdString();
    EXPECT_TRUE(said.startsWith(k.prompt)) << "the designed prompt is not kept: " << said.toStdString();
    EXPECT_TRUE(said.endsWith(app::kPressToSetLine)) << said.toStdString();
  }
}

TEST_F(PressedCodes, APressedCodeThatConflictsIsRefusedAsATypedOneIs) {
  const app::WindowControls& c = form->controls();
  c.leftButtonCode->setText("3");
  QString filled;
  QString told;
  int promptsSeen = 0;
  // The user, step by step from the prompts' own loops: presses buttons 1 and 2
  // in the first prompt and confirms, reads the message, cancels the second prompt.
  QTimer user;
  user.setInterval(5);
  QObject::connect(&user, &QTimer::timeout, [&] {
    QWidget* open = QApplication::activeModalWidget();
    if (auto* message = qobject_cast<QMessageBox*>(open)) {
      told = message->text();
      message->accept();
    } else if (auto* prompt = qobject_cast<QInputDialog*>(open)) {
      if (prompt->property("seen").isNull()) {
        prompt->setProperty("seen", true);
        ++promptsSeen;
      }
      if (promptsSeen > 1) {
        prompt->reject();
      } else if (prompt->textValue() == "3") {
        joystick.set(0, FakeJoystick::rest());
        filled = prompt->textValue();
        prompt->accept();
      } else {
        joystick.set(0, FakeJoystick::rest(3));
      }
    }
  });
  user.start();
  const QString before = c.middleButtonCode->text();
  emit c.middleButtonCode->clicked();
  EXPECT_EQ(filled, "3");
  EXPECT_EQ(told, app::kMouseConflict);
  EXPECT_EQ(promptsSeen, 2);
  EXPECT_EQ(c.middleButtonCode->text(), before);
}

TEST_F(PressedCodes, TheJoyCodeBoxFillsWhileItHasTheFocusAndOnlyWithThePreference) {
  QLineEdit* joyCode = form->controls().joyCode;
  form->show();
  form->activateWindow();
  joyCode->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return joyCode->hasFocus(); }, kWaitMs));
  joystick.set(0, FakeJoystick::rest(0b1010));
  EXPECT_TRUE(QTest::qWaitFor([&] { return joyCode->text() == "10"; }, kWaitMs)) << joyCode->text().toStdString();
  joystick.set(0, FakeJoystick::rest());

  form->codesPage().pressToSet()->click();  // off
  joyCode->setText("7");
  joystick.set(0, FakeJoystick::rest(0b1));
  codes->look();
  EXPECT_EQ(joyCode->text(), "7");
}

}  // namespace
}  // namespace vornic::testing
