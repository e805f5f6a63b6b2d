// The control table: every control of the window with its designed name (its
// object name, which automation and the settings find it by), caption, place,
// size, tab position and the name a screen reader speaks.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/accessibility.h"
#include "app/link_colour.h"
#include "app/main_window.h"
#include "controller/joystick_test.h"

namespace vornic::app {

namespace {
QRect twips(int left, int top, int width, int height) {
  return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel, height / kTwipsPerPixel};
}

template <typename W>
W* place(W* widget, const char* name, QRect geometry, int tab) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(geometry);
  widget->setProperty("tabIndex", tab);
  return widget;
}

QLabel* label(QWidget* parent, const char* name, const QString& caption, QRect geometry, int tab) {
  auto* l = place(new QLabel(parent), name, geometry, tab);
  l->setTextFormat(Qt::PlainText);  // captions may come from the user or a file
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setText(caption);
  l->setAccessibleName(caption);
  return l;
}

void bordered(QLabel* l) {
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setLineWidth(1);
  // Qt indents the text of a framed label by half an "x" at the left and the
  // top, which a box one line high and a few digits wide has no room for.
  l->setIndent(0);
}

void centred(QLabel* l) { l->setAlignment(Qt::AlignHCenter | Qt::AlignTop); }

ClickLabel* clickLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                       int tab) {
  auto* l = place(new ClickLabel(parent), name, geometry, tab);
  l->setTextFormat(Qt::PlainText);  // button codes may come from the settings store
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setText(caption);
  return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry, int tab) {
  // Spoken by its caption, which changes on the test button: a fixed
  // accessible name would go on saying "Activate" while it says "Deactivate".
  auto* b = place(new QPushButton(caption, parent), name, geometry, tab);
  b->setAutoDefault(false);
  return b;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& caption, QRect geometry, int tab,
                 bool ticked = false) {
  auto* c = place(new WholeBoxCheckBox(caption, parent), name, geometry, tab);
  c->setAccessibleName(caption);
  c->setChecked(ticked);
  return c;
}

QLineEdit* textBox(QWidget* parent, const char* name, QRect geometry, int tab) {
  return place(new QLineEdit(parent), name, geometry, tab);
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, QRect geometry, int tab) {
  auto* g = place(new QGroupBox(caption, parent), name, geometry, tab);
  g->setAccessibleName(caption);
  return g;
}

QTimer* timer(QObject* parent, const char* name, int intervalMs) {
  auto* t = new QTimer(parent);
  t->setObjectName(QString::fromLatin1(name));
  t->setTimerType(Qt::PreciseTimer);
  t->setInterval(intervalMs);
  return t;
}

// The small dialog font the layout was drawn for; Arial's metrics are the
// nearest that Linux desktops ship (Liberation Sans).
QFont dialogFont() {
  QFont f;
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                 QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(8.25);
  // Arial runs a little wider than the old bitmap font: narrow it to the same
  // line lengths so that no caption wraps or clips.
  f.setStretch(94);
  return f;
}

// The button code boxes are 17 pixels wide and hold three digits ("128"): the
// narrow face of the same design, drawn a little narrower still (70 against its
// own 75), clears the border; where no narrow face is installed, Qt narrows the
// regular face to the same width.
QFont narrowDialogFont() {
  QFont f = dialogFont();
  f.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow"),
                 QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  f.setStretch(70);
  return f;
}

QFont underlinedSansSerif() {
  QFont f = dialogFont();
  f.setUnderline(true);
  return f;
}
}  // namespace

