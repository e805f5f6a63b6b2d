// The XTest injector against a real X server: what it does is read back through a
// second X connection (pointer, button mask, keymap, keys down) and through a real
// focused Qt line edit.
#include <gtest/gtest.h>

#include "support/case_names.h"
#include "support/own_x_server.h"
#include "support/x_error_proxy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTest>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/input/input.h"
#include "platform/input/xtest/input_xtest.h"
#include "support/failure_words.h"

extern char** environ;

namespace vornic::platform {
namespace {

using vornic::testing::said;

// Processes Qt events until cond holds, for at most two seconds; the result of the
// last look.
template <class Cond>
bool waitUntil(Cond cond) {
  QElapsedTimer clock;
  clock.start();
  while (!cond()) {
    if (clock.elapsed() > 2000) return cond();
    QTest::qWait(10);
  }
  return true;
}

// Records the key presses other than modifiers that reach it, as "Ctrl+Y", "F5", ...
// (in event(), because Tab never gets as far as keyPressEvent).
class KeyRecorder : public QLineEdit {
 public:
  QStringList presses;
  std::vector<quint32> keysyms;  // of the same presses, as the X server sent them

  bool event(QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* press = static_cast<QKeyEvent*>(event);
      const int key = press->key();
      if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt) {
        const auto mods = press->modifiers() & ~Qt::KeypadModifier;
        presses << QKeySequence(QKeyCombination(mods, Qt::Key(key))).toString();
        keysyms.push_back(press->nativeVirtualKey());
      }
    }
    return QLineEdit::event(event);
  }
};

}  // namespace
}  // namespace vornic::platform

// Xlib after Qt: its macros (None, KeyPress, FocusIn, Bool, ...) break Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace vornic::platform {
namespace {

using vornic::testing::said;

// A second connection to the same server, to see what the injector did.
class Observer {
 public:
  Observer() : display_(XOpenDisplay(nullptr)) {}
  ~Observer() {
    if (display_) XCloseDisplay(display_);
  }
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;

  bool connected() const { return display_ != nullptr; }
  Display* display() const { return display_; }

  PointerPosition pointer() const { return query().first; }
  unsigned int buttonMask() const {
    return query().second & (Button1Mask | Button2Mask | Button3Mask);
  }

  void warp(int x, int y) {
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
  }

  // Keycodes that the server has down right now.
  std::vector<int> keysDown() const {
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    std::vector<int> down;
    for (int i = 0; i < 256; ++i) {
      if (keys[i / 8] & (1 << (i % 8))) down.push_back(i);
    }
    return down;
  }

  // Whether any keycode of the server's current keymap carries keysym.
  bool keymapHas(KeySym keysym) const {
    int minKeycode = 0;
    int maxKeycode = 0;
    XDisplayKeycodes(display_, &minKeycode, &maxKeycode);
    int perKeycode = 0;
    KeySym* syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(minKeycode),
                                       maxKeycode - minKeycode + 1, &perKeycode);
    bool found = false;
    for (int i = 0; syms && i < (maxKeycode - minKeycode + 1) * perKeycode; ++i) {
      found = found || syms[i] == keysym;
    }
    if (syms) XFree(syms);
    return found;
  }

  void focus(WId window) {
    XSetInputFocus(display_, static_cast<Window>(window), RevertToParent, CurrentTime);
    XSync(display_, False);
  }

  int screenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
  int screenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

 private:
  std::pair<PointerPosition, unsigned int> query() const {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &winX,
                  &winY, &mask);
    return {PointerPosition{rootX, rootY}, mask};
  }

  Display* display_;
};

std::string describe(PointerPosition p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

class XTestInjectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(observer.connected()) << "no X server on DISPLAY";
    auto made = makeXTestInjector();
    ASSERT_TRUE(made) << said(made.failure());
    injector = std::move(*made);
    center = {observer.screenWidth() / 2, observer.screenHeight() / 2};
  }

  // Whatever a test did, nothing may stay pressed once the injector is gone.
  void TearDown() override {
    injector.reset();
    EXPECT_TRUE(waitUntil([&] { return observer.buttonMask() == 0; }))
        << "buttons still down: " << observer.buttonMask();
    EXPECT_TRUE(waitUntil([&] { return observer.keysDown().empty(); }))
        << "keys still down: " << observer.keysDown().size();
  }

  void placePointer(PointerPosition p) {
    observer.warp(p.x, p.y);
    ASSERT_TRUE(waitUntil([&] { return observer.pointer() == p; }));
  }

  // The server handles our requests in order: once a later move shows, anything
  // sent before it has been handled too.
  void waitForMarkerMove() {
    const PointerPosition before = observer.pointer();
    const std::int32_t step = before.x > 0 ? -1 : 1;
    ASSERT_TRUE(injector->move(step, 0));
    ASSERT_TRUE(waitUntil([&] { return observer.pointer().x == before.x + step; }));
  }

  Observer observer;
  std::unique_ptr<InputInjector> injector;
  PointerPosition center;
};

