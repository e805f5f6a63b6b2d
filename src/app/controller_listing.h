#pragma once
// vornic --list-controllers: the controllers as the window's list would hold
// them, each with its buttons, its axes and the device node it is read from,
// then those plugged in that cannot be read, and why.
#include <QString>
#include <vector>

#include "platform/controller/joystick.h"
#include "platform/controller/unreadable_controllers.h"

namespace vornic::app {

QString controllerListing(platform::JoystickService& service,
                          const std::vector<platform::UnreadableController>& unreadable);

}  // namespace vornic::app
