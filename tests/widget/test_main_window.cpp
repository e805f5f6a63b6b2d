// The window right after start: every control where it was designed, with its
// caption, value, enabled state and tab order; the window's frame and timers.
#include <QAccessible>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <cstdio>
#include <limits>
#include <optional>
#include <QScrollBar>
#include <QtTest/QTest>
#include <array>
#include <bit>

#include "app/screen.h"
#include "support/case_names.h"
#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

// Looks up the controls of a freshly loaded window and compares them with the values they were
// designed to have. The table of ControlRow entries drives two tests, which find each widget by
// object name: one checks its class, parent, geometry, tab number and caption, the other its
// accessible name. Other tests reach widgets through the pointers in form->controls(), or search
// the window's children when a rule covers a whole group. captionRoom measures how much space a
// caption needs, and the fitting test compares that with the space available. Tests that depend on
// fonts, focus or stacking show the window and wait until it is exposed before they look at it.
struct ControlRow {
  const char* name;
  const char* className;
  // An empty string is compared like any other caption, so the text boxes and result labels listed
  // with "" must start out empty. Only nullptr skips the comparison.
  const char* caption;  // nullptr: not compared (text boxes, the contact label)
  int left, top, width, height;  // twips, relative to the window or frame
  int tab;
  // Object name of the direct parent. It also fixes the origin of left and top: Text1 at 720, 240
  // is measured from the corner of Frame1, not of the window.
  const char* parent;
};

