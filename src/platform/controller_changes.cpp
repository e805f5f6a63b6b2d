#include "platform/controller_changes.h"

#include "platform/joystick.h"

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <cerrno>

namespace vornic::platform {
namespace {

int openReadOnly(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// A device node gives every open file its own copy of each event, so reading
// from a descriptor of our own takes nothing from the joystick service's.
class DeviceNodeChanges final : public ControllerChanges {
 public:
  DeviceNodeChanges(JoystickService& joystick, DeviceOpener open)
      : joystick_(joystick), open_(open ? std::move(open) : DeviceOpener(openReadOnly)) {}
  ~DeviceNodeChanges() override { stop(/*insideItsSignal=*/false); }
  DeviceNodeChanges(const DeviceNodeChanges&) = delete;
  DeviceNodeChanges& operator=(const DeviceNodeChanges&) = delete;

  bool watch(std::uint32_t id) override {
    const std::string path = joystick_.devicePath(id);
    if (fd_ >= 0 && path == path_) return true;
    stop(/*insideItsSignal=*/false);
    if (path.empty()) return false;
    fd_ = open_(path);
    if (fd_ < 0) return false;
    path_ = path;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { onReadable(); });
    // A change between the caller's last read and this open was not seen by
    // the descriptor: the caller must read once more before it relies on it.
    return false;
  }

 private:
  void onReadable() {
    // What arrived is read from the joystick service; here it is only drained,
    // so that the descriptor is quiet until the next change.
    char buffer[1024];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got > 0) continue;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // End of file or an error such as ENODEV: the controller is gone.
      stop(/*insideItsSignal=*/true);
      break;
    }
    announce();
  }

  void stop(bool insideItsSignal) {
    if (notifier_) {
      notifier_->setEnabled(false);
      if (insideItsSignal) {
        notifier_.release()->deleteLater();
      } else {
        notifier_.reset();
      }
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
  }

  JoystickService& joystick_;
  DeviceOpener open_;
  int fd_ = -1;
  std::string path_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<ControllerChanges> makeControllerChanges(JoystickService& joystick, DeviceOpener open) {
  return std::make_unique<DeviceNodeChanges>(joystick, std::move(open));
}

}  // namespace vornic::platform
#else
namespace vornic::platform {
std::unique_ptr<ControllerChanges> makeControllerChanges(JoystickService&, DeviceOpener) {
  return std::make_unique<NoControllerChanges>();
}
}  // namespace vornic::platform
#endif
