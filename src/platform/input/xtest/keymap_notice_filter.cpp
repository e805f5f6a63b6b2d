#include "platform/input/xtest/keymap_notice_filter.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <span>
#include <xcb/xcb.h>
// xkb.h names a member "explicit", a keyword in C++.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include "platform/input/xtest/repeated_keymap_notices.h"

namespace vornic::platform {

namespace {

// A child of the application, so that it goes with it.
class RepeatedKeymapNoticeFilter final : public QObject, public QAbstractNativeEventFilter {
 public:
  RepeatedKeymapNoticeFilter(std::uint8_t xkbFirstEvent, QObject* app)
      : QObject(app), repeats_(xkbFirstEvent) {}

  // Qt handles each event (a map notice: reads the keymap back) before it
  // passes the next one here, which dropping a repeat relies on.
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
    if (eventType != "xcb_generic_event_t") return false;
    static_assert(sizeof(xcb_generic_event_t) >= RepeatedKeymapNotices::kEventSize);
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    return repeats_.repeats(std::span<const std::uint8_t, RepeatedKeymapNotices::kEventSize>(
        bytes, RepeatedKeymapNotices::kEventSize));
  }

 private:
  RepeatedKeymapNotices repeats_;
};

}  // namespace

void dropRepeatedKeymapNotices() {
  static QPointer<RepeatedKeymapNoticeFilter> installed;
  if (installed) return;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(x11->connection(), &xcb_xkb_id);
  if (!xkb || !xkb->present) return;
  installed = new RepeatedKeymapNoticeFilter(xkb->first_event, app);
  app->installNativeEventFilter(installed);
}

}  // namespace vornic::platform
