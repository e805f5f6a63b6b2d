#include "app/last_session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>

#include "app/answering_dialogs.h"
#include "app/controls.h"
#include "app/main_window.h"
#include "persistence/settings.h"

namespace vornic::app {

namespace {

const QString kKeyList = QStringLiteral("KeyList");
const QString kController = QStringLiteral("Controller");

struct KeptBox {
  const char* key;
  QCheckBox* WindowControls::*box;
};
struct KeptSpin {
  const char* key;
  SpinScrollBar* WindowControls::*spin;
};

constexpr KeptSpin kSpins[] = {{"Steps", &WindowControls::stepSizeSpin},
                               {"TimeToWait", &WindowControls::timeToWaitSpin},
                               // After the switches: it re-times the polls they started.
                               {"TimerDelay", &WindowControls::timerDelaySpin}};
// Before the switches: they act on the boxes' values as a click would.
constexpr KeptBox kOptions[] = {{"OneClick", &WindowControls::oneClick}, {"MouseWarp", &WindowControls::mouseWarp}};
// Last, as a user would tick them once everything is set.
constexpr KeptBox kSwitches[] = {{"ActivateMouse", &WindowControls::activateMouse},
                                 {"ActivateKeyboard", &WindowControls::activateKeyboard},
                                 {"ActivateVornic", &WindowControls::activateVornic}};

QString key(const char* name) { return QString::fromLatin1(name); }

// "3 Pad name" -> "Pad name": the id is where it was plugged in, not which one.
QString controllerName(const QString& entry) { return entry.section(u' ', 1); }

}  // namespace

void restoreLastSession(MainWindow& window, AnsweringDialogs& dialogs, persistence::SettingsStore& settings) {
  const WindowControls& c = window.controls();
  c.loadThresholdsButton->click();
  c.loadButtonCodesButton->click();
  if (settings.readProblem()) return;  // said once already, by the Load buttons
  // Read whole before any handler runs: a handler may yield to other events.
  const QString keyList = settings.read(kLastSessionSection, kKeyList, {});
  const QString controller = settings.read(kLastSessionSection, kController, {});
  std::vector<std::pair<SpinScrollBar*, QString>> spins;
  for (const KeptSpin& s : kSpins) spins.emplace_back(c.*s.spin, settings.read(kLastSessionSection, key(s.key), {}));
  std::vector<std::pair<QCheckBox*, QString>> boxes;
  for (const KeptBox& b : kOptions) boxes.emplace_back(c.*b.box, settings.read(kLastSessionSection, key(b.key), {}));
  for (const KeptBox& b : kSwitches) boxes.emplace_back(c.*b.box, settings.read(kLastSessionSection, key(b.key), {}));

  if (!keyList.isEmpty()) {
    dialogs.answerNextOpen(keyList);
    c.loadKeyListButton->click();
    dialogs.dropAnswer();
  }
  const auto putBack = [](SpinScrollBar* spin, const QString& text) {
    bool number = false;
    const int value = text.toInt(&number);
    if (number) spin->setValue(value);  // the scroll bar's change event, only when it changes
  };
  for (auto it = spins.begin(); it != spins.end() - 1; ++it) putBack(it->first, it->second);
  if (!controller.isEmpty()) {
    for (int i = 0; i < c.deviceList->count(); ++i) {
      if (controllerName(c.deviceList->itemText(i)) == controller) {
        c.deviceList->setCurrentIndex(i);
        break;
      }
    }
  }
  for (const auto& [box, text] : boxes) {
    if (text == u'1' && !box->isChecked()) box->click();
  }
  putBack(spins.back().first, spins.back().second);
}

std::optional<persistence::FileFailure> keepLastSession(const MainWindow& window, const AnsweringDialogs& dialogs,
                                                        persistence::SettingsStore& settings) {
  const WindowControls& c = window.controls();
  const auto flag = [](const QCheckBox* box) { return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
  settings.write(kLastSessionSection, kKeyList, dialogs.lastKeyListFile());
  settings.write(kLastSessionSection, kController, controllerName(c.deviceList->currentText()));
  for (const KeptSpin& s : kSpins) settings.write(kLastSessionSection, key(s.key), QString::number((c.*s.spin)->value()));
  for (const KeptBox& b : kOptions) settings.write(kLastSessionSection, key(b.key), flag(c.*b.box));
  for (const KeptBox& b : kSwitches) settings.write(kLastSessionSection, key(b.key), flag(c.*b.box));
  return settings.commit().failure;
}

}  // namespace vornic::app
