#include "app/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QScreen>
#include <QMessageBox>

namespace vornic::app {

QString QtDialogs::inputBox(const QString& prompt) {
  return inputBoxOrCancel(prompt).value_or(QString());
}

std::optional<QString> QtDialogs::inputBoxOrCancel(const QString& prompt) {
  QInputDialog box(parent_);
  box.setWindowTitle(kAppTitle);
  box.setLabelText(prompt);
  box.setInputMode(QInputDialog::TextInput);
  box.setTextValue(QString());
  // A prompt on one line can be wider than the screen: wrap it, and never let
  // the box grow past the screen's free width.
  for (QLabel* label : box.findChildren<QLabel*>()) label->setWordWrap(true);
  if (const QScreen* screen = parent_ ? parent_->screen() : QGuiApplication::primaryScreen()) {
    box.setMaximumWidth(screen->availableGeometry().width());
  }
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return box.textValue();
}

void QtDialogs::messageBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kAppTitle, text, QMessageBox::Ok, parent_);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

QString qtNameFilter(const QString& filter) {
  // Pairs of description and pattern; the description already names the pattern.
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) filters << parts[i];
  return filters.join(QStringLiteral(";;"));
}

QString QtDialogs::saveFileName(const QString& filter) {
  return QFileDialog::getSaveFileName(parent_, QString(), QString(), qtNameFilter(filter));
}

QString QtDialogs::openFileName(const QString& filter) {
  return QFileDialog::getOpenFileName(parent_, QString(), QString(), qtNameFilter(filter));
}

bool QtDialogs::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace vornic::app
