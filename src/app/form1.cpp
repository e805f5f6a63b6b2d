/*
 * Builds the main window with its controls and ties them to the joystick polling, input injection,
 * settings store and key-list files. The constructor creates the controls, connects their signals
 * and then hands their pointers to the polling objects, so the widgets' own texts and ticks are
 * the working state. Form1_Load later fills the device list and measures the screen. Long work
 * calls back into DoEvents, which can run other handlers in the middle of a handler; fileBusy_,
 * stop_ and link_.closing exist for that. Closing the window raises the stop flags before it stops
 * the timers.
 */
#include "app/form1.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "app/button_prompts.h"
#include "app/dialogs.h"
#include "app/icon.h"
#include "app/screen.h"
#include "emulation/edge_warp.h"
#include "persistence/keylist_file.h"
#include "persistence/numbers.h"
#include "persistence/settings.h"

namespace vornic::app {

const QString Form1::kContactText = QStringLiteral(
    "Questions, ideas or trouble with Vornic? Ask the Vornic developers on the Vornic web "
    "page: click here to open it.");
const QString Form1::kCalibrationHelp = QStringLiteral(
    "After you start the test, move the joystick left and write the number you see in the left "
    "label up in the left text box. Do the same for right/up/down.");
const QString Form1::kButtonHelp = QStringLiteral("Click the labels with the numbers to change value");
const QString Form1::kPointerPlacementNotice = QStringLiteral(
    "\"Mouse warp\" cannot work in this session: Vornic moves the pointer here through a "
    "virtual input device, which cannot learn or set where the pointer is.");

namespace {
const QString kSettingsSaved = QStringLiteral("Settings Saved!");
const QString kKeyPrompt = QStringLiteral("Please enter character/key:");
const QString kKeyTaken = QStringLiteral("You already configured that key!");
const QString kCodeTaken = QStringLiteral("You already used that joy code!");

// Turns a layout rectangle in twips into pixels. Each of the four numbers is divided on its own as
// an integer and loses its remainder, so edges that meet in twips can end up a pixel apart.
QRect twips(int left, int top, int width, int height) {
  return {left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
          height / kTwipsPerPixel};
}

// Gives a new widget its name, position and tab number, and returns it with its own type so that
// creation and assignment fit on one line. The tab number is only stored as a property here;
// applyTabOrder reads it once all the widgets exist.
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
  return l;
}

void bordered(QLabel* l) {
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setLineWidth(1);
}

void centred(QLabel* l) { l->setAlignment(Qt::AlignHCenter | Qt::AlignTop); }

ClickLabel* clickLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                       int tab) {
  auto* l = place(new ClickLabel(parent), name, geometry, tab);
  // The codes shown in these labels can be replaced by text from the settings store, so they are
  // drawn as plain text and a stray tag is shown as typed, not as formatting.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setText(caption);
  return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                    int tab) {
  auto* b = place(new QPushButton(caption, parent), name, geometry, tab);
  b->setAutoDefault(false);
  return b;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& caption, QRect geometry, int tab,
                 bool ticked = false) {
  auto* c = place(new QCheckBox(caption, parent), name, geometry, tab);
  c->setChecked(ticked);
  return c;
}

QLineEdit* textBox(QWidget* parent, const char* name, QRect geometry, int tab) {
  return place(new QLineEdit(parent), name, geometry, tab);
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption, QRect geometry, int tab) {
  return place(new QGroupBox(caption, parent), name, geometry, tab);
}

// Returns the timer stopped; whoever needs it starts it. Precise timing matters because the
// intervals are only a few milliseconds, and Qt's default coarse timers are allowed to drift.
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
  // The families above are tried in order. The hint counts only when none of them is installed,
  // and then steers the choice to another sans-serif font.
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(8.25);
  // Arial runs a little wider than the old bitmap font: narrow it to the same
  // line lengths so that no caption wraps or clips.
  f.setStretch(94);
  return f;
}

QFont underlinedSansSerif() {
  QFont f = dialogFont();
  f.setUnderline(true);
  return f;
}
}  // namespace

// Remembers whether the latest press was the left button. Pressing another button before the
// release clears the mark, so a mixed press does not count as a click.
void ClickLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

// A click needs a left press and a left release that both fall on the label. Qt sends the release
// here even when the pointer has moved away, so the position is tested and dragging off the label
// cancels the click.
void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  // The mark is cleared before the signal goes out, because a slot may open a dialog and handle
  // further mouse events before it returns.
  pressed_ = false;
  event->accept();
  if (click) emit clicked();
}

