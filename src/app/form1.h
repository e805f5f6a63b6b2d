#pragma once
// The one window. It owns every control (which hold all settings), the shared
// controller snapshot, the screen size and the edge warp's pointer record, and
// wires each handled event to its handler.
#include <QLabel>
#include <QScrollBar>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controller/controller.h"
#include "controller/joystick_test.h"
#include "emulation/button_poll.h"
#include "emulation/direction_poll.h"
#include "persistence/keylist.h"
#include "platform/input.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListView;
class QPushButton;
class QTimer;

namespace vornic::persistence { class SettingsStore; }

namespace vornic::app {

class Dialogs;
struct StoredText;

// A label with a click event.
class ClickLabel final : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

// A vertical scroll bar used as a spin button: the upper arrow raises the value.
class SpinScrollBar final : public QScrollBar {
  Q_OBJECT
 public:
  SpinScrollBar(int lowest, int highest, int arrowStep, int initial, QWidget* parent);
};

// The file dialog object: its filter, and the name the last dialog chose.
struct CommonDialog {
  QString Filter = QStringLiteral("Vornic files (*.vrn)|*.vrn");
  QString FileName;
};

struct Form1Services {
  platform::JoystickService& joystick;
  platform::InputInjector& input;
  Dialogs& dialogs;
  persistence::SettingsStore& settings;
};

inline constexpr int kTwipsPerPixel = 15;
inline constexpr int kStepMin = 1;
inline constexpr int kStepMax = 32676;

class Form1 final : public QWidget {
  Q_OBJECT
 public:
  explicit Form1(Form1Services services, QWidget* parent = nullptr);
  ~Form1() override;

  // Runs once, after creation and before the window is first shown.
  void Form1_Load();

  // The yield that handlers call from inside a running handler: processes pending
  // window events and says whether there were any. A test can add a scripted step
  // that runs first.
  bool DoEvents(bool processPending = true);
  // Blocks until the next window event or the next millisecond.
  void idleUntilNextEvent();
  void setYieldHook(std::function<void()> hook) {
    yieldHook_ = std::move(hook);
    link_.yieldsWatched = static_cast<bool>(yieldHook_);
  }

  // Ends every wait and prompt so that the program can stop.
  void requestStop();

  controller::ControllerLink& link() { return link_; }
  const controller::DeviceCaps& deviceCaps() const { return DeviceCaps_; }
  std::int16_t ScreenWidthPx() const { return ScreenWidthPx_; }
  std::int16_t ScreenHeightPx() const { return ScreenHeightPx_; }
  const platform::POINT& CursorPoint() const { return CursorPoint_; }
  persistence::KeyListModel& keyList() { return keyList_; }
  CommonDialog& commonDialog() { return CommonDialog1_; }
  emulation::ButtonPoll& buttonPoll() { return *buttonPoll_; }
  emulation::DirectionPoll& directionPoll() { return *directionPoll_; }
  bool fileOperationRunning() const { return fileBusy_; }

  static const QString kContactText;
  static const QString kCalibrationHelp;
  static const QString kButtonHelp;
  static const QString kPointerPlacementNotice;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void wireEvents();
  void applyTabOrder();

  // Handlers, named after the control and event they serve.
  void Check5_Click();
  void Check2_Click();
  void Command9_Click();
  void Command3_Click();
  void Command4_Click();
  void Label1_Click();
  void VScroll1_Change();
  void VScroll2_Change();
  void VScroll3_Change();
  void Command5_Click();
  void Command6_Click();
  void Command7_Click();
  void Command8_Click();
  void Command10_Click();
  void Command11_Click();
  void List1_Click();
  void Command12_Click();
  void Command13_Click();
  void Timer4_Timer();