TEST_F(XTestInjectorTest, RelativeMoveGoesExactlyDxDyPixels) {
  struct Row {
    std::int32_t dx, dy;
  };
  const Row rows[] = {{5, 0}, {0, -7}, {-123, 45}, {1, 1}, {300, -200}, {-1, 0}};
  for (const auto& row : rows) {
    placePointer(center);
    ASSERT_TRUE(injector->move(row.dx, row.dy));
    const PointerPosition expected{center.x + row.dx, center.y + row.dy};
    waitUntil([&] { return observer.pointer() == expected; });
    EXPECT_EQ(describe(observer.pointer()), describe(expected)) << "move " << row.dx << "," << row.dy;
    const std::optional<PointerPosition> reported = injector->pointerPosition();
    ASSERT_TRUE(reported);
    EXPECT_EQ(describe(*reported), describe(expected));
  }
}

TEST_F(XTestInjectorTest, HugeRelativeMoveStopsAtTheEdgeInsteadOfWrapping) {
  // 65541 would read as +5 if it were cut to 16 bits.
  struct Row {
    std::int32_t dx, dy;
    PointerPosition expected;
  };
  const int right = observer.screenWidth() - 1;
  const int bottom = observer.screenHeight() - 1;
  const Row rows[] = {{65541, 0, {right, center.y}},
                      {-65531, 0, {0, center.y}},
                      {0, 65541, {center.x, bottom}}};
  for (const auto& row : rows) {
    placePointer(center);
    ASSERT_TRUE(injector->move(row.dx, row.dy));
    waitUntil([&] { return observer.pointer() == row.expected; });
    EXPECT_EQ(describe(observer.pointer()), describe(row.expected)) << "move " << row.dx << "," << row.dy;
  }
}

TEST_F(XTestInjectorTest, PlacePointerPlacesThePointerAndPointerPositionReadsIt) {
  const int right = observer.screenWidth() - 1;
  const int bottom = observer.screenHeight() - 1;
  struct Row {
    std::int32_t x, y;
    PointerPosition expected;
  };
  const Row rows[] = {
      {100, 200, {100, 200}},
      {0, 0, {0, 0}},
      {right, bottom, {right, bottom}},
      {5000, -40, {right, 0}},
      // would wrap to (10,10) and (100,10) if cut to 16 bits
      {65546, 65546, {right, bottom}},
      {-65436, 10, {0, 10}},
  };
  for (const auto& row : rows) {
    placePointer(center);
    ASSERT_TRUE(injector->placePointer(row.x, row.y));
    waitUntil([&] { return observer.pointer() == row.expected; });
    EXPECT_EQ(describe(observer.pointer()), describe(row.expected)) << "set " << row.x << "," << row.y;
    const std::optional<PointerPosition> reported = injector->pointerPosition();
    ASSERT_TRUE(reported);
    EXPECT_EQ(describe(*reported), describe(row.expected));
  }
}

TEST_F(XTestInjectorTest, HeldButtonShowsInTheServersMaskUntilReleased) {
  struct Row {
    const char* name;
    MouseButton button;
    unsigned int mask;
  };
  const Row rows[] = {
      {"left", MouseButton::Left, Button1Mask},
      {"middle", MouseButton::Middle, Button2Mask},
      {"right", MouseButton::Right, Button3Mask},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(injector->press(row.button));
    EXPECT_TRUE(waitUntil([&] { return observer.buttonMask() == row.mask; }))
        << "mask " << observer.buttonMask();
    // still held while the pointer moves, as while the stick drags
    ASSERT_NO_FATAL_FAILURE(waitForMarkerMove());
    EXPECT_EQ(observer.buttonMask(), row.mask);
    ASSERT_TRUE(injector->release(row.button));
    EXPECT_TRUE(waitUntil([&] { return observer.buttonMask() == 0; }))
        << "mask " << observer.buttonMask();
  }
}