SpinScrollBar::SpinScrollBar(int lowest, int highest, int arrowStep, int initial, QWidget* parent)
    : QScrollBar(Qt::Vertical, parent) {
  // The range has to come before the value: a new scroll bar runs from 0 to 99 and would cut a
  // start value of 1000 down to 99.
  setRange(lowest, highest);
  setSingleStep(arrowStep);
  // Page steps move by one whatever the arrow step is, so values between the arrow stops can be
  // reached: from 51 a page step gives 52, where an arrow step of 50 gives 101.
  setPageStep(1);
  setValue(initial);
  setInvertedAppearance(true);  // the highest value at the top
  // Scroll bars take no focus by default, and applyTabOrder leaves out widgets without focus; this
  // line puts the spinner in the tab chain.
  setFocusPolicy(Qt::StrongFocus);
  // A scroll bar's upper arrow lowers its value; a spin button's raises it. The
  // position may be adjusted here before the value is taken from it.
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
    int step = 0;
    switch (action) {
      case SliderSingleStepSub: step = singleStep(); break;
      case SliderSingleStepAdd: step = -singleStep(); break;
      case SliderPageStepSub: step = pageStep(); break;
      case SliderPageStepAdd: step = -pageStep(); break;
      // Dragging and jumps to either end keep the position that the base class has worked out.
      default: return;
    }
    // value() is still the old value here, so the step is counted from it and replaces the move
    // the base class had prepared. With a range of 1 to 1000 and a step of 50, going up from 1
    // gives 51, going up from 951 gives 1000 and not 1001, and going down from 1 stays at 1.
    setSliderPosition(std::clamp(value() + step, minimum(), maximum()));
  });
}

