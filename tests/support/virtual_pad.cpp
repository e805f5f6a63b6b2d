/*
 * Attaches and opens a virtual SDL joystick; failure leaves joystick_ null. Teardown undoes the
 * steps in reverse, quitting the subsystem only if its start succeeded.
 */
#include "support/virtual_pad.h"

namespace vornic::testing {

VirtualPad::VirtualPad(const char* name, int buttons) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
  initialised_ = true;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 2;
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.nhats = 1;
  desc.name = name;
  index_ = SDL_JoystickAttachVirtualEx(&desc);
  joystick_ = index_ >= 0 ? SDL_JoystickOpen(index_) : nullptr;
}

VirtualPad::~VirtualPad() {
  unplug();
  if (initialised_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void VirtualPad::unplug() {
  if (joystick_) SDL_JoystickClose(joystick_);
  // Clearing both members makes a repeated call harmless, as when the destructor follows an
  // explicit unplug().
  joystick_ = nullptr;
  if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
  index_ = -1;
}

}  // namespace vornic::testing
