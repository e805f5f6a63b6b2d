/*
 * Builds the input injector that fits the session. The environment is gathered into session facts,
 * from which, together with the state of the uinput device, chooseInputBackend() picks a backend.
 * If uinput is picked but cannot be set up, the refusal goes into a second choice. A caller gets a
 * NullInjector with the reasons when no backend works, and a notice for the user travels in a
 * wrapper around the real injector.
 */
#include "platform/input/input.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/input/input_choice.h"
#include "platform/input/input_guard.h"

#ifdef VORNIC_HAVE_XTEST
#include "platform/input/xtest/input_xtest.h"
#endif
#include "platform/input/uinput/input_uinput.h"

namespace vornic::platform {

namespace {

// An injector with something the user should be told once about it.
class NoticedInjector final : public InputInjector {
 public:
  // withInner: the inner injector's own notice follows this one; off where this
  // one says it already.
  NoticedInjector(std::unique_ptr<InputInjector> inner, InputFacts notice, bool withInner = true)
      : inner_(std::move(inner)), notice_(std::move(notice)), withInner_(withInner) {}
  // All calls but sessionNotice() pass straight through, typing state and failures included. A
  // method added to InputInjector needs its forward here too, or the inner injector never hears of
  // it.
  bool move(std::int32_t dx, std::int32_t dy) override { return inner_->move(dx, dy); }
  bool press(MouseButton button) override { return inner_->press(button); }
  bool release(MouseButton button) override { return inner_->release(button); }
  std::optional<PointerPosition> pointerPosition() override { return inner_->pointerPosition(); }
  bool placePointer(std::int32_t x, std::int32_t y) override { return inner_->placePointer(x, y); }
  bool typeKeys(std::string_view keys) override { return inner_->typeKeys(keys); }
  void releaseAll() override { inner_->releaseAll(); }
  void cancelTyping() override { inner_->cancelTyping(); }
  bool typing() const override { return inner_->typing(); }
  bool available() const override { return inner_->available(); }
  InputFacts whyUnavailable() const override { return inner_->whyUnavailable(); }
  bool canPlacePointer() const override { return inner_->canPlacePointer(); }
  InputFacts sessionNotice() const override {
    InputFacts said = notice_;
    if (withInner_) {
      // The inner notice is returned by value, so moving facts out of it takes nothing from the
      // inner injector, and a later call gives the same list.
      for (InputFailure& fact : inner_->sessionNotice()) said.push_back(std::move(fact));
    }
    return said;
  }
  std::optional<InputFailure> typingFailure() const override { return inner_->typingFailure(); }
  void onLateTypingFailure(std::function<void(const InputFailure&)> tell) override {
    inner_->onLateTypingFailure(std::move(tell));
  }

 private:
  std::unique_ptr<InputInjector> inner_;
  InputFacts notice_;
  bool withInner_;
};

std::unique_ptr<InputInjector> withNotice(std::unique_ptr<InputInjector> injector,
                                          const InputFacts& notice) {
  // With nothing to say, the injector is handed back without a wrapper.
  if (notice.empty()) return injector;
  return std::make_unique<NoticedInjector>(std::move(injector), notice);
}

std::unique_ptr<InputInjector> makeXTest(const BackendChoice& choice) {
#ifdef VORNIC_HAVE_XTEST
  OrFailure<std::unique_ptr<InputInjector>> xtest = makeXTestInjector();
  if (xtest) {
    // The XTest injector's own notice is that the server is XWayland, which a
    // Wayland session's notice from the choice may say already.
    if (choice.notice.empty()) return std::move(*xtest);
    // The last argument is withInner: a choice that already names XWayland turns the inner notice
    // off, so the user does not read it twice.
    return std::make_unique<NoticedInjector>(std::move(*xtest), choice.notice, !choice.noticeNamesXwayland);
  }
  // The failure comes first, then the session's notice, which has no working injector left to
  // carry it and so joins the reasons.
  InputFacts why{xtest.failure()};
  why.insert(why.end(), choice.notice.begin(), choice.notice.end());
  return std::make_unique<NullInjector>(std::move(why));
#else
  (void)choice;
  return std::make_unique<NullInjector>(InputFailure{InputFailure::Kind::NoX11Support});
#endif
}

std::string envOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  // A std::string must not be built from null, so an unset variable reads as empty. The display
  // checks below thus treat unset and empty alike.
  return value ? value : "";
}

}  // namespace

