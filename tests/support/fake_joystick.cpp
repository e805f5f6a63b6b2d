/*
 * Scripted controllers live in one map by id, which the setters fill and read() and info() answer
 * from. A read checks in turn for a service-wide failure, an unknown id, a queued step and an
 * unplugged controller before it reports the current state.
 */
#include "support/fake_joystick.h"

namespace vornic::platform {

void FakeJoystick::plug(std::uint32_t id, std::string name) { plug(id, std::move(name), rest()); }

void FakeJoystick::plug(std::uint32_t id, std::string name, ControllerReading state) {
  // Steps queued earlier survive a replug; set() drops them.
  auto& c = controllers_[id];
  c.name = std::move(name);
  c.state = state;
  c.plugged = true;
}

void FakeJoystick::unplug(std::uint32_t id) {
  auto it = controllers_.find(id);
  // An unknown id is not added, so its reads still give BadId, not Unplugged.
  if (it != controllers_.end()) it->second.plugged = false;
}

void FakeJoystick::set(std::uint32_t id, ControllerReading state) {
  auto& c = controllers_[id];
  c.state = state;
  c.pending.clear();
}

void FakeJoystick::script(std::uint32_t id, std::initializer_list<Step> steps) {
  // An unknown id is created here, already plugged in.
  auto& c = controllers_[id];
  c.pending.insert(c.pending.end(), steps.begin(), steps.end());
}

ReadStatus FakeJoystick::read(std::uint32_t id, ControllerReading& reading) {
  ++readCalls;
  if (failAll_ != ReadStatus::Ok) return failAll_;
  auto it = controllers_.find(id);
  if (it == controllers_.end()) return ReadStatus::BadId;
  Controller& c = it->second;
  if (!c.pending.empty()) {
    Step step = c.pending.front();
    c.pending.pop_front();
    // A failure step is used up but leaves the state alone: after {Unplugged, at(1, 2)}, one read
    // fails and the next reports 1, 2.
    if (const auto* status = std::get_if<ReadStatus>(&step)) return *status;
    c.state = std::get<ControllerReading>(step);
  }
  if (!c.plugged) return ReadStatus::Unplugged;
  reading = c.state;
  return ReadStatus::Ok;
}

std::optional<ControllerInfo> FakeJoystick::info(std::uint32_t id) {
  ++infoQueries;
  if (failAll_ != ReadStatus::Ok) return std::nullopt;
  auto it = controllers_.find(id);
  if (it == controllers_.end() || !it->second.plugged) return std::nullopt;
  // The name as scripted, even past what a real service hands on, so that the
  // list's own limit to kNameBytes is what shows.
  return ControllerInfo{it->second.name, 0};
}

}  // namespace vornic::platform