// The link is set up before any control exists, so its callbacks look up Combo1 when they are
// called and report -1 while there is none. They capture this window, and so must not be called
// after it is gone.
Form1::Form1(Form1Services services, QWidget* parent)
    : QWidget(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      services_(services),
      link_(
          services.joystick, [this] { return Combo1 ? Combo1->currentIndex() : -1; },
          [this](bool processPending) { return DoEvents(processPending); },
          [this] { idleUntilNextEvent(); }) {
  link_.yieldsWatched = false;  // until a test sets a yield hook
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Vornic v4.0"));
  setWindowIcon(vornicIcon());
  setFixedSize(5640 / kTwipsPerPixel, 7230 / kTwipsPerPixel);
  // The font is set before the controls are built, because Label19 is sized to its text while it
  // is being created and the underlined fonts start from the same base.
  setFont(dialogFont());
  buildControls();
  wireEvents();
  applyTabOrder();

  // Both polling objects receive the control pointers as they are at this moment, so they can only
  // be made after buildControls. The timer connections made in wireEvents reach them through the
  // members at each timeout, and no timer runs before this point.
  directionPoll_ = std::make_unique<emulation::DirectionPoll>(
      link_, services_.input,
      emulation::DirectionControls{Text1, Text2, Text3, Text4, Label2, Check1, Check4, Check6});
  buttonPoll_ = std::make_unique<emulation::ButtonPoll>(
      link_, services_.input,
      emulation::ButtonControls{Check1, Check3, Check6, Label13, Label15, Label17, Label21, Label23,
                                VScroll1, &keyList_});
  testControls_ = {Command2, Timer3, Label9, Label10, Label18};
}

Form1::~Form1() = default;

void Form1::buildControls() {
  QWidget* w = this;
  Check1 = check(w, "Check1", QStringLiteral("Activate Mouse"), twips(0, 0, 1815, 255), 0);
  Label19 = label(w, "Label19", QStringLiteral("Steps:"), twips(1920, 0, 450, 195), 35);
  // Wrapping is turned off before the size is taken, so the label grows to one full line instead
  // of folding inside its drawn width.
  Label19->setWordWrap(false);
  Label19->adjustSize();  // sized to its text
  // The caption repeats the start value of VScroll1 because the signals are connected only after
  // the controls are built, so the first value does not reach the label by itself. Label28 and
  // Label26 are paired with VScroll3 and VScroll2 in the same way; change both numbers together.
  Label2 = label(w, "Label2", QStringLiteral("4"), twips(2400, 0, 855, 255), 4);
  bordered(Label2);
  VScroll1 = place(new SpinScrollBar(kStepMin, kStepMax, 1, 4, w), "VScroll1", twips(3240, 0, 135, 255), 5);
  Check3 = check(w, "Check3", QStringLiteral("Activate Keyboard"), twips(3480, 0, 2055, 255), 42);
  Combo1 = place(new QComboBox(w), "Combo1", twips(0, 360, 3375, 315), 2);
  Combo1->setEditable(false);

  // The label runs from 840 to 4695 twips and Frame1 starts at 1680, so the strip from 840 to 1680
  // is what can be seen and clicked.
  Label1 = clickLabel(w, "Label1", kContactText, twips(0, 840, 3375, 3855), 3);
  Label1->setFont(underlinedSansSerif());
  QPalette blue = Label1->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  Label1->setPalette(blue);
  Label1->setCursor(Qt::CrossCursor);

  Frame1 = frame(w, "Frame1", QStringLiteral("Joystick test:"), twips(0, 1680, 3375, 3495), 6);
  Frame2 = frame(w, "Frame2", QStringLiteral("Assign joy buttons to mouse buttons:"),
                 twips(0, 5280, 3375, 1095), 20);
  Check2 = check(w, "Check2", QStringLiteral("Mouse warp"), twips(0, 6480, 3375, 255), 41);
  Command9 = button(w, "Command9", QStringLiteral("Minimize"), twips(0, 6720, 3375, 255), 40);
  Command1 = button(w, "Command1", QStringLiteral("Exit"), twips(0, 6960, 3375, 255), 1);
  Frame3 = frame(w, "Frame3", QStringLiteral("Keys Available:"), twips(3480, 360, 2055, 2775), 43);
  Command10 = button(w, "Command10", QStringLiteral("Add"), twips(3480, 3240, 735, 255), 44);
  Command11 = button(w, "Command11", QStringLiteral("Remove"), twips(4200, 3240, 735, 255), 45);
  Command12 = button(w, "Command12", QStringLiteral("S"), twips(5040, 3240, 255, 255), 58);
  Command13 = button(w, "Command13", QStringLiteral("L"), twips(5280, 3240, 255, 255), 59);
  Check6 = check(w, "Check6", QStringLiteral("One click"), twips(3480, 3600, 2055, 255), 57, true);
  Label27 = label(w, "Label27", QStringLiteral("Timer delay:"), twips(3480, 6240, 975, 255), 54);
  Label28 = label(w, "Label28", QStringLiteral("1"), twips(4560, 6240, 855, 255), 55);
  bordered(Label28);
  centred(Label28);
  VScroll3 = place(new SpinScrollBar(1, 1000, 50, 1, w), "VScroll3", twips(5400, 6240, 135, 255), 56);
  Label25 = label(w, "Label25", QStringLiteral("Time to wait:"), twips(3480, 6600, 975, 255), 51);
  Label26 = label(w, "Label26", QStringLiteral("1000"), twips(4560, 6600, 855, 255), 52);
  bordered(Label26);
  centred(Label26);
  VScroll2 = place(new SpinScrollBar(1, 30000, 100, 1000, w), "VScroll2", twips(5400, 6600, 135, 255), 53);
  Check5 = check(w, "Check5", QStringLiteral("Activate Vornic!"), twips(3480, 6960, 2055, 255), 50);

  // "Joystick test:"
  QWidget* f1 = Frame1;
  Command5 = button(f1, "Command5", QStringLiteral("Save"), twips(2160, 0, 495, 255), 31);
  Command6 = button(f1, "Command6", QStringLiteral("Load"), twips(2640, 0, 495, 255), 32);
  Command3 = button(f1, "Command3", QStringLiteral("?"), twips(3120, 0, 135, 255), 26);
  Label3 = label(f1, "Label3", QStringLiteral("Left:"), twips(120, 240, 375, 255), 8);
  Text1 = textBox(f1, "Text1", twips(720, 240, 2535, 285), 12);
  Label4 = label(f1, "Label4", QStringLiteral("Right:"), twips(120, 600, 1455, 255), 9);
  Text2 = textBox(f1, "Text2", twips(720, 600, 2535, 285), 13);
  Label5 = label(f1, "Label5", QStringLiteral("Up:"), twips(120, 960, 1575, 255), 10);
  Text3 = textBox(f1, "Text3", twips(720, 960, 2535, 285), 14);
  Label6 = label(f1, "Label6", QStringLiteral("Down:"), twips(120, 1320, 2055, 255), 11);
  Text4 = textBox(f1, "Text4", twips(720, 1320, 2535, 285), 15);
  Check4 = check(f1, "Check4", QStringLiteral("Assign to keyboard"), twips(120, 1680, 3015, 255), 49);
  Command2 = button(f1, "Command2", controller::kActivateTestCaption, twips(120, 2040, 3135, 255), 7);
  Label7 = label(f1, "Label7", QStringLiteral("Left/Right"), twips(120, 2400, 1455, 255), 16);
  centred(Label7);
  Label7->setFont(underlinedSansSerif());
  Label8 = label(f1, "Label8", QStringLiteral("Up/Down"), twips(1680, 2400, 1575, 255), 17);
  centred(Label8);
  Label8->setFont(underlinedSansSerif());
  Label9 = label(f1, "Label9", QString(), twips(90, 2760, 1365, 255), 18);
  bordered(Label9);
  centred(Label9);
  Label10 = label(f1, "Label10", QString(), twips(1920, 2760, 1335, 255), 19);
  bordered(Label10);
  centred(Label10);
  Label11 = label(f1, "Label11", QStringLiteral("Button:"), twips(120, 3120, 1095, 255), 27);
  Label18 = label(f1, "Label18", QString(), twips(720, 3120, 2535, 255), 28);
  bordered(Label18);

  // "Assign joy buttons to mouse buttons:"
  QWidget* f2 = Frame2;
  Command7 = button(f2, "Command7", QStringLiteral("S"), twips(2880, 0, 135, 255), 33);
  Command8 = button(f2, "Command8", QStringLiteral("L"), twips(3000, 0, 135, 255), 34);
  Command4 = button(f2, "Command4", QStringLiteral("?"), twips(3120, 0, 135, 255), 30);
  Label12 = label(f2, "Label12", QStringLiteral("Left:"), twips(120, 360, 375, 255), 21);
  Label13 = clickLabel(f2, "Label13", QStringLiteral("1"), twips(600, 360, 255, 255), 29);
  Label14 = label(f2, "Label14", QStringLiteral("Middle:"), twips(1080, 360, 495, 255), 22);
  Label15 = clickLabel(f2, "Label15", QStringLiteral("2"), twips(1680, 360, 255, 255), 23);
  Label16 = label(f2, "Label16", QStringLiteral("Right:"), twips(2160, 360, 495, 255), 24);
  Label17 = clickLabel(f2, "Label17", QStringLiteral("4"), twips(2760, 360, 255, 255), 25);
  Label20 = label(f2, "Label20", QStringLiteral("Increase steps:"), twips(120, 720, 1095, 255), 36);
  Label21 = clickLabel(f2, "Label21", QStringLiteral("128"), twips(1320, 720, 255, 255), 37);
  Label22 = label(f2, "Label22", QStringLiteral("Decrease steps:"), twips(1680, 720, 1215, 255), 38);
  Label23 = clickLabel(f2, "Label23", QStringLiteral("64"), twips(2880, 720, 255, 255), 39);
  for (QLabel* code : {static_cast<QLabel*>(Label13), static_cast<QLabel*>(Label15),
                       static_cast<QLabel*>(Label17), static_cast<QLabel*>(Label21),
                       static_cast<QLabel*>(Label23)}) {
    bordered(code);
    // Undoes the wrapping set by clickLabel: a code is one number and has to stay on a single line
    // in its narrow box.
    code->setWordWrap(false);
  }

  // "Keys Available:"
  QWidget* f3 = Frame3;
  List1 = place(new QListView(f3), "List1", twips(120, 360, 1815, 2010), 46);
  // The view shows the same model that buttonPoll_ is given, so adding, removing or loading keys
  // reaches the list on screen and the polling together, with no copy to keep in step.
  List1->setModel(&keyList_);
  List1->setSelectionMode(QAbstractItemView::SingleSelection);
  List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List1->setUniformItemSizes(true);  // keeps a list of 32,767 entries quick
  Label24 = label(f3, "Label24", QStringLiteral("Joy Code:"), twips(120, 2400, 855, 255), 48);
  Text5 = textBox(f3, "Text5", twips(960, 2400, 975, 285), 47);

  // The tiny buttons would clip their one letter inside a style's padding.
  for (QPushButton* small : {Command3, Command4, Command7, Command8, Command12, Command13}) {
    small->setStyleSheet(QStringLiteral("padding: 0px;"));
  }

  // The contact label lies under the joystick test frame, seen only above it.
  Label1->lower();

  // The 1 ms of Timer1 and Timer2 matches the start value of VScroll3, which sets their interval
  // from then on.
  Timer1 = timer(this, "Timer1", 1);
  Timer2 = timer(this, "Timer2", 1);
  Timer3 = timer(this, "Timer3", 5);
  Timer4 = timer(this, "Timer4", 50);
  // Serves idleUntilNextEvent only: it has no slot, and its expiry is just an event that ends a
  // wait.
  heartbeat_ = new QTimer(this);
  heartbeat_->setTimerType(Qt::PreciseTimer);
  heartbeat_->setSingleShot(true);
  heartbeat_->setInterval(1);
}

void Form1::wireEvents() {
  // The handlers of Check5 and Check2 flip the timers from their present state and do not read the
  // tick, so they need exactly one call for each change; toggled gives that.
  connect(Check5, &QCheckBox::toggled, this, [this] { Check5_Click(); });
  connect(Check2, &QCheckBox::toggled, this, [this] { Check2_Click(); });
  connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Label1, &ClickLabel::clicked, this, [this] { Label1_Click(); });
  connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
  connect(VScroll2, &QScrollBar::valueChanged, this, [this] { VScroll2_Change(); });
  connect(VScroll3, &QScrollBar::valueChanged, this, [this] { VScroll3_Change(); });

  const std::vector<QLabel*> mouseGroup{Label13, Label15, Label17};
  // Lists the other labels of the mouse group, whose codes a new code is compared with. For
  // Label13 that is Label15 and Label17; the two step labels form a pair of their own below.
  auto partnersOf = [mouseGroup](QLabel* self) {
    std::vector<QLabel*> partners;
    std::copy_if(mouseGroup.begin(), mouseGroup.end(), std::back_inserter(partners),
                 [self](QLabel* l) { return l != self; });
    return partners;
  };
  for (ClickLabel* code : {Label13, Label15, Label17}) {
    // The helper is captured by value, with its own copy of the group, because the connection
    // outlives this function.
    connect(code, &ClickLabel::clicked, this, [this, code, partnersOf] {
      promptForButtonCode(services_.dialogs, code, partnersOf(code), kMouseButtonPrompt,
                          kMouseConflict, stop_);
    });
  }
  connect(Label21, &ClickLabel::clicked, this, [this] {
    promptForButtonCode(services_.dialogs, Label21, {Label23}, kIncreasePrompt, kStepsConflict, stop_);
  });
  connect(Label23, &ClickLabel::clicked, this, [this] {
    promptForButtonCode(services_.dialogs, Label23, {Label21}, kDecreasePrompt, kStepsConflict, stop_);
  });

  connect(Command2, &QPushButton::clicked, this, [this] { controller::Command2_Click(testControls_); });
  connect(Timer3, &QTimer::timeout, this, [this] { controller::Timer3_Timer(link_, testControls_); });
  connect(Timer2, &QTimer::timeout, this, [this] { directionPoll_->Timer2_Timer(); });
  connect(Timer1, &QTimer::timeout, this, [this] { buttonPoll_->Timer1_Timer(); });
  connect(Timer4, &QTimer::timeout, this, [this] { Timer4_Timer(); });

  connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
  connect(Command10, &QPushButton::clicked, this, [this] { Command10_Click(); });
  connect(Command11, &QPushButton::clicked, this, [this] { Command11_Click(); });
  // A view gets a new selection model whenever its model is set, so this connection has to come
  // after setModel in buildControls and would be lost if the model were set again.
  connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { List1_Click(); });
  connect(Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
  connect(Command13, &QPushButton::clicked, this, [this] { Command13_Click(); });

  // "Exit" ends the program, as a button of that name is expected to.
  connect(Command1, &QPushButton::clicked, this, [this] { close(); });
}

