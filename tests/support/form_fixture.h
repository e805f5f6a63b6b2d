#pragma once
// The real window on the offscreen platform, with a scripted joystick, a recording
// injector, scripted dialogs and an in-memory settings store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>

#include "app/dialogs.h"
#include "app/form1.h"
#include "persistence/settings.h"
#include "platform/fake_joystick.h"
#include "platform/recording_injector.h"

namespace vornic::testing {

class ScriptedDialogs final : public app::Dialogs {
 public:
  std::deque<QString> answers;  // for input boxes, in order
  std::deque<QString> fileNames;  // for file dialogs; "" is a cancelled dialog
  std::vector<QString> prompts;
  std::vector<QString> messages;
  std::vector<QString> filters;
  std::vector<QUrl> urls;
  // Runs when an input box finds no scripted answer (ends the prompt loop).
  std::function<void()> outOfAnswers;

  QString inputBox(const QString& prompt) override {
    prompts.push_back(prompt);
    if (answers.empty()) {
      ADD_FAILURE() << "no scripted answer for: " << prompt.toStdString();
      if (outOfAnswers) outOfAnswers();
      return {};
    }
    QString a = answers.front();
    answers.pop_front();
    return a;
  }
  void messageBox(const QString& text) override { messages.push_back(text); }
  QString saveFileName(const QString& filter) override { return nextFile(filter); }
  QString openFileName(const QString& filter) override { return nextFile(filter); }
  void openUrl(const QUrl& url) override { urls.push_back(url); }

 private:
  QString nextFile(const QString& filter) {
    filters.push_back(filter);
    if (fileNames.empty()) return {};
    QString f = fileNames.front();
    fileNames.pop_front();
    return f;
  }
};

class MemorySettings final : public persistence::SettingsStore {
 public:
  std::map<std::pair<QString, QString>, QString> values;
  QString writeProblem;  // returned by commit() when set
  QString readProblemText;
  QString readProblem() override { return readProblemText; }
  QString read(const QString& section, const QString& key, const QString& defaultValue) override {
    auto it = values.find({section, key});
    return it == values.end() ? defaultValue : it->second;
  }
  void write(const QString& section, const QString& key, const QString& value) override {
    values[{section, key}] = value;
  }
  QString commit() override { return writeProblem; }
};

class FormTest : public ::testing::Test {
 protected:
  platform::FakeJoystick joystick;
  platform::RecordingInjector input;
  ScriptedDialogs dialogs;
  MemorySettings settings;
  std::unique_ptr<app::Form1> form;

  // Creates the window and runs its Load event; plug controllers first.
  app::Form1& load() {
    form = std::make_unique<app::Form1>(app::Form1Services{joystick, input, dialogs, settings});
    dialogs.outOfAnswers = [this] { form->requestStop(); };
    form->Form1_Load();
    return *form;
  }

  // Runs a scripted step on each yield, numbered from 1.
  void onYield(std::function<void(int)> step) {
    auto count = std::make_shared<int>(0);
    form->setYieldHook([step = std::move(step), count] { step(++*count); });
  }
};

}  // namespace vornic::testing