// name, class, caption, left, top, width, height, tab, parent
const ControlRow kControls[] = {
    {"Check1", "vornic::app::WholeBoxCheckBox", "Activate Mouse", 0, 0, 1815, 255, 0, "Form1"},
    {"Label2", "QLabel", "4", 2400, 0, 855, 255, 4, "Form1"},
    {"VScroll1", "vornic::app::SpinScrollBar", nullptr, 3240, 0, 135, 255, 5, "Form1"},
    {"Check3", "vornic::app::WholeBoxCheckBox", "Activate Keyboard", 3480, 0, 2055, 255, 42, "Form1"},
    {"Combo1", "QComboBox", nullptr, 0, 360, 3375, 315, 2, "Form1"},
    {"Label1", "vornic::app::ClickLabel", nullptr, 0, 840, 3375, 3855, 3, "Form1"},
    {"Frame1", "QGroupBox", "Joystick test:", 0, 1680, 3375, 3495, 6, "Form1"},
    {"Frame2", "QGroupBox", "Assign joy buttons to mouse buttons:", 0, 5280, 3375, 1095, 20, "Form1"},
    {"Check2", "vornic::app::WholeBoxCheckBox", "Mouse warp", 0, 6480, 3375, 255, 41, "Form1"},
    {"Command9", "QPushButton", "Minimize", 0, 6720, 3375, 255, 40, "Form1"},
    {"Command1", "QPushButton", "Exit", 0, 6960, 3375, 255, 1, "Form1"},
    {"Frame3", "QGroupBox", "Keys Available:", 3480, 360, 2055, 2775, 43, "Form1"},
    {"Command10", "QPushButton", "Add", 3480, 3240, 735, 255, 44, "Form1"},
    {"Command11", "QPushButton", "Remove", 4200, 3240, 735, 255, 45, "Form1"},
    {"Command12", "QPushButton", "S", 5040, 3240, 255, 255, 58, "Form1"},
    {"Command13", "QPushButton", "L", 5280, 3240, 255, 255, 59, "Form1"},
    {"Check6", "vornic::app::WholeBoxCheckBox", "One click", 3480, 3600, 2055, 255, 57, "Form1"},
    {"Label27", "QLabel", "Timer delay:", 3480, 6240, 975, 255, 54, "Form1"},
    {"Label28", "QLabel", "1", 4560, 6240, 855, 255, 55, "Form1"},
    {"VScroll3", "vornic::app::SpinScrollBar", nullptr, 5400, 6240, 135, 255, 56, "Form1"},
    {"Label25", "QLabel", "Time to wait:", 3480, 6600, 975, 255, 51, "Form1"},
    {"Label26", "QLabel", "1000", 4560, 6600, 855, 255, 52, "Form1"},
    {"VScroll2", "vornic::app::SpinScrollBar", nullptr, 5400, 6600, 135, 255, 53, "Form1"},
    {"Check5", "vornic::app::WholeBoxCheckBox", "Activate Vornic!", 3480, 6960, 2055, 255, 50, "Form1"},
    {"Command5", "QPushButton", "Save", 2160, 0, 495, 255, 31, "Frame1"},
    {"Command6", "QPushButton", "Load", 2640, 0, 495, 255, 32, "Frame1"},
    {"Command3", "QPushButton", "?", 3120, 0, 135, 255, 26, "Frame1"},
    {"Label3", "QLabel", "Left:", 120, 240, 375, 255, 8, "Frame1"},
    {"Text1", "QLineEdit", "", 720, 240, 2535, 285, 12, "Frame1"},
    {"Label4", "QLabel", "Right:", 120, 600, 1455, 255, 9, "Frame1"},
    {"Text2", "QLineEdit", "", 720, 600, 2535, 285, 13, "Frame1"},
    {"Label5", "QLabel", "Up:", 120, 960, 1575, 255, 10, "Frame1"},
    {"Text3", "QLineEdit", "", 720, 960, 2535, 285, 14, "Frame1"},
    {"Label6", "QLabel", "Down:", 120, 1320, 2055, 255, 11, "Frame1"},
    {"Text4", "QLineEdit", "", 720, 1320, 2535, 285, 15, "Frame1"},
    {"Check4", "vornic::app::WholeBoxCheckBox", "Assign to keyboard", 120, 1680, 3015, 255, 49, "Frame1"},
    {"Command2", "QPushButton", "Activate Joystick Test", 120, 2040, 3135, 255, 7, "Frame1"},
    {"Label7", "QLabel", "Left/Right", 120, 2400, 1455, 255, 16, "Frame1"},
    {"Label8", "QLabel", "Up/Down", 1680, 2400, 1575, 255, 17, "Frame1"},
    {"Label9", "QLabel", "", 90, 2760, 1365, 255, 18, "Frame1"},
    {"Label10", "QLabel", "", 1920, 2760, 1335, 255, 19, "Frame1"},
    {"Label11", "QLabel", "Button:", 120, 3120, 1095, 255, 27, "Frame1"},
    {"Label18", "QLabel", "", 720, 3120, 2535, 255, 28, "Frame1"},
    {"Command7", "QPushButton", "S", 2880, 0, 135, 255, 33, "Frame2"},
    {"Command8", "QPushButton", "L", 3000, 0, 135, 255, 34, "Frame2"},
    {"Command4", "QPushButton", "?", 3120, 0, 135, 255, 30, "Frame2"},
    {"Label12", "QLabel", "Left:", 120, 360, 375, 255, 21, "Frame2"},
    {"Label13", "vornic::app::ClickLabel", "1", 600, 360, 255, 255, 29, "Frame2"},
    {"Label14", "QLabel", "Middle:", 1080, 360, 495, 255, 22, "Frame2"},
    {"Label15", "vornic::app::ClickLabel", "2", 1680, 360, 255, 255, 23, "Frame2"},
    {"Label16", "QLabel", "Right:", 2160, 360, 495, 255, 24, "Frame2"},
    {"Label17", "vornic::app::ClickLabel", "4", 2760, 360, 255, 255, 25, "Frame2"},
    {"Label20", "QLabel", "Increase steps:", 120, 720, 1095, 255, 36, "Frame2"},
    {"Label21", "vornic::app::ClickLabel", "128", 1320, 720, 255, 255, 37, "Frame2"},
    {"Label22", "QLabel", "Decrease steps:", 1680, 720, 1215, 255, 38, "Frame2"},
    {"Label23", "vornic::app::ClickLabel", "64", 2880, 720, 255, 255, 39, "Frame2"},
    {"List1", "vornic::app::FocusFramedListView", nullptr, 120, 360, 1815, 2010, 46, "Frame3"},
    {"Label24", "QLabel", "Joy Code:", 120, 2400, 855, 255, 48, "Frame3"},
    {"Text5", "QLineEdit", "", 960, 2400, 975, 285, 47, "Frame3"},
};

