#pragma once
// The real window with the real backends: the evdev joystick service reading a
// stand-in pad's node on the controller side, XTest on the X server named by DISPLAY on the other.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <memory>

#include "app/main_window.h"
#include "platform/input/input.h"
#include "platform/controller/joystick.h"
#include "support/failure_words.h"
#include "support/form_fixture.h"
#include "support/stand_in_device_node.h"
#include "support/virtual_pad.h"

namespace vornic::testing {

// Another X client, to see what the X server itself reports.
class XObserver {
 public:
  XObserver();
  ~XObserver();
  XObserver(const XObserver&) = delete;
  XObserver& operator=(const XObserver&) = delete;
  bool ok() const { return display_ != nullptr; }
  QPoint pointer() const;
  // The mouse buttons held, as bits: 1 left, 2 middle, 4 right.
  unsigned buttons() const;
  void warp(int x, int y);
  // Gives the keyboard focus to a window of ours (there is no window manager).
  void focus(const QWidget& window);

  // What the X server holds about other programs' windows.
  using WindowId = unsigned long;
  // The top-level client window of process pid titled title, or 0.
  WindowId findWindow(qint64 pid, const std::string& title) const;
  // The names in an ATOM[] property; nullopt when the window has no such property.
  std::optional<std::vector<std::string>> atoms(WindowId w, const char* property) const;
  // The 32-bit values of a property of any type; nullopt when absent.
  std::optional<std::vector<long>> values(WindowId w, const char* property) const;
  bool hasProperty(WindowId w, const char* property) const;
  bool viewable(WindowId w) const;
  std::vector<std::string> propertyNames(WindowId w) const;
  void deleteProperty(WindowId w, const std::string& property);
  WindowId root() const;
  // Where the client area is on the screen, and its size, in the server's pixels.
  QRect clientGeometry(WindowId w) const;
  // The smallest and largest size that the window asks the window manager for.
  std::pair<QSize, QSize> sizeLimits(WindowId w) const;
  // A left click at a screen position, through XTEST.
  void click(QPoint at);
  // The root window's RESOURCE_MANAGER text (what xrdb -query shows); nullopt when unset.
  std::optional<std::string> resources() const;
  void setResources(const std::optional<std::string>& text);
  // Puts a window of this client's own under the pointer, over the given area,
  // that counts the mouse-button presses and releases the X server delivers to
  // it: a fast press and release falls between two samples of the button mask.
  void catchButtons(int x, int y, int width, int height);
  struct ButtonCounts {
    int presses = 0;
    int releases = 0;
    int wheelUp = 0, wheelDown = 0;  // presses of buttons 4 and 5, counted in presses too
  };
  // Everything delivered so far, since catchButtons.
  ButtonCounts caughtButtons();

 private:
  void* display_;
  unsigned long catcher_ = 0;
  ButtonCounts caught_;
};

// Merges X resources (as xrdb -merge does) for one scope, then puts back what was there.
class ResourcesMerged {
 public:
  ResourcesMerged(XObserver& x, const std::string& lines) : x_(x), saved_(x.resources()) {
    x_.setResources(saved_.value_or("") + lines);
  }
  ~ResourcesMerged() { x_.setResources(saved_); }
  ResourcesMerged(const ResourcesMerged&) = delete;
  ResourcesMerged& operator=(const ResourcesMerged&) = delete;

 private:
  XObserver& x_;
  std::optional<std::string> saved_;
};

// What the user does, step by step. Each step waits for its condition and then
// acts. Steps run from the test's loop and from inside the window's yields, since
// a poll that waits for the controller holds the test's own code until it ends.
class Scenario {
 public:
  using Ready = std::function<bool()>;
  Scenario& then(std::string what, Ready ready, std::function<void()> act = [] {}) {
    steps_.push_back({std::move(what), std::move(ready), std::move(act)});
    return *this;
  }
  // A step that is ready once ms have passed since the step before it. A timer
  // brings it, as a user's own moment would come: a window asleep in a wait
  // (no clock of its own ticking) would otherwise never look again.
  Ready after(int ms) {
    auto armed = std::make_shared<bool>(false);
    return [this, ms, armed] {
      const qint64 left = ms - clock_.elapsed();
      if (left <= 0) return true;
      if (!*armed) {
        *armed = true;
        QTimer::singleShot(static_cast<int>(left) + 1, Qt::PreciseTimer, &timers_, [this, armed] {
          *armed = false;
          poll();
        });
      }
      return false;
    };
  }
  void poll() {
    if (!clock_.isValid()) clock_.start();
    while (next_ < steps_.size() && steps_[next_].ready()) {
      steps_[next_].act();
      ++next_;
      clock_.restart();
    }
  }
  bool done() const { return next_ == steps_.size(); }
  std::string waitingFor() const { return done() ? "nothing" : steps_[next_].what; }

  // Runs the scenario to its end, or fails naming the step that never came.
  void run(app::MainWindow& form, int timeoutMs = 8000) {
    form.setYieldHook([this] { poll(); });
    const bool finished = QTest::qWaitFor(
        [this] {
          poll();
          return done();
        },
        timeoutMs);
    form.setYieldHook({});
    EXPECT_TRUE(finished) << "still waiting for: " << waitingFor();
  }

 private:
  struct Step {
    std::string what;
    Ready ready;
    std::function<void()> act;
  };
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  QElapsedTimer clock_;
  QObject timers_;  // ends the steps' timers with the scenario
};

class RealForm : public ::testing::Test {
 protected:
  std::unique_ptr<platform::JoystickService> joystick;
  std::unique_ptr<ServiceWithDeviceNode> withNode;
  std::unique_ptr<platform::InputInjector> input;
  ScriptedDialogs dialogs;
  MemorySettings settings;
  WaitBound waitBound;
  std::unique_ptr<app::MainWindow> form;
  XObserver x;

  // Plug virtual pads before this: the device list is built here. With a node,
  // controller 0 has that stand-in as its device node.
  void start(StandInDeviceNode* node = nullptr) {
    ASSERT_TRUE(x.ok()) << "no X server";
    joystick = platform::makeJoystickService();
    platform::JoystickService* service = joystick.get();
    if (node) {
      withNode = std::make_unique<ServiceWithDeviceNode>(*joystick, 0, *node);
      service = withNode.get();
    }
    input = platform::makeInputInjector(QGuiApplication::platformName().toStdString());
    ASSERT_TRUE(input->available()) << said(input->whyUnavailable());
    form = std::make_unique<app::MainWindow>(
        app::MainWindowServices{*service, *input, dialogs, settings});
    dialogs.outOfAnswers = [this] { form->requestStop(); };
    waitBound.start([this] {
      if (form) form->requestStop();
    });
    form->onLoad();
    form->move(600, 250);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }
  void TearDown() override {
    if (form) form->close();
    form.reset();
    if (input) input->releaseAll();
  }
};

}  // namespace vornic::testing
