#pragma once
// The chord that steps aside: while its preference is on, the controller is
// watched for the chord's buttons; held for the hold time, they switch Vornic
// off (everything held released first) or back on, through "Activate Vornic!"'s
// own click, whether the window is shown or hidden. Until the hold time is
// reached the buttons act as they always do; once it is, the chord must be let
// go before it acts again. Each change is told to the screen reader, and by the
// desktop's notification service where one runs (the tray icon and the box tell it too).
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace vornic::platform {
class InputInjector;
}

namespace vornic::app {

class MainWindow;
class SpokenNotice;
class StepAsidePage;

inline const QString kSteppedAsideSummary = QStringLiteral("Vornic paused");
inline const QString kSteppedAsideBody =
    QStringLiteral("The controller no longer moves the pointer or types. Hold the chord again to go on.");
inline const QString kBackSummary = QStringLiteral("Vornic active");
inline const QString kBackBody = QStringLiteral("The controller moves the pointer and types again.");

class StepAside final : public QObject {
  Q_OBJECT
 public:
  using Notify = std::function<void(const QString& summary, const QString& body)>;
  static constexpr int kLookMs = 20;

  // `notify` tells the desktop (by default, its notification service).
  StepAside(MainWindow& window, StepAsidePage& page, platform::InputInjector& input, Notify notify = {});

  // One look at the controller (the timer's).
  void look();

 private:
  void follow(bool on);
  void act();

  MainWindow& window_;
  StepAsidePage& page_;
  platform::InputInjector& input_;
  Notify notify_;
  QTimer looks_;
  QElapsedTimer heldSince_;  // invalid while the chord is not held
  bool spent_ = false;       // acted on this hold: waits for the chord to be let go
  SpokenNotice* spoken_ = nullptr;  // made at the first change, so that a window without the chord has none
};

}  // namespace vornic::app