// The caption lives in a different property for each kind of widget, so the casts pick the right
// getter. QAbstractButton covers push buttons and check boxes alike, and a line edit gives its
// content. Other kinds yield an empty string, so their rows need nullptr as caption unless empty
// is what is meant.
QString captionOf(QWidget* w) {
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return {};
}

// Googletest creates a new fixture object for each test and calls SetUp first, so the test bodies
// can use form straight away without loading it themselves.
class WindowAtStart : public FormTest {
 protected:
  void SetUp() override { load(); }
};

// Label19 has no row here, because its size follows its text instead of a designed box; it has a
// test of its own. The tab numbers in the table run from 0 to 59 without repeats, and 35 is the
// one number no row uses.
TEST_F(WindowAtStart, EveryControlHasItsDesignedKindCaptionPlaceAndTab) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* w = form->findChild<QWidget*>(QString::fromLatin1(row.name));
    // An assertion that ends the test, because the lines below dereference the pointer.
    ASSERT_NE(w, nullptr);
    // The exact class is compared, not just a base class: a plain QCheckBox in place of a
    // WholeBoxCheckBox fails here, although captionOf would treat both the same.
    EXPECT_STREQ(w->metaObject()->className(), row.className);
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(row.parent));
    // One pixel is 15 twips, as at 96 dots per inch (1440 / 96). Every measure in the table is a
    // multiple of 15, so the integer division drops nothing: Check1, 1815 by 255 twips, must be
    // 121 by 17 pixels. A new row should keep to such multiples.
    EXPECT_EQ(w->geometry(), QRect(row.left / 15, row.top / 15, row.width / 15, row.height / 15));
    EXPECT_EQ(w->property("tabIndex").toInt(), row.tab);
    if (row.caption) {
      EXPECT_EQ(captionOf(w), QString::fromUtf8(row.caption));
    }
  }
}

// A screen reader must have something to say for every control, and a value
// label or a one-letter button must not be spoken as its bare value.
TEST_F(WindowAtStart, EveryControlHasASpokenNameThatIsNotItsValue) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* w = form->findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(w, nullptr);
    QAccessibleInterface* spokenBy = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(spokenBy, nullptr);
    const QString spoken = spokenBy->text(QAccessible::Name);
    EXPECT_FALSE(spoken.trimmed().isEmpty());
    // Rejects names of a single character, such as the "S", "L" and "?" on the small buttons.
    EXPECT_GT(spoken.size(), 1) << spoken.toStdString();
    bool isNumber = false;
    // Longer values pass the length check, so names that parse as a whole number are refused too:
    // "128" or "1000" fails, while a name with words in it leaves isNumber false.
    spoken.toLongLong(&isNumber);
    EXPECT_FALSE(isNumber) << spoken.toStdString();
  }
}

TEST_F(WindowAtStart, StepsCaptionIsSizedToItsTextAtItsDesignedPlace) {
  auto* l = form->findChild<QLabel*>("Label19");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->text(), "Steps:");
  EXPECT_EQ(l->pos(), QPoint(1920 / 15, 0));
  // The size hint depends on the font, so the expected size is asked from the label itself and not
  // written down in pixels.
  EXPECT_EQ(l->size(), l->sizeHint());
}

