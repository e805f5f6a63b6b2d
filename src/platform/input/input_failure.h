#pragma once
// What goes wrong on the way to the desktop, as facts: a kind and the details the
// words need. The words themselves are chosen where they are shown to the user.
#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornic::platform {

inline constexpr std::string_view kUinputPath = "/dev/uinput";

// What trying the virtual input device gave.
struct UinputAccess {
  enum class State {
    Writable,        // open for writing
    Missing,         // no such device: the kernel module is not loaded
    Denied,          // there, but not ours to write
    Failed,          // could not be opened; detail: the system's words
    CreateRefused,   // opened, but the kernel refused the device; detail: the system's words
    OutOfMemory,     // the device's description could not be made
    NoKeyboardLayout // no layout to type with could be compiled
  };
  State state = State::Missing;
  std::string detail;
  friend bool operator==(const UinputAccess&, const UinputAccess&) = default;
};

struct InputFailure {
  enum class Kind {
    // Nothing can be injected. The first three say what is lost themselves.
    NoXDisplaySet,             // DISPLAY is empty
    XDisplayUnreachable,       // detail: the display's name
    NoXTestExtension,          // detail: the display's name
    NoX11Support,              // this build has no XTest backend
    ForcedXTestWithoutDisplay, // VORNIC_INPUT=xtest without an X display
    ForcedUinputUnusable,      // VORNIC_INPUT=uinput; uinput: why not
    NotADesktop,               // detail: the windowing platform (offscreen, minimal)
    WaylandWithoutUinput,      // Wayland without XWayland; uinput: why not
    NoWayToInject,             // detail: the windowing platform
    // Input reaches the desktop, with something the user should know.
    ForcedValueUnknown,        // detail: the VORNIC_INPUT value
    XwaylandSession,           // only X11 windows are reached; uinput: how to reach all
    XwaylandServer,            // the X server is XWayland
    // A key string that was not typed.
    KeyStringInvalid,          // detail: what is wrong with it
    NoKeyForCharacter,         // detail: where the layout came from; character
    DeviceStopped,             // the virtual device refused events; detail: the system's words
    TypingRefused,             // detail: the X server backend's own account
    TypingTargetStalled,       // a window that received keys did not handle them; detail: seconds waited
    TypingTargetStopped,       // as TypingTargetStalled, and its program is stopped; detail: seconds waited
    TypingServerRefused,       // the X server refused a request while a string was typed
    // A keyboard layout that cannot be compiled.
    NoLayoutData,              // libxkbcommon found no XKB data
    UnknownLayout,             // detail: the layout (and variant) asked for
  };
  InputFailure(Kind k, std::string d = {}) : kind(k), detail(std::move(d)) {}
  InputFailure(Kind k, UinputAccess access) : kind(k), uinput(std::move(access)) {}
  InputFailure(Kind k, std::string d, char32_t c) : kind(k), detail(std::move(d)), character(c) {}

  Kind kind;
  std::string detail;
  UinputAccess uinput;       // for the kinds whose fix is the virtual device
  char32_t character = 0;    // for NoKeyForCharacter
  friend bool operator==(const InputFailure&, const InputFailure&) = default;
};

// What the user is told, in the order it is said: an empty list says nothing.
using InputFacts = std::vector<InputFailure>;

// A value, or the failure that stands in its place.
template <typename T, typename Failure = InputFailure>
class OrFailure {
 public:
  OrFailure(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  OrFailure(Failure failure) : held_(std::in_place_index<1>, std::move(failure)) {}

  explicit operator bool() const { return held_.index() == 0; }
  T& operator*() {
    assert(*this);
    return std::get<0>(held_);
  }
  T* operator->() { return &**this; }
  // Only where there is no value.
  const Failure& failure() const {
    assert(!*this);
    return std::get<1>(held_);
  }

 private:
  std::variant<T, Failure> held_;
};

}  // namespace vornic::platform
