#include "platform/controller/sdl/joystick_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controller/axis_mapping.h"

namespace vornic::platform {

namespace {

static_assert(axis::kHatUp == SDL_HAT_UP && axis::kHatRight == SDL_HAT_RIGHT &&
              axis::kHatDown == SDL_HAT_DOWN && axis::kHatLeft == SDL_HAT_LEFT);

struct JoystickCloser {
  void operator()(SDL_Joystick* joystick) const { SDL_JoystickClose(joystick); }
};
using OpenJoystick = std::unique_ptr<SDL_Joystick, JoystickCloser>;

bool sameGuid(const SDL_JoystickGUID& a, const SDL_JoystickGUID& b) {
  return std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

class SdlJoystickService final : public JoystickService {
 public:
  SdlJoystickService() = default;
  SdlJoystickService(const SdlJoystickService&) = delete;
  SdlJoystickService& operator=(const SdlJoystickService&) = delete;

  ~SdlJoystickService() override {
    setArrivalListener({});
    bindings_.clear();  // closes them while the subsystem still runs
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  ReadStatus read(std::uint32_t id, ControllerReading& reading) override {
    Binding* b = current(id);
    if (b == nullptr) return ReadStatus::BadId;
    if (b->joystick == nullptr) return ReadStatus::Unplugged;
    axis::RawReading raw;
    raw.numAxes = b->numAxes;
    for (int i = 0; i < raw.numAxes; ++i) raw.axes[i] = SDL_JoystickGetAxis(b->joystick.get(), i);
    for (int i = 0; i < b->numHats; ++i) raw.hats |= SDL_JoystickGetHat(b->joystick.get(), i);
    for (int i = 0; i < b->numButtons; ++i) {
      if (SDL_JoystickGetButton(b->joystick.get(), i) != 0) raw.buttons |= axis::buttonBit(i);
    }
    reading = axis::mapReading(raw);
    return ReadStatus::Ok;
  }

  std::optional<ControllerInfo> info(std::uint32_t id) override {
    Binding* b = current(id);
    if (b == nullptr || b->joystick == nullptr) return std::nullopt;
    return ControllerInfo{b->name, b->numButtons, b->axesOnController};
  }

  void setArrivalListener(std::function<void()> listener) override {
    if (arrivalListener_) SDL_DelEventWatch(&SdlJoystickService::onEvent, this);
    arrivalListener_ = std::move(listener);
    if (!arrivalListener_) return;
    // Only this one joystick event: the rest stay off, since nobody drains them.
    SDL_EventState(SDL_JOYDEVICEADDED, SDL_ENABLE);
    SDL_AddEventWatch(&SdlJoystickService::onEvent, this);
  }

  std::string devicePath(std::uint32_t id) override {
    Binding* b = current(id);
    if (b == nullptr || b->joystick == nullptr) return {};
    // A virtual controller has no node.
    const char* path = SDL_JoystickPath(b->joystick.get());
    return path != nullptr ? std::string(path) : std::string();
  }

 private:
  // One id: the controller it was given at the first enumeration. joystick is
  // null while that controller is away; guid stays so that it can be recognised
  // when it comes back.
  struct Binding {
    OpenJoystick joystick;
    SDL_JoystickGUID guid{};
    std::string name;    // at most kNameBytes - 1 bytes, whole UTF-8 characters
    int numAxes = 0;     // at most the three that are read
    int axesOnController = 0;
    int numHats = 0;
    int numButtons = 0;  // at most the ones that have a bit
  };

  // Brings SDL's view up to date and returns the binding of id (null when id was
  // never bound), with its joystick null when its controller is away.
  Binding* current(std::uint32_t id) {
    SDL_JoystickUpdate();
    if (queuedArrivals_.exchange(false)) SDL_FlushEvent(SDL_JOYDEVICEADDED);
    const int count = SDL_NumJoysticks();
    if (!enumerated_) {
      enumerate(count);
    } else if (count != lastCount_) {
      rescan(count);
    }
    if (id >= bindings_.size()) return nullptr;
    Binding& b = bindings_[id];
    if (b.joystick != nullptr && !SDL_JoystickGetAttached(b.joystick.get())) {
      // Gone, and maybe back already under a new device index with the count
      // unchanged: look once now rather than wait for the count to move.
      rescan(count);
    }
    return &b;
  }

  void enumerate(int count) {
    enumerated_ = true;
    lastCount_ = count;
    bindings_.resize(static_cast<std::size_t>(std::max(count, 0)));
    for (int index = 0; index < count; ++index) {
      Binding& b = bindings_[static_cast<std::size_t>(index)];
      b.guid = SDL_JoystickGetDeviceGUID(index);
      // A controller that cannot be opened keeps its id and reads as away, so
      // that the ids after it do not move.
      bind(b, index);
    }
  }

  void rescan(int count) {
    lastCount_ = count;
    for (Binding& b : bindings_) {
      if (b.joystick != nullptr && !SDL_JoystickGetAttached(b.joystick.get())) b.joystick.reset();
    }
    for (int index = 0; index < count; ++index) {
      const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
      const bool taken = std::any_of(bindings_.begin(), bindings_.end(), [instance](const Binding& b) {
        return b.joystick != nullptr && SDL_JoystickInstanceID(b.joystick.get()) == instance;
      });
      if (taken) continue;
      const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
      // A returning controller takes the lowest free id of its kind; one never
      // seen before gets the next new id, so that no id moves.
      auto away = std::find_if(bindings_.begin(), bindings_.end(), [&guid](const Binding& b) {
        return b.joystick == nullptr && sameGuid(b.guid, guid);
      });
      if (away != bindings_.end()) {
        bind(*away, index);
        continue;
      }
      Binding fresh;
      fresh.guid = guid;
      bind(fresh, index);
      // One that cannot be opened is tried again at the next rescan.
      if (fresh.joystick != nullptr) bindings_.push_back(std::move(fresh));
    }
  }

  static void bind(Binding& b, int index) {
    b.joystick.reset(SDL_JoystickOpen(index));
    if (b.joystick == nullptr) return;
    b.axesOnController = std::max(SDL_JoystickNumAxes(b.joystick.get()), 0);
    b.numAxes = std::min(b.axesOnController, 3);
    b.numHats = std::max(SDL_JoystickNumHats(b.joystick.get()), 0);
    b.numButtons = std::clamp(SDL_JoystickNumButtons(b.joystick.get()), 0, axis::kMaxButtons);
    const char* sdlName = SDL_JoystickName(b.joystick.get());
    const std::string_view name = sdlName != nullptr ? sdlName : "";
    b.name.assign(name.substr(0, axis::utf8PrefixLength(name, kNameBytes - 1)));
  }

  // Called on the thread that added the device; the event itself is dropped
  // from SDL's queue, which nobody reads.
  static int SDLCALL onEvent(void* self, SDL_Event* event) {
    if (event->type != SDL_JOYDEVICEADDED) return 0;
    auto* service = static_cast<SdlJoystickService*>(self);
    service->queuedArrivals_ = true;
    if (service->arrivalListener_) service->arrivalListener_();
    return 0;
  }

  std::function<void()> arrivalListener_;
  std::atomic<bool> queuedArrivals_{false};  // SDL's queue holds an event to drop
  std::vector<Binding> bindings_;
  bool enumerated_ = false;
  int lastCount_ = 0;
};

}  // namespace

std::unique_ptr<JoystickService> makeSdlJoystickService() {
  // SDL must neither take over SIGINT/SIGTERM from the program nor drop the
  // controller while another window has the focus.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
  // State is read directly after SDL_JoystickUpdate; with events on, every
  // change would queue an event that nobody drains.
  SDL_JoystickEventState(SDL_IGNORE);
  return std::make_unique<SdlJoystickService>();
}

}  // namespace vornic::platform
