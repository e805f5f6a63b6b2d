#include "app/typing_failure_notice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMessageBox>

#include "app/dialogs.h"
#include "app/failure_text.h"

namespace vornic::app {

namespace {

constexpr const char* kTypingNotice = "vornicTypingNotice";

// A screen reader speaks a notification as it appears, wherever the focus is;
// an alert only once it is focused, which this message never is by itself.
class NoticeAccessible final : public QAccessibleWidget {
 public:
  explicit NoticeAccessible(QMessageBox* box) : QAccessibleWidget(box, QAccessible::Notification) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return static_cast<QMessageBox*>(widget())->text();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* noticeInterface(const QString& /*className*/, QObject* object) {
  auto* box = qobject_cast<QMessageBox*>(object);
  if (!box || !box->property(kTypingNotice).toBool()) return nullptr;
  return new NoticeAccessible(box);
}

}  // namespace

void TypingFailureNotice::tell(const platform::InputFailure& failure) {
  if (!box_) {
    static const bool installed = [] {
      QAccessible::installFactory(noticeInterface);
      return true;
    }();
    (void)installed;
    box_ = new QMessageBox(QMessageBox::Warning, kAppTitle, QString(), QMessageBox::Ok, window_);
    box_->setProperty(kTypingNotice, true);
    box_->setTextFormat(Qt::PlainText);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    box_->setWindowModality(Qt::NonModal);
    // The keys go on to the window the user types into.
    box_->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  box_->setText(lateTypingFailureText(failure));
  if (box_->isVisible()) {
    // New words in the message already shown are spoken as well.
    QAccessibleEvent changed(box_.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
  box_->show();
}

}  // namespace vornic::app
