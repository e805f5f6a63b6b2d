#include "app/main_window.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <string>

#include "app/accessibility.h"
#include "app/autostart.h"
#include "app/button_prompts.h"
#include "app/code_from_controller.h"
#include "app/dialogs.h"
#include "app/documentation.h"
#include "app/icon.h"
#include "app/link_colour.h"
#include "app/pointer_options_page.h"
#include "app/preferences_dialog.h"
#include "app/start_up_page.h"
#include "app/step_aside_page.h"
#include "app/screen.h"
#include "app/typing_failure_notice.h"
#include "platform/system/screen_size.h"

namespace vornic::app {

const QString MainWindow::kContactText = QStringLiteral(
    "Questions, ideas or trouble with Vornic? Click here for the guide: how to use Vornic and "
    "how to report a problem.");
const QString MainWindow::kCalibrationHelp = QStringLiteral(
    "After you start the test, move the joystick left and write the number you see in the left "
    "label up in the left text box. Do the same for right/up/down.");
const QString MainWindow::kButtonHelp =
    QStringLiteral("Click the labels with the numbers to change value");
const QString MainWindow::kPointerPlacementNotice = QStringLiteral(
    "\"Mouse warp\" cannot work in this session: Vornic moves the pointer here through a "
    "virtual input device, which cannot learn or set where the pointer is.");
const QString MainWindow::kNoControllerNotice = QStringLiteral(
    "No controller is connected. Vornic acts as soon as one is plugged in.");

namespace {
// Room for a window manager's title bar and borders, which are not known
// before the window is first shown: a title bar as desktops draw it at most.
constexpr PixelSize kFrameAllowance{16, 48};
}  // namespace

MainWindow::MainWindow(MainWindowServices services, QWidget* parent)
    // An ordinary top-level window, so that desktops give it a taskbar entry and
    // a way back after "Minimize"; fixed in size, so no maximise either.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      services_(services),
      link_(
          services.joystick, [this] { return controls_.deviceList ? controls_.deviceList->currentIndex() : -1; },
          [this](bool processPending) { return yieldToWindow(processPending); },
          [this](bool onClock) { idleUntilNextEvent(onClock); }) {
  link_.yieldsWatched = false;  // until a test sets a yield hook
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Vornic v4.0"));
  setWindowIcon(vornicIcon());
  // Drawn as large as the desktop's font asks, and no larger than its screen
  // takes: a window the user cannot resize must fit.
  PixelSize available{};
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    available = {screen->availableGeometry().width(), screen->availableGeometry().height()};
  }
  windowScale_ = app::windowScale(QApplication::font().pointSizeF(),
                                  {kWindowWidthTwips / kTwipsPerPixel, kWindowHeightTwips / kTwipsPerPixel},
                                  available, kFrameAllowance);
  setFixedSize(qRound(kWindowWidthTwips * windowScale_ / kTwipsPerPixel),
               qRound(kWindowHeightTwips * windowScale_ / kTwipsPerPixel));
  buildControls();
  preferences_ = new PreferencesDialog(this);
  startUpPage_ = new StartUpPage(services_.preferences, services_.dialogs, autostartEntryPath(),
                                 QCoreApplication::applicationFilePath());
  preferences_->addPage(startUpPage_, QStringLiteral("Start-up"));
  stepAsidePage_ = new StepAsidePage(services_.preferences, services_.dialogs);
  preferences_->addPage(stepAsidePage_, QStringLiteral("Step aside"));
  codesPage_ = new CodesPage(services_.preferences, services_.dialogs);
  preferences_->addPage(codesPage_, QStringLiteral("Codes"));
  wireEvents();
  addShortcuts();
  applyTabOrder();

  pointerOptions_ = std::make_unique<PointerOptionsPage>(services_.settings);
  // Scrolled, as its many fields need not fit a small screen. The page is
  // destroyed with its member, before the dialog goes with the window.
  auto* pointerPage = new QScrollArea;
  pointerPage->setWidgetResizable(true);
  pointerPage->setFrameShape(QFrame::NoFrame);
  pointerPage->setWidget(pointerOptions_.get());
  preferences_->addPage(pointerPage, QStringLiteral("Pointer"));
  const emulation::PointerOptionControls* options = &pointerOptions_->controls();
  directionPoll_ = std::make_unique<emulation::DirectionPoll>(
      link_, services_.input,
      emulation::DirectionControls{controls_.leftThreshold, controls_.rightThreshold, controls_.upThreshold, controls_.downThreshold, controls_.stepSize,
                                   controls_.activateMouse, controls_.assignToKeyboard, controls_.oneClick, options});
  buttonPoll_ = std::make_unique<emulation::ButtonPoll>(
      link_, services_.input,
      emulation::ButtonControls{controls_.activateMouse, controls_.activateKeyboard, controls_.oneClick, controls_.leftButtonCode,
                                controls_.middleButtonCode, controls_.rightButtonCode, controls_.increaseStepCode, controls_.decreaseStepCode,
                                controls_.stepSizeSpin, &keyList_, options});
  testControls_ = {controls_.joystickTestButton, controls_.joystickTestTimer, controls_.joystickX, controls_.joystickY, controls_.joystickButtons,
                   [list = controls_.deviceList](bool connected) {
                     setControllerConnected(list, list->currentIndex(), connected);
                   }};
  wakePollsOnChanges();
  typingFailureNotice_ = std::make_unique<TypingFailureNotice>(this);
  services_.input.onLateTypingFailure(
      [this](const platform::InputFailure& failure) { typingFailureNotice_->tell(failure); });
}