TEST_F(WindowAtStart, ValuesChecksAndEnabledStatesAreTheDesignedOnes) {
  EXPECT_EQ(form->controls().stepSize->text(), "4");
  EXPECT_EQ(form->controls().timerDelay->text(), "1");
  EXPECT_EQ(form->controls().timeToWait->text(), "1000");
  // Each of these three scroll bars must start at the number its label shows above: 4, 1 and 1000.
  // Changing one starting value means changing both.
  EXPECT_EQ(form->controls().stepSizeSpin->value(), 4);
  EXPECT_EQ(form->controls().timerDelaySpin->value(), 1);
  EXPECT_EQ(form->controls().timeToWaitSpin->value(), 1000);
  for (QCheckBox* box : {form->controls().activateMouse, form->controls().mouseWarp, form->controls().activateKeyboard,
                         form->controls().assignToKeyboard, form->controls().activateVornic}) {
    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
  }
  // The one check box that starts out checked, which is why it is kept out of the loop above.
  EXPECT_TRUE(form->controls().oneClick->isChecked());
  for (QWidget* w :
       std::initializer_list<QWidget*>{form->controls().leftThreshold, form->controls().rightThreshold, form->controls().upThreshold,
                                       form->controls().downThreshold, form->controls().joystickTestButton}) {
    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  }
  EXPECT_EQ(form->keyList().count(), 0);
  // A value-initialised reading is the expected start state, so the snapshot must still equal an
  // empty one; the pointer position below is compared in the same way.
  EXPECT_EQ(form->link().snapshot, platform::ControllerReading{});
  EXPECT_EQ(form->cursorPoint(), platform::PointerPosition{});
  EXPECT_EQ(form->fileDialog().filter, "Vornic files (*.vrn)|*.vrn");
  EXPECT_TRUE(form->fileDialog().fileName.isEmpty());
}

// A row of the control table that names the wrong member leaves another member
// empty, unnoticed until that control is used. The struct holds nothing but
// control pointers, so it is looked at as an array of them.
TEST_F(WindowAtStart, EveryMemberOfTheControlsIsBuilt) {
  // The count comes from the size of the struct, so a newly added pointer member is covered
  // without touching this test. A member that is not a pointer would break the reading as an
  // array.
  constexpr std::size_t kMembers = sizeof(app::WindowControls) / sizeof(const void*);
  // bit_cast compiles only if both types have the same size and are trivially copyable. Index i is
  // then the position of the member in the declaration of the struct, which is what the failure
  // message reports.
  const auto members = std::bit_cast<std::array<const void*, kMembers>>(form->controls());
  for (std::size_t i = 0; i < kMembers; ++i) {
    EXPECT_NE(members[i], nullptr) << "member " << i << " (from 0) of WindowControls is not built";
  }
}