void Form1::applyTabOrder() {
  std::vector<std::pair<int, QWidget*>> order;
  // The search goes down into the frames, so one numbering covers the whole window. It also finds
  // the inner parts of compound widgets, which carry no tab number and are skipped, as are plain
  // labels, which take no focus.
  for (QWidget* child : findChildren<QWidget*>()) {
    const QVariant tab = child->property("tabIndex");
    if (tab.isValid() && child->focusPolicy() != Qt::NoFocus) order.emplace_back(tab.toInt(), child);
  }
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Links each widget to the one before it: Check1 (0), then Command1 (1), then Combo1 (2), and so
  // on. Starting at 1 also makes an empty or single-entry list do nothing.
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1].second, order[i].second);
}

// The hook runs on each call, even when no events are to be processed. The result is true only if
// the dispatcher handled something. Any handler may have run by the time this returns, including
// the one that closes the window, so callers must not assume that the state is unchanged.
bool Form1::DoEvents(bool processPending) {
  if (yieldHook_) yieldHook_();
  if (!processPending) return false;
  // The dispatcher, unlike QCoreApplication::processEvents, says whether it ran anything.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

void Form1::idleUntilNextEvent() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return;
  // The wait below sleeps until some event arrives, which could take long on a quiet desktop. The
  // heartbeat bounds it to about 1 ms, so a polling loop gets control back.
  heartbeat_->start();
  dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // If another event ended the wait, the heartbeat is still pending and would wake the loop once
  // more for nothing.
  heartbeat_->stop();
}

