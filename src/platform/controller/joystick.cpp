#include "platform/controller/joystick.h"

#include <cstdlib>

#ifdef VORNIC_HAVE_EVDEV
#include "platform/controller/evdev/evdev_joystick.h"
#endif

namespace vornic::platform {

std::unique_ptr<JoystickService> makeJoystickService() {
#ifdef VORNIC_HAVE_EVDEV
  // VORNIC_INPUT_DIR: another folder of event nodes (a sandbox's, or stand-ins).
  EvdevFolder folder;
  if (const char* dir = std::getenv("VORNIC_INPUT_DIR"); dir != nullptr && *dir != '\0') folder.path = dir;
  if (auto evdev = makeEvdevJoystickService(folder)) return evdev;
#endif
  return std::make_unique<NullJoystickService>();
}

}  // namespace vornic::platform
