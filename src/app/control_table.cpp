// The control table: every control of the window with its designed name (its
// object name, which automation and the settings find it by), caption, place,
// size, tab position and design-time look; then, as named steps, the little that
// single controls need beyond a row: spin ranges, the contact label's link, the
// fitted code boxes, the key list's model, screen reader names and tooltips.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/accessibility.h"
#include "app/main_window.h"
#include "controller/joystick_test.h"

namespace vornic::app {

namespace {

// In twips from the top-left corner of the window, or of the frame for a
// control inside one.
struct Twips {
  int left, top, width, height;
};

// What a row may add to its kind of control at design time.
enum Look : unsigned {
  kTicked = 1U << 0,       // a check box that starts ticked
  kBordered = 1U << 1,     // a label with a single-line border
  kCentred = 1U << 2,      // a label with its text centred
  kUnderlined = 1U << 3,   // a label in the underlined dialog font
  kSizedToText = 1U << 4,  // a label one line high and as wide as its text
};

struct ControlRow;
// Makes the kind of control that its member holds, as the row says, and stores it there.
using BuildControl = void (*)(WindowControls& controls, const ControlRow& row, QWidget* parent);

struct ControlRow {
  BuildControl build;
  const char* name;     // the designed name
  const char* caption;  // nullptr: none at design time, or set by a step below
  Twips place;
  int tab;
  QGroupBox* WindowControls::*frame;  // nullptr: on the window itself
  unsigned look;
};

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

QString captionOf(const ControlRow& row) {
  return row.caption ? QString::fromUtf8(row.caption) : QString();
}

void place(QWidget* control, const ControlRow& row) {
  control->setObjectName(QString::fromLatin1(row.name));
  control->setGeometry(row.place.left / kTwipsPerPixel, row.place.top / kTwipsPerPixel,
                       row.place.width / kTwipsPerPixel, row.place.height / kTwipsPerPixel);
  control->setProperty("tabIndex", row.tab);
}

void applyLabelLook(QLabel* label, unsigned look) {
  if (look & kBordered) {
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setLineWidth(1);
    // Qt indents the text of a framed label by half an "x" at the left and the
    // top, which a box one line high and a few digits wide has no room for.
    label->setIndent(0);
  }
  if (look & kCentred) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  if (look & kUnderlined) label->setFont(underlinedSansSerif());
  if (look & kSizedToText) {
    label->setWordWrap(false);
    label->adjustSize();
  }
}

// The kind of control is the type of the member that holds it.
template <typename Control>
Control* makeControl(const ControlRow& row, QWidget* parent) {
  const QString caption = captionOf(row);
  if constexpr (std::is_same_v<Control, QCheckBox>) {
    auto* box = new WholeBoxCheckBox(caption, parent);
    place(box, row);
    box->setAccessibleName(caption);
    box->setChecked((row.look & kTicked) != 0);
    return box;
  } else if constexpr (std::is_same_v<Control, QLabel> || std::is_same_v<Control, ClickLabel>) {
    auto* label = new Control(parent);
    place(label, row);
    label->setTextFormat(Qt::PlainText);  // captions and codes may come from the user, a file or the settings
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setText(caption);
    // A click label is spoken as what it does (below), a plain one by its caption.
    if constexpr (std::is_same_v<Control, QLabel>) label->setAccessibleName(caption);
    applyLabelLook(label, row.look);
    return label;
  } else if constexpr (std::is_same_v<Control, QPushButton>) {
    // Spoken by its caption, which changes on the test button: a fixed
    // accessible name would go on saying "Activate" while it says "Deactivate".
    auto* button = new QPushButton(caption, parent);
    place(button, row);
    button->setAutoDefault(false);
    return button;
  } else if constexpr (std::is_same_v<Control, QGroupBox>) {
    auto* frame = new QGroupBox(caption, parent);
    place(frame, row);
    frame->setAccessibleName(caption);
    return frame;
  } else if constexpr (std::is_same_v<Control, QComboBox>) {
    auto* list = new QComboBox(parent);
    place(list, row);
    list->setEditable(false);
    return list;
  } else if constexpr (std::is_same_v<Control, QLineEdit> || std::is_same_v<Control, SpinScrollBar>) {
    auto* control = new Control(parent);
    place(control, row);
    return control;
  } else if constexpr (std::is_same_v<Control, QListView>) {
    auto* list = new FocusFramedListView(parent);
    place(list, row);
    return list;
  } else {
    static_assert(!std::is_same_v<Control, Control>, "no kind of control is made for this member's type");
  }
}

template <auto Member>
void buildInto(WindowControls& controls, const ControlRow& row, QWidget* parent) {
  using Control = std::remove_pointer_t<std::remove_reference_t<decltype(controls.*Member)>>;
  controls.*Member = makeControl<Control>(row, parent);
}

template <auto Member>
constexpr BuildControl into = &buildInto<Member>;

using C = WindowControls;
constexpr QGroupBox* C::*kOnWindow = nullptr;
constexpr auto kInJoystickTest = &C::joystickTestFrame;
constexpr auto kInMouseButtons = &C::mouseButtonsFrame;
constexpr auto kInKeys = &C::keysFrame;

// In the order the controls are made, which is also the order they are stacked
// in: a frame before what it holds, the contact label before the frame over it.
constexpr ControlRow kControlTable[] = {
    // member, designed name, caption, {left, top, width, height}, tab, frame, look
    {into<&C::activateMouse>, "Check1", "Activate Mouse", {0, 0, 1815, 255}, 0, kOnWindow, 0},
    {into<&C::stepsCaption>, "Label19", "Steps:", {1920, 0, 450, 195}, 35, kOnWindow, kSizedToText},
    {into<&C::stepSize>, "Label2", "4", {2400, 0, 855, 255}, 4, kOnWindow, kBordered},
    {into<&C::stepSizeSpin>, "VScroll1", nullptr, {3240, 0, 135, 255}, 5, kOnWindow, 0},
    {into<&C::activateKeyboard>, "Check3", "Activate Keyboard", {3480, 0, 2055, 255}, 42, kOnWindow, 0},
    {into<&C::deviceList>, "Combo1", nullptr, {0, 360, 3375, 315}, 2, kOnWindow, 0},
    {into<&C::contactLabel>, "Label1", nullptr, {0, 840, 3375, 3855}, 3, kOnWindow, kUnderlined},
    {into<&C::joystickTestFrame>, "Frame1", "Joystick test:", {0, 1680, 3375, 3495}, 6, kOnWindow, 0},
    {into<&C::mouseButtonsFrame>, "Frame2", "Assign joy buttons to mouse buttons:", {0, 5280, 3375, 1095}, 20,
     kOnWindow, 0},
    {into<&C::mouseWarp>, "Check2", "Mouse warp", {0, 6480, 3375, 255}, 41, kOnWindow, 0},
    {into<&C::minimizeButton>, "Command9", "Minimize", {0, 6720, 3375, 255}, 40, kOnWindow, 0},
    {into<&C::exitButton>, "Command1", "Exit", {0, 6960, 3375, 255}, 1, kOnWindow, 0},
    {into<&C::keysFrame>, "Frame3", "Keys Available:", {3480, 360, 2055, 2775}, 43, kOnWindow, 0},
    {into<&C::addKeyButton>, "Command10", "Add", {3480, 3240, 735, 255}, 44, kOnWindow, 0},
    {into<&C::removeKeyButton>, "Command11", "Remove", {4200, 3240, 735, 255}, 45, kOnWindow, 0},
    {into<&C::saveKeyListButton>, "Command12", "S", {5040, 3240, 255, 255}, 58, kOnWindow, 0},
    {into<&C::loadKeyListButton>, "Command13", "L", {5280, 3240, 255, 255}, 59, kOnWindow, 0},
    {into<&C::oneClick>, "Check6", "One click", {3480, 3600, 2055, 255}, 57, kOnWindow, kTicked},
    {into<&C::timerDelayCaption>, "Label27", "Timer delay:", {3480, 6240, 975, 255}, 54, kOnWindow, 0},
    {into<&C::timerDelay>, "Label28", "1", {4560, 6240, 855, 255}, 55, kOnWindow, kBordered | kCentred},
    {into<&C::timerDelaySpin>, "VScroll3", nullptr, {5400, 6240, 135, 255}, 56, kOnWindow, 0},
    {into<&C::timeToWaitCaption>, "Label25", "Time to wait:", {3480, 6600, 975, 255}, 51, kOnWindow, 0},
    {into<&C::timeToWait>, "Label26", "1000", {4560, 6600, 855, 255}, 52, kOnWindow, kBordered | kCentred},
    {into<&C::timeToWaitSpin>, "VScroll2", nullptr, {5400, 6600, 135, 255}, 53, kOnWindow, 0},
    {into<&C::activateVornic>, "Check5", "Activate Vornic!", {3480, 6960, 2055, 255}, 50, kOnWindow, 0},

    {into<&C::saveThresholdsButton>, "Command5", "Save", {2160, 0, 495, 255}, 31, kInJoystickTest, 0},
    {into<&C::loadThresholdsButton>, "Command6", "Load", {2640, 0, 495, 255}, 32, kInJoystickTest, 0},
    {into<&C::calibrationHelpButton>, "Command3", "?", {3120, 0, 135, 255}, 26, kInJoystickTest, 0},
    {into<&C::leftCaption>, "Label3", "Left:", {120, 240, 375, 255}, 8, kInJoystickTest, 0},
    {into<&C::leftThreshold>, "Text1", nullptr, {720, 240, 2535, 285}, 12, kInJoystickTest, 0},
    {into<&C::rightCaption>, "Label4", "Right:", {120, 600, 1455, 255}, 9, kInJoystickTest, 0},
    {into<&C::rightThreshold>, "Text2", nullptr, {720, 600, 2535, 285}, 13, kInJoystickTest, 0},
    {into<&C::upCaption>, "Label5", "Up:", {120, 960, 1575, 255}, 10, kInJoystickTest, 0},
    {into<&C::upThreshold>, "Text3", nullptr, {720, 960, 2535, 285}, 14, kInJoystickTest, 0},
    {into<&C::downCaption>, "Label6", "Down:", {120, 1320, 2055, 255}, 11, kInJoystickTest, 0},
    {into<&C::downThreshold>, "Text4", nullptr, {720, 1320, 2535, 285}, 15, kInJoystickTest, 0},
    {into<&C::assignToKeyboard>, "Check4", "Assign to keyboard", {120, 1680, 3015, 255}, 49, kInJoystickTest, 0},
    {into<&C::joystickTestButton>, "Command2", nullptr, {120, 2040, 3135, 255}, 7, kInJoystickTest, 0},
    {into<&C::leftRightCaption>, "Label7", "Left/Right", {120, 2400, 1455, 255}, 16, kInJoystickTest,
     kCentred | kUnderlined},
    {into<&C::upDownCaption>, "Label8", "Up/Down", {1680, 2400, 1575, 255}, 17, kInJoystickTest,
     kCentred | kUnderlined},
    {into<&C::joystickX>, "Label9", nullptr, {90, 2760, 1365, 255}, 18, kInJoystickTest, kBordered | kCentred},
    {into<&C::joystickY>, "Label10", nullptr, {1920, 2760, 1335, 255}, 19, kInJoystickTest, kBordered | kCentred},
    {into<&C::buttonCodeCaption>, "Label11", "Button:", {120, 3120, 1095, 255}, 27, kInJoystickTest, 0},
    {into<&C::joystickButtons>, "Label18", nullptr, {720, 3120, 2535, 255}, 28, kInJoystickTest, kBordered},

    {into<&C::saveButtonCodesButton>, "Command7", "S", {2880, 0, 135, 255}, 33, kInMouseButtons, 0},
    {into<&C::loadButtonCodesButton>, "Command8", "L", {3000, 0, 135, 255}, 34, kInMouseButtons, 0},
    {into<&C::buttonHelpButton>, "Command4", "?", {3120, 0, 135, 255}, 30, kInMouseButtons, 0},
    {into<&C::leftButtonCaption>, "Label12", "Left:", {120, 360, 375, 255}, 21, kInMouseButtons, 0},
    {into<&C::leftButtonCode>, "Label13", "1", {600, 360, 255, 255}, 29, kInMouseButtons, kBordered},
    {into<&C::middleButtonCaption>, "Label14", "Middle:", {1080, 360, 495, 255}, 22, kInMouseButtons, 0},
    {into<&C::middleButtonCode>, "Label15", "2", {1680, 360, 255, 255}, 23, kInMouseButtons, kBordered},
    {into<&C::rightButtonCaption>, "Label16", "Right:", {2160, 360, 495, 255}, 24, kInMouseButtons, 0},
    {into<&C::rightButtonCode>, "Label17", "4", {2760, 360, 255, 255}, 25, kInMouseButtons, kBordered},
    {into<&C::increaseStepCaption>, "Label20", "Increase steps:", {120, 720, 1095, 255}, 36, kInMouseButtons, 0},
    {into<&C::increaseStepCode>, "Label21", "128", {1320, 720, 255, 255}, 37, kInMouseButtons, kBordered},
    {into<&C::decreaseStepCaption>, "Label22", "Decrease steps:", {1680, 720, 1215, 255}, 38, kInMouseButtons, 0},
    {into<&C::decreaseStepCode>, "Label23", "64", {2880, 720, 255, 255}, 39, kInMouseButtons, kBordered},

    {into<&C::keyListView>, "List1", nullptr, {120, 360, 1815, 2010}, 46, kInKeys, 0},
    {into<&C::joyCodeCaption>, "Label24", "Joy Code:", {120, 2400, 855, 255}, 48, kInKeys, 0},
    {into<&C::joyCode>, "Text5", nullptr, {960, 2400, 975, 285}, 47, kInKeys, 0},
};

struct TimerRow {
  QTimer* WindowControls::*timer;
  const char* name;
  int intervalMs;
};

constexpr TimerRow kTimerTable[] = {
    {&C::buttonPollTimer, "Timer1", 1},
    {&C::directionPollTimer, "Timer2", 1},
    {&C::joystickTestTimer, "Timer3", 5},
    {&C::edgeWarpTimer, "Timer4", 50},
};

// Controls are found by their designed names and reached in tab order: a slip
// in the tables above stops the build. (The window's tests see that every
// member is built.)
constexpr bool sameName(const char* a, const char* b) { return std::string_view(a) == std::string_view(b); }

constexpr bool eachDesignedNameIsGivenOnce() {
  for (std::size_t i = 0; i < std::size(kControlTable); ++i) {
    for (std::size_t j = i + 1; j < std::size(kControlTable); ++j) {
      if (sameName(kControlTable[i].name, kControlTable[j].name)) return false;
    }
    for (const TimerRow& t : kTimerTable) {
      if (sameName(kControlTable[i].name, t.name)) return false;
    }
  }
  for (std::size_t i = 0; i < std::size(kTimerTable); ++i) {
    for (std::size_t j = i + 1; j < std::size(kTimerTable); ++j) {
      if (sameName(kTimerTable[i].name, kTimerTable[j].name)) return false;
    }
  }
  return true;
}

constexpr bool eachTabPlaceIsGivenOnce() {
  for (std::size_t i = 0; i < std::size(kControlTable); ++i) {
    for (std::size_t j = i + 1; j < std::size(kControlTable); ++j) {
      if (kControlTable[i].tab == kControlTable[j].tab) return false;
    }
  }
  return true;
}

static_assert(eachDesignedNameIsGivenOnce(), "two controls have the same designed name");
static_assert(eachTabPlaceIsGivenOnce(), "two controls have the same tab place");
static_assert(std::size(kControlTable) + std::size(kTimerTable) == sizeof(WindowControls) / sizeof(QObject*),
              "WindowControls has a member without a row, or one that is not a control pointer");

QTimer* makeTimer(QObject* parent, const TimerRow& row) {
  auto* t = new QTimer(parent);
  t->setObjectName(QString::fromLatin1(row.name));
  t->setTimerType(Qt::PreciseTimer);
  t->setInterval(row.intervalMs);
  return t;
}

// The three scroll bars serve as spin buttons: a range (the highest value at
// the top), an arrow step and a value at start.
struct SpinRange {
  SpinScrollBar* WindowControls::*spin;
  int lowest, highest, arrowStep, initial;
};

constexpr SpinRange kSpinRanges[] = {
    {&C::stepSizeSpin, kStepMin, kStepMax, 1, 4},
    {&C::timerDelaySpin, 1, 1000, 50, 1},
    {&C::timeToWaitSpin, 1, 30000, 100, 1000},
};

void setSpinRanges(const WindowControls& c) {
  for (const SpinRange& r : kSpinRanges) {
    SpinScrollBar* spin = c.*r.spin;
    spin->setRange(r.lowest, r.highest);
    spin->setSingleStep(r.arrowStep);
    spin->setValue(r.initial);
  }
}

// A code may have seven digits: it is drawn narrower, then smaller, to fit its box.
void fitButtonCodes(const WindowControls& c) {
  for (ClickLabel* code : {c.leftButtonCode, c.middleButtonCode, c.rightButtonCode, c.increaseStepCode,
                           c.decreaseStepCode}) {
    code->setWordWrap(false);
    code->setFont(narrowDialogFont());
    code->setCaptionFitted(true);
  }
}

// The tiny buttons would clip their one letter inside a style's padding.
void unpadTinyButtons(const WindowControls& c) {
  for (QPushButton* small : {c.calibrationHelpButton, c.buttonHelpButton, c.saveButtonCodesButton,
                             c.loadButtonCodesButton, c.saveKeyListButton, c.loadKeyListButton}) {
    small->setStyleSheet(QStringLiteral("padding: 0px;"));
  }
}

void nameForScreenReaders(const WindowControls& c) {
  // The text boxes are named by the caption beside them, which labels them.
  const std::pair<QLabel*, QWidget*> captions[] = {
      {c.leftCaption, c.leftThreshold},
      {c.rightCaption, c.rightThreshold},
      {c.upCaption, c.upThreshold},
      {c.downCaption, c.downThreshold},
      {c.joyCodeCaption, c.joyCode},
  };
  for (const auto& [caption, box] : captions) caption->setBuddy(box);
  for (QLabel* label : {c.stepsCaption, c.leftCaption, c.rightCaption, c.upCaption, c.downCaption,
                        c.leftRightCaption, c.upDownCaption, c.buttonCodeCaption, c.leftButtonCaption,
                        c.middleButtonCaption, c.rightButtonCaption, c.increaseStepCaption,
                        c.decreaseStepCaption, c.joyCodeCaption, c.timerDelayCaption, c.timeToWaitCaption}) {
    markAsPlainLabel(label);
  }

  // What a screen reader says for controls whose text is a value or a single
  // letter: the caption of the label beside them, or what the button does.
  const std::pair<QWidget*, QString> spokenNames[] = {
      {c.stepSizeSpin, QStringLiteral("Steps")},
      {c.saveKeyListButton, QStringLiteral("Save the key list to a file")},
      {c.loadKeyListButton, QStringLiteral("Load the key list from a file")},
      {c.timerDelaySpin, QStringLiteral("Timer delay")},
      {c.timeToWaitSpin, QStringLiteral("Time to wait")},
      {c.saveThresholdsButton, QStringLiteral("Save the thresholds")},
      {c.loadThresholdsButton, QStringLiteral("Load the thresholds")},
      {c.calibrationHelpButton, QStringLiteral("Help on the joystick test")},
      {c.saveButtonCodesButton, QStringLiteral("Save the button codes")},
      {c.loadButtonCodesButton, QStringLiteral("Load the button codes")},
      {c.buttonHelpButton, QStringLiteral("Help on the button codes")},
      {c.keyListView, QStringLiteral("Keys Available")},
  };
  for (const auto& [control, spoken] : spokenNames) control->setAccessibleName(spoken);

  // Controls whose text is a value: a screen reader hears what the value is and
  // what it is now ("Left/Right: 32767"). The contact label, marked without a
  // caption, is spoken by its own text, as a link.
  const std::pair<QWidget*, QString> spokenValues[] = {
      {c.stepSize, QStringLiteral("Steps")},
      {c.deviceList, QStringLiteral("Controller")},
      {c.contactLabel, QString()},
      {c.timerDelay, QStringLiteral("Timer delay")},
      {c.timeToWait, QStringLiteral("Time to wait")},
      {c.joystickX, QStringLiteral("Left/Right")},
      {c.joystickY, QStringLiteral("Up/Down")},
      {c.joystickButtons, QStringLiteral("Button")},
      {c.leftButtonCode, QStringLiteral("Left mouse button code")},
      {c.middleButtonCode, QStringLiteral("Middle mouse button code")},
      {c.rightButtonCode, QStringLiteral("Right mouse button code")},
      {c.increaseStepCode, QStringLiteral("Increase steps code")},
      {c.decreaseStepCode, QStringLiteral("Decrease steps code")},
  };
  installAccessibleInterfaces();
  for (const auto& [control, caption] : spokenValues) setSpokenCaption(control, caption);
  speakControllerEntries(c.deviceList);

  // A toggle, pressed while the test runs.
  makeToggle(c.joystickTestButton);
}

// What each control does, in a word or two more than its caption says.
void addToolTips(const WindowControls& c) {
const std::pair<QWidget*, QString> toolTips[] = {
    {c.activateMouse, QStringLiteral("The stick moves the pointer and the assigned buttons press mouse buttons")},
    {c.stepSize, QStringLiteral("Pixels the pointer moves on each step")},
    {c.stepSizeSpin, QStringLiteral("Raise or lower the step size (Up and Down keys)")},
    {c.activateKeyboard, QStringLiteral("Controller buttons type the entries of the key list")},
    {c.deviceList, QStringLiteral("The controller that Vornic reads")},
    {c.contactLabel, QStringLiteral("Opens the guide: how to use Vornic, how to report a problem (F1)")},
    {c.mouseWarp, QStringLiteral("A pointer that reaches a screen edge comes back at the opposite edge")},
    {c.minimizeButton, QStringLiteral("Puts the window away; Vornic goes on working")},
    {c.exitButton, QStringLiteral("Ends Vornic; nothing stays pressed (Ctrl+Q)")},
    {c.keyListView, QStringLiteral("The key list: what each controller button types")},
    {c.addKeyButton, QStringLiteral("Adds an entry for the code in Joy Code; asks for the keys it types")},
    {c.removeKeyButton, QStringLiteral("Removes the selected entry")},
    {c.saveKeyListButton, QStringLiteral("Saves the key list to a .vrn file")},
    {c.loadKeyListButton, QStringLiteral("Loads a key list from a .vrn file")},
    {c.oneClick, QStringLiteral("Each push or press acts once, then waits until the controller is at rest")},
    {c.timerDelay, QStringLiteral("Milliseconds between two looks at the controller")},
    {c.timerDelaySpin, QStringLiteral("Raise or lower the timer delay (Up and Down keys)")},
    {c.timeToWait, QStringLiteral("Kept for the layout's sake: nothing in Vornic reads this value")},
    {c.timeToWaitSpin, QStringLiteral("Raise or lower the time to wait, which nothing reads (Up and Down keys)")},
    {c.activateVornic, QStringLiteral("Switches Vornic on and off")},
    {c.saveThresholdsButton, QStringLiteral("Keeps the four thresholds in your settings")},
    {c.loadThresholdsButton, QStringLiteral("Loads the four thresholds from your settings")},
    {c.calibrationHelpButton, QStringLiteral("How to find the numbers for the four boxes")},
    {c.leftThreshold, QStringLiteral("The Left/Right number with the stick pushed left")},
    {c.rightThreshold, QStringLiteral("The Left/Right number with the stick pushed right")},
    {c.upThreshold, QStringLiteral("The Up/Down number with the stick pushed up")},
    {c.downThreshold, QStringLiteral("The Up/Down number with the stick pushed down")},
    {c.assignToKeyboard, QStringLiteral("The stick types the arrow keys as well")},
    {c.joystickTestButton, QStringLiteral("Shows what the controller reports, live")},
    {c.joystickX, QStringLiteral("The stick's left/right position")},
    {c.joystickY, QStringLiteral("The stick's up/down position")},
    {c.joystickButtons, QStringLiteral("The code of the buttons held: type it where a button code is asked for")},
    {c.saveButtonCodesButton, QStringLiteral("Keeps the five button codes in your settings")},
    {c.loadButtonCodesButton, QStringLiteral("Loads the five button codes from your settings")},
    {c.buttonHelpButton, QStringLiteral("How to change the button codes")},
    {c.leftButtonCode, QStringLiteral("Button code that presses the left mouse button; Enter or a click changes it")},
    {c.middleButtonCode, QStringLiteral("Button code that presses the middle mouse button; Enter or a click changes it")},
    {c.rightButtonCode, QStringLiteral("Button code that presses the right mouse button; Enter or a click changes it")},
    {c.increaseStepCode, QStringLiteral("Button code that raises the step size; Enter or a click changes it")},
    {c.decreaseStepCode, QStringLiteral("Button code that lowers the step size; Enter or a click changes it")},
    {c.joyCode, QStringLiteral("The button code for the next entry that Add makes")},
};
  for (const auto& [control, tip] : toolTips) control->setToolTip(tip);
}
}  // namespace

void MainWindow::buildControls() {
  setFont(dialogFont());
  for (const ControlRow& row : kControlTable) {
    row.build(controls_, row, row.frame ? static_cast<QWidget*>(controls_.*row.frame) : this);
  }
  setSpinRanges(controls_);

  controls_.contactLabel->setText(kContactText);
  showContactLabelAsLink();
  controls_.contactLabel->setCursor(Qt::CrossCursor);
  controls_.joystickTestButton->setText(controller::kActivateTestCaption);
  fitButtonCodes(controls_);

  QListView* keys = controls_.keyListView;
  keys->setModel(&keyList_);
  keys->setSelectionMode(QAbstractItemView::SingleSelection);
  keys->setEditTriggers(QAbstractItemView::NoEditTriggers);
  keys->setUniformItemSizes(true);  // keeps a list of 32,767 entries quick

  // Before any style sheet: a widget with one keeps the font it had then.
  applyWindowScale();
  unpadTinyButtons(controls_);
  nameForScreenReaders(controls_);
  const WindowControls& c = controls_;
  valueAnnouncer_ = new ValueAnnouncer(
      {c.stepSize, c.timerDelay, c.timeToWait, c.joystickX, c.joystickY, c.joystickButtons, c.leftButtonCode,
       c.middleButtonCode, c.rightButtonCode, c.increaseStepCode, c.decreaseStepCode},
      this);
  // The test's readouts change away from the focus: heard as a live region.
  new LiveReadouts({c.joystickX, c.joystickY, c.joystickButtons}, new SpokenNotice(c.joystickTestFrame));
  addToolTips(controls_);

  // The contact label lies under the joystick test frame, seen only above it.
  controls_.contactLabel->lower();
  new FocusRing(this);

  for (const TimerRow& row : kTimerTable) controls_.*row.timer = makeTimer(this, row);
  heartbeat_ = new QTimer(this);
  heartbeat_->setTimerType(Qt::PreciseTimer);
  heartbeat_->setSingleShot(true);
  heartbeat_->setInterval(1);
  // A coarse timer (within 5 %) lets the system bundle these wake-ups with others.
}

// Every place, size and font by the window's scale, so that it keeps its
// proportions at any size; at 1 everything stays as the rows give it.
void MainWindow::applyWindowScale() {
  if (windowScale_ == 1.0) return;
  const auto scaled = [this](int twips) { return qRound(twips * windowScale_ / kTwipsPerPixel); };
  QFont windowFont = font();
  windowFont.setPointSizeF(windowFont.pointSizeF() * windowScale_);
  setFont(windowFont);
  for (const ControlRow& row : kControlTable) {
    auto* control = findChild<QWidget*>(QString::fromLatin1(row.name));
    if (!control) continue;
    control->setGeometry(scaled(row.place.left), scaled(row.place.top), scaled(row.place.width),
                         scaled(row.place.height));
    if (control->testAttribute(Qt::WA_SetFont)) {  // a font of its own, not the window's
      QFont own = control->font();
      own.setPointSizeF(own.pointSizeF() * windowScale_);
      control->setFont(own);
    }
    if (row.look & kSizedToText) control->adjustSize();
  }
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
