#pragma once
// Injection through a virtual input device of the kernel (uinput): the compositor
// sees one more mouse and keyboard, so it works in X11 and Wayland sessions alike.
#include <memory>
#include <string>

#include "platform/input/uinput/evdev_keymap.h"
#include "platform/input/uinput/typing_plan.h"
#include "platform/input/input.h"
#include "platform/input/input_failure.h"
#include "platform/system/unique_fd.h"

namespace vornic::platform {

inline constexpr const char* kVirtualDeviceName = "Vornic virtual input";

// Creates the device on deviceFd (an open /dev/uinput, read and write; closed
// with the injector, or at once when the kernel refuses the device). keymap maps
// characters to keys; keymapSource says for the user where it came from.
OrFailure<std::unique_ptr<InputInjector>, UinputAccess> makeUinputInjector(
    UniqueFd deviceFd, std::unique_ptr<EvdevKeymap> keymap, std::string keymapSource,
    UinputPacing pacing = {});

}  // namespace vornic::platform
