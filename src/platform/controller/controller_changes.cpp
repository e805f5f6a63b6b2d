#include "platform/controller/controller_changes.h"

#include "platform/controller/joystick.h"
#include "platform/system/unique_fd.h"

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <map>

namespace vornic::platform {
namespace {

int openReadOnly(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

void dispose(std::unique_ptr<QSocketNotifier>& notifier, bool insideItsSignal) {
  if (!notifier) return;
  notifier->setEnabled(false);
  if (insideItsSignal) {
    notifier.release()->deleteLater();  // inside its own signal: later
  } else {
    notifier.reset();
  }
}

// A device node gives every open file its own copy of each event, so reading
// from a descriptor of our own takes nothing from the joystick service's.
class DeviceNodeChanges final : public ControllerChanges {
 public:
  DeviceNodeChanges(JoystickService& joystick, DeviceOpener open, std::chrono::milliseconds settle,
                    std::string deviceFolder)
      : joystick_(joystick),
        open_(open ? std::move(open) : DeviceOpener(openReadOnly)),
        settle_(settle),
        deviceFolder_(std::move(deviceFolder)) {
    watchArrivals();
  }
  ~DeviceNodeChanges() override {
    joystick_.setArrivalListener({});
    stopNode(/*insideItsSignal=*/false);
    stopFolder(/*insideItsSignal=*/false);
    arrivalsNotifier_.reset();  // before its descriptor closes
  }

  bool announcesArrivals() const override { return arrivalsFd_.valid(); }
  DeviceNodeChanges(const DeviceNodeChanges&) = delete;
  DeviceNodeChanges& operator=(const DeviceNodeChanges&) = delete;

  bool watch(std::uint32_t id) override {
    // The node stays the controller's for as long as it is open: once the
    // device goes, the descriptor says so and is closed. Asking the service for
    // the path again would bring its view up to date, a read's work each time.
    if (fd_ && id == watchedId_) return true;
    const std::string path = joystick_.devicePath(id);
    if (path.empty()) {
      stopNode(/*insideItsSignal=*/false);
      failedPath_.clear();  // the service has seen it go
      return watchForReturn(id);
    }
    folderOf_[id] = folderOf(path);
    if (fd_ && path == path_) {
      watchedId_ = id;
      return true;
    }
    stopNode(/*insideItsSignal=*/false);
    if (path == failedPath_) {
      // Opening it again and again would only fail again: its folder tells
      // when a node comes there, maybe the controller's, back under that name.
      if (!opensAndReads(path)) return watchFolder(folderOf(path));
      failedPath_.clear();
    }
    UniqueFd opened(open_(path));
    if (!opened) {
      // A node that the service names but whose device has gone (or that is no
      // longer there) fails as the reads of that device do.
      if (errno != ENODEV && errno != ENXIO && errno != ENOENT) return false;
      failedPath_ = path;
      return watchFolder(folderOf(path));
    }
    fd_ = std::move(opened);
    stopFolder(/*insideItsSignal=*/false);
    path_ = path;
    watchedId_ = id;
    notifier_ = std::make_unique<QSocketNotifier>(fd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { onReadable(); });
    // A change between the caller's last read and this open was not seen by
    // the descriptor: the caller must read once more before it relies on it.
    return false;
  }

  bool watching(std::uint32_t id) const override { return fd_ && id == watchedId_; }

  bool readsFail(std::uint32_t id) override {
    return !failedPath_.empty() && joystick_.devicePath(id) == failedPath_;
  }

 private:
  using Clock = std::chrono::steady_clock;

  void onReadable() {
    // What arrived is read from the joystick service; here it is only drained,
    // so that the descriptor is quiet until the next change.
    char buffer[1024];
    for (;;) {
      const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
      // A read that did not fill the buffer took all there was: another
      // would only say so. What comes after it makes the node readable again.
      if (got > 0 && static_cast<std::size_t>(got) < sizeof buffer) break;
      if (got > 0) continue;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // End of file or an error such as ENODEV: the controller is gone, even
      // while the service still names its node.
      failedPath_ = path_;
      stopNode(/*insideItsSignal=*/true);
      settleUntil_ = Clock::now() + settle_;
      break;
    }
    // A reader woken here may tick inside this handler, and its look at the
    // watch may stop this node: its notifier is then deleted later.
    ++inReadiness_;
    announceReadiness();
    --inReadiness_;
  }

  // A controller without a node: one that is there (a virtual one) cannot have
  // its changes announced; one that is away (or never was there) can only come
  // back as a new node in the folder where its node was, which is watched.
  bool watchForReturn(std::uint32_t id) {
    ControllerReading ignored;
    if (joystick_.read(id, ignored) == ReadStatus::Ok || Clock::now() < settleUntil_) {
      stopFolder(/*insideItsSignal=*/false);
      return false;
    }
    const auto known = folderOf_.find(id);
    return watchFolder(known != folderOf_.end() ? known->second : deviceFolder_);
  }

  static std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

  // Whether the node opens and reads without an error (or with nothing to read yet).
  bool opensAndReads(const std::string& path) {
    const UniqueFd fd(open_(path));
    if (!fd) return false;
    char buffer[1024];
    ssize_t got = 0;
    do {
      got = ::read(fd.get(), buffer, sizeof buffer);
    } while (got > 0 || (got < 0 && errno == EINTR));
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }

  // True when a change in the folder will be announced.
  bool watchFolder(const std::string& folder) {
    if (folderFd_ && folder == folder_) return true;
    stopFolder(/*insideItsSignal=*/false);
#if defined(__linux__)
    folderFd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!folderFd_) return false;
    if (::inotify_add_watch(folderFd_.get(), folder.c_str(), IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_TO) < 0) {
      stopFolder(/*insideItsSignal=*/false);
      return false;
    }
    folder_ = folder;
    folderNotifier_ = std::make_unique<QSocketNotifier>(folderFd_.get(), QSocketNotifier::Read);
    QObject::connect(folderNotifier_.get(), &QSocketNotifier::activated, folderNotifier_.get(),
                     [this] { onFolderChanged(); });
#endif
    // As with a node: what came before the watch began was not seen.
    return false;
  }

  void onFolderChanged() {
    char buffer[4096];
    while (::read(folderFd_.get(), buffer, sizeof buffer) > 0) {
    }
    // The caller looks on its clock for a while: the new node may be its
    // controller, which the joystick service will see shortly.
    settleUntil_ = Clock::now() + settle_;
    stopFolder(/*insideItsSignal=*/true);
    announce();
  }

  // New nodes in the device folder, and controllers that the joystick service
  // learns of by itself; both only say when to look.
  void watchArrivals() {
#if defined(__linux__)
    UniqueFd arrivals(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!arrivals) return;
    if (!watchDeviceFolder(arrivals.get())) {
      // A system with no input device yet has no device folder either: its
      // parent says when the folder appears, so that nothing looks on a clock.
      if (errno != ENOENT || !watchForDeviceFolder(arrivals.get())) return;
    }
    arrivalsFd_ = std::move(arrivals);
    arrivalsNotifier_ = std::make_unique<QSocketNotifier>(arrivalsFd_.get(), QSocketNotifier::Read);
    QObject::connect(arrivalsNotifier_.get(), &QSocketNotifier::activated, arrivalsNotifier_.get(), [this] {
      alignas(inotify_event) char buffer[4096];
      bool folderCame = false;
      ssize_t got = 0;
      while ((got = ::read(arrivalsFd_.get(), buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          if (event->wd == parentWatch_ && event->len > 0 && deviceFolderName() == event->name) folderCame = true;
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      if (folderCame && watchDeviceFolder(arrivalsFd_.get())) {
        ::inotify_rm_watch(arrivalsFd_.get(), parentWatch_);
        parentWatch_ = -1;
      }
      // Only the folder's own arrival counts from its parent: nodes may be in it already.
      if (parentWatch_ < 0 || folderCame) announceArrival();
    });
    // The service may call from another thread: the announcement is made on
    // this one.
    QObject* context = arrivalsNotifier_.get();
    joystick_.setArrivalListener([context, this] {
      QMetaObject::invokeMethod(context, [this] { announceArrival(); }, Qt::QueuedConnection);
    });
#endif
  }

  bool watchDeviceFolder(int inotifyFd) {
    return ::inotify_add_watch(inotifyFd, deviceFolder_.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO) >= 0;
  }
  // The device folder's name and its parent, the trailing slash aside.
  std::string deviceFolderName() const {
    const std::string folder = deviceFolder_.substr(0, deviceFolder_.find_last_not_of('/') + 1);
    return folder.substr(folder.find_last_of('/') + 1);
  }
  bool watchForDeviceFolder(int inotifyFd) {
    const std::string folder = deviceFolder_.substr(0, deviceFolder_.find_last_not_of('/') + 1);
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || deviceFolderName().empty()) return false;
    const std::string parent = slash == 0 ? std::string("/") : folder.substr(0, slash);
    parentWatch_ = ::inotify_add_watch(inotifyFd, parent.c_str(), IN_CREATE | IN_MOVED_TO);
    return parentWatch_ >= 0;
  }

  void stopNode(bool insideItsSignal) {
    dispose(notifier_, insideItsSignal || inReadiness_ > 0);
    fd_.reset();
    path_.clear();
  }

  void stopFolder(bool insideItsSignal) {
    dispose(folderNotifier_, insideItsSignal);
    folderFd_.reset();
    folder_.clear();
  }

  JoystickService& joystick_;
  DeviceOpener open_;
  std::chrono::milliseconds settle_;
  std::string deviceFolder_;
  UniqueFd fd_;  // our own descriptor on the watched node
  std::string path_;
  std::uint32_t watchedId_ = 0;  // the id whose node fd_ is
  std::unique_ptr<QSocketNotifier> notifier_;
  int inReadiness_ = 0;  // inside the node's readiness handler
  std::map<std::uint32_t, std::string> folderOf_;  // where each id's node was
  UniqueFd folderFd_;                              // watches a folder for a node's return
  std::string folder_;
  std::unique_ptr<QSocketNotifier> folderNotifier_;
  UniqueFd arrivalsFd_;  // watches the device folder for new nodes
  int parentWatch_ = -1;  // while there is no device folder: its parent's watch
  std::unique_ptr<QSocketNotifier> arrivalsNotifier_;
  Clock::time_point settleUntil_{};
  std::string failedPath_;  // the node whose reads failed while the service named it
};

// A service that reads its controllers itself says what changed, went and came:
// its news are the announcements, and every id is watched from the start.
class ServiceNews final : public ControllerChanges {
 public:
  explicit ServiceNews(JoystickService& joystick) : joystick_(joystick) {
    joystick_.setNewsListener([this](JoystickService::News news, std::uint32_t, bool fromReadiness) {
      if (news == JoystickService::News::Arrived) announceArrival();
      if (fromReadiness) {
        ++insideReadiness_;
        announceReadiness();
        --insideReadiness_;
      } else {
        announce();
      }
    });
  }
  ~ServiceNews() override { joystick_.setNewsListener({}); }
  ServiceNews(const ServiceNews&) = delete;
  ServiceNews& operator=(const ServiceNews&) = delete;

  // Inside the readiness event no other readiness is dispatched: a reader that
  // waits there looks on its clock, and each read looks at the nodes itself.
  bool watch(std::uint32_t) override { return insideReadiness_ == 0; }
  bool watching(std::uint32_t) const override { return insideReadiness_ == 0; }
  bool announcesArrivals() const override { return true; }

 private:
  JoystickService& joystick_;
  int insideReadiness_ = 0;
};

}  // namespace

std::unique_ptr<ControllerChanges> makeControllerChanges(JoystickService& joystick, DeviceOpener open,
                                                         std::chrono::milliseconds settle,
                                                         std::string deviceFolder) {
  if (joystick.announcesNews()) return std::make_unique<ServiceNews>(joystick);
  return std::make_unique<DeviceNodeChanges>(joystick, std::move(open), settle, std::move(deviceFolder));
}

}  // namespace vornic::platform
#else
namespace vornic::platform {
std::unique_ptr<ControllerChanges> makeControllerChanges(JoystickService&, DeviceOpener,
                                                         std::chrono::milliseconds, std::string) {
  return std::make_unique<NoControllerChanges>();
}
}  // namespace vornic::platform
#endif
