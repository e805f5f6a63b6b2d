#pragma once
// Injection through a virtual input device of the kernel (uinput): the compositor
// sees one more mouse and keyboard, so it works in X11 and Wayland sessions alike.
#include <chrono>
#include <memory>
#include <string>

#include "platform/evdev_keymap.h"
#include "platform/input.h"

namespace vornic::platform {

inline constexpr const char* kVirtualDeviceName = "Vornic virtual input";

// The kernel keeps a short queue of events for each reader of a device; a long key
// string sent at once would overflow the compositor's and lose keys. So events go
// out in bursts with a pause between them.
struct UinputPacing {
  int eventsPerBurst = 64;
  std::chrono::microseconds pause{1000};
};

// Creates the device on deviceFd (an open /dev/uinput, read and write; the injector
// owns it from now on). nullptr with whyNot set when the kernel refuses the device.
// keymap maps characters to keys; keymapSource says for the user where it came from.
std::unique_ptr<InputInjector> makeUinputInjector(int deviceFd, std::unique_ptr<EvdevKeymap> keymap,
                                                  std::string keymapSource, std::string& whyNot,
                                                  UinputPacing pacing = {});

}  // namespace vornic::platform