UinputOpen openUinputDevice() {
  const std::string path(kUinputPath);
  UinputOpen result;
  // Reading lets the compositor's lock lights reach us; writing is what counts.
  result.fd.reset(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  // Write access alone is enough to inject, so a node this user may write but not read gets a
  // second try. Other errors, such as a missing node, are not retried.
  if (!result.fd && (errno == EACCES || errno == EPERM)) {
    result.fd.reset(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  }
  if (result.fd) {
    result.access.state = UinputAccess::State::Writable;
    return result;
  }
  // Copied before later calls can overwrite errno, so that the state and the detail text describe
  // the same error.
  const int error = errno;
  // ENODEV and ENXIO mean that a node exists with no device behind it, which counts as missing.
  // EROFS is a refusal to write and so counts as denied. Anything else, such as running out of
  // descriptors, is Failed.
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      result.access.state = UinputAccess::State::Missing;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      result.access.state = UinputAccess::State::Denied;
      break;
    default:
      result.access.state = UinputAccess::State::Failed;
      break;
  }
  result.access.detail = std::strerror(error);
  return result;
}

SessionFacts sessionFactsFromEnvironment(std::string_view guiPlatform) {
  SessionFacts facts;
  facts.guiPlatform = std::string(guiPlatform);
  facts.sessionType = envOrEmpty("XDG_SESSION_TYPE");
  facts.waylandDisplay = !envOrEmpty("WAYLAND_DISPLAY").empty();
  facts.xDisplay = !envOrEmpty("DISPLAY").empty();
  facts.forced = envOrEmpty("VORNIC_INPUT");
  return facts;
}

// Calls openUinput and loadKeymap at most once each, and only when the choice gets that far.
std::unique_ptr<InputInjector> makeInputInjectorFor(const SessionFacts& session,
                                                    const std::function<UinputOpen()>& openUinput,
                                                    const std::function<SessionKeymap()>& loadKeymap) {
  UinputOpen device;
  // Holds when the session has no need of uinput: the device is then judged as absent without
  // being opened.
  device.access.state = UinputAccess::State::Missing;
  if (choiceNeedsUinput(session)) device = openUinput();
  BackendChoice choice = chooseInputBackend(session, device.access);
  if (choice.backend == InputBackend::Uinput) {
    SessionKeymap keymap = loadKeymap();
    // Stays as the reason when no keymap was loaded; otherwise the injector's own failure replaces
    // it.
    UinputAccess refused{UinputAccess::State::NoKeyboardLayout, {}};
    if (keymap.keymap) {
      auto uinput = makeUinputInjector(std::move(device.fd),
                                       std::make_unique<EvdevKeymap>(std::move(keymap.keymap)),
                                       keymap.source);
      if (uinput) return withNotice(std::move(*uinput), choice.notice);
      refused = uinput.failure();
    }
    // The refusal stands in for device.access, so the choice can fall back to another backend or
    // explain why there is none.
    choice = chooseInputBackend(session, refused);
  }
  // Still open here if no keymap was found, as only makeUinputInjector() takes the descriptor
  // over. It is closed before another backend is built.
  device.fd.reset();
  switch (choice.backend) {
    case InputBackend::XTest: return makeXTest(choice);
    // Uinput at this point would mean the second choice named it again. It is not tried a third
    // time and ends in the NullInjector below.
    case InputBackend::Uinput:
    case InputBackend::None: break;
  }
  return std::make_unique<NullInjector>(choice.whyNone);
}

std::unique_ptr<InputInjector> makeInputInjector(std::string_view guiPlatform) {
  // Built before the guard is asked whether it is in use, since that depends on the backend that
  // was made.
  auto injector = makeInputInjectorFor(sessionFactsFromEnvironment(guiPlatform), openUinputDevice, [] {
    return loadSessionKeymap([](const char* name) { return std::getenv(name); },
                             "/etc/default/keyboard", envOrEmpty("DISPLAY"));
  });
  // Only an XTest injector leaves things held when the program dies.
  if (!inputGuard().inUse()) inputGuard().dismiss();
  return injector;
}

}  // namespace vornic::platform