// Only raises flags and interrupts nothing: work that is still on the call stack ends when it next
// looks at them.
void Form1::requestStop() {
  stop_ = true;
  link_.closing = true;
}

// Exit and the title bar's close button both arrive here. The window can be closed from events run
// inside a poll or a file operation, so the flags are raised first for the code still underneath,
// and then the timers are stopped so that no new round begins.
void Form1::closeEvent(QCloseEvent* event) {
  requestStop();
  for (QTimer* t : {Timer1, Timer2, Timer3, Timer4}) t->stop();
  event->accept();
}

// ---- Start-up ----

void Form1::Form1_Load() {
  // Entries are added in the order they were found, so the row chosen in Combo1, which link_ asks
  // for, is also the position in this list. With no device the box stays empty and the row is -1.
  const std::vector<std::string> entries =
      controller::enumerateDevices(services_.joystick, DeviceCaps_, [this] { DoEvents(); });
  for (const std::string& entry : entries) Combo1->addItem(QString::fromStdString(entry));
  if (Combo1->count() > 0) Combo1->setCurrentIndex(0);

  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect size = screen->geometry();
  // Twips for one pixel at the screen's logical resolution. The pixel size times this factor is
  // the axis in twips, and measureScreenAxis is given both. If it returns nothing, or there is no
  // screen, the stored size stays as it was.
  const double perPixelX = kTwipsPerInch / screen->logicalDotsPerInchX();
  const double perPixelY = kTwipsPerInch / screen->logicalDotsPerInchY();
  if (const auto w = measureScreenAxis(size.width() * perPixelX, perPixelX)) ScreenWidthPx_ = *w;
  if (const auto h = measureScreenAxis(size.height() * perPixelY, perPixelY)) ScreenHeightPx_ = *h;
}