TEST_F(XTestInjectorTest, ReleaseAllLetsGoOfEveryHeldButton) {
  ASSERT_TRUE(injector->press(MouseButton::Left));
  ASSERT_TRUE(injector->press(MouseButton::Middle));
  ASSERT_TRUE(injector->press(MouseButton::Right));
  const unsigned int all = Button1Mask | Button2Mask | Button3Mask;
  ASSERT_TRUE(waitUntil([&] { return observer.buttonMask() == all; }));
  injector->releaseAll();
  EXPECT_TRUE(waitUntil([&] { return observer.buttonMask() == 0; }))
      << "mask " << observer.buttonMask();
  // and the injector still works afterwards
  ASSERT_TRUE(injector->press(MouseButton::Left));
  EXPECT_TRUE(waitUntil([&] { return observer.buttonMask() == Button1Mask; }));
  ASSERT_TRUE(injector->release(MouseButton::Left));
}

TEST_F(XTestInjectorTest, DestroyingTheInjectorLetsGoOfHeldButtons) {
  ASSERT_TRUE(injector->press(MouseButton::Left));
  ASSERT_TRUE(injector->press(MouseButton::Right));
  ASSERT_TRUE(waitUntil([&] { return observer.buttonMask() == (Button1Mask | Button3Mask); }));
  injector.reset();
  EXPECT_TRUE(waitUntil([&] { return observer.buttonMask() == 0; }))
      << "mask " << observer.buttonMask();
}

TEST_F(XTestInjectorTest, ButtonsOutsideTheEnumerationAreRefusedAndSendNothing) {
  const int rows[] = {-1, 3, 6, 128, 0x8000};
  placePointer(center);
  for (const int value : rows) {
    EXPECT_FALSE(injector->press(static_cast<MouseButton>(value))) << "button " << value;
    EXPECT_FALSE(injector->release(static_cast<MouseButton>(value))) << "button " << value;
  }
  ASSERT_NO_FATAL_FAILURE(waitForMarkerMove());
  EXPECT_EQ(observer.buttonMask(), 0u);
  EXPECT_EQ(describe(observer.pointer()), describe(PointerPosition{center.x - 1, center.y}));
}

// A move is not waited on; an error the server sends for it later still lets
// go of what is held, with nothing else asked of the injector meanwhile.
TEST(XTestLateErrors, AnErrorForAMoveThatArrivesLaterReleasesTheHeldButton) {
  Observer observer;
  ASSERT_TRUE(observer.connected()) << "no X server on DISPLAY";
  int xtestMajor = 0;
  int ignored = 0;
  ASSERT_TRUE(XQueryExtension(observer.display(), "XTEST", &xtestMajor, &ignored, &ignored));
  const std::string display = std::getenv("DISPLAY");
  vornic::testing::XErrorProxy proxy(display, xtestMajor);
  ASSERT_FALSE(proxy.name().empty()) << "the proxy display did not start";
  setenv("DISPLAY", proxy.name().c_str(), 1);
  auto made = makeXTestInjector();
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(made) << said(made.failure());
  std::unique_ptr<InputInjector> injector = std::move(*made);

  ASSERT_TRUE(injector->press(MouseButton::Left));
  ASSERT_TRUE(waitUntil([&] { return observer.buttonMask() == Button1Mask; }));
  proxy.failNextMove();
  EXPECT_TRUE(injector->move(1, 0)) << "the move waited for the server's answer";
  EXPECT_TRUE(waitUntil([&] { return proxy.errorsSent() == 1; }));
  EXPECT_TRUE(waitUntil([&] { return observer.buttonMask() == 0; })) << "mask " << observer.buttonMask();

  // and it goes on working
  ASSERT_TRUE(injector->press(MouseButton::Right));
  EXPECT_TRUE(waitUntil([&] { return observer.buttonMask() == Button3Mask; }));
  ASSERT_TRUE(injector->release(MouseButton::Right));
  EXPECT_TRUE(waitUntil([&] { return observer.buttonMask() == 0; }));
}