TEST_F(WindowAtStart, TimersAreOffWithTheirDesignedIntervalsAndPrecise) {
  const std::pair<const char*, int> timers[] = {
      {"Timer1", 1}, {"Timer2", 1}, {"Timer3", 5}, {"Timer4", 50}};
  for (const auto& [name, interval] : timers) {
    auto* t = form->findChild<QTimer*>(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_FALSE(t->isActive()) << name;
    EXPECT_EQ(t->interval(), interval) << name;
    // A QTimer is coarse by default and may then drift by some percent, so the precise type has to
    // be set explicitly on each timer.
    EXPECT_EQ(t->timerType(), Qt::PreciseTimer) << name;
  }
}

TEST_F(WindowAtStart, IsAFixedOrdinaryWindowTitledWithItsVersionAndIcon) {
  EXPECT_EQ(form->windowTitle(), "Vornic v4.0");
  EXPECT_EQ(form->size(), QSize(376, 482));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  const Qt::WindowFlags flags = form->windowFlags();
  // The type bits are compared as a whole, because Qt::Dialog and Qt::Tool contain the Qt::Window
  // bit as well and would pass a simple bit test.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(form->windowIcon().isNull());
  EXPECT_TRUE(form->windowIcon().availableSizes().contains(QSize(32, 32)));
}

TEST_F(WindowAtStart, ContactAndHeadingLabelsUseTheirDesignedLook) {
  const QLabel* contact = form->controls().contactLabel;
  EXPECT_EQ(contact->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_EQ(contact->cursor().shape(), Qt::CrossCursor);
  EXPECT_FALSE(contact->text().isEmpty());
  for (const QLabel* l : std::initializer_list<const QLabel*>{form->controls().contactLabel, form->controls().leftRightCaption,
                                                              form->controls().upDownCaption}) {
    EXPECT_TRUE(l->font().underline()) << l->objectName().toStdString();
  }
  EXPECT_TRUE(form->controls().timerDelay->alignment() & Qt::AlignHCenter);
  EXPECT_TRUE(form->controls().joystickX->alignment() & Qt::AlignHCenter);
  EXPECT_FALSE(form->controls().joystickButtons->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(form->controls().stepSize->frameShape(), QFrame::Panel);
  EXPECT_EQ(form->controls().leftCaption->frameShape(), QFrame::NoFrame);
}

// A QLabel defaults to Qt::AutoText, which guesses from the content whether it is rich text, so
// each label needs the plain format set explicitly.
TEST_F(WindowAtStart, EveryLabelShowsItsCaptionAsPlainText) {
  for (QLabel* l : form->findChildren<QLabel*>()) {
    EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
  }
  // A code read back from the settings store is shown as written, markup and all:
  // a label that took it for rich text would show a bold "1" in far less room.
  const QString stored = "<b>1</b>";
  // The value has to be in the settings before the click, since click() runs the connected slots
  // before it returns.
  settings.values[{"Buttons", "Left"}] = stored;
  form->controls().loadButtonCodesButton->click();
  const QLabel* code = form->controls().leftButtonCode;
  ASSERT_EQ(code->text(), stored);
  // text() returns the stored string in either format, so the equality above cannot show how it is
  // drawn. The width can: a label that interpreted the tags would ask for the room of one bold
  // digit, not of all eight characters.
  EXPECT_GE(code->sizeHint().width(), code->fontMetrics().horizontalAdvance(stored));
}

// How much room a control's caption needs, against the room its designed box
// gives: whole, on one line unless the control wraps it, never clipped.
struct CaptionRoom {
  QString caption;
  QSize needed;
  QSize available;
};

// Gives nothing for an empty label or for a kind of widget not handled here, and the caller skips
// those. visibleHeight is used for labels alone; buttons, check boxes and group boxes take their
// room from the style or from their own size.
std::optional<CaptionRoom> captionRoom(QWidget* w, int visibleHeight) {
  if (auto* l = qobject_cast<QLabel*>(w)) {
    if (l->text().isEmpty()) return std::nullopt;
    // A wrapping label may take more lines where its box is tall enough for them.
    const QSize needed = l->wordWrap() ? QSize(l->width(), l->heightForWidth(l->width()))
                                       : l->sizeHint();
    // For a wrapping label the needed width is its own width, so only the height can be too large.
    // A label that does not wrap can fail in either direction.
    return CaptionRoom{l->text(), needed, {l->width(), visibleHeight}};
  }
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    // initFrom copies the general state such as rectangle, font metrics and palette, but not the
    // text, so that is filled in by hand. The style then tells which part of the button is left
    // for its contents inside the border.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    return CaptionRoom{b->text(), b->fontMetrics().size(Qt::TextSingleLine, b->text()), contents.size()};
  }
  if (auto* c = qobject_cast<QCheckBox*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(c);
    opt.text = c->text();
    // The contents rectangle leaves out the indicator, so the caption is measured against the
    // space beside the box and not against the full width.
    const QRect contents = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
    return CaptionRoom{c->text(), c->fontMetrics().size(Qt::TextSingleLine, c->text()), contents.size()};
  }
  if (auto* g = qobject_cast<QGroupBox*>(w)) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    // The style lays out the title according to the sub-controls and the alignment named in the
    // option, so both are set before it is asked for the label rectangle.
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    opt.textAlignment = g->alignment();
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    const int needed = g->fontMetrics().horizontalAdvance(g->title());
    // The needed width is the left offset of the title plus the full length of its text, held
    // against the width of the whole group box. The height is the same on both sides, so the width
    // alone decides.
    return CaptionRoom{g->title(), {label.left() + needed, label.height()}, {g->width(), label.height()}};
  }
  return std::nullopt;
}

TEST_F(WindowAtStart, EveryCaptionFitsItsBoxWithTheFontsOfThisDesktop) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  int checked = 0;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    // The tabIndex property marks the designed controls. findChildren also returns widgets Qt
    // creates inside others, such as the viewport of the list, and those are passed over.
    if (!w->property("tabIndex").isValid()) continue;
    // The frame below covers all of the contact label but its top band.
    const int visible = w == form->controls().contactLabel ? form->controls().joystickTestFrame->y() - w->y() : w->height();
    // The contact label starts at 840 / 15 = 56 and the frame at 1680 / 15 = 112, so 56 pixels of
    // its 257 can be seen, and its text has to fit in those.
    const std::optional<CaptionRoom> room = captionRoom(w, visible);
    if (!room) continue;
    ++checked;
    EXPECT_LE(room->needed.width(), room->available.width())
        << w->objectName().toStdString() << " \"" << room->caption.toStdString() << "\" in "
        << QFontInfo(w->font()).family().toStdString();
    EXPECT_LE(room->needed.height(), room->available.height())
        << w->objectName().toStdString() << " \"" << room->caption.toStdString() << "\" in "
        << QFontInfo(w->font()).family().toStdString();
  }
  // Guards against a loop that passes because it skipped everything. The table alone holds 46
  // captions that count here, including the contact label.
  EXPECT_GE(checked, 40) << "the captions were not found";
}

