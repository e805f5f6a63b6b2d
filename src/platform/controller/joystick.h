#pragma once
// The joystick service the rest of the program is written against: read a
// controller's position and buttons, and ask for its name and button count.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornic::platform {

// One read of a controller, on the old scale (see kAxisMin..kAxisMax).
struct ControllerReading {
  std::uint32_t x = 0;        // left and right
  std::uint32_t y = 0;        // up and down
  std::uint32_t z = 0;        // the third axis
  std::uint32_t buttons = 0;  // one bit per pressed button, used whole as the button code
  // The second stick (evdev's ABS_RX and ABS_RY); at the centre (kAxisCentre)
  // where the controller has none.
  std::uint32_t rx = 32767, ry = 32767;
  friend bool operator==(const ControllerReading&, const ControllerReading&) = default;
};

// Why a read gave nothing; the reading it was given stays as it was.
enum class ReadStatus {
  Ok,
  Unplugged,  // the controller bound to that id is gone
  BadId,      // no controller was ever bound to that id
  NoService,  // there is no joystick service at all
  Failed,     // any other failure
};

// What the service tells of a controller besides its reading.
struct ControllerInfo {
  // The product name, at most kNameBytes bytes as the service hands it on.
  std::string name;
  int buttonCount = 0;  // the buttons that have a bit in ControllerReading::buttons
  int axisCount = 0;    // all of the controller's axes, of which the first three are read
};

// The scale callers expect: 0..65535 per axis, rest at exactly 32767.
inline constexpr std::uint32_t kAxisMin = 0;
inline constexpr std::uint32_t kAxisCentre = 32767;
inline constexpr std::uint32_t kAxisMax = 65535;
static_assert(ControllerReading{}.rx == kAxisCentre && ControllerReading{}.ry == kAxisCentre);

// Room for a product name: the device list has always held it in 32 bytes, and a
// service that keeps a terminating NUL hands on 31 at most.
inline constexpr std::size_t kNameBytes = 32;

class JoystickService {
 public:
  virtual ~JoystickService() = default;
  // Fills reading and returns Ok, or returns why not and leaves reading untouched.
  virtual ReadStatus read(std::uint32_t id, ControllerReading& reading) = 0;
  // The name and button count of the controller bound to id; nothing when it
  // is away or was never there.
  virtual std::optional<ControllerInfo> info(std::uint32_t id) = 0;
  // The device node of the controller bound to id; empty when it has none or is away.
  virtual std::string devicePath(std::uint32_t /*id*/) { return {}; }

  // What a service that reads its controllers itself says of them, on the
  // window's thread, as soon as it learns it.
  enum class News {
    Changed,  // the reading of id changed
    Gone,     // the controller bound to id went; its reads now fail
    Arrived,  // a controller was bound to id: a new one, or one that came back
  };
  // Whether every change, departure and arrival is told to the news listener,
  // so that nobody need look on a clock.
  virtual bool announcesNews() const { return false; }
  // fromReadiness: told from the controller's own readiness event, with no
  // other handler of the service's below it.
  using NewsListener = std::function<void(News, std::uint32_t id, bool fromReadiness)>;
  virtual void setNewsListener(NewsListener /*listener*/) {}

  // The device nodes of controllers that this user may not open, and so are not
  // listed; empty when there are none.
  virtual std::vector<std::string> unreadableControllers() const { return {}; }
};

// A service for a machine where no controller backend can run: every call fails.
class NullJoystickService final : public JoystickService {
 public:
  ReadStatus read(std::uint32_t, ControllerReading&) override { return ReadStatus::NoService; }
  std::optional<ControllerInfo> info(std::uint32_t) override { return std::nullopt; }
};

// The best service this build and this machine offer: on Linux the controllers'
// own event nodes; elsewhere none yet.
std::unique_ptr<JoystickService> makeJoystickService();

}  // namespace vornic::platform
