// A key string that fails after its poll has gone on is told in the window's
// own message, shown without taking the focus from the window being typed
// into, and spoken by a screen reader as a notification.
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QtTest/QTest>

#include "support/form_fixture.h"

namespace vornic::testing {
namespace {

using platform::InputFailure;

class TypingFailureMessage : public FormTest {};

QMessageBox* shownMessage(QWidget& window) {
  for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
    if (box->isVisible()) return box;
  }
  return nullptr;
}

TEST_F(TypingFailureMessage, ALateFailureIsShownWithoutTakingTheFocusAndAsANotification) {
  app::MainWindow& window = load();
  window.show();
  ASSERT_TRUE(input.tellLate) << "the window does not listen for typing that fails later";
  input.tellLate(InputFailure{InputFailure::Kind::TypingTargetStopped, "10"});
  QMessageBox* box = shownMessage(window);
  ASSERT_NE(box, nullptr) << "no message was shown";
  const std::string text = box->text().toStdString();
  EXPECT_EQ(text,
            "A key list entry was not typed in full: a window that received the keys has not handled them for 10 "
            "seconds (its program is stopped), so the rest of the string was not typed (rather than typed wrong).");
  EXPECT_TRUE(box->testAttribute(Qt::WA_ShowWithoutActivating)) << "the message would take the focus";
  EXPECT_FALSE(box->isModal());
  QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(box);
  ASSERT_NE(spoken, nullptr);
  EXPECT_EQ(spoken->role(), QAccessible::Notification) << "a screen reader would not speak it unfocused";
  EXPECT_EQ(spoken->text(QAccessible::Name), box->text());

  // Another cause replaces the words in the same message.
  input.tellLate(InputFailure{InputFailure::Kind::TypingServerRefused});
  EXPECT_EQ(shownMessage(window), box);
  EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
  EXPECT_NE(box->text().indexOf(QStringLiteral("refused")), -1) << box->text().toStdString();

  form.reset();
  EXPECT_FALSE(input.tellLate) << "the injector would call into a window that has gone";
}

}  // namespace
}  // namespace vornic::testing