TEST_F(WindowAtStart, TabGoesThroughTheFocusableControlsInDesignedOrder) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  std::vector<std::pair<int, QWidget*>> expected;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    // Tests the single TabFocus bit, so StrongFocus and WheelFocus qualify while ClickFocus does
    // not.
    if (w->property("tabIndex").isValid() && w->focusPolicy() & Qt::TabFocus) {
      expected.emplace_back(w->property("tabIndex").toInt(), w);
    }
  }
  // findChildren follows the object tree, which is not the tab order, so the list is sorted by tab
  // number before it serves as the expectation.
  std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
  ASSERT_GT(expected.size(), 20u);
  EXPECT_EQ(expected.front().second, form->controls().activateMouse);
  QWidget* w = expected.front().second;
  for (std::size_t i = 1; i < expected.size(); ++i) {
    // The focus chain also contains widgets that Tab does not stop at, such as captions, so the
    // walk steps on until it meets one that accepts Tab. The chain is a ring and holds at least
    // the controls collected above, so the inner loop ends.
    w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
    EXPECT_EQ(w, expected[i].second) << "after tab " << expected[i - 1].first;
  }
}

TEST_F(WindowAtStart, TheJoystickTestFrameCoversTheLowerPartOfTheContactLabel) {
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  // y = 60 lies in the band from 56 to 111 where the label is not covered.
  EXPECT_EQ(form->childAt(QPoint(100, 60)), form->controls().contactLabel);
  // 1700 / 15 is 113 in whole numbers, so this looks at y = 143, 31 pixels into the frame. childAt
  // returns the innermost child, and by the table Text1 lies at that point, so the check is only
  // that the label is not what is found.
  QWidget* below = form->childAt(QPoint(100, 1700 / 15 + 30));
  EXPECT_NE(below, form->controls().contactLabel);
  // A click in the covered part hits the frame and opens nothing.
  QTest::mouseClick(form.get(), Qt::LeftButton, {}, QPoint(200, 1680 / 15 + 40));
  EXPECT_TRUE(dialogs.urls.empty());
  // The point is relative to the label, and y = 20 is within its 56 visible pixels.
  QTest::mouseClick(form->controls().contactLabel, Qt::LeftButton, {}, QPoint(50, 20));
  // Must hold before front() is called, which is undefined on an empty container.
  ASSERT_EQ(dialogs.urls.size(), 1u);
  EXPECT_TRUE(dialogs.urls.front().isValid());
  EXPECT_TRUE(dialogs.messages.empty());
}

// ---- At any size: the desktop's font, a small screen at a large scale ----

struct ScaleCase {
  const char* what;
  double fontPoints;
  app::PixelSize available;
  double scale;
};

const app::PixelSize kDesigned{376, 482};
const app::PixelSize kRoomy{1920, 1080};
const app::PixelSize kFrame{16, 48};

