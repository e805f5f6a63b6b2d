// The real input and message boxes: every prompt and message is wrapped so that
// no box is wider than the screen's available width, and none of it is cut off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "app/button_prompts.h"
#include "app/dialogs.h"
#include "app/main_window.h"

namespace vornic::app {
namespace {

struct BoxSeen {
  QSize box;
  QRect available;
  std::vector<QString> clippedTexts;
  QString title;
};

// Opens a box through show, looks at it once it is on screen, then closes it.
BoxSeen whenShown(const std::function<void()>& show) {
  BoxSeen seen;
  bool looked = false;
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || looked) return;
    looked = true;
    seen.box = box->frameGeometry().size();
    seen.available = box->screen()->availableGeometry();
    seen.title = box->windowTitle();
    for (QLabel* label : box->findChildren<QLabel*>()) {
      if (label->text().isEmpty() || !label->isVisible()) continue;
      const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                           : label->sizeHint().height();
      if (needed > label->height() || (!label->wordWrap() && label->sizeHint().width() > label->width())) {
        seen.clippedTexts.push_back(label->text());
      }
    }
    box->reject();
  });
  look.start();
  show();
  EXPECT_TRUE(looked) << "the box was never seen";
  return seen;
}

struct BoxCase {
  const char* what;
  bool input;  // an input box, else a message box
  QString text;
};

class DialogBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(DialogBoxes, FitTheScreenWidthAndShowAllOfTheirText) {
  QtDialogs dialogs;
  const BoxSeen seen = whenShown([&] {
    if (GetParam().input) {
      EXPECT_EQ(dialogs.inputBox(GetParam().text), QString());  // closed: the empty answer
    } else {
      dialogs.messageBox(GetParam().text);
    }
  });
  EXPECT_EQ(seen.title, "Kalmero");
  EXPECT_LE(seen.box.width(), seen.available.width()) << GetParam().text.toStdString();
  EXPECT_LE(seen.box.height(), seen.available.height()) << GetParam().text.toStdString();
  EXPECT_TRUE(seen.clippedTexts.empty()) << seen.clippedTexts.front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DialogBoxes,
    ::testing::Values(BoxCase{"mouse button prompt", true, kMouseButtonPrompt},
                      BoxCase{"increase prompt", true, kIncreasePrompt},
                      BoxCase{"decrease prompt", true, kDecreasePrompt},
                      BoxCase{"key prompt", true, QStringLiteral("Please enter character/key:")},
                      BoxCase{"calibration help", false, MainWindow::kCalibrationHelp},
                      BoxCase{"mouse conflict", false, kMouseConflict}),
    [](const ::testing::TestParamInfo<BoxCase>& p) {
      std::string name = p.param.what;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace vornic::app
