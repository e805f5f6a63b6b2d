#pragma once
// Injection through a virtual input device of the kernel (uinput): the compositor
// sees one more mouse and keyboard, so it works in X11 and Wayland sessions alike.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/input/uinput/evdev_keymap.h"
#include "platform/input/input.h"

namespace vornic::platform {

inline constexpr const char* kVirtualDeviceName = "Vornic virtual input";

// The kernel keeps a short queue of events for each reader of a device (about 128
// for this one); a long key string sent at once would overflow the compositor's
// while it draws a frame, and keys would be lost. So a long string goes out in
// bursts of half a queue, with a pause after each long enough for a compositor
// that is busy for a whole frame to catch up. Short strings go out at once.
struct UinputPacing {
  int eventsPerBurst = 64;
  std::chrono::microseconds pause{8000};
  // How a pause is waited; empty: the thread sleeps.
  std::function<void(std::chrono::microseconds)> wait;
};

// Creates the device on deviceFd (an open /dev/uinput, read and write; the injector
// owns it from now on). nullptr with whyNot set when the kernel refuses the device.
// keymap maps characters to keys; keymapSource says for the user where it came from.
std::unique_ptr<InputInjector> makeUinputInjector(int deviceFd, std::unique_ptr<EvdevKeymap> keymap,
                                                  std::string keymapSource, std::string& whyNot,
                                                  UinputPacing pacing = {});

}  // namespace vornic::platform
