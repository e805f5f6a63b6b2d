// Takes a screenshot of the window as the X server shows it, in a light or a
// dark palette, for the documentation. Usage (on an X display; QT_SCALE_FACTOR
// for other scales, POINTS for the desktop's font size):
//   vornic_window_screenshot light|dark FILE.png [POINTS]
#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QtTest/QTest>
#include <cstdio>

#include "app/main_window.h"
#include "support/fake_joystick.h"
#include "support/recording_injector.h"
#include "support/doubles.h"

namespace {
QPalette darkPalette() {
  QPalette p;
  const QColor window(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xee, 0xee, 0xee);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Link, QColor(0x2a, 0x82, 0xda));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
  return p;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s light|dark FILE.png [POINTS]\n", argv[0]);
    return 2;
  }
  if (argc == 4) {
    QFont desktop = QApplication::font();
    desktop.setPointSizeF(QString::fromLocal8Bit(argv[3]).toDouble());
    QApplication::setFont(desktop);
  }
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const bool dark = QString::fromLocal8Bit(argv[1]) == QLatin1String("dark");
  QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());

  vornic::platform::FakeJoystick joystick;
  joystick.plug(0, "Vornic Test Pad", vornic::platform::FakeJoystick::at(0, 32767, 1048576));
  vornic::platform::RecordingInjector input;
  vornic::testing::ScriptedDialogs dialogs;
  vornic::testing::MemorySettings settings;
  vornic::app::MainWindow form({joystick, input, dialogs, settings});
  form.onLoad();
  // At the centre of the screen's available area, as the program places it.
  const QRect area = form.screen()->availableGeometry();
  form.move(area.center() - QPoint(form.width() / 2, form.height() / 2));
  form.show();
  QApplication::setActiveWindow(&form);
  if (!QTest::qWaitForWindowExposed(&form)) return 1;
  // A long code, the joystick test running, the focus moved by the keyboard onto a code.
  form.controls().increaseStepCode->setText(QStringLiteral("1048576"));
  form.controls().joystickTestButton->click();
  if (!QTest::qWaitFor([&] { return form.controls().joystickButtons->text() == "1048576"; })) return 1;
  form.controls().middleButtonCode->setFocus();
  QTest::keyClick(form.controls().middleButtonCode, Qt::Key_Tab);  // onto the right mouse button's code
  QApplication::processEvents();
  const QRect frame = form.geometry();
  const QPixmap shot = form.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  return shot.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
