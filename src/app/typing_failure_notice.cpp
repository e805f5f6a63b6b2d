#include "app/typing_failure_notice.h"

#include <QMessageBox>

#include "app/dialogs.h"
#include "app/failure_text.h"

namespace vornic::app {

void TypingFailureNotice::tell(const platform::InputFailure& failure) {
  if (!box_) {
    box_ = new QMessageBox(QMessageBox::Warning, kAppTitle, QString(), QMessageBox::Ok, window_);
    box_->setTextFormat(Qt::PlainText);
    box_->setAttribute(Qt::WA_DeleteOnClose);
    box_->setWindowModality(Qt::NonModal);
    // The keys go on to the window the user types into.
    box_->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  box_->setText(lateTypingFailureText(failure));
  box_->show();
}

}  // namespace vornic::app
