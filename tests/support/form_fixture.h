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

#include "app/main_window.h"
#include "support/doubles.h"
#include "support/wait_bound.h"
#include "support/fake_joystick.h"
#include "support/recording_injector.h"

namespace vornic::testing {

class FormTest : public ::testing::Test {
 protected:
  platform::FakeJoystick joystick;
  platform::RecordingInjector input;
  ScriptedDialogs dialogs;
  MemorySettings settings;
  WaitBound waitBound;  // from load() on; outlives the window, whose yields check it
  std::unique_ptr<app::MainWindow> form;

  // Creates the window and runs its Load event; plug controllers first.
  app::MainWindow& load() {
    form = std::make_unique<app::MainWindow>(app::MainWindowServices{joystick, input, dialogs, settings});
    dialogs.outOfAnswers = [this] {
      ADD_FAILURE() << "no scripted answer for: " << dialogs.unanswered.back().toStdString();
      form->requestStop();
    };
    waitBound.start([this] {
      if (form) form->requestStop();
    });
    form->onLoad();
    return *form;
  }

  // Runs a scripted step on each yield, numbered from 1.
  void onYield(std::function<void(int)> step) {
    auto count = std::make_shared<int>(0);
    form->setYieldHook([this, step = std::move(step), count] {
      waitBound.check();
      step(++*count);
    });
  }
};

}  // namespace vornic::testing
