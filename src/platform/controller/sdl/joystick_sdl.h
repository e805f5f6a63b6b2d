#pragma once
#include <memory>

#include "platform/controller/joystick.h"

namespace vornic::platform {
// The SDL2 joystick service, or nullptr when SDL's joystick subsystem cannot start.
std::unique_ptr<JoystickService> makeSdlJoystickService();
}  // namespace vornic::platform
