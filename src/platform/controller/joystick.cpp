/*
 * Tries the SDL service where it is built in, and falls back to one whose reads return NoService.
 */
#include "platform/controller/joystick.h"

#ifdef VORNIC_HAVE_SDL
#include "platform/controller/sdl/joystick_sdl.h"
#endif

namespace vornic::platform {

std::unique_ptr<JoystickService> makeJoystickService() {
#ifdef VORNIC_HAVE_SDL
  if (auto sdl = makeSdlJoystickService()) return sdl;
#endif
  return std::make_unique<NullJoystickService>();
}

}  // namespace vornic::platform
