#pragma once
// Every control of the window, named for what it holds or does; the control
// table (control_table.cpp) builds each one and gives it its designed name as
// its object name. Nothing but control pointers, one for each row of the table.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTimer;

namespace vornic::app {

class ClickLabel;
class SpinScrollBar;

struct WindowControls {
  QCheckBox* activateMouse = nullptr;
  QLabel* stepsCaption = nullptr;
  QLabel* stepSize = nullptr;
  SpinScrollBar* stepSizeSpin = nullptr;
  QCheckBox* activateKeyboard = nullptr;
  QComboBox* deviceList = nullptr;
  ClickLabel* contactLabel = nullptr;
  QGroupBox* joystickTestFrame = nullptr;
  QGroupBox* mouseButtonsFrame = nullptr;
  QCheckBox* mouseWarp = nullptr;
  QPushButton* minimizeButton = nullptr;
  QPushButton* exitButton = nullptr;
  QGroupBox* keysFrame = nullptr;
  QPushButton* addKeyButton = nullptr;
  QPushButton* removeKeyButton = nullptr;
  QPushButton* saveKeyListButton = nullptr;
  QPushButton* loadKeyListButton = nullptr;
  QCheckBox* oneClick = nullptr;
  QLabel* timerDelayCaption = nullptr;
  QLabel* timerDelay = nullptr;
  SpinScrollBar* timerDelaySpin = nullptr;
  QLabel* timeToWaitCaption = nullptr;
  QLabel* timeToWait = nullptr;
  SpinScrollBar* timeToWaitSpin = nullptr;
  QCheckBox* activateVornic = nullptr;
  // In "Joystick test:"
  QPushButton* saveThresholdsButton = nullptr;
  QPushButton* loadThresholdsButton = nullptr;
  QPushButton* calibrationHelpButton = nullptr;
  QLabel* leftCaption = nullptr;
  QLineEdit* leftThreshold = nullptr;
  QLabel* rightCaption = nullptr;
  QLineEdit* rightThreshold = nullptr;
  QLabel* upCaption = nullptr;
  QLineEdit* upThreshold = nullptr;
  QLabel* downCaption = nullptr;
  QLineEdit* downThreshold = nullptr;
  QCheckBox* assignToKeyboard = nullptr;
  QPushButton* joystickTestButton = nullptr;
  QLabel* leftRightCaption = nullptr;
  QLabel* upDownCaption = nullptr;
  QLabel* joystickX = nullptr;
  QLabel* joystickY = nullptr;
  QLabel* buttonCodeCaption = nullptr;
  QLabel* joystickButtons = nullptr;
  // In "Assign joy buttons to mouse buttons:"
  QPushButton* saveButtonCodesButton = nullptr;
  QPushButton* loadButtonCodesButton = nullptr;
  QPushButton* buttonHelpButton = nullptr;
  QLabel* leftButtonCaption = nullptr;
  ClickLabel* leftButtonCode = nullptr;
  QLabel* middleButtonCaption = nullptr;
  ClickLabel* middleButtonCode = nullptr;
  QLabel* rightButtonCaption = nullptr;
  ClickLabel* rightButtonCode = nullptr;
  QLabel* increaseStepCaption = nullptr;
  ClickLabel* increaseStepCode = nullptr;
  QLabel* decreaseStepCaption = nullptr;
  ClickLabel* decreaseStepCode = nullptr;
  // In "Keys Available:"
  QListView* keyListView = nullptr;
  QLabel* joyCodeCaption = nullptr;
  QLineEdit* joyCode = nullptr;
  // The timers: the polls, the joystick test and the edge warp.
  QTimer* buttonPollTimer = nullptr;
  QTimer* directionPollTimer = nullptr;
  QTimer* joystickTestTimer = nullptr;
  QTimer* edgeWarpTimer = nullptr;
};

}  // namespace vornic::app
