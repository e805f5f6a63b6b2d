/*
 * Fills in the shared inputs of the benchmark programs: a key list at the model's maximum size,
 * and a window whose pointer options are ticked and given button codes through its options page.
 */
#include "bench_support.h"

#include <QCheckBox>
#include <QLineEdit>

#include "app/main_window.h"
#include "app/pointer_options_page.h"

namespace vornic::bench {

std::vector<persistence::KeyEntry> fullKeyList(std::int32_t firstCode) {
  // Every one a key string that can be typed, as a list a user loads would be.
  std::vector<persistence::KeyEntry> entries;
  entries.reserve(persistence::KeyListModel::kMaxEntries);
  for (int i = 0; i < persistence::KeyListModel::kMaxEntries; ++i) {
    QString text;
    switch (i % 4) {
      // The function key steps once per four entries and wraps after F16: i = 68 gives 17 % 16 + 1
      // = 2, so the text is "{F2}68".
      case 0: text = QStringLiteral("{F%1}%2").arg(i / 4 % 16 + 1).arg(i); break;
      case 1: text = QStringLiteral("^c%1").arg(i); break;
      case 2: text = QStringLiteral("hello %1{ENTER}").arg(i); break;
      default: text = QStringLiteral("+{TAB}%1").arg(i); break;
    }
    // Codes are consecutive, so a caller passing 257 gets a list in which a held code of 256
    // matches nothing.
    entries.push_back({text, firstCode + i});
  }
  return entries;
}

void switchOnEveryPointerOption(app::MainWindow& form) {
  app::PointerOptionsPage& page = form.pointerOptions();
  const emulation::PointerOptionControls& c = page.controls();
  for (QCheckBox* box : {c.ramp, c.deflection, c.precision, c.dragLock, c.dwell, c.scroll, c.scrollStick, c.tremor}) {
    box->setChecked(true);
  }
  // Each code is a different single bit, 512 being 1 << 9, so no two options share a button.
  const std::pair<const char*, const char*> codes[] = {
      {"PrecisionCode", "512"},   {"DragLockCode", "1024"},    {"DwellCancelCode", "2048"},
      {"ScrollUpCode", "4096"},   {"ScrollDownCode", "8192"},  {"ScrollLeftCode", "16384"},
      {"ScrollRightCode", "32768"}};
  for (const auto& [key, code] : codes) page.field(key)->setText(QString::fromLatin1(code));
}

}  // namespace vornic::bench
