#include "platform/controller/evdev/evdev_joystick.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <vector>

#include "platform/controller/axis_mapping.h"
#include "platform/controller/evdev/evdev_layout.h"
#include "platform/system/unique_fd.h"

namespace vornic::platform {

namespace {

using evdev::Capabilities;
using evdev::Layout;
using evdev::ReadingState;

struct EvdevCloser {
  void operator()(libevdev* device) const { libevdev_free(device); }
};
using OwnedEvdev = std::unique_ptr<libevdev, EvdevCloser>;

// The number of an event node's name ("event12" → 12), or -1 for any other name.
int eventNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "event";
  if (name.substr(0, kPrefix.size()) != kPrefix || name.size() == kPrefix.size()) return -1;
  int number = 0;
  for (char c : name.substr(kPrefix.size())) {
    if (c < '0' || c > '9' || number > 1'000'000) return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

Capabilities capabilitiesOf(const libevdev* device) {
  Capabilities caps;
  for (unsigned code = 0; code < evdev::kKeyCodes; ++code) caps.keys[code] = libevdev_has_event_code(device, EV_KEY, code) == 1;
  for (unsigned code = 0; code < evdev::kAbsoluteCodes; ++code) {
    const input_absinfo* info = libevdev_has_event_code(device, EV_ABS, code) == 1 ? libevdev_get_abs_info(device, code) : nullptr;
    if (info == nullptr) continue;
    caps.hasAbsolute[code] = true;
    caps.absolute[code] = {info->value, info->minimum, info->maximum, info->fuzz, info->flat, info->resolution};
  }
  caps.accelerometer = libevdev_has_property(device, INPUT_PROP_ACCELEROMETER) == 1;
  return caps;
}

std::array<bool, evdev::kKeyCodes> pressedKeys(const libevdev* device, const Layout& layout) {
  std::array<bool, evdev::kKeyCodes> pressed{};
  for (std::uint16_t code : layout.buttonCodes) pressed[code] = libevdev_get_event_value(device, EV_KEY, code) != 0;
  return pressed;
}

// What tells one controller from another when it comes back: the kernel's ids and name.
struct Identity {
  int bus = 0, vendor = 0, product = 0, version = 0;
  std::string name;
  friend bool operator==(const Identity&, const Identity&) = default;
};

class EvdevJoystickService final : public JoystickService {
 public:
  explicit EvdevJoystickService(EvdevFolder folder)
      : folder_(std::move(folder.path)), isControllerNode_(std::move(folder.isControllerNode)) {}
  EvdevJoystickService(const EvdevJoystickService&) = delete;
  EvdevJoystickService& operator=(const EvdevJoystickService&) = delete;
  ~EvdevJoystickService() override {
    for (auto& controller : controllers_) close(*controller, /*insideItsSignal=*/false);
    watchNotifier_.reset();
  }

  bool start() {
    watchFd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watchFd_) return false;
    watchNotifier_ = std::make_unique<QSocketNotifier>(watchFd_.get(), QSocketNotifier::Read);
    QObject::connect(watchNotifier_.get(), &QSocketNotifier::activated, watchNotifier_.get(), [this] { onFolderEvents(); });
    followFolder();
    return true;
  }

  ReadStatus read(std::uint32_t id, ControllerReading& reading) override {
    if (dispatching_ > 0) drainNested();
    if (id >= controllers_.size()) return ReadStatus::BadId;
    const Controller& controller = *controllers_[id];
    if (!controller.device) return ReadStatus::Unplugged;
    reading = controller.reading;
    return ReadStatus::Ok;
  }

  std::optional<ControllerInfo> info(std::uint32_t id) override {
    if (id >= controllers_.size() || !controllers_[id]->device) return std::nullopt;
    const Controller& controller = *controllers_[id];
    return ControllerInfo{controller.shownName,
                          std::min(static_cast<int>(controller.layout.buttonCodes.size()), axis::kMaxButtons),
                          static_cast<int>(controller.layout.axisCodes.size())};
  }

  std::string devicePath(std::uint32_t id) override {
    if (id >= controllers_.size() || !controllers_[id]->device) return {};
    return controllers_[id]->path;
  }

  bool announcesNews() const override { return true; }

  std::vector<std::string> unreadableControllers() const override {
    std::vector<std::string> paths;
    for (const std::string& path : refused_) {
      if (isControllerNode_ && isControllerNode_(path)) paths.push_back(path);
    }
    return paths;
  }
  void setNewsListener(NewsListener listener) override { news_ = std::move(listener); }

 private:
  struct Controller {
    Identity identity;
    std::string path;
    std::string shownName;  // at most kNameBytes - 1 bytes, whole UTF-8 characters
    UniqueFd fd;
    OwnedEvdev device;  // null while the controller is away
    std::unique_ptr<QSocketNotifier> notifier;
    Layout layout;
    std::unique_ptr<ReadingState> state;
    ControllerReading reading{};
  };

  void tell(News news, std::size_t id, bool fromReadiness = false) {
    if (news_) news_(news, static_cast<std::uint32_t>(id), fromReadiness);
  }

  bool watchFolder() {
    folderWatch_ = ::inotify_add_watch(watchFd_.get(), folder_.c_str(),
                                       IN_CREATE | IN_ATTRIB | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF);
    return folderWatch_ >= 0;
  }

  // Watches the folder and looks in it; while it is missing (no input device
  // since boot, or a sandbox without one), watches the nearest folder above it
  // that exists, for the next step down to appear.
  void followFolder() {
    for (;;) {
      if (watchFolder()) {
        scan();
        return;
      }
      std::filesystem::path missing(folder_);
      std::error_code error;
      while (missing.has_parent_path() && missing.parent_path() != missing &&
             !std::filesystem::exists(missing.parent_path(), error)) {
        missing = missing.parent_path();
      }
      parentWatch_ = ::inotify_add_watch(watchFd_.get(), missing.parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
      if (parentWatch_ < 0) return;
      awaited_ = missing;
      // It may have come between the look and the watch.
      if (!std::filesystem::exists(missing, error)) return;
      ::inotify_rm_watch(watchFd_.get(), parentWatch_);
      parentWatch_ = -1;
    }
  }

  void onFolderEvents() {
    alignas(inotify_event) char buffer[4096];
    std::vector<std::pair<std::uint32_t, std::string>> changes;
    bool folderGone = false;
    ssize_t got = 0;
    while ((got = ::read(watchFd_.get(), buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len > 0 ? std::string(event->name) : std::string();
        if (event->wd == folderWatch_ && (event->mask & (IN_DELETE_SELF | IN_IGNORED)) != 0) folderGone = true;
        if (event->wd == folderWatch_ && !name.empty()) changes.emplace_back(event->mask, name);
        if (event->wd == parentWatch_ && !name.empty()) parentChanged(name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    for (const auto& [mask, name] : changes) {
      const std::string path = folder_ + "/" + name;
      if ((mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        nodeWent(path);
      } else if ((mask & IN_ATTRIB) == 0 || refused_.count(path) > 0 || !isOpen(path)) {
        // A new node, or one that refused us and whose permissions changed.
        tryNode(path);
      }
    }
    // After what the old folder said: the new one's nodes are looked at afresh.
    if (folderGone && parentWatch_ < 0) {
      folderWatch_ = -1;
      followFolder();
    }
  }

  void parentChanged(const std::string& name) {
    if (parentWatch_ < 0 || std::filesystem::path(name) != awaited_.filename()) return;
    ::inotify_rm_watch(watchFd_.get(), parentWatch_);
    parentWatch_ = -1;
    followFolder();
  }

  bool isOpen(const std::string& path) const {
    return std::any_of(controllers_.begin(), controllers_.end(),
                       [&path](const auto& c) { return c->device && c->path == path; });
  }

  // Every event node in the folder, in the order of their numbers.
  void scan() {
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
      const std::string name = entry.path().filename().string();
      const int number = eventNumber(name);
      if (number >= 0) nodes.emplace_back(number, entry.path().string());
    }
    std::sort(nodes.begin(), nodes.end());
    for (const auto& node : nodes) tryNode(node.second);
  }

  void tryNode(const std::string& path) {
    if (eventNumber(std::filesystem::path(path).filename().string()) < 0 || isOpen(path)) return;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
      // Its access may be granted a moment after the node appears: tried again
      // when its attributes change.
      if (errno == EACCES || errno == EPERM) refused_.insert(path);
      return;
    }
    refused_.erase(path);
    libevdev* raw = nullptr;
    if (libevdev_new_from_fd(fd.get(), &raw) < 0) return;
    OwnedEvdev device(raw);
    const Capabilities caps = capabilitiesOf(device.get());
    if (!evdev::isController(caps)) return;
    const Identity identity{libevdev_get_id_bustype(device.get()), libevdev_get_id_vendor(device.get()),
                            libevdev_get_id_product(device.get()), libevdev_get_id_version(device.get()),
                            libevdev_get_name(device.get()) ? libevdev_get_name(device.get()) : ""};
    // One that comes back takes the lowest id left by one like it; one never
    // seen takes the next new id, so that no id moves.
    auto away = std::find_if(controllers_.begin(), controllers_.end(),
                             [&identity](const auto& c) { return !c->device && c->identity == identity; });
    std::size_t id = static_cast<std::size_t>(away - controllers_.begin());
    if (away == controllers_.end()) controllers_.push_back(std::make_unique<Controller>());
    Controller& controller = *controllers_[id];
    controller.identity = identity;
    controller.path = path;
    const std::string_view name = identity.name;
    controller.shownName.assign(name.substr(0, axis::utf8PrefixLength(name, kNameBytes - 1)));
    controller.layout = evdev::layoutOf(caps);
    controller.state = std::make_unique<ReadingState>(controller.layout);
    controller.state->reset(caps, pressedKeys(device.get(), controller.layout));
    controller.reading = controller.state->reading();
    controller.fd = std::move(fd);
    controller.device = std::move(device);
    controller.notifier = std::make_unique<QSocketNotifier>(controller.fd.get(), QSocketNotifier::Read);
    QObject::connect(controller.notifier.get(), &QSocketNotifier::activated, controller.notifier.get(),
                     [this, id] { onReadable(id); });
    tell(News::Arrived, id);
  }

  enum class Drained { Same, Changed, Gone };

  // Reads every event the node holds into the controller's state.
  Drained drain(Controller& controller) {
    libevdev* device = controller.device.get();
    input_event event{};
    int status = 0;
    for (;;) {
      status = libevdev_next_event(device, LIBEVDEV_READ_FLAG_NORMAL, &event);
      if (status == LIBEVDEV_READ_STATUS_SUCCESS) {
        controller.state->apply(event.type, event.code, event.value);
        continue;
      }
      if (status != LIBEVDEV_READ_STATUS_SYNC) break;
      // Events were lost (SYN_DROPPED): libevdev hands on what changed meanwhile,
      // releases among it, so that no button stays held.
      do {
        controller.state->apply(event.type, event.code, event.value);
        status = libevdev_next_event(device, LIBEVDEV_READ_FLAG_SYNC, &event);
      } while (status == LIBEVDEV_READ_STATUS_SYNC);
      if (status != -EAGAIN) break;
    }
    // A read that fails is a controller gone, whatever the folder says yet.
    if (status != -EAGAIN && status != -EINTR) return Drained::Gone;
    const ControllerReading reading = controller.state->reading();
    if (reading == controller.reading) return Drained::Same;
    controller.reading = reading;
    return Drained::Changed;
  }

  void onReadable(std::size_t id) {
    Controller& controller = *controllers_[id];
    if (!controller.device) return;
    const Drained drained = drain(controller);
    if (drained == Drained::Gone) close(controller, /*insideItsSignal=*/true);
    if (drained == Drained::Same) return;
    // Who hears this may wait inside it for the controller's next change; no
    // descriptor's readiness is dispatched meanwhile, so reads look themselves.
    ++dispatching_;
    tell(drained == Drained::Gone ? News::Gone : News::Changed, id, /*fromReadiness=*/true);
    --dispatching_;
  }

  // Inside a readiness event: what the nodes hold is read now.
  void drainNested() {
    for (std::size_t id = 0; id < controllers_.size(); ++id) {
      Controller& controller = *controllers_[id];
      if (!controller.device) continue;
      const Drained drained = drain(controller);
      if (drained == Drained::Same) continue;
      if (drained == Drained::Gone) close(controller, /*insideItsSignal=*/true);
      // Told as any other news: a reader that read before this drain must
      // read again, as it would after the node's own event.
      tell(drained == Drained::Gone ? News::Gone : News::Changed, id);
    }
  }

  void nodeWent(const std::string& path) {
    refused_.erase(path);
    for (std::size_t id = 0; id < controllers_.size(); ++id) {
      Controller& controller = *controllers_[id];
      if (!controller.device || controller.path != path) continue;
      close(controller, /*insideItsSignal=*/false);
      tell(News::Gone, id);
    }
  }

  static void close(Controller& controller, bool insideItsSignal) {
    if (controller.notifier) {
      controller.notifier->setEnabled(false);
      if (insideItsSignal) {
        controller.notifier.release()->deleteLater();
      } else {
        controller.notifier.reset();
      }
    }
    controller.device.reset();
    controller.fd.reset();
  }

  std::string folder_;
  UniqueFd watchFd_;
  std::unique_ptr<QSocketNotifier> watchNotifier_;
  int folderWatch_ = -1;
  int parentWatch_ = -1;
  std::filesystem::path awaited_;  // the missing folder that parentWatch_ waits for
  std::vector<std::unique_ptr<Controller>> controllers_;  // by id
  std::set<std::string> refused_;  // nodes that would not open for us yet
  NewsListener news_;
  int dispatching_ = 0;  // inside a node's readiness event, telling its news
  std::function<bool(const std::string&)> isControllerNode_;
};

}  // namespace

bool udevSaysJoystick(const std::string& path) {
  struct stat node {};
  if (::stat(path.c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return false;
  const std::string record = "/run/udev/data/c" + std::to_string(major(node.st_rdev)) + ":" +
                             std::to_string(minor(node.st_rdev));
  std::ifstream data(record);
  std::string line;
  while (std::getline(data, line)) {
    if (line == "E:ID_INPUT_JOYSTICK=1") return true;
  }
  return false;
}

std::unique_ptr<JoystickService> makeEvdevJoystickService(EvdevFolder folder) {
  auto service = std::make_unique<EvdevJoystickService>(std::move(folder));
  if (!service->start()) return nullptr;
  return service;
}

}  // namespace vornic::platform