MainWindow::~MainWindow() {
  services_.input.onLateTypingFailure({});
  // The service may outlive the window.
  services_.joystick.setNewsListener({});
}

void MainWindow::wireEvents() {
  connect(controls_.activateVornic, &QCheckBox::toggled, this, [this] { toggleEmulation(); });
  connect(controls_.mouseWarp, &QCheckBox::toggled, this, [this] { toggleMouseWarp(); });
  connect(controls_.minimizeButton, &QPushButton::clicked, this, [this] { minimizeWindow(); });
  connect(controls_.calibrationHelpButton, &QPushButton::clicked, this, [this] { showCalibrationHelp(); });
  connect(controls_.buttonHelpButton, &QPushButton::clicked, this, [this] { showButtonHelp(); });
  connect(controls_.contactLabel, &ClickLabel::clicked, this, [this] { openContactPage(); });
  connect(controls_.stepSizeSpin, &QScrollBar::valueChanged, this, [this] { showStepSize(); });
  connect(controls_.timeToWaitSpin, &QScrollBar::valueChanged, this, [this] { showTimeToWait(); });
  connect(controls_.timerDelaySpin, &QScrollBar::valueChanged, this, [this] { applyTimerDelay(); });

  const std::vector<QLabel*> mouseGroup{controls_.leftButtonCode, controls_.middleButtonCode, controls_.rightButtonCode};
  auto partnersOf = [mouseGroup](QLabel* self) {
    std::vector<QLabel*> partners;
    std::copy_if(mouseGroup.begin(), mouseGroup.end(), std::back_inserter(partners),
                 [self](QLabel* l) { return l != self; });
    return partners;
  };
  for (ClickLabel* code : {controls_.leftButtonCode, controls_.middleButtonCode, controls_.rightButtonCode}) {
    connect(code, &ClickLabel::clicked, this, [this, code, partnersOf] {
      promptForButtonCode(services_.dialogs, code, partnersOf(code), kMouseButtonPrompt, kMouseConflict,
                          stop_);
    });
  }
  connect(controls_.increaseStepCode, &ClickLabel::clicked, this, [this] {
    promptForButtonCode(services_.dialogs, controls_.increaseStepCode, {controls_.decreaseStepCode}, kIncreasePrompt,
                        kStepsConflict, stop_);
  });
  connect(controls_.decreaseStepCode, &ClickLabel::clicked, this, [this] {
    promptForButtonCode(services_.dialogs, controls_.decreaseStepCode, {controls_.increaseStepCode}, kDecreasePrompt,
                        kStepsConflict, stop_);
  });

  connect(controls_.joystickTestButton, &QPushButton::clicked, this,
          [this] { controller::toggleJoystickTest(testControls_); });
  connect(controls_.joystickTestTimer, &QTimer::timeout, this,
          [this] { controller::showJoystickState(link_, testControls_); });
  // The poll timers are wired by their schedules (emulation_switches.cpp).
  connect(controls_.edgeWarpTimer, &QTimer::timeout, this, [this] { warpPointerAtEdge(); });

  connect(controls_.saveThresholdsButton, &QPushButton::clicked, this, [this] { saveThresholds(); });
  connect(controls_.loadThresholdsButton, &QPushButton::clicked, this, [this] { loadThresholds(); });
  connect(controls_.saveButtonCodesButton, &QPushButton::clicked, this, [this] { saveButtonCodes(); });
  connect(controls_.loadButtonCodesButton, &QPushButton::clicked, this, [this] { loadButtonCodes(); });
  connect(controls_.addKeyButton, &QPushButton::clicked, this, [this] { addKey(); });
  connect(controls_.removeKeyButton, &QPushButton::clicked, this, [this] { removeSelectedKey(); });
  // A click on the entry that is already selected changes no selection, but must
  // still write its code: the user may have typed over the box since.
  connect(controls_.keyListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { showSelectedJoyCode(); });
  connect(controls_.keyListView, &QAbstractItemView::clicked, this, [this] { showSelectedJoyCode(); });
  connect(controls_.saveKeyListButton, &QPushButton::clicked, this, [this] { saveKeyListFile(); });
  connect(controls_.loadKeyListButton, &QPushButton::clicked, this, [this] { loadKeyListFile(); });

  // "Exit" ends the program, as a button of that name is expected to.
  connect(controls_.exitButton, &QPushButton::clicked, this, [this] { close(); });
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

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A theme switched while running brings a new background for the link.
  if (event->type() == QEvent::PaletteChange && controls_.contactLabel) showContactLabelAsLink();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  requestStop();
  // Typing goes on after the poll that asked for it: a stop ends it too.
  services_.input.cancelTyping();
  buttonPollSchedule_->switchOff();
  directionPollSchedule_->switchOff();
  for (QTimer* t : {controls_.joystickTestTimer, controls_.edgeWarpTimer}) t->stop();
  event->accept();
}

