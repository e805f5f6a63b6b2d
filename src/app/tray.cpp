/*
 * Keeps a tray icon and its menu in step with the window. Menu entries click the window's own
 * controls, and the box's toggled signal leads back to showState(), which sets tick, picture,
 * tooltip and show/hide text together. The icon object may not exist yet, so code here tests icon_
 * first. While the window is hidden, a timer looks once a second whether the tray is still there.
 */
#include "app/tray.h"

#include <QCheckBox>
#include <QPushButton>

#include "app/icon.h"
#include "app/main_window.h"
#include "app/preferences_dialog.h"
#include "app/start_up_page.h"

namespace vornic::app {

namespace {
constexpr int kTrayLookMs = 1000;

// Stores the disabled look of each size as the new icon's normal picture; an icon that lists no
// sizes gives an empty one.
QIcon greyed(const QIcon& icon) {
  QIcon grey;
  for (const QSize& size : icon.availableSizes()) grey.addPixmap(icon.pixmap(size, QIcon::Disabled));
  return grey;
}
}  // namespace

Tray::Tray(MainWindow& window)
    : window_(window), active_(vornicIcon()) {
  const WindowControls& c = window_.controls();
  menu_.setObjectName(QStringLiteral("trayMenu"));
  activate_ = menu_.addAction(kTrayActivateText);
  activate_->setCheckable(true);
  // The box's own click: its handler switches the polls, and the box says the rest.
  connect(activate_, &QAction::triggered, this, [c] { c.activateVornic->click(); });
  windowShown_ = menu_.addAction(kTrayHideText);
  connect(windowShown_, &QAction::triggered, this, [this] {
    if (window_.isVisible() && !window_.isMinimized()) {
      hideWindow();
    } else {
      showWindow();
    }
  });
  connect(menu_.addAction(kTrayPreferencesText), &QAction::triggered, this, [this] { window_.preferences().present(); });
  menu_.addSeparator();
  // As "Exit": the window's close releases whatever is held.
  connect(menu_.addAction(kTrayQuitText), &QAction::triggered, this, [c] { c.exitButton->click(); });
  // Minimising the window calls nothing here, so the show/hide text is brought up to date as the
  // menu opens.
  connect(&menu_, &QMenu::aboutToShow, this, [this] { showState(); });
  connect(c.activateVornic, &QCheckBox::toggled, this, [this] { showState(); });
  showState();

  trayWatch_.setInterval(kTrayLookMs);
  connect(&trayWatch_, &QTimer::timeout, this, [this] { comeBackIfTrayGone(); });
  QCheckBox* preference = window_.startUpPage().trayIcon();
  connect(preference, &QCheckBox::toggled, this, [this](bool on) { followPreference(on); });
  // toggled tells only of changes, so the state at start is applied by hand.
  followPreference(preference->isChecked());
}

bool Tray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

const QIcon& Tray::picture() const { return window_.controls().activateVornic->isChecked() ? active_ : paused_; }

void Tray::showState() {
  const bool active = window_.controls().activateVornic->isChecked();
  // setChecked() emits toggled, not triggered, so this never clicks the box again.
  activate_->setChecked(active);
  if (icon_) {
    icon_->setIcon(picture());
    icon_->setToolTip(active ? QStringLiteral("Vornic: active") : QStringLiteral("Vornic: paused"));
  }
  windowShown_->setText(window_.isVisible() && !window_.isMinimized() ? kTrayHideText : kTrayShowText);
}

void Tray::showIcon() {
  if (!available()) return;
  if (!icon_) {
    // Must come before picture(), which returns paused_ while the box is unchecked.
    paused_ = greyed(active_);
    icon_ = std::make_unique<QSystemTrayIcon>(picture());
    icon_->setContextMenu(&menu_);
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger) showWindow();
    });
  }
  showState();
  icon_->show();
}

// Once keepShown() has set forced_, switching the preference off leaves the icon in place.
void Tray::followPreference(bool on) {
  if (on) {
    showIcon();
  } else if (!forced_ && icon_) {
    // A hidden window with no icon to bring it back would be lost.
    if (!window_.isVisible()) showWindow();
    icon_->hide();
  }
}

void Tray::keepShown() {
  forced_ = true;
  showIcon();
}

bool Tray::hideWindow() {
  // shown() is asked first, so without a visible icon the desktop is not asked for a tray.
  if (!shown() || !available()) {
    window_.showMinimized();
    return false;
  }
  window_.hide();
  trayWatch_.start();
  showState();
  return true;
}

void Tray::showWindow() {
  trayWatch_.stop();
  // Clears the minimised bit alone, so a maximised window comes back maximised.
  window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
  window_.show();
  window_.raise();
  window_.activateWindow();
  showState();
}

// A window shown by another route just ends the watch; otherwise showWindow() ends it once the
// tray is gone.
void Tray::comeBackIfTrayGone() {
  if (window_.isVisible()) {
    trayWatch_.stop();
  } else if (!available()) {
    showWindow();
  }
}

}  // namespace vornic::app
