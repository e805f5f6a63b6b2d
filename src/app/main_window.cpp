#include "app/main_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "app/button_prompts.h"
#include "app/dialogs.h"
#include "app/icon.h"
#include "app/screen.h"

namespace vornic::app {

const QString MainWindow::kContactText = QStringLiteral(
    "Questions, ideas or trouble with Vornic? Ask the Vornic developers on the Vornic web "
    "page: click here to open it.");
const QString MainWindow::kCalibrationHelp = QStringLiteral(
    "After you start the test, move the joystick left and write the number you see in the left "
    "label up in the left text box. Do the same for right/up/down.");
const QString MainWindow::kButtonHelp =
    QStringLiteral("Click the labels with the numbers to change value");

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      services_(services),
      link_(
          services.joystick, [this] { return deviceList ? deviceList->currentIndex() : -1; },
          [this](bool processPending) { return yieldToWindow(processPending); },
          [this](bool onClock) { idleUntilNextEvent(onClock); }) {
  link_.yieldsWatched = false;  // until a test sets a yield hook
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Vornic v4.0"));
  setWindowIcon(vornicIcon());
  setFixedSize(5640 / kTwipsPerPixel, 7230 / kTwipsPerPixel);
  buildControls();
  wireEvents();
  applyTabOrder();

  directionPoll_ = std::make_unique<emulation::DirectionPoll>(
      link_, services_.input,
      emulation::DirectionControls{leftThreshold, rightThreshold, upThreshold, downThreshold, stepSize,
                                   activateMouse, assignToKeyboard, oneClick});
  buttonPoll_ = std::make_unique<emulation::ButtonPoll>(
      link_, services_.input,
      emulation::ButtonControls{activateMouse, activateKeyboard, oneClick, leftButtonCode,
                                middleButtonCode, rightButtonCode, increaseStepCode, decreaseStepCode,
                                stepSizeSpin, &keyList_});
  testControls_ = {joystickTestButton, joystickTestTimer, joystickX, joystickY, joystickButtons};
  wakePollsOnChanges();
}

MainWindow::~MainWindow() {
  // The announcements may outlive the window when they were given to it.
  if (services_.changes) services_.changes->setListener({});
}

void MainWindow::wireEvents() {
  connect(activateVornic, &QCheckBox::toggled, this, [this] { toggleEmulation(); });
  connect(mouseWarp, &QCheckBox::toggled, this, [this] { toggleMouseWarp(); });
  connect(minimizeButton, &QPushButton::clicked, this, [this] { minimizeWindow(); });
  connect(calibrationHelpButton, &QPushButton::clicked, this, [this] { showCalibrationHelp(); });
  connect(buttonHelpButton, &QPushButton::clicked, this, [this] { showButtonHelp(); });
  connect(contactLabel, &ClickLabel::clicked, this, [this] { openContactPage(); });
  connect(stepSizeSpin, &QScrollBar::valueChanged, this, [this] { showStepSize(); });
  connect(timeToWaitSpin, &QScrollBar::valueChanged, this, [this] { showTimeToWait(); });
  connect(timerDelaySpin, &QScrollBar::valueChanged, this, [this] { applyTimerDelay(); });

  const std::vector<QLabel*> mouseGroup{leftButtonCode, middleButtonCode, rightButtonCode};
  auto partnersOf = [mouseGroup](QLabel* self) {
    std::vector<QLabel*> partners;
    std::copy_if(mouseGroup.begin(), mouseGroup.end(), std::back_inserter(partners),
                 [self](QLabel* l) { return l != self; });
    return partners;
  };
  for (ClickLabel* code : {leftButtonCode, middleButtonCode, rightButtonCode}) {
    connect(code, &ClickLabel::clicked, this, [this, code, partnersOf] {
      promptForButtonCode(services_.dialogs, code, partnersOf(code), kMouseButtonPrompt, kMouseConflict,
                          stop_);
    });
  }
  connect(increaseStepCode, &ClickLabel::clicked, this, [this] {
    promptForButtonCode(services_.dialogs, increaseStepCode, {decreaseStepCode}, kIncreasePrompt,
                        kStepsConflict, stop_);
  });
  connect(decreaseStepCode, &ClickLabel::clicked, this, [this] {
    promptForButtonCode(services_.dialogs, decreaseStepCode, {increaseStepCode}, kDecreasePrompt,
                        kStepsConflict, stop_);
  });

  connect(joystickTestButton, &QPushButton::clicked, this,
          [this] { controller::toggleJoystickTest(testControls_); });
  connect(joystickTestTimer, &QTimer::timeout, this,
          [this] { controller::showJoystickState(link_, testControls_); });
  // The poll timers are wired by their schedules (emulation_switches.cpp).
  connect(edgeWarpTimer, &QTimer::timeout, this, [this] { warpPointerAtEdge(); });

  connect(saveThresholdsButton, &QPushButton::clicked, this, [this] { saveThresholds(); });
  connect(loadThresholdsButton, &QPushButton::clicked, this, [this] { loadThresholds(); });
  connect(saveButtonCodesButton, &QPushButton::clicked, this, [this] { saveButtonCodes(); });
  connect(loadButtonCodesButton, &QPushButton::clicked, this, [this] { loadButtonCodes(); });
  connect(addKeyButton, &QPushButton::clicked, this, [this] { addKey(); });
  connect(removeKeyButton, &QPushButton::clicked, this, [this] { removeSelectedKey(); });
  connect(keyListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { showSelectedJoyCode(); });
  connect(saveKeyListButton, &QPushButton::clicked, this, [this] { saveKeyListFile(); });
  connect(loadKeyListButton, &QPushButton::clicked, this, [this] { loadKeyListFile(); });

  // "Exit" ends the program, as a button of that name is expected to.
  connect(exitButton, &QPushButton::clicked, this, [this] { close(); });
}

bool MainWindow::yieldToWindow(bool processPending) {
  if (yieldHook_) yieldHook_();
  if (!processPending) return false;
  // The dispatcher, unlike QCoreApplication::processEvents, says whether it ran anything.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

void MainWindow::idleUntilNextEvent(bool onClock) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return;
  if (onClock) heartbeat_->start();
  dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  heartbeat_->stop();
}

void MainWindow::requestStop() {
  stop_ = true;
  link_.closing = true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  requestStop();
  buttonPollSchedule_->switchOff();
  directionPollSchedule_->switchOff();
  for (QTimer* t : {joystickTestTimer, edgeWarpTimer}) t->stop();
  event->accept();
}

// ---- Start-up ----

void MainWindow::onLoad() {
  const std::vector<std::string> entries =
      controller::enumerateDevices(services_.joystick, deviceCaps_, [this] { yieldToWindow(); });
  for (const std::string& entry : entries) deviceList->addItem(QString::fromStdString(entry));
  if (deviceList->count() > 0) deviceList->setCurrentIndex(0);

  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect size = screen->geometry();
  const double perPixelX = kTwipsPerInch / screen->logicalDotsPerInchX();
  const double perPixelY = kTwipsPerInch / screen->logicalDotsPerInchY();
  if (const auto w = measureScreenAxis(size.width() * perPixelX, perPixelX)) screenWidthPx_ = *w;
  if (const auto h = measureScreenAxis(size.height() * perPixelY, perPixelY)) screenHeightPx_ = *h;
}

// ---- Window actions ----

void MainWindow::minimizeWindow() { setWindowState(windowState() | Qt::WindowMinimized); }

void MainWindow::showCalibrationHelp() { services_.dialogs.messageBox(kCalibrationHelp); }

void MainWindow::showButtonHelp() { services_.dialogs.messageBox(kButtonHelp); }

void MainWindow::openContactPage() { services_.dialogs.openUrl(QUrl(QStringLiteral(VORNIC_HOME_URL))); }

void MainWindow::showStepSize() { stepSize->setText(QString::number(stepSizeSpin->value())); }

void MainWindow::showTimeToWait() { timeToWait->setText(QString::number(timeToWaitSpin->value())); }

}  // namespace vornic::app