const ScaleCase kScaleCases[] = {
    {"the design's own font", 8.25, kRoomy, 1.0},
    {"a font a point larger stays at the design", 9.0, kRoomy, 1.0},
    {"a smaller font never shrinks the window", 7.0, kRoomy, 1.0},
    {"eleven points: a quarter larger", 11.0, kRoomy, 1.25},
    {"sixteen points: three quarters larger", 16.0, kRoomy, 1.75},
    {"sixteen points on a laptop: as large as fits", 16.0, {1366, 738}, (738.0 - 48) / 482},
    {"the design on a laptop at 150 %: reduced to fit", 8.25, {910, 485}, (485.0 - 48) / 482},
    {"a width that is the tighter bound", 16.0, {400, 1080}, (400.0 - 16) / 376},
    {"no font size known", std::numeric_limits<double>::quiet_NaN(), kRoomy, 1.0},
    {"no screen known", 16.0, {0, 0}, 1.75},
};

class WindowScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(WindowScale, FollowsTheDesktopsFontAndStaysInsideTheScreen) {
  const ScaleCase& c = GetParam();
  EXPECT_NEAR(app::windowScale(c.fontPoints, kDesigned, c.available, kFrame), c.scale, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowScale, ::testing::ValuesIn(kScaleCases), NamedByWhat());

// Run on the widget tier's screen, and again (tests/CMakeLists.txt) on a
// 1366x768 laptop screen at 150 % and a 1280x800 one at 200 %.
struct FontCase {
  const char* what;
  double points;  // 0: the desktop's own
};

class WindowOnThisScreen : public FormTest, public ::testing::WithParamInterface<FontCase> {
 protected:
  void SetUp() override {
    desktopFont_ = QApplication::font();
    if (GetParam().points > 0) {
      QFont larger = desktopFont_;
      larger.setPointSizeF(GetParam().points);
      QApplication::setFont(larger);
    }
  }
  void TearDown() override {
    form.reset();
    QApplication::setFont(desktopFont_);
  }

 private:
  QFont desktopFont_;
};

TEST_P(WindowOnThisScreen, ShowsEveryControlInsideTheAvailableAreaInItsDesignedProportions) {
  load();
  const QRect area = form->screen()->availableGeometry();
  std::printf("available %dx%d, scale %.3f, window %dx%d\n", area.width(), area.height(), form->windowScale(),
              form->width(), form->height());
  // Placed as the program places it: at the centre of the available area.
  form->move(area.center() - QPoint(form->width() / 2, form->height() / 2));
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  EXPECT_TRUE(area.contains(form->frameGeometry())) << "the window reaches past the screen";
  EXPECT_NEAR(double(form->width()) / form->height(), 376.0 / 482.0, 0.01) << "the window lost its proportions";
  const double scale = form->windowScale();
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* w = form->findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(w, nullptr);
    const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
    EXPECT_TRUE(area.contains(onScreen)) << "at " << onScreen.x() << "," << onScreen.y() << " "
                                         << onScreen.width() << "x" << onScreen.height();
    // Each place and size by the same scale: at most a pixel of rounding off.
    EXPECT_NEAR(w->x(), row.left * scale / 15, 1.0);
    EXPECT_NEAR(w->y(), row.top * scale / 15, 1.0);
    EXPECT_NEAR(w->width(), row.width * scale / 15, 1.0);
    EXPECT_NEAR(w->height(), row.height * scale / 15, 1.0);
    EXPECT_EQ(w->property("tabIndex").toInt(), row.tab);
  }
  // A larger desktop font makes a larger window where the screen has room.
  if (GetParam().points >= 16 && area.height() >= 482 * 1.25 + 48) {
    EXPECT_GE(scale, 1.25);
  }
  EXPECT_NEAR(form->font().pointSizeF(), app::kDesignFontPoints * scale, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Fonts, WindowOnThisScreen,
                         ::testing::Values(FontCase{"the desktop's font", 0}, FontCase{"sixteen points", 16}),
                         NamedByWhat());

}  // namespace
}  // namespace vornic::testing