TEST(XTestInjectorSetup, NoDisplayGivesNoInjectorAndAReason) {
  const char* saved = std::getenv("DISPLAY");
  const std::string display = saved ? saved : "";
  struct Row {
    const char* display;  // nullptr: unset
    const char* reasonMentions;
  };
  // A display number that nothing listens on: no socket for it.
  const Row rows[] = {{":4242", ":4242"}, {"", "DISPLAY"}, {nullptr, "DISPLAY"}};
  ASSERT_NE(access("/tmp/.X11-unix/X4242", F_OK), 0);
  for (const auto& row : rows) {
    if (row.display) {
      setenv("DISPLAY", row.display, 1);
    } else {
      unsetenv("DISPLAY");
    }
    const auto injector = makeXTestInjector();
    ASSERT_FALSE(injector) << (row.display ? row.display : "(unset)");
    const std::string whyNot = said(injector.failure());
    EXPECT_NE(whyNot.find(row.reasonMentions), std::string::npos) << whyNot;
  }
  setenv("DISPLAY", display.c_str(), 1);
}

TEST(XTestInjectorSetup, ServerWithoutXTestGivesNoInjectorAndAReason) {
  vornic::testing::OwnXServer server({"-tst"});  // -tst: without XTEST
  if (!server.started()) GTEST_SKIP() << "Xvfb cannot be started here";
  ASSERT_FALSE(server.name().empty()) << "Xvfb did not report its display";
  const std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", server.name().c_str(), 1);
  const auto injector = makeXTestInjector();
  setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_FALSE(injector);
  const std::string whyNot = said(injector.failure());
  EXPECT_NE(whyNot.find("XTEST"), std::string::npos) << whyNot;
  EXPECT_NE(whyNot.find(server.name()), std::string::npos) << whyNot;
}

// A focused line edit that the injector types into.
class XTestTypingTest : public XTestInjectorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(XTestInjectorTest::SetUp());
    edit.resize(300, 40);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // No window manager under Xvfb: give the window the input focus directly.
    observer.focus(edit.winId());
    ASSERT_TRUE(waitUntil([&] { return edit.hasFocus(); })) << "the line edit got no focus";
  }

  void TearDown() override {
    XTestInjectorTest::TearDown();
    edit.hide();
  }

  // Waits for the text to arrive, then compares.
  void expectText(const std::string& expected) {
    const QString wanted = QString::fromStdString(expected);
    waitUntil([&] { return edit.text() == wanted; });
    EXPECT_EQ(edit.text().toStdString(), expected);
  }

  KeyRecorder edit;
};

struct TypingRow {
  const char* keys;
  const char* expected;
  KeySym lacking = NoSymbol;  // a keysym the keymap lacks, typed through a spare keycode
};

void PrintTo(const TypingRow& row, std::ostream* os) { *os << '"' << row.keys << '"'; }

class XTestTyping : public XTestTypingTest, public ::testing::WithParamInterface<TypingRow> {};

TEST_P(XTestTyping, ArrivesInTheFocusedLineEdit) {
  const auto& row = GetParam();
  if (row.lacking != NoSymbol) {
    ASSERT_FALSE(observer.keymapHas(row.lacking)) << "this keymap has the character already";
  }
  ASSERT_TRUE(injector->typeKeys(row.keys));
  expectText(row.expected);
  if (row.lacking != NoSymbol) {
    injector.reset();
    EXPECT_FALSE(observer.keymapHas(row.lacking)) << "the borrowed keycode was not given back";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Strings, XTestTyping,
    ::testing::Values(
        TypingRow{"ab{LEFT}X", "aXb"}, TypingRow{"+a", "A"},
        TypingRow{"A!", "A!"},  // on the shifted level: Shift is added
        TypingRow{"+(ab)c", "ABc"}, TypingRow{"abc{BS}", "ab"},
        TypingRow{"abc{LEFT 2}{DEL}", "ac"}, TypingRow{"ab{HOME}x{END}y", "xaby"},
        TypingRow{"{a 3}", "aaa"}, TypingRow{"{+}{^}{%}{~}{(}{)}{{}{}}{[}{]}", "+^%~(){}[]"},
        TypingRow{"abc^ax", "x"},  // Ctrl+A selects all, x replaces it
        TypingRow{"abc+{HOME}{DEL}z", "z"},
        // lent under their own keysym names, not the Unicode ones
        TypingRow{"é", "é", XK_eacute}, TypingRow{"€", "€", XK_EuroSign},
        TypingRow{"ж", "ж", XK_Cyrillic_zhe}, TypingRow{"жaж€ж", "жaж€ж", XK_Cyrillic_zhe},
        TypingRow{"+é", "É", XK_eacute},
        // more distinct characters than lent slots: slots are reused once the
        // line edit has answered a ping
        TypingRow{"абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯαβγδεζηθικλμνξοπρστυφχψω",
                  "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯαβγδεζηθικλμνξοπρστυφχψω",
                  XK_Cyrillic_a}),
    [](const ::testing::TestParamInfo<TypingRow>& row) {
      // Keys such as "é" or "ж" leave no letters to name a case by: the row number does.
      return vornic::testing::caseName(row.param.keys) + "_" + std::to_string(row.index);
    });

TEST_F(XTestTypingTest, ModifiersReachTheWindowWithTheirKey) {
  ASSERT_TRUE(injector->typeKeys("%x^y+{F5}^+{LEFT}"));
  const QStringList expected{QKeySequence(Qt::ALT | Qt::Key_X).toString(),
                             QKeySequence(Qt::CTRL | Qt::Key_Y).toString(),
                             QKeySequence(Qt::SHIFT | Qt::Key_F5).toString(),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left).toString()};
  waitUntil([&] { return edit.presses.size() >= expected.size(); });
  EXPECT_EQ(edit.presses.join(' ').toStdString(), expected.join(' ').toStdString());
}

