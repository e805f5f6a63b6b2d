#pragma once
// The one window. It owns every control (which hold all settings), the shared
// controller snapshot, the screen size and the edge warp's pointer record, and
// wires each handled event to its handler.
#include <QElapsedTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/controls.h"
#include "app/window_controls.h"
#include "controller/controller.h"
#include "controller/joystick_test.h"
#include "emulation/button_poll.h"
#include "emulation/direction_poll.h"
#include "emulation/poll_schedule.h"
#include "persistence/keylist.h"
#include "platform/input/input.h"

class QTimer;

namespace vornic::persistence {
class SettingsStore;
}

namespace vornic::app {

class Dialogs;
class PointerOptionsPage;
class PreferencesDialog;
class CodesPage;
class StartUpPage;
class StepAsidePage;
class TypingFailureNotice;
class ValueAnnouncer;
struct StoredText;

// The file dialog object: its filter, and the name the last dialog chose.
struct KeyListFileDialog {
  QString filter = QStringLiteral("Vornic files (*.vrn)|*.vrn");
  QString fileName;
};

struct MainWindowServices {
  platform::JoystickService& joystick;
  platform::InputInjector& input;
  Dialogs& dialogs;
  persistence::SettingsStore& settings;
  // Where the preferences are kept, apart from the store that the window's own
  // buttons use; none: every preference off, and none kept.
  persistence::SettingsStore* preferences = nullptr;
};

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kWindowWidthTwips = 5640;
inline constexpr int kWindowHeightTwips = 7230;
inline constexpr int kStepMin = 1;
inline constexpr int kStepMax = 32676;

class MainWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(MainWindowServices services, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Runs once, after creation and before the window is first shown.
  void onLoad();

  // The yield that handlers call from inside a running handler: processes pending
  // window events and says whether there were any. A test can add a scripted step
  // that runs first.
  bool yieldToWindow(bool processPending = true);
  // Blocks until the next window event, or with onClock the next millisecond at most.
  void idleUntilNextEvent(bool onClock);
  void setYieldHook(std::function<void()> hook) {
    yieldHook_ = std::move(hook);
    link_.yieldsWatched = static_cast<bool>(yieldHook_);
  }

  // Ends every wait and prompt so that the program can stop.
  void requestStop();

  // The controls, which hold every setting (window_controls.h).
  const WindowControls& controls() const { return controls_; }
  controller::ControllerLink& link() { return link_; }
  std::int16_t screenWidthPx() const { return screenWidthPx_; }
  std::int16_t screenHeightPx() const { return screenHeightPx_; }
  const platform::PointerPosition& cursorPoint() const { return cursorPoint_; }
  persistence::KeyListModel& keyList() { return keyList_; }
  KeyListFileDialog& fileDialog() { return fileDialog_; }
  emulation::ButtonPoll& buttonPoll() { return *buttonPoll_; }
  emulation::DirectionPoll& directionPoll() { return *directionPoll_; }
  emulation::PollSchedule& buttonPollSchedule() { return *buttonPollSchedule_; }
  emulation::PollSchedule& directionPollSchedule() { return *directionPollSchedule_; }
  bool fileOperationRunning() const { return fileBusy_; }
  // The pointer options beyond the designed window, read by both polls; the
  // preferences' "Pointer" page. The window owns it, and it goes before the
  // dialog does, since the polls read its controls for as long as they run.
  PointerOptionsPage& pointerOptions() { return *pointerOptions_; }
  // How much larger (or, to fit its screen, smaller) than designed the window is
  // drawn, beside the screen's own scale; every place, size and font follows it.
  double windowScale() const { return windowScale_; }
  // The preferences, made once with the window (Ctrl+, or its context menu opens them).
  PreferencesDialog& preferences() const { return *preferences_; }
  StartUpPage& startUpPage() const { return *startUpPage_; }
  StepAsidePage& stepAsidePage() const { return *stepAsidePage_; }
  CodesPage& codesPage() const { return *codesPage_; }

  static const QString kContactText;
  static const QString kCalibrationHelp;
  static const QString kButtonHelp;
  static const QString kPointerPlacementNotice;
  static const QString kNoControllerNotice;
  // The shortest time between two launches of the browser for the contact label.
  static constexpr int kContactLaunchIntervalMs = 1000;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The control table (control_table.cpp).
  void buildControls();
  void applyWindowScale();
  void applyTabOrder();
  void wireEvents();

  // Controllers plugged in after start-up (main_window.cpp).
  void addNewControllers();
  // Controllers plugged in later: looked for when the system announces one
  // (and a few times after, while the joystick service catches up), or once a
  // second where nothing is announced.

  // Window actions (main_window.cpp).
  void minimizeWindow();
  void showCalibrationHelp();
  void showButtonHelp();
  void openContactPage();
  void showContactLabelAsLink();
  void addShortcuts();
  void showStepSize();
  void showTimeToWait();

  // The emulation switches and their timers (emulation_switches.cpp).
  void toggleEmulation();
  void toggleMouseWarp();
  void applyTimerDelay();
  void warpPointerAtEdge();
  void noticeIfInjectionImpossible(bool switchingOn);
  void noticeIfNoController(bool switchingOn);
  // Names, once, the controllers whose nodes this user may not open.
  void noticeIfControllersUnreadable();
  void wakePollsOnChanges();

  // The settings store (settings_actions.cpp).
  void saveThresholds();
  void loadThresholds();
  void saveButtonCodes();
  void loadButtonCodes();
  void saveSettings(const QString& section, const std::vector<StoredText>& values);
  void loadSettings(const QString& section, const std::vector<StoredText>& values);
  std::vector<StoredText> directionSettings() const;
  std::vector<StoredText> buttonSettings() const;

  // The key list and its files (key_list_actions.cpp).
  void addKey();
  void removeSelectedKey();
  void showSelectedJoyCode();
  void saveKeyListFile();
  void loadKeyListFile();
  void noticeUntypableEntries();
  void setKeyListEditable(bool editable);
  int selectedKeyRow() const;

  MainWindowServices services_;
  std::function<void()> yieldHook_;
  bool stop_ = false;
  bool injectionNoticeShown_ = false;
  bool sessionNoticeShown_ = false;
  bool pointerNoticeShown_ = false;
  bool noControllerNoticeShown_ = false;
  bool utf8SavedNoticeShown_ = false;
  bool unreadableNoticeShown_ = false;
  QElapsedTimer lastContactLaunch_;  // invalid until the first launch
  ValueAnnouncer* valueAnnouncer_ = nullptr;
  std::unique_ptr<TypingFailureNotice> typingFailureNotice_;  // strings that fail after their poll went on
  bool fileBusy_ = false;
  double windowScale_ = 1.0;
  QTimer* heartbeat_ = nullptr;  // wakes an idle wait after a millisecond
  PreferencesDialog* preferences_ = nullptr;
  StartUpPage* startUpPage_ = nullptr;
  StepAsidePage* stepAsidePage_ = nullptr;
  CodesPage* codesPage_ = nullptr;

  WindowControls controls_;
  // Before the polls, which read its controls. Owned here, not by a parent.
  std::unique_ptr<PointerOptionsPage> pointerOptions_;

  // Values the window holds beside its controls.
  controller::ControllerLink link_;
  std::int16_t screenWidthPx_ = 0;
  std::int16_t screenHeightPx_ = 0;
  platform::PointerPosition cursorPoint_{};
  persistence::KeyListModel keyList_;
  KeyListFileDialog fileDialog_;
  std::unique_ptr<emulation::DirectionPoll> directionPoll_;
  std::unique_ptr<emulation::ButtonPoll> buttonPoll_;
  std::unique_ptr<emulation::PollSchedule> directionPollSchedule_;
  std::unique_ptr<emulation::PollSchedule> buttonPollSchedule_;
  controller::JoystickTestControls testControls_;
};

}  // namespace vornic::app
