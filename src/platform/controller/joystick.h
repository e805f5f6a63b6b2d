#pragma once
// The joystick service the rest of the program is written against: the two
// operations of the classic multimedia joystick API, on its old scale.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vornic::platform {

struct JOYINFO {
  std::uint32_t wXpos = 0;
  std::uint32_t wYpos = 0;
  std::uint32_t wZpos = 0;
  std::uint32_t wButtons = 0;
  friend bool operator==(const JOYINFO&, const JOYINFO&) = default;
};

// Status values, numbered as the classic API numbers them.
inline constexpr std::uint32_t JOYERR_NOERROR = 0;
inline constexpr std::uint32_t MMSYSERR_NODRIVER = 6;  // no joystick service at all
inline constexpr std::uint32_t JOYERR_PARMS = 165;      // no controller bound to that id
inline constexpr std::uint32_t JOYERR_UNPLUGGED = 167;  // its controller is gone

// The scale callers expect: 0..65535 per axis, rest at exactly 32767.
inline constexpr std::uint32_t kAxisMin = 0;
inline constexpr std::uint32_t kAxisCentre = 32767;
inline constexpr std::uint32_t kAxisMax = 65535;

// Layout of the shortened capabilities record handed to joyGetDevCapsA.
inline constexpr std::uint32_t kDevCapsSize = 54;
inline constexpr std::uint32_t kDevCapsNameOffset = 4;
inline constexpr std::uint32_t kDevCapsNameSize = 32;  // 31 bytes of name and a NUL at most
inline constexpr std::uint32_t kDevCapsNumButtonsOffset = 48;

class JoystickService {
 public:
  virtual ~JoystickService() = default;
  // Fills info and returns JOYERR_NOERROR, or returns an error and leaves info untouched.
  virtual std::uint32_t joyGetPos(std::uint32_t id, JOYINFO& info) = 0;
  // Writes at most size bytes of the 54-byte record; on error writes nothing.
  virtual std::uint32_t joyGetDevCapsA(std::uint32_t id, unsigned char* buffer, std::uint32_t size) = 0;
  // The device node of the controller bound to id, from which its changes can be
  // learnt (platform/controller/controller_changes.h); empty when it has none or is away.
  virtual std::string devicePath(std::uint32_t /*id*/) { return {}; }
  // Called, from any thread, when the service itself learns of a controller that
  // joined (one without a device node, such as a virtual one); empty to stop.
  virtual void setArrivalListener(std::function<void()> /*listener*/) {}
};

// A service for a machine where no controller backend can run: every call fails.
class NullJoystickService final : public JoystickService {
 public:
  std::uint32_t joyGetPos(std::uint32_t, JOYINFO&) override { return MMSYSERR_NODRIVER; }
  std::uint32_t joyGetDevCapsA(std::uint32_t, unsigned char*, std::uint32_t) override {
    return MMSYSERR_NODRIVER;
  }
};

// The best service this build and this machine offer (SDL2 where it starts).
std::unique_ptr<JoystickService> makeJoystickService();

}  // namespace vornic::platform
