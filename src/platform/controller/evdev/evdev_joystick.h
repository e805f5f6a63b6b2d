#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/controller/joystick.h"

namespace vornic::platform {

// Whether udev has marked the event node at path as a joystick (ID_INPUT_JOYSTICK),
// read from its database without opening the node; false where udev does not run.
bool udevSaysJoystick(const std::string& path);

struct EvdevFolder {
  // Where the controllers' event nodes are (event0, event1, ...).
  std::string path = "/dev/input";
  // Tells a node that would not open for us as a controller's, to be named.
  std::function<bool(const std::string& path)> isControllerNode = udevSaysJoystick;
};

// Reads each controller from its own event node with libevdev, when the node is
// readable: a descriptor per controller, opened read-only and never grabbed, so
// other programs go on seeing the device. New and gone nodes are learnt from an
// inotify watch on the folder (or on its parent while the folder is missing).
// Needs the window's event loop; nullptr where inotify cannot start.
std::unique_ptr<JoystickService> makeEvdevJoystickService(EvdevFolder folder = {});

}  // namespace vornic::platform
