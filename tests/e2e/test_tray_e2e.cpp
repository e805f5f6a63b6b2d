// The tray icon of the real program as a panel sees it: a StatusNotifierWatcher
// of this test's own on a private session bus, which the program's icon
// registers with; its menu read and clicked over D-Bus as a panel does.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "real_program.h"

namespace vornic::testing {
namespace {

// The part of a tray host that the icon needs: it registers here and asks
// whether a host is there.
class Watcher final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

 public:
  bool hostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return items_; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // A path alone means the caller's own name.
    items_ << (service.startsWith(u'/') ? message.service() : service);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 private:
  QStringList items_;
};

// A notification service, as a desktop runs one: it keeps the summaries.
class Notifications final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QStringList summaries;

 public slots:
  uint Notify(const QString&, uint, const QString&, const QString& summary, const QString&, const QStringList&,
              const QVariantMap&, int) {
    summaries << summary;
    return static_cast<uint>(summaries.size());
  }
  QStringList GetCapabilities() { return {"body"}; }
};

// A private bus daemon, ended with the test.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!daemon_.waitForStarted(kProgramWaitMs)) return;
    if (!QTest::qWaitFor([&] { return daemon_.canReadLine(); }, kProgramWaitMs)) return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() {
    QDBusConnection::disconnectFromBus("tray host");
    daemon_.terminate();
    daemon_.waitForFinished(kProgramWaitMs);
  }
  const QString& address() const { return address_; }

 private:
  QProcess daemon_;
  QString address_;
};

struct MenuEntry {
  int id = 0;
  QString label;
  int toggleState = -1;
};

// com.canonical.dbusmenu's layout: (id, properties, children as variants).
void readLayout(const QDBusArgument& argument, std::vector<MenuEntry>& into) {
  MenuEntry entry;
  QVariantMap properties;
  argument.beginStructure();
  argument >> entry.id >> properties;
  entry.label = properties.value("label").toString();
  entry.toggleState = properties.contains("toggle-state") ? properties.value("toggle-state").toInt() : -1;
  if (!entry.label.isEmpty()) into.push_back(entry);
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    readLayout(child.variant().value<QDBusArgument>(), into);
  }
  argument.endArray();
  argument.endStructure();
}

class Tray : public RealProgram {
 protected:
  PrivateBus bus;
  QDBusConnection host = QDBusConnection::connectToBus(bus.address(), "tray host");
  Watcher watcher;
  QTemporaryDir configHome;
  QTemporaryDir runtime;
  QString item;  // the icon's bus name

  QVariant itemProperty(const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierItem") << QString::fromLatin1(name);
    const QDBusMessage reply = host.call(get, QDBus::BlockWithGui, kProgramWaitMs);
    if (reply.type() == QDBusMessage::ErrorMessage) ADD_FAILURE() << name << ": " << reply.errorMessage().toStdString();
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments().front().value<QDBusVariant>().variant();
  }

