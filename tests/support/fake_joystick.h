#pragma once
// A scripted joystick service for tests: controllers per id, each with a name, a
// current state, an optional queue of states or failures consumed one per read.
#include <deque>
#include <map>
#include <string>
#include <variant>

#include "platform/controller/joystick.h"

namespace vornic::platform {

class FakeJoystick final : public JoystickService {
 public:
  // A read step: a state to report, or a failure status to return.
  using Step = std::variant<JOYINFO, std::uint32_t>;

  void plug(std::uint32_t id, std::string name);  // at rest
  void plug(std::uint32_t id, std::string name, JOYINFO state);
  void unplug(std::uint32_t id);  // reads then fail with JOYERR_UNPLUGGED
  void set(std::uint32_t id, JOYINFO state);
  // Steps reported by the next reads, in order; afterwards the last state stays.
  void script(std::uint32_t id, std::initializer_list<Step> steps);
  // When set, every call fails with this status (the service is missing).
  void failAll(std::uint32_t status) { failAll_ = status; }

  std::uint32_t joyGetPos(std::uint32_t id, JOYINFO& info) override;
  std::uint32_t joyGetDevCapsA(std::uint32_t id, unsigned char* buffer, std::uint32_t size) override;

  int posReads = 0;
  int capsCalls = 0;

  static constexpr JOYINFO rest(std::uint32_t buttons = 0) {
    return {kAxisCentre, kAxisCentre, kAxisCentre, buttons};
  }
  static constexpr JOYINFO at(std::uint32_t x, std::uint32_t y, std::uint32_t buttons = 0) {
    return {x, y, kAxisCentre, buttons};
  }

 private:
  struct Controller {
    std::string name;
    JOYINFO state;
    bool plugged = true;
    std::deque<Step> pending;
  };
  std::map<std::uint32_t, Controller> controllers_;
  std::uint32_t failAll_ = JOYERR_NOERROR;
};

}  // namespace vornic::platform