TEST_F(XTestTypingTest, EveryNamedKeyArrivesAsItsKeysym) {
  struct Row {
    const char* keys;
    KeySym keysym;
  };
  // Caps Lock and Num Lock twice each, so that they end as they were.
  const Row rows[] = {
      {"{BS}", XK_BackSpace}, {"{BREAK}", XK_Break}, {"{CAPSLOCK}", XK_Caps_Lock},
      {"{CAPSLOCK}", XK_Caps_Lock}, {"{DEL}", XK_Delete}, {"{DOWN}", XK_Down},
      {"{END}", XK_End}, {"{ENTER}", XK_Return}, {"~", XK_Return}, {"{ESC}", XK_Escape},
      {"{HELP}", XK_Help}, {"{HOME}", XK_Home}, {"{INS}", XK_Insert}, {"{LEFT}", XK_Left},
      {"{NUMLOCK}", XK_Num_Lock}, {"{NUMLOCK}", XK_Num_Lock}, {"{PGDN}", XK_Next},
      {"{PGUP}", XK_Prior}, {"{PRTSC}", XK_Print}, {"{RIGHT}", XK_Right},
      {"{SCROLLLOCK}", XK_Scroll_Lock}, {"{TAB}", XK_Tab}, {"{UP}", XK_Up},
      {"{ADD}", XK_KP_Add}, {"{SUBTRACT}", XK_KP_Subtract}, {"{MULTIPLY}", XK_KP_Multiply},
      {"{DIVIDE}", XK_KP_Divide}, {"{F1}", XK_F1}, {"{F2}", XK_F2}, {"{F3}", XK_F3},
      {"{F4}", XK_F4}, {"{F5}", XK_F5}, {"{F6}", XK_F6}, {"{F7}", XK_F7}, {"{F8}", XK_F8},
      {"{F9}", XK_F9}, {"{F10}", XK_F10}, {"{F11}", XK_F11}, {"{F12}", XK_F12},
      {"{F13}", XK_F13}, {"{F14}", XK_F14}, {"{F15}", XK_F15}, {"{F16}", XK_F16},
  };
  std::string keys;
  std::string expected;
  for (const auto& row : rows) {
    keys += row.keys;
    expected += std::string(XKeysymToString(row.keysym)) + " ";
  }
  ASSERT_TRUE(injector->typeKeys(keys));
  waitUntil([&] { return edit.keysyms.size() >= std::size(rows); });
  std::string arrived;
  for (const auto keysym : edit.keysyms) {
    const char* name = XKeysymToString(keysym);
    arrived += std::string(name ? name : "?") + " ";
  }
  EXPECT_EQ(arrived, expected);
}

TEST_F(XTestTypingTest, RejectedStringSendsNothing) {
  const char* rejected[] = {"ab{BOGUS}", "ab{", "ab+", "ab\xff", "{a 1000}"};
  for (const char* keys : rejected) {
    EXPECT_FALSE(injector->typeKeys(keys)) << keys;
  }
  // Keys arrive in order: had anything been sent, it would precede the z.
  ASSERT_TRUE(injector->typeKeys("z"));
  expectText("z");
  EXPECT_EQ(edit.presses.join(' ').toStdString(), "Z");
}

}  // namespace
}  // namespace vornic::platform