void MainWindow::buildControls() {
  setFont(dialogFont());
  QWidget* w = this;
  activateMouse = check(w, "Check1", QStringLiteral("Activate Mouse"), twips(0, 0, 1815, 255), 0);
  stepsCaption = label(w, "Label19", QStringLiteral("Steps:"), twips(1920, 0, 450, 195), 35);
  stepsCaption->setWordWrap(false);
  stepsCaption->adjustSize();  // sized to its text
  stepSize = label(w, "Label2", QStringLiteral("4"), twips(2400, 0, 855, 255), 4);
  bordered(stepSize);
  stepSizeSpin =
      place(new SpinScrollBar(kStepMin, kStepMax, 1, 4, w), "VScroll1", twips(3240, 0, 135, 255), 5);
  activateKeyboard =
      check(w, "Check3", QStringLiteral("Activate Keyboard"), twips(3480, 0, 2055, 255), 42);
  deviceList = place(new QComboBox(w), "Combo1", twips(0, 360, 3375, 315), 2);
  deviceList->setEditable(false);

  contactLabel = clickLabel(w, "Label1", kContactText, twips(0, 840, 3375, 3855), 3);
  contactLabel->setFont(underlinedSansSerif());
  showContactLabelAsLink();
  contactLabel->setCursor(Qt::CrossCursor);

  joystickTestFrame =
      frame(w, "Frame1", QStringLiteral("Joystick test:"), twips(0, 1680, 3375, 3495), 6);
  mouseButtonsFrame = frame(w, "Frame2", QStringLiteral("Assign joy buttons to mouse buttons:"),
                            twips(0, 5280, 3375, 1095), 20);
  mouseWarp = check(w, "Check2", QStringLiteral("Mouse warp"), twips(0, 6480, 3375, 255), 41);
  minimizeButton = button(w, "Command9", QStringLiteral("Minimize"), twips(0, 6720, 3375, 255), 40);
  exitButton = button(w, "Command1", QStringLiteral("Exit"), twips(0, 6960, 3375, 255), 1);
  keysFrame = frame(w, "Frame3", QStringLiteral("Keys Available:"), twips(3480, 360, 2055, 2775), 43);
  addKeyButton = button(w, "Command10", QStringLiteral("Add"), twips(3480, 3240, 735, 255), 44);
  removeKeyButton = button(w, "Command11", QStringLiteral("Remove"), twips(4200, 3240, 735, 255), 45);
  saveKeyListButton = button(w, "Command12", QStringLiteral("S"), twips(5040, 3240, 255, 255), 58);
  loadKeyListButton = button(w, "Command13", QStringLiteral("L"), twips(5280, 3240, 255, 255), 59);
  oneClick = check(w, "Check6", QStringLiteral("One click"), twips(3480, 3600, 2055, 255), 57, true);
  timerDelayCaption =
      label(w, "Label27", QStringLiteral("Timer delay:"), twips(3480, 6240, 975, 255), 54);
  timerDelay = label(w, "Label28", QStringLiteral("1"), twips(4560, 6240, 855, 255), 55);
  bordered(timerDelay);
  centred(timerDelay);
  timerDelaySpin =
      place(new SpinScrollBar(1, 1000, 50, 1, w), "VScroll3", twips(5400, 6240, 135, 255), 56);
  timeToWaitCaption =
      label(w, "Label25", QStringLiteral("Time to wait:"), twips(3480, 6600, 975, 255), 51);
  timeToWait = label(w, "Label26", QStringLiteral("1000"), twips(4560, 6600, 855, 255), 52);
  bordered(timeToWait);
  centred(timeToWait);
  timeToWaitSpin =
      place(new SpinScrollBar(1, 30000, 100, 1000, w), "VScroll2", twips(5400, 6600, 135, 255), 53);
  activateVornic =
      check(w, "Check5", QStringLiteral("Activate Vornic!"), twips(3480, 6960, 2055, 255), 50);

  // "Joystick test:"
  QWidget* f1 = joystickTestFrame;
  saveThresholdsButton = button(f1, "Command5", QStringLiteral("Save"), twips(2160, 0, 495, 255), 31);
  loadThresholdsButton = button(f1, "Command6", QStringLiteral("Load"), twips(2640, 0, 495, 255), 32);
  calibrationHelpButton = button(f1, "Command3", QStringLiteral("?"), twips(3120, 0, 135, 255), 26);
  leftCaption = label(f1, "Label3", QStringLiteral("Left:"), twips(120, 240, 375, 255), 8);
  leftThreshold = textBox(f1, "Text1", twips(720, 240, 2535, 285), 12);
  rightCaption = label(f1, "Label4", QStringLiteral("Right:"), twips(120, 600, 1455, 255), 9);
  rightThreshold = textBox(f1, "Text2", twips(720, 600, 2535, 285), 13);
  upCaption = label(f1, "Label5", QStringLiteral("Up:"), twips(120, 960, 1575, 255), 10);
  upThreshold = textBox(f1, "Text3", twips(720, 960, 2535, 285), 14);
  downCaption = label(f1, "Label6", QStringLiteral("Down:"), twips(120, 1320, 2055, 255), 11);
  downThreshold = textBox(f1, "Text4", twips(720, 1320, 2535, 285), 15);
  assignToKeyboard =
      check(f1, "Check4", QStringLiteral("Assign to keyboard"), twips(120, 1680, 3015, 255), 49);
  joystickTestButton =
      button(f1, "Command2", controller::kActivateTestCaption, twips(120, 2040, 3135, 255), 7);
  leftRightCaption = label(f1, "Label7", QStringLiteral("Left/Right"), twips(120, 2400, 1455, 255), 16);
  centred(leftRightCaption);
  leftRightCaption->setFont(underlinedSansSerif());
  upDownCaption = label(f1, "Label8", QStringLiteral("Up/Down"), twips(1680, 2400, 1575, 255), 17);
  centred(upDownCaption);
  upDownCaption->setFont(underlinedSansSerif());
  joystickX = label(f1, "Label9", QString(), twips(90, 2760, 1365, 255), 18);
  bordered(joystickX);
  centred(joystickX);
  joystickY = label(f1, "Label10", QString(), twips(1920, 2760, 1335, 255), 19);
  bordered(joystickY);
  centred(joystickY);
  buttonCodeCaption = label(f1, "Label11", QStringLiteral("Button:"), twips(120, 3120, 1095, 255), 27);
  joystickButtons = label(f1, "Label18", QString(), twips(720, 3120, 2535, 255), 28);
  bordered(joystickButtons);

  // "Assign joy buttons to mouse buttons:"
  QWidget* f2 = mouseButtonsFrame;
  saveButtonCodesButton = button(f2, "Command7", QStringLiteral("S"), twips(2880, 0, 135, 255), 33);
  loadButtonCodesButton = button(f2, "Command8", QStringLiteral("L"), twips(3000, 0, 135, 255), 34);
  buttonHelpButton = button(f2, "Command4", QStringLiteral("?"), twips(3120, 0, 135, 255), 30);
  leftButtonCaption = label(f2, "Label12", QStringLiteral("Left:"), twips(120, 360, 375, 255), 21);
  leftButtonCode = clickLabel(f2, "Label13", QStringLiteral("1"), twips(600, 360, 255, 255), 29);
  middleButtonCaption = label(f2, "Label14", QStringLiteral("Middle:"), twips(1080, 360, 495, 255), 22);
  middleButtonCode = clickLabel(f2, "Label15", QStringLiteral("2"), twips(1680, 360, 255, 255), 23);
  rightButtonCaption = label(f2, "Label16", QStringLiteral("Right:"), twips(2160, 360, 495, 255), 24);
  rightButtonCode = clickLabel(f2, "Label17", QStringLiteral("4"), twips(2760, 360, 255, 255), 25);
  increaseStepCaption =
      label(f2, "Label20", QStringLiteral("Increase steps:"), twips(120, 720, 1095, 255), 36);
  increaseStepCode = clickLabel(f2, "Label21", QStringLiteral("128"), twips(1320, 720, 255, 255), 37);
  decreaseStepCaption =
      label(f2, "Label22", QStringLiteral("Decrease steps:"), twips(1680, 720, 1215, 255), 38);
  decreaseStepCode = clickLabel(f2, "Label23", QStringLiteral("64"), twips(2880, 720, 255, 255), 39);
  for (QLabel* code : {static_cast<QLabel*>(leftButtonCode), static_cast<QLabel*>(middleButtonCode),
                       static_cast<QLabel*>(rightButtonCode), static_cast<QLabel*>(increaseStepCode),
                       static_cast<QLabel*>(decreaseStepCode)}) {
    bordered(code);
    code->setWordWrap(false);
    code->setFont(narrowDialogFont());
    static_cast<ClickLabel*>(code)->setCaptionFitted(true);  // a code may have seven digits
  }

  // "Keys Available:"
  QWidget* f3 = keysFrame;
  keyListView = place(new FocusFramedListView(f3), "List1", twips(120, 360, 1815, 2010), 46);
  keyListView->setModel(&keyList_);
  keyListView->setSelectionMode(QAbstractItemView::SingleSelection);
  keyListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  keyListView->setUniformItemSizes(true);  // keeps a list of 32,767 entries quick
  joyCodeCaption = label(f3, "Label24", QStringLiteral("Joy Code:"), twips(120, 2400, 855, 255), 48);
  joyCode = textBox(f3, "Text5", twips(960, 2400, 975, 285), 47);

  // The tiny buttons would clip their one letter inside a style's padding.
  for (QPushButton* small : {calibrationHelpButton, buttonHelpButton, saveButtonCodesButton,
                             loadButtonCodesButton, saveKeyListButton, loadKeyListButton}) {
    small->setStyleSheet(QStringLiteral("padding: 0px;"));
  }

  // What a screen reader says for controls whose text is a value or a single
  // letter: the caption of the label beside them, or what the button does.
  const std::pair<QWidget*, QString> spokenNames[] = {
      {stepSizeSpin, QStringLiteral("Steps")},
      {saveKeyListButton, QStringLiteral("Save the key list to a file")},
      {loadKeyListButton, QStringLiteral("Load the key list from a file")},
      {timerDelaySpin, QStringLiteral("Timer delay")},
      {timeToWaitSpin, QStringLiteral("Time to wait")},
      {saveThresholdsButton, QStringLiteral("Save the thresholds")},
      {loadThresholdsButton, QStringLiteral("Load the thresholds")},
      {calibrationHelpButton, QStringLiteral("Help on the joystick test")},
      {leftThreshold, QStringLiteral("Left")},
      {rightThreshold, QStringLiteral("Right")},
      {upThreshold, QStringLiteral("Up")},
      {downThreshold, QStringLiteral("Down")},
      {saveButtonCodesButton, QStringLiteral("Save the button codes")},
      {loadButtonCodesButton, QStringLiteral("Load the button codes")},
      {buttonHelpButton, QStringLiteral("Help on the button codes")},
      {keyListView, QStringLiteral("Keys Available")},
      {joyCode, QStringLiteral("Joy Code")},
  };
  for (const auto& [control, spoken] : spokenNames) control->setAccessibleName(spoken);

  // Controls whose text is a value: a screen reader hears what the value is and
  // what it is now ("Left/Right: 32767"). The contact label, marked without a
  // caption, is spoken by its own text, as a link.
  const std::pair<QWidget*, QString> spokenValues[] = {
      {stepSize, QStringLiteral("Steps")},
      {deviceList, QStringLiteral("Controller")},
      {contactLabel, QString()},
      {timerDelay, QStringLiteral("Timer delay")},
      {timeToWait, QStringLiteral("Time to wait")},
      {joystickX, QStringLiteral("Left/Right")},
      {joystickY, QStringLiteral("Up/Down")},
      {joystickButtons, QStringLiteral("Button")},
      {leftButtonCode, QStringLiteral("Left mouse button code")},
      {middleButtonCode, QStringLiteral("Middle mouse button code")},
      {rightButtonCode, QStringLiteral("Right mouse button code")},
      {increaseStepCode, QStringLiteral("Increase steps code")},
      {decreaseStepCode, QStringLiteral("Decrease steps code")},
  };
  installAccessibleInterfaces();
  for (const auto& [control, caption] : spokenValues) setSpokenCaption(control, caption);
  valueAnnouncer_ = new ValueAnnouncer(
      {stepSize, timerDelay, timeToWait, joystickX, joystickY, joystickButtons, leftButtonCode,
       middleButtonCode, rightButtonCode, increaseStepCode, decreaseStepCode},
      this);

  // What each control does, in a word or two more than its caption says.
  const std::pair<QWidget*, QString> toolTips[] = {
      {activateMouse, QStringLiteral("The stick moves the pointer and the assigned buttons press mouse buttons")},
      {stepSize, QStringLiteral("Pixels the pointer moves on each step")},
      {stepSizeSpin, QStringLiteral("Raise or lower the step size (Up and Down keys)")},
      {activateKeyboard, QStringLiteral("Controller buttons type the entries of the key list")},
      {deviceList, QStringLiteral("The controller that Vornic reads")},
      {contactLabel, QStringLiteral("Opens the guide: how to use Vornic, how to report a problem (F1)")},
      {mouseWarp, QStringLiteral("A pointer that reaches a screen edge comes back at the opposite edge")},
      {minimizeButton, QStringLiteral("Puts the window away; Vornic goes on working")},
      {exitButton, QStringLiteral("Ends Vornic; nothing stays pressed (Ctrl+Q)")},
      {keyListView, QStringLiteral("The key list: what each controller button types")},
      {addKeyButton, QStringLiteral("Adds an entry for the code in Joy Code; asks for the keys it types")},
      {removeKeyButton, QStringLiteral("Removes the selected entry")},
      {saveKeyListButton, QStringLiteral("Saves the key list to a .vrn file")},
      {loadKeyListButton, QStringLiteral("Loads a key list from a .vrn file")},
      {oneClick, QStringLiteral("Each push or press acts once, then waits until the controller is at rest")},
      {timerDelay, QStringLiteral("Milliseconds between two looks at the controller")},
      {timerDelaySpin, QStringLiteral("Raise or lower the timer delay (Up and Down keys)")},
      {timeToWait, QStringLiteral("Kept for the layout's sake: nothing in Vornic reads this value")},
      {timeToWaitSpin, QStringLiteral("Raise or lower the time to wait, which nothing reads (Up and Down keys)")},
      {activateVornic, QStringLiteral("Switches Vornic on and off")},
      {saveThresholdsButton, QStringLiteral("Keeps the four thresholds in your settings")},
      {loadThresholdsButton, QStringLiteral("Loads the four thresholds from your settings")},
      {calibrationHelpButton, QStringLiteral("How to find the numbers for the four boxes")},
      {leftThreshold, QStringLiteral("The Left/Right number with the stick pushed left")},
      {rightThreshold, QStringLiteral("The Left/Right number with the stick pushed right")},
      {upThreshold, QStringLiteral("The Up/Down number with the stick pushed up")},
      {downThreshold, QStringLiteral("The Up/Down number with the stick pushed down")},
      {assignToKeyboard, QStringLiteral("The stick types the arrow keys as well")},
      {joystickTestButton, QStringLiteral("Shows what the controller reports, live")},
      {joystickX, QStringLiteral("The stick's left/right position")},
      {joystickY, QStringLiteral("The stick's up/down position")},
      {joystickButtons, QStringLiteral("The code of the buttons held: type it where a button code is asked for")},
      {saveButtonCodesButton, QStringLiteral("Keeps the five button codes in your settings")},
      {loadButtonCodesButton, QStringLiteral("Loads the five button codes from your settings")},
      {buttonHelpButton, QStringLiteral("How to change the button codes")},
      {leftButtonCode, QStringLiteral("Button code that presses the left mouse button; Enter or a click changes it")},
      {middleButtonCode, QStringLiteral("Button code that presses the middle mouse button; Enter or a click changes it")},
      {rightButtonCode, QStringLiteral("Button code that presses the right mouse button; Enter or a click changes it")},
      {increaseStepCode, QStringLiteral("Button code that raises the step size; Enter or a click changes it")},
      {decreaseStepCode, QStringLiteral("Button code that lowers the step size; Enter or a click changes it")},
      {joyCode, QStringLiteral("The button code for the next entry that Add makes")},
  };
  for (const auto& [control, tip] : toolTips) control->setToolTip(tip);

  // The contact label lies under the joystick test frame, seen only above it.
  contactLabel->lower();

  buttonPollTimer = timer(this, "Timer1", 1);
  directionPollTimer = timer(this, "Timer2", 1);
  joystickTestTimer = timer(this, "Timer3", 5);
  edgeWarpTimer = timer(this, "Timer4", 50);
  heartbeat_ = new QTimer(this);
  heartbeat_->setTimerType(Qt::PreciseTimer);
  heartbeat_->setSingleShot(true);
  heartbeat_->setInterval(1);
  // A coarse timer (within 5 %) lets the system bundle these wake-ups with others.
  deviceWatch_ = new QTimer(this);
  deviceWatch_->setTimerType(Qt::CoarseTimer);
  connect(deviceWatch_, &QTimer::timeout, this, [this] { onDeviceWatch(); });
}

void MainWindow::applyTabOrder() {
  std::vector<std::pair<int, QWidget*>> order;
  for (QWidget* child : findChildren<QWidget*>()) {
    const QVariant tab = child->property("tabIndex");
    if (tab.isValid() && child->focusPolicy() != Qt::NoFocus) order.emplace_back(tab.toInt(), child);
  }
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1].second, order[i].second);
}

}  // namespace vornic::app
