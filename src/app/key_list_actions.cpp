// Editing the key list, and saving it to and loading it from key-list files.
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "app/dialogs.h"
#include "app/failure_text.h"
#include "app/main_window.h"
#include "persistence/keylist_file.h"
#include "persistence/numbers.h"
#include "platform/input/keystring.h"

namespace vornic::app {

// A file's entry is kept only where it can be typed.
static_assert(persistence::kLongestKeyText == static_cast<qsizetype>(platform::kLongestKeyString));

namespace {
const QString kKeyPrompt = QStringLiteral("Please enter character/key:");
const QString kKeyTaken = QStringLiteral("You already configured that key!");
const QString kCodeTaken = QStringLiteral("You already used that joy code!");
const QString kCodeZero = QStringLiteral(
    "Joy code 0 means that no button is pressed, so this key will never be typed. Remove it and "
    "add it again with the code of a button.");
// A whole line of a file may be megabytes long: a message box shows its start.
QString shortened(const QString& text) {
  constexpr int kShown = 40;
  return text.size() > kShown ? text.left(kShown) + QChar(0x2026) : text;
}
}  // namespace

int MainWindow::selectedKeyRow() const {
  const QModelIndexList rows = controls_.keyListView->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

void MainWindow::addKey() {
  if (keyList_.count() >= persistence::KeyListModel::kMaxEntries) {
    services_.dialogs.messageBox(QStringLiteral("The key list is full: it holds at most %1 entries.")
                                     .arg(persistence::KeyListModel::kMaxEntries));
    return;
  }
  // Cancel, Esc or the close box: nothing was asked for, so nothing is added.
  const std::optional<QString> given = services_.dialogs.inputBoxOrCancel(kKeyPrompt);
  if (!given) return;
  const QString& answer = *given;
  const double code = persistence::LeadingNumber(controls_.joyCode->text());
  for (int row = 0; row < keyList_.count(); ++row) {
    if (keyList_.text(row) == answer) {
      services_.dialogs.messageBox(kKeyTaken);
      return;
    }
    if (code == static_cast<double>(keyList_.joyCode(row))) {
      services_.dialogs.messageBox(kCodeTaken);
      return;
    }
  }
  const std::optional<std::int32_t> rounded = persistence::roundToInt32(code);
  if (!rounded) {
    services_.dialogs.messageBox(
        QStringLiteral("The joy code \"%1\" is %2: a joy code is a whole number from "
                       "-2147483648 to 2147483647. Nothing was added.")
            .arg(controls_.joyCode->text(), code < 0 ? QStringLiteral("too small") : QStringLiteral("too large")));
    return;
  }
  const bool listFitWindows1252 = persistence::encodingFor(keyList_.entries()) == persistence::KeyListEncoding::Windows1252;
  keyList_.append(answer, *rounded);
  // Said now rather than at the next save, which earlier versions could not read back.
  if (listFitWindows1252 && persistence::encodingFor(keyList_.entries()) == persistence::KeyListEncoding::Utf8) {
    services_.dialogs.messageBox(keyNeedsUtf8Notice(shortened(answer)));
  }
  // Kept as asked, as a loaded file keeps it; the polls never act on 0.
  if (*rounded == 0) services_.dialogs.messageBox(kCodeZero);
  // Kept as typed too, but the user hears now, not never, that it cannot be typed.
  const std::string keys = answer.toStdString();
  if (!platform::parseKeyString(keys)) {
    services_.dialogs.messageBox(
        QStringLiteral("\"%1\" was added, but Vornic cannot type it: %2.")
            .arg(answer, QString::fromStdString(platform::keyStringFault(keys))));
  }
}

void MainWindow::removeSelectedKey() {
  if (fileBusy_) return;
  const int row = selectedKeyRow();
  if (row < 0) return;
  // A single-selection view would select a neighbour of the removed row and so
  // rewrite the joy code box: leave nothing selected and the box as it is.
  controls_.keyListView->selectionModel()->clear();
  keyList_.removeAt(row);
}

void MainWindow::showSelectedJoyCode() {
  const int row = selectedKeyRow();
  if (row >= 0) controls_.joyCode->setText(QString::number(keyList_.joyCode(row)));
}

// ---- Key-list files ----

void MainWindow::setKeyListEditable(bool editable) {
  for (QWidget* w : std::initializer_list<QWidget*>{controls_.addKeyButton, controls_.removeKeyButton, controls_.saveKeyListButton,
                                                    controls_.loadKeyListButton, controls_.keyListView}) {
    w->setEnabled(editable);
  }
}

void MainWindow::saveKeyListFile() {
  if (fileBusy_) return;
  fileDialog_.fileName = services_.dialogs.saveFileName(fileDialog_.filter);
  if (fileDialog_.fileName.isEmpty()) return;
  fileBusy_ = true;
  setKeyListEditable(false);
  const std::optional<persistence::FileFailure> failure = persistence::saveKeyListFile(
      fileDialog_.fileName, keyList_.entries(), [this] { yieldToWindow(); });
  setKeyListEditable(true);
  fileBusy_ = false;
  if (failure) {
    services_.dialogs.messageBox(failureText(failure));
    return;
  }
  if (!utf8SavedNoticeShown_ && persistence::encodingFor(keyList_.entries()) == persistence::KeyListEncoding::Utf8) {
    utf8SavedNoticeShown_ = true;
    services_.dialogs.messageBox(keyListSavedAsUtf8Notice(QDir::toNativeSeparators(fileDialog_.fileName)));
  }
}

void MainWindow::loadKeyListFile() {
  if (fileBusy_) return;
  fileDialog_.fileName = services_.dialogs.openFileName(fileDialog_.filter);
  if (fileDialog_.fileName.isEmpty()) return;
  fileBusy_ = true;
  setKeyListEditable(false);
  const persistence::LoadResult result =
      persistence::loadKeyListFile(fileDialog_.fileName, [this] { yieldToWindow(); });
  if (!result.failure) keyList_.replaceAll(result.list.entries);
  setKeyListEditable(true);
  fileBusy_ = false;
  if (result.failure) {
    services_.dialogs.messageBox(failureText(result.failure));
    return;
  }
  if (!result.list.tooLongLines.empty()) {
    persistence::FileFailure tooLong(persistence::FileFailure::Kind::KeyListEntriesTooLong,
                                     QDir::toNativeSeparators(fileDialog_.fileName));
    tooLong.lines = result.list.tooLongLines;
    tooLong.limitBytes = persistence::kLongestKeyText;
    services_.dialogs.messageBox(failureText(tooLong));
  }
  if (result.list.leftOut > 0) {
    services_.dialogs.messageBox(
        QStringLiteral("The file holds more entries than a key list can: the first %1 were loaded "
                       "and %2 were left out.")
            .arg(result.list.entries.size())
            .arg(result.list.leftOut));
  }
  noticeUntypableEntries();
}

// Loaded as the file has them, but the user hears now, as on Add, which ones
// the button poll would refuse whole, rather than never.
void MainWindow::noticeUntypableEntries() {
  int untypable = 0;
  int first = -1;
  std::string firstFault;
  for (int row = 0; row < keyList_.count(); ++row) {
    const std::string keys = keyList_.text(row).toStdString();
    if (platform::parseKeyString(keys)) continue;
    if (untypable++ == 0) {
      first = row;
      firstFault = platform::keyStringFault(keys);
    }
  }
  if (untypable == 0) return;
  const QString text = shortened(keyList_.text(first));
  const QString entry = QStringLiteral("\"%1\" (joy code %2)")
                            .arg(text)
                            .arg(keyList_.joyCode(first));
  const QString fault = QString::fromStdString(firstFault);
  services_.dialogs.messageBox(
      untypable == 1
          ? QStringLiteral("%1 was loaded, but Vornic cannot type it: %2.").arg(entry, fault)
          : QStringLiteral("%1 entries were loaded that Vornic cannot type. The first, %2: %3.")
                .arg(untypable)
                .arg(entry, fault));
}

}  // namespace vornic::app
