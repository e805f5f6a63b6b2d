#include "support/fake_joystick.h"

#include <algorithm>
#include <cstring>

namespace vornic::platform {

void FakeJoystick::plug(std::uint32_t id, std::string name) { plug(id, std::move(name), rest()); }

void FakeJoystick::plug(std::uint32_t id, std::string name, JOYINFO state) {
  auto& c = controllers_[id];
  c.name = std::move(name);
  c.state = state;
  c.plugged = true;
}

void FakeJoystick::unplug(std::uint32_t id) {
  auto it = controllers_.find(id);
  if (it != controllers_.end()) it->second.plugged = false;
}

void FakeJoystick::set(std::uint32_t id, JOYINFO state) {
  auto& c = controllers_[id];
  c.state = state;
  c.pending.clear();
}

void FakeJoystick::script(std::uint32_t id, std::initializer_list<Step> steps) {
  auto& c = controllers_[id];
  c.pending.insert(c.pending.end(), steps.begin(), steps.end());
}

std::uint32_t FakeJoystick::joyGetPos(std::uint32_t id, JOYINFO& info) {
  ++posReads;
  if (failAll_ != JOYERR_NOERROR) return failAll_;
  auto it = controllers_.find(id);
  if (it == controllers_.end()) return JOYERR_PARMS;
  Controller& c = it->second;
  if (!c.pending.empty()) {
    Step step = c.pending.front();
    c.pending.pop_front();
    if (const auto* status = std::get_if<std::uint32_t>(&step)) return *status;
    c.state = std::get<JOYINFO>(step);
  }
  if (!c.plugged) return JOYERR_UNPLUGGED;
  info = c.state;
  return JOYERR_NOERROR;
}

std::uint32_t FakeJoystick::joyGetDevCapsA(std::uint32_t id, unsigned char* buffer,
                                           std::uint32_t size) {
  ++capsCalls;
  if (failAll_ != JOYERR_NOERROR) return failAll_;
  auto it = controllers_.find(id);
  if (it == controllers_.end()) return JOYERR_PARMS;
  if (!it->second.plugged) return JOYERR_UNPLUGGED;
  if (size < kDevCapsSize) return JOYERR_PARMS;
  std::memset(buffer, 0, kDevCapsSize);
  const std::string& name = it->second.name;
  std::memcpy(buffer + kDevCapsNameOffset, name.data(),
              std::min<std::size_t>(name.size(), kDevCapsNameSize));
  return JOYERR_NOERROR;
}

}  // namespace vornic::platform
