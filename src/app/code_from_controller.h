#pragma once
// Setting a button code by pressing it: while a button-code prompt is open, or
// while the key list's "Joy Code" box has the keyboard focus, the buttons
// pressed on the controller fill in their code (the buttons of a chord added
// up, as the controller reports them held together). The user can still change
// it, and confirming it runs the prompt's own checks, as for a typed code.
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/dialogs.h"

class QCheckBox;
class QLineEdit;

namespace vornic::persistence {
class SettingsStore;
}

namespace vornic::controller {
class ControllerLink;
}

namespace vornic::app {

inline const QString kPressToSetLine =
    QStringLiteral("Or press the controller's button (or buttons together) to fill in its code.");
inline const QString kPressToSetText = QStringLiteral("Fill in button codes from the controller");

// The preferences page of the codes: whether pressing fills them in (off by default).
class CodesPage final : public QWidget {
  Q_OBJECT
 public:
  // Without `settings`, it starts off and nothing is kept.
  CodesPage(persistence::SettingsStore* settings, Dialogs& dialogs, QWidget* parent = nullptr);
  QCheckBox* pressToSet() const { return pressToSet_; }

 private:
  QCheckBox* pressToSet_;
};

class CodeFromController final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kLookMs = 20;
  // Listens only while `enabled` is ticked.
  CodeFromController(controller::ControllerLink& link, QLineEdit* joyCode, const QCheckBox* enabled);
  bool enabled() const;

  // Until stop(), pressed codes go to `into`.
  void fill(std::function<void(const QString& code)> into);
  void stop();
  // One look at the controller (the timer's).
  void look();

 private:
  void followFocus();
  controller::ControllerLink& link_;
  QLineEdit* joyCode_;
  const QCheckBox* enabled_;
  std::function<void(const QString&)> into_;
  bool prompting_ = false;
  std::uint32_t pressed_ = 0;  // the buttons pressed since the last time none was
  QTimer looks_;
};

// The window's dialogs, whose button-code prompts also listen to the controller.
class PressedCodeDialogs final : public Dialogs {
 public:
  explicit PressedCodeDialogs(Dialogs& asked) : asked_(asked) {}
  void listenWith(CodeFromController* codes) { codes_ = codes; }

  QString inputBox(const QString& prompt) override { return asked_.inputBox(prompt); }
  std::optional<QString> inputBoxOrCancel(const QString& prompt) override;
  void messageBox(const QString& text) override { asked_.messageBox(text); }
  QString saveFileName(const QString& filter) override { return asked_.saveFileName(filter); }
  QString openFileName(const QString& filter) override { return asked_.openFileName(filter); }
  bool openUrl(const QUrl& url) override { return asked_.openUrl(url); }

 private:
  Dialogs& asked_;
  CodeFromController* codes_ = nullptr;
};

}  // namespace vornic::app