// ---- Window actions ----

void Form1::noticeIfInjectionImpossible(bool switchingOn) {
  // At most one of the two notices can appear in a call: this one needs working input and the one
  // below needs input that is unavailable. Each has its own flag and is shown once per window, and
  // only on switching on.
  if (switchingOn && !sessionNoticeShown_ && services_.input.available() &&
      !services_.input.sessionNotice().empty()) {
    // The flag is set before the box opens, so if events are handled while it is up, they cannot
    // bring up the same notice again.
    sessionNoticeShown_ = true;
    services_.dialogs.messageBox(QString::fromStdString(services_.input.sessionNotice()));
  }
  if (!switchingOn || injectionNoticeShown_ || services_.input.available()) return;
  injectionNoticeShown_ = true;
  services_.dialogs.messageBox(
      QStringLiteral("Vornic cannot move the pointer, press mouse buttons or type keys on this "
                     "display: %1. The joystick test still works.")
          .arg(QString::fromStdString(services_.input.unavailableReason())));
}

void Form1::Check5_Click() {
  for (QTimer* t : {Timer1, Timer2}) {
    if (t->isActive()) {
      t->stop();
    } else {
      t->start();
    }
  }
  for (QWidget* w : std::initializer_list<QWidget*>{Text1, Text2, Text3, Text4, Command2}) {
    w->setEnabled(!w->isEnabled());
  }
  // Timer1 speaks for both timers, which were flipped together above; its state after the flip
  // tells whether this click switched polling on.
  noticeIfInjectionImpossible(Timer1->isActive());
}

void Form1::Check2_Click() {
  if (Timer4->isActive()) {
    Timer4->stop();
  } else {
    Timer4->start();
  }
  noticeIfInjectionImpossible(Timer4->isActive());
  // Tested after the general notice because it needs working input: a display that input cannot
  // reach gets the message about that, not this one. A session notice and this one can follow each
  // other in a single click.
  if (Timer4->isActive() && !pointerNoticeShown_ && services_.input.available() &&
      !services_.input.canPlacePointer()) {
    pointerNoticeShown_ = true;
    services_.dialogs.messageBox(kPointerPlacementNotice);
  }
}

// Adds the minimized flag and keeps the other state flags.
void Form1::Command9_Click() { setWindowState(windowState() | Qt::WindowMinimized); }

