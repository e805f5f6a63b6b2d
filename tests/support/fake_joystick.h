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
  // A read step: a state to report, or a failure to return.
  using Step = std::variant<ControllerReading, ReadStatus>;

  void plug(std::uint32_t id, std::string name);  // at rest
  void plug(std::uint32_t id, std::string name, ControllerReading state);
  void unplug(std::uint32_t id);  // reads then fail as unplugged
  void set(std::uint32_t id, ControllerReading state);
  // Steps reported by the next reads, in order; afterwards the last state stays.
  void script(std::uint32_t id, std::initializer_list<Step> steps);
  // When set, every read fails with this status and no query answers (the
  // service is missing).
  void failAll(ReadStatus status) { failAll_ = status; }

  // Nodes of controllers this user may not open, as the service reports them.
  std::vector<std::string> unreadable;
  std::vector<std::string> unreadableControllers() const override { return unreadable; }

  // Whether this service tells its news (see tell()); by default it tells none,
  // and its readers look on their clocks.
  bool announces = false;
  bool announcesNews() const override { return announces; }
  void setNewsListener(NewsListener listener) override { news_ = std::move(listener); }
  // Tells the listener, as a service that reads its controllers does when it
  // learns what happened; fromReadiness as from the node's readiness event.
  void tell(News news, std::uint32_t id = 0, bool fromReadiness = false) {
    if (news_) news_(news, id, fromReadiness);
  }

  void changed(std::uint32_t id = 0) { tell(News::Changed, id); }
  void changedFromReadiness(std::uint32_t id = 0) { tell(News::Changed, id, true); }
  void arrived(std::uint32_t id) { tell(News::Arrived, id); }

  ReadStatus read(std::uint32_t id, ControllerReading& reading) override;
  std::optional<ControllerInfo> info(std::uint32_t id) override;

  int readCalls = 0;
  int infoQueries = 0;

  static constexpr ControllerReading rest(std::uint32_t buttons = 0) {
    return {kAxisCentre, kAxisCentre, kAxisCentre, buttons};
  }
  static constexpr ControllerReading at(std::uint32_t x, std::uint32_t y, std::uint32_t buttons = 0) {
    return {x, y, kAxisCentre, buttons};
  }
  // The first stick at rest, the second at rx, ry.
  static constexpr ControllerReading secondStickAt(std::uint32_t rx, std::uint32_t ry, std::uint32_t buttons = 0) {
    return {kAxisCentre, kAxisCentre, kAxisCentre, buttons, rx, ry};
  }

 private:
  struct Controller {
    std::string name;
    ControllerReading state;
    bool plugged = true;
    std::deque<Step> pending;
  };
  std::map<std::uint32_t, Controller> controllers_;
  ReadStatus failAll_ = ReadStatus::Ok;
  NewsListener news_;
};

}  // namespace vornic::platform
