// Editing the key list, and saving it to and loading it from key-list files.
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

namespace {
const QString kKeyPrompt = QStringLiteral("Please enter character/key:");
const QString kKeyTaken = QStringLiteral("You already configured that key!");
const QString kCodeTaken = QStringLiteral("You already used that joy code!");
const QString kCodeZero = QStringLiteral(
    "Joy code 0 means that no button is pressed, so this key will never be typed. Remove it and "
    "add it again with the code of a button.");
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
  const QString answer = services_.dialogs.inputBox(kKeyPrompt);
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
  keyList_.append(answer, *rounded);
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
  if (failure) services_.dialogs.messageBox(failureText(failure));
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
  // A whole line of a file may be megabytes long: the box shows its start.
  constexpr int kShown = 40;
  QString text = keyList_.text(first);
  if (text.size() > kShown) text = text.left(kShown) + QChar(0x2026);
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