void Form1::Command3_Click() { services_.dialogs.messageBox(kCalibrationHelp); }

void Form1::Command4_Click() { services_.dialogs.messageBox(kButtonHelp); }

void Form1::Label1_Click() { services_.dialogs.openUrl(QUrl(QStringLiteral(VORNIC_HOME_URL))); }

void Form1::VScroll1_Change() { Label2->setText(QString::number(VScroll1->value())); }

void Form1::VScroll2_Change() { Label26->setText(QString::number(VScroll2->value())); }

void Form1::VScroll3_Change() {
  const int delay = VScroll3->value();
  Label28->setText(QString::number(delay));
  for (QTimer* t : {Timer1, Timer2}) {
    t->stop();
    t->setInterval(delay);
    t->start();
  }
}

void Form1::Timer4_Timer() {
  // The namespace has to be written out: the bare name would find this member function again.
  emulation::Timer4_Timer(services_.input, ScreenWidthPx_, ScreenHeightPx_, CursorPoint_);
}

// ---- Settings store ----

namespace {
// The section keeps equal keys apart: "Left" and "Right" are stored both for the joystick
// directions and for the mouse buttons.
const QString kDirections = QStringLiteral("Directions");
const QString kButtons = QStringLiteral("Buttons");
}  // namespace

// One stored value: its key and the text of the control that holds it. An absent
// key reads as empty, or, where keepWhenAbsent, as the control's own text.
struct StoredText {
  QString key;
  // Both functions hold a plain pointer to the control, so a StoredText may be used only while the
  // window's controls exist.
  std::function<QString()> get;
  std::function<void(const QString&)> set;
  bool keepWhenAbsent = false;
};

namespace {
// Works for text boxes and labels alike, since both have text() and setText(), so one save routine
// and one load routine serve both groups.
template <typename Control>
StoredText stored(const char* key, Control* control, bool keepWhenAbsent = false) {
  return {QString::fromLatin1(key), [control] { return control->text(); },
          [control](const QString& text) { control->setText(text); }, keepWhenAbsent};
}
}  // namespace

// Takes the texts from the controls as they stand, without checking them. An empty text from
// commit() means success; otherwise it is the reason shown to the user.
void Form1::saveSettings(const QString& section, const std::vector<StoredText>& values) {
  auto& store = services_.settings;
  for (const StoredText& v : values) store.write(section, v.key, v.get());
  // Checked after writing: a failure must not be reported as success.
  const QString problem = store.commit();
  services_.dialogs.messageBox(problem.isEmpty()
                                   ? kSettingsSaved
                                   : QStringLiteral("The settings were not saved: %1").arg(problem));
}

void Form1::loadSettings(const QString& section, const std::vector<StoredText>& values) {
  auto& store = services_.settings;
  // A store that cannot be read ends the load before any control is touched. Without this test,
  // each absent value would read as empty and wipe what the user has typed.
  if (const QString problem = store.readProblem(); !problem.isEmpty()) {
    services_.dialogs.messageBox(QStringLiteral("The settings could not be read: %1").arg(problem));
    return;
  }
  // Read everything first, then change the controls.
  std::vector<QString> texts;
  for (const StoredText& v : values) {
    // With no stored "ISteps", Label21 keeps its present text, such as 128; with no stored "Left",
    // the matching control is emptied.
    texts.push_back(store.read(section, v.key, v.keepWhenAbsent ? v.get() : QString()));
  }
  for (std::size_t i = 0; i < values.size(); ++i) values[i].set(texts[i]);
}

std::vector<StoredText> Form1::directionSettings() const {
  return {stored("Left", Text1), stored("Right", Text2), stored("Up", Text3), stored("Down", Text4)};
}

std::vector<StoredText> Form1::buttonSettings() const {
  return {stored("Left", Label13), stored("Middle", Label15), stored("Right", Label17),
          stored("ISteps", Label21, true), stored("DSteps", Label23, true)};
}

void Form1::Command5_Click() { saveSettings(kDirections, directionSettings()); }
void Form1::Command6_Click() { loadSettings(kDirections, directionSettings()); }
void Form1::Command7_Click() { saveSettings(kButtons, buttonSettings()); }
void Form1::Command8_Click() { loadSettings(kButtons, buttonSettings()); }

// ---- Key list ----

