#pragma once
// The window's dialogs, with a file dialog that can be answered ahead: so that a
// key-list file named on the command line, or the one of the last session, is
// loaded by the key list's own L button, as a click and a choice would load it.
// It also remembers the last file chosen in either file dialog.
#include <QString>
#include <optional>
#include <utility>

#include "app/dialogs.h"

namespace vornic::app {

class AnsweringDialogs final : public Dialogs {
 public:
  explicit AnsweringDialogs(Dialogs& asked) : asked_(asked) {}

  // The next open dialog answers `path` without showing itself.
  void answerNextOpen(const QString& path) { nextOpen_ = path; }
  // For a button that did not run (disabled while a file is read or written).
  void dropAnswer() { nextOpen_.reset(); }
  // The last file chosen to load or save a key list in, "" before any.
  const QString& lastKeyListFile() const { return lastFile_; }

  QString inputBox(const QString& prompt) override { return asked_.inputBox(prompt); }
  std::optional<QString> inputBoxOrCancel(const QString& prompt) override { return asked_.inputBoxOrCancel(prompt); }
  void messageBox(const QString& text) override { asked_.messageBox(text); }
  QString saveFileName(const QString& filter) override { return remembered(asked_.saveFileName(filter)); }
  QString openFileName(const QString& filter) override {
    if (nextOpen_) return remembered(*std::exchange(nextOpen_, std::nullopt));
    return remembered(asked_.openFileName(filter));
  }
  bool openUrl(const QUrl& url) override { return asked_.openUrl(url); }

 private:
  QString remembered(QString chosen) {
    if (!chosen.isEmpty()) lastFile_ = chosen;
    return chosen;
  }
  Dialogs& asked_;
  std::optional<QString> nextOpen_;
  QString lastFile_;
};

}  // namespace vornic::app
