// The start-up and memory floor: a minimal Qt Widgets program that shows a window
// of Vornic's size with controls of its kinds (check boxes, text boxes, a list, a
// drop-down list, buttons, frames), and nothing else: no controller, no input
// backend, no settings. The harness times it as it times the program:
//   vornic_bench_e2e --only startup --program vornic_qt_window_floor
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Qt window floor"));
  window.setFixedSize(376, 482);  // Vornic's window: 5640 by 7230 twips
  auto* tabs = new QTabWidget(&window);
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  grid->addWidget(new QComboBox, 0, 0, 1, 2);
  for (int row = 1; row <= 4; ++row) {
    grid->addWidget(new QLabel(QStringLiteral("Threshold")), row, 0);
    grid->addWidget(new QLineEdit(QStringLiteral("32767")), row, 1);
  }
  auto* box = new QGroupBox(QStringLiteral("Options"));
  auto* boxLayout = new QVBoxLayout(box);
  for (int i = 0; i < 6; ++i) boxLayout->addWidget(new QCheckBox(QStringLiteral("Option")));
  grid->addWidget(box, 5, 0, 1, 2);
  grid->addWidget(new QSpinBox, 6, 0);
  grid->addWidget(new QPushButton(QStringLiteral("Start")), 6, 1);
  tabs->addTab(page, QStringLiteral("Controller"));
  auto* keys = new QWidget;
  auto* keysLayout = new QVBoxLayout(keys);
  keysLayout->addWidget(new QListWidget);
  keysLayout->addWidget(new QLineEdit);
  for (int i = 0; i < 3; ++i) keysLayout->addWidget(new QPushButton(QStringLiteral("Key list")));
  tabs->addTab(keys, QStringLiteral("Keys"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(tabs);
  window.show();
  return app.exec();
}
