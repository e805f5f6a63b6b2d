#pragma once
// Controllers that are plugged in but that this user cannot read: their device
// nodes are there, the joystick service cannot open them, and so they are in no
// list. Found by their nodes: joydev's js* nodes, and the event nodes that the
// device manager marked as joysticks.
#include <string>
#include <vector>

namespace vornic::platform {

struct UnreadableController {
  std::string node;    // /dev/input/js1
  std::string reason;  // the system's words for why it does not open
};

std::vector<UnreadableController> unreadableControllers(const std::string& inputDir = "/dev/input",
                                                        const std::string& udevDataDir = "/run/udev/data");

}  // namespace vornic::platform
