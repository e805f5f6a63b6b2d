#include "app/button_prompts.h"

#include <QLabel>
#include <algorithm>

#include "app/dialogs.h"
#include "persistence/numbers.h"

namespace vornic::app {

void promptForButtonCode(Dialogs& dialogs, QLabel* label, const std::vector<QLabel*>& partners,
                         const QString& prompt, const QString& conflictMessage, const bool& stop) {
  const QLocale locale;
  while (!stop) {
    const std::optional<QString> given = dialogs.inputBoxOrCancel(prompt);
    if (stop || !given) return;
    const QString& answer = *given;
    if (!persistence::readNumber(answer, locale)) {
      dialogs.messageBox(kOnlyNumbers);
      continue;
    }
    // Exact text: "04" is not "4", and blanks count.
    const bool taken = std::any_of(partners.begin(), partners.end(),
                                   [&](const QLabel* partner) { return partner->text() == answer; });
    if (taken) {
      dialogs.messageBox(conflictMessage);
      continue;
    }
    label->setText(answer);
    // Kept as typed, like any code; the user learns once that it does nothing.
    if (persistence::readWholeNumber(answer, locale) == 0) dialogs.messageBox(kZeroIsNoButton);
    return;
  }
}

}  // namespace vornic::app