  // The largest picture of the icon, from its a(iiay) of ARGB32 in network order.
  QImage picture() {
    const QDBusArgument pixmaps = itemProperty("IconPixmap").value<QDBusArgument>();
    QImage largest;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
      int width = 0, height = 0;
      QByteArray bytes;
      pixmaps.beginStructure();
      pixmaps >> width >> height >> bytes;
      pixmaps.endStructure();
      if (width <= largest.width() || bytes.size() != width * height * 4) continue;
      QImage image(width, height, QImage::Format_ARGB32);
      for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
          const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + (row * width + column) * 4;
          image.setPixel(column, row, qRgba(p[1], p[2], p[3], p[0]));
        }
      }
      largest = image;
    }
    pixmaps.endArray();
    return largest;
  }

  static bool grey(const QImage& image) {
    for (int row = 0; row < image.height(); ++row) {
      for (int column = 0; column < image.width(); ++column) {
        const QRgb p = image.pixel(column, row);
        if (qAlpha(p) > 32 && (std::abs(qRed(p) - qGreen(p)) > 8 || std::abs(qGreen(p) - qBlue(p)) > 8)) return false;
      }
    }
    return true;
  }

  std::vector<MenuEntry> menu() {
    const QDBusObjectPath path = itemProperty("Menu").value<QDBusObjectPath>();
    QDBusMessage call = QDBusMessage::createMethodCall(item, path.path(), "com.canonical.dbusmenu", "GetLayout");
    call << 0 << -1 << QStringList{};
    const QDBusMessage reply = host.call(call, QDBus::BlockWithGui, kProgramWaitMs);
    std::vector<MenuEntry> entries;
    if (reply.arguments().size() == 2) readLayout(reply.arguments()[1].value<QDBusArgument>(), entries);
    return entries;
  }

  void click(const QString& label) {
    for (const MenuEntry& e : menu()) {
      if (e.label != label) continue;
      const QDBusObjectPath path = itemProperty("Menu").value<QDBusObjectPath>();
      QDBusMessage event = QDBusMessage::createMethodCall(item, path.path(), "com.canonical.dbusmenu", "Event");
      event << e.id << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0U;
      host.call(event, QDBus::BlockWithGui, kProgramWaitMs);
      return;
    }
    ADD_FAILURE() << "no menu entry " << label.toStdString();
  }

  std::optional<int> toggleOf(const QString& label) {
    for (const MenuEntry& e : menu()) {
      if (e.label == label) return e.toggleState;
    }
    return std::nullopt;
  }

  void startHidden() {
    ASSERT_TRUE(x.ok()) << "no X server";
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon gave no address";
    ASSERT_TRUE(host.isConnected());
    ASSERT_TRUE(host.registerObject("/StatusNotifierWatcher", &watcher,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(host.registerService("org.kde.StatusNotifierWatcher"));
    vornic = std::make_unique<Started>(QStringLiteral(VORNIC_PROGRAM), QStringList{"--hidden"},
                                       environment({{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                                    {"XDG_CONFIG_HOME", configHome.path()},
                                                    {"XDG_RUNTIME_DIR", runtime.path()},
                                                    // A controller, so that switching on says nothing.
                                                    {"LD_PRELOAD", VORNIC_STANDIN_PRELOAD},
                                                    {"VORNIC_STANDIN_SCRIPT", "wait 10"},
                                                    {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") +
                                                                         ":verify_asan_link_order=0"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().isEmpty(); }, kProgramWaitMs))
        << "no icon registered with the tray: " << vornic->output();
    item = watcher.items().front();
  }

  bool windowShown() {
    const XObserver::WindowId w = x.findWindow(vornic->pid(), kWindowTitle);
    return w != 0 && x.viewable(w);
  }
};

TEST_F(Tray, HiddenInTheTrayItsMenuSwitchesVornicAndItsPictureSaysSo) {
  startHidden();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(windowShown()) << "started --hidden, but the window shows";
  std::vector<QString> labels;
  for (const MenuEntry& e : menu()) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<QString>{"Activate Vornic!", "Show the window", "Preferences...", "Quit"}));

  const QImage paused = picture();
  ASSERT_FALSE(paused.isNull()) << "the icon has no picture";
  EXPECT_TRUE(grey(paused)) << "paused, the picture should be greyed";
  EXPECT_EQ(toggleOf("Activate Vornic!"), 0);
  click("Activate Vornic!");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !grey(picture()); }, kProgramWaitMs)) << "active, the picture is still grey";
  EXPECT_EQ(toggleOf("Activate Vornic!"), 1);
  click("Activate Vornic!");
  EXPECT_TRUE(QTest::qWaitFor([&] { return grey(picture()); }, kProgramWaitMs)) << "paused again, but not grey";

  click("Show the window");
  EXPECT_TRUE(QTest::qWaitFor([&] { return windowShown(); }, kProgramWaitMs));
  click("Quit");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !vornic->running(); }, kProgramWaitMs)) << "Quit did not end the program";
}

TEST_F(Tray, TheWindowComesBackWhenTheTrayGoesAway) {
  startHidden();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(windowShown());
  ASSERT_TRUE(host.unregisterService("org.kde.StatusNotifierWatcher"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return windowShown(); }, kProgramWaitMs)) << "the window stays hidden without a tray";
}

// The chord, held twice on the stand-in controller of the real program.
TEST_F(RealProgram, TheChordSteppingAsideAndBackIsToldByTheNotificationService) {
  ASSERT_TRUE(x.ok()) << "no X server";
  PrivateBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  QDBusConnection service = QDBusConnection::connectToBus(bus.address(), "tray host");
  Notifications notifications;
  ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &notifications, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
  QTemporaryDir configHome;
  QTemporaryDir runtime;
  QFile store(QDir(configHome.path()).filePath("Kalmero.conf"));
  ASSERT_TRUE(store.open(QIODevice::WriteOnly));
  store.write("[Preferences]\nStepAside=1\nStepAsideChord=3\nStepAsideHoldMs=200\n");
  store.close();
  const QString chordHeld = "button 0 1; button 1 1; wait 700; button 0 0; button 1 0; wait 200";
  vornic = std::make_unique<Started>(
      QStringLiteral(VORNIC_PROGRAM), QStringList{"--activate"},
      environment({{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                   {"XDG_CONFIG_HOME", configHome.path()},
                   {"XDG_RUNTIME_DIR", runtime.path()},
                   {"LD_PRELOAD", VORNIC_STANDIN_PRELOAD},
                   {"VORNIC_STANDIN_SCRIPT", "wait 300; " + chordHeld + "; " + chordHeld},
                   {"ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0"}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return notifications.summaries.size() >= 2; }, kProgramWaitMs))
      << "told: " << notifications.summaries.join(", ").toStdString() << "\n" << vornic->output();
  EXPECT_EQ(notifications.summaries, (QStringList{"Vornic paused", "Vornic active"}));
}

}  // namespace
}  // namespace vornic::testing

#include "test_tray_e2e.moc"
