#pragma once
// Everything the window asks of the user or the desktop, behind one interface so
// that tests can answer with a script.
#include <QString>
#include <QUrl>
#include <optional>

class QWidget;

namespace vornic::app {

inline const QString kAppTitle = QStringLiteral("Kalmero");

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal input box with an empty answer field; Cancel or closing gives "".
  virtual QString inputBox(const QString& prompt) = 0;
  // The same box, telling a Cancel, Esc or the close box (nullopt) from an
  // answer, which may be empty.
  virtual std::optional<QString> inputBoxOrCancel(const QString& prompt) = 0;
  // A modal message box with an OK button only.
  virtual void messageBox(const QString& text) = 0;
  // The full path chosen in a save / open dialog, or "" when cancelled.
  virtual QString saveFileName(const QString& filter) = 0;
  virtual QString openFileName(const QString& filter) = 0;
  // Hands an address to the desktop's browser; false when nothing could be
  // started to open it.
  virtual bool openUrl(const QUrl& url) = 0;
};

class QtDialogs final : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  QString inputBox(const QString& prompt) override;
  std::optional<QString> inputBoxOrCancel(const QString& prompt) override;
  void messageBox(const QString& text) override;
  QString saveFileName(const QString& filter) override;
  QString openFileName(const QString& filter) override;
  bool openUrl(const QUrl& url) override;

 private:
  QWidget* parent_;
};

// "Description (*.ext)|*.ext" as a file dialog's name filter.
QString qtNameFilter(const QString& filter);

}  // namespace vornic::app