int Form1::selectedKeyRow() const {
  // Gives the first selected row, or -1 when nothing is selected, which callers must test before
  // they use it as an index.
  const QModelIndexList rows = List1->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

void Form1::Command10_Click() {
  // The limit is tested before the prompt, so the user is not asked for a key that cannot be
  // stored.
  if (keyList_.count() >= persistence::KeyListModel::kMaxEntries) {
    services_.dialogs.messageBox(
        QStringLiteral("The key list is full: it holds at most %1 entries.")
            .arg(persistence::KeyListModel::kMaxEntries));
    return;
  }
  const QString answer = services_.dialogs.inputBox(kKeyPrompt);
  // The code stays a double until the tests are done, so a number too large for 32 bits reaches
  // the range check as typed instead of overflowing on the way.
  const double code = persistence::LeadingNumber(Text5->text());
  // Rows are checked from the top and the first clash decides the message: a joy code already used
  // in row 0 is reported even if the same key stands in row 1.
  for (int row = 0; row < keyList_.count(); ++row) {
    if (keyList_.text(row) == answer) {
      services_.dialogs.messageBox(kKeyTaken);
      return;
    }
    // A double holds each 32-bit whole number exactly, so comparing for equality is sound here.
    if (code == static_cast<double>(keyList_.joyCode(row))) {
      services_.dialogs.messageBox(kCodeTaken);
      return;
    }
  }
  const std::optional<std::int32_t> rounded = persistence::roundToInt32(code);
  // For 3000000000, which is above 2147483647, there is no rounded value; the user is told and the
  // list stays as it is.
  if (!rounded) {
    services_.dialogs.messageBox(
        QStringLiteral("The joy code \"%1\" is too large: a joy code is a whole number from "
                       "-2147483648 to 2147483647. Nothing was added.")
            .arg(Text5->text()));
    return;
  }
  keyList_.append(answer, *rounded);
}

void Form1::Command11_Click() {
  if (fileBusy_) return;
  // The row is fetched before the selection is cleared, as afterwards it would read as -1.
  const int row = selectedKeyRow();
  if (row < 0) return;
  // A single-selection view would select a neighbour of the removed row and so
  // rewrite the joy code box: leave nothing selected and the box as it is.
  List1->selectionModel()->clear();
  keyList_.removeAt(row);
}

void Form1::List1_Click() {
  const int row = selectedKeyRow();
  // Clearing the selection also leads here, with row -1; the box then keeps its text, which
  // Command11_Click relies on.
  if (row >= 0) Text5->setText(QString::number(keyList_.joyCode(row)));
}

// ---- Key-list files ----

void Form1::setKeyListEditable(bool editable) {
  // Used around saving and loading, during which DoEvents can deliver clicks: the list and the
  // buttons that change it or start another file operation are locked for that time.
  for (QWidget* w : std::initializer_list<QWidget*>{Command10, Command11, Command12, Command13, List1}) {
    w->setEnabled(editable);
  }
}

void Form1::Command12_Click() {
  if (fileBusy_) return;
  CommonDialog1_.FileName = services_.dialogs.saveFileName(CommonDialog1_.Filter);
  // An empty name, as after a cancelled dialog, ends the action before anything is locked.
  if (CommonDialog1_.FileName.isEmpty()) return;
  fileBusy_ = true;
  setKeyListEditable(false);
  const persistence::FileResult result =
      persistence::saveKeyListFile(CommonDialog1_.FileName, keyList_.entries(), [this] { DoEvents(); });
  // The lock is lifted before a failure is reported, so the window is usable again whichever way
  // the save ended.
  setKeyListEditable(true);
  fileBusy_ = false;
  if (!result.ok) services_.dialogs.messageBox(result.error);
}

void Form1::Command13_Click() {
  if (fileBusy_) return;
  CommonDialog1_.FileName = services_.dialogs.openFileName(CommonDialog1_.Filter);
  if (CommonDialog1_.FileName.isEmpty()) return;
  fileBusy_ = true;
  setKeyListEditable(false);
  const persistence::LoadResult result =
      persistence::loadKeyListFile(CommonDialog1_.FileName, [this] { DoEvents(); });
  // The list is replaced in one step and only after a successful read, so a file that fails to
  // load leaves the present keys in place.
  if (result.ok) keyList_.replaceAll(result.list.entries);
  setKeyListEditable(true);
  fileBusy_ = false;
  if (!result.ok) {
    services_.dialogs.messageBox(result.error);
  } else if (result.list.leftOut > 0) {
    services_.dialogs.messageBox(
        QStringLiteral("The file holds more entries than a key list can: the first %1 were loaded "
                       "and %2 were left out.")
            .arg(result.list.entries.size())
            .arg(result.list.leftOut));
  }
}

}  // namespace vornic::app