  void saveSettings(const QString& section, const std::vector<StoredText>& values);
  void loadSettings(const QString& section, const std::vector<StoredText>& values);
  std::vector<StoredText> directionSettings() const;
  std::vector<StoredText> buttonSettings() const;
  void noticeIfInjectionImpossible(bool switchingOn);
  void setKeyListEditable(bool editable);
  int selectedKeyRow() const;

  Form1Services services_;
  std::function<void()> yieldHook_;
  bool stop_ = false;
  bool injectionNoticeShown_ = false;
  bool sessionNoticeShown_ = false;
  bool pointerNoticeShown_ = false;
  bool fileBusy_ = false;
  QTimer* heartbeat_ = nullptr;  // wakes an idle wait after a millisecond

  // Values the window holds beside its controls.
  controller::ControllerLink link_;
  controller::DeviceCaps DeviceCaps_{};
  std::int16_t ScreenWidthPx_ = 0;
  std::int16_t ScreenHeightPx_ = 0;
  platform::POINT CursorPoint_{};
  persistence::KeyListModel keyList_;
  CommonDialog CommonDialog1_;

 public:
  // The controls, under the names tests and accessibility tools find them by.
  QCheckBox* Check1 = nullptr;
  QLabel* Label19 = nullptr;
  QLabel* Label2 = nullptr;
  SpinScrollBar* VScroll1 = nullptr;
  QCheckBox* Check3 = nullptr;
  QComboBox* Combo1 = nullptr;
  ClickLabel* Label1 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QCheckBox* Check2 = nullptr;
  QPushButton* Command9 = nullptr;
  QPushButton* Command1 = nullptr;
  QGroupBox* Frame3 = nullptr;
  QPushButton* Command10 = nullptr;
  QPushButton* Command11 = nullptr;
  QPushButton* Command12 = nullptr;
  QPushButton* Command13 = nullptr;
  QCheckBox* Check6 = nullptr;
  QLabel* Label27 = nullptr;
  QLabel* Label28 = nullptr;
  SpinScrollBar* VScroll3 = nullptr;
  QLabel* Label25 = nullptr;
  QLabel* Label26 = nullptr;
  SpinScrollBar* VScroll2 = nullptr;
  QCheckBox* Check5 = nullptr;
  // In "Joystick test:"
  QPushButton* Command5 = nullptr;
  QPushButton* Command6 = nullptr;
  QPushButton* Command3 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Text1 = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Text2 = nullptr;
  QLabel* Label5 = nullptr;
  QLineEdit* Text3 = nullptr;
  QLabel* Label6 = nullptr;
  QLineEdit* Text4 = nullptr;
  QCheckBox* Check4 = nullptr;
  QPushButton* Command2 = nullptr;
  QLabel* Label7 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label18 = nullptr;
  // In "Assign joy buttons to mouse buttons:"
  QPushButton* Command7 = nullptr;
  QPushButton* Command8 = nullptr;
  QPushButton* Command4 = nullptr;
  QLabel* Label12 = nullptr;
  ClickLabel* Label13 = nullptr;
  QLabel* Label14 = nullptr;
  ClickLabel* Label15 = nullptr;
  QLabel* Label16 = nullptr;
  ClickLabel* Label17 = nullptr;
  QLabel* Label20 = nullptr;
  ClickLabel* Label21 = nullptr;
  QLabel* Label22 = nullptr;
  ClickLabel* Label23 = nullptr;
  // In "Keys Available:"
  QListView* List1 = nullptr;
  QLabel* Label24 = nullptr;
  QLineEdit* Text5 = nullptr;
  // Timers
  QTimer* Timer1 = nullptr;  // button poll
  QTimer* Timer2 = nullptr;  // direction poll
  QTimer* Timer3 = nullptr;  // joystick test
  QTimer* Timer4 = nullptr;  // edge warp

 private:
  std::unique_ptr<emulation::DirectionPoll> directionPoll_;
  std::unique_ptr<emulation::ButtonPoll> buttonPoll_;
  controller::JoystickTestControls testControls_;
};

}  // namespace vornic::app