// ---- Start-up ----

void MainWindow::onLoad() {
  const std::vector<std::string> entries =
      controller::enumerateDevices(services_.joystick, [this] { yieldToWindow(); });
  for (const std::string& entry : entries) controls_.deviceList->addItem(QString::fromStdString(entry));
  if (controls_.deviceList->count() > 0) controls_.deviceList->setCurrentIndex(0);
  noticeIfControllersUnreadable();

  // The edge warp compares with the pointer's position, which is in device
  // pixels; on a scaled desktop Qt's geometry is in larger, logical ones.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const double ratio = screen->devicePixelRatio();
  std::optional<PixelSize> server;
  if (const auto s = platform::serverScreenSize(QGuiApplication::platformName().toStdString())) {
    server = PixelSize{s->width, s->height};
  }
  const PixelSize device =
      devicePixelSize({screen->geometry().width(), screen->geometry().height()}, ratio, server);
  // The screen's size in twips and its twips per pixel, each a whole number, as
  // the measurement has always been made.
  const int perPixelX = twipsPerDevicePixel(screen->logicalDotsPerInchX(), ratio);
  const int perPixelY = twipsPerDevicePixel(screen->logicalDotsPerInchY(), ratio);
  if (const auto w = measureScreenAxis(double(device.width) * perPixelX, perPixelX)) screenWidthPx_ = *w;
  if (const auto h = measureScreenAxis(double(device.height) * perPixelY, perPixelY)) screenHeightPx_ = *h;
}

// A controller plugged in later joins the end of the list under the next id, so
// no entry and no id ever moves; one that comes back keeps the id it had (the
// joystick service recognises it). The placeholder "0 " of a start without any
// controller gets the name of the first one that arrives.
void MainWindow::addNewControllers() {
  const QString nameless = QStringLiteral("0 ");
  if (controls_.deviceList->count() > 0 && controls_.deviceList->itemText(0) == nameless) {
    const auto info = services_.joystick.info(0);
    if (const auto name = info ? controller::entryName(*info) : std::nullopt; name && !name->empty()) {
      controls_.deviceList->setItemText(0, nameless + QString::fromStdString(*name));
    }
  }
  // The list goes on from its last entry, by the rules it was filled by.
  for (const std::string& entry : controller::enumerateDevices(
           services_.joystick, {}, static_cast<std::uint32_t>(controls_.deviceList->count()))) {
    controls_.deviceList->addItem(QString::fromStdString(entry));
  }
}

// ---- Window actions ----

void MainWindow::minimizeWindow() { setWindowState(windowState() | Qt::WindowMinimized); }

void MainWindow::showCalibrationHelp() { services_.dialogs.messageBox(kCalibrationHelp); }

void MainWindow::showButtonHelp() { services_.dialogs.messageBox(kButtonHelp); }

// One browser a second at most: a held Enter key or an impatient double click
// must not start dozens of them.
void MainWindow::openContactPage() {
  if (lastContactLaunch_.isValid() && !lastContactLaunch_.hasExpired(kContactLaunchIntervalMs)) return;
  lastContactLaunch_.start();
  const QUrl url = contactPageUrl();
  if (services_.dialogs.openUrl(url)) return;
  const QString where = url.isLocalFile() ? url.toLocalFile() : url.toString();
  services_.dialogs.messageBox(
      QStringLiteral("No browser could be started to show the guide (xdg-open, from the package "
                     "xdg-utils, starts one). The guide is at: %1")
          .arg(where));
}

void MainWindow::showContactLabelAsLink() {
  QPalette link = controls_.contactLabel->palette();
  link.setColor(QPalette::WindowText, readableLinkColour(palette()));
  controls_.contactLabel->setPalette(link);
}

void MainWindow::addShortcuts() {
  auto* guide = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(guide, &QShortcut::activated, this, [this] { openContactPage(); });
  // As "Exit" does.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  connect(quit, &QShortcut::activated, this, [this] { close(); });
  // The preferences, by keyboard and from the window's context menu.
  auto* preferences = new QAction(QStringLiteral("Preferences..."), this);
  preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  preferences->setShortcutContext(Qt::WindowShortcut);
  connect(preferences, &QAction::triggered, this, [this] { preferences_->present(); });
  addAction(preferences);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MainWindow::showStepSize() { controls_.stepSize->setText(QString::number(controls_.stepSizeSpin->value())); }

void MainWindow::showTimeToWait() { controls_.timeToWait->setText(QString::number(controls_.timeToWaitSpin->value())); }

}  // namespace vornic::app
