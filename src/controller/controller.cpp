#include "controller/controller.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vornic::controller {

using platform::JOYERR_NOERROR;
using platform::JOYERR_UNPLUGGED;

namespace {
void put16(DeviceCaps::Buffer& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
std::uint16_t get16(const DeviceCaps::Buffer& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
constexpr std::size_t kAfterName = platform::kDevCapsNameOffset + platform::kDevCapsNameSize;
}  // namespace

DeviceCaps::Buffer DeviceCaps::toBuffer() const {
  Buffer b{};
  put16(b, 0, wMid);
  put16(b, 2, wPid);
  std::memcpy(b.data() + platform::kDevCapsNameOffset, szPname.data(), szPname.size());
  const std::uint16_t rest[] = {wXmin, wXmax, wYmin, wYmax, wZmin,
                                wZmax, wNumButtons, wPeriodMin, wPeriodMax};
  for (std::size_t i = 0; i < std::size(rest); ++i) put16(b, kAfterName + 2 * i, rest[i]);
  return b;
}

void DeviceCaps::fromBuffer(const Buffer& b) {
  wMid = get16(b, 0);
  wPid = get16(b, 2);
  std::memcpy(szPname.data(), b.data() + platform::kDevCapsNameOffset, szPname.size());
  std::uint16_t* rest[] = {&wXmin, &wXmax, &wYmin, &wYmax, &wZmin,
                           &wZmax, &wNumButtons, &wPeriodMin, &wPeriodMax};
  for (std::size_t i = 0; i < std::size(rest); ++i) *rest[i] = get16(b, kAfterName + 2 * i);
}

bool DeviceCaps::nameIsBlank() const {
  return std::all_of(szPname.begin(), szPname.end(), [](char c) { return c == ' '; });
}

std::string DeviceCaps::displayName() const {
  const auto nul = std::find(szPname.begin(), szPname.end(), '\0');
  return std::string(szPname.begin(), nul);
}

ControllerLink::ControllerLink(platform::JoystickService& service,
                               std::function<int()> selectedIndex,
                               std::function<bool(bool)> doEvents, std::function<void(bool)> idle)
    : service_(service),
      selectedIndex_(std::move(selectedIndex)),
      doEvents_(std::move(doEvents)),
      idle_(std::move(idle)) {}

ControllerLink::ControllerLink(platform::JoystickService& service,
                               std::function<int()> selectedIndex, std::function<void()> doEvents)
    : ControllerLink(
          service, std::move(selectedIndex),
          [f = std::move(doEvents)](bool) {
            f();
            return true;
          },
          {}) {}

std::uint32_t ControllerLink::selectedId() const {
  // An index of -1 (no selection) widens to all bits set, which names no controller.
  return static_cast<std::uint32_t>(selectedIndex_());
}

std::uint32_t ControllerLink::readSelected() {
  const std::uint32_t id = selectedId();
  const bool share = std::exchange(shareNext_, false);
  if (share && shared_.valid && shared_.id == id && shared_.announcement == announcements_) {
    if (shared_.status == JOYERR_NOERROR) snapshot = shared_.values;
    return shared_.status;
  }
  JOYINFO read = snapshot;
  std::uint32_t status = service_.joyGetPos(id, read);
  // The service may go on reporting the last values of a controller whose own
  // reads already fail: that controller is gone all the same.
  if (status == JOYERR_NOERROR && changes_->readsFail(id)) status = JOYERR_UNPLUGGED;
  if (status == JOYERR_NOERROR) snapshot = read;
  if (share) shared_ = {true, id, status, read, announcements_};
  return status;
}

namespace {
// A controller whose read fails is gone: the values the snapshot keeps are old
// and will never show rest.
bool isGone(std::uint32_t status) { return status != JOYERR_NOERROR; }

template <typename AtRest>
WaitEnd waitUntil(ControllerLink& link, AtRest atRest) {
  while (!atRest(link.snapshot)) {
    if (link.closing) return WaitEnd::Closing;
    // A yield that found nothing to do would spin a core until the controller
    // changes; sleep until the next window event or controller change instead.
    if (!link.yieldToWindow()) link.idleUntilNextEvent();
    if (link.closing) return WaitEnd::Closing;
    if (isGone(link.readSelected())) return WaitEnd::Unplugged;
  }
  return WaitEnd::Rest;
}
}  // namespace

WaitEnd WaitForRelease(ControllerLink& link) {
  return waitUntil(link, [](const JOYINFO& s) { return s.wButtons == 0; });
}

WaitEnd WaitForCentre(ControllerLink& link) {
  return waitUntil(link, [](const JOYINFO& s) {
    return s.wXpos == platform::kAxisCentre && s.wYpos == platform::kAxisCentre;
  });
}

std::vector<std::string> enumerateDevices(platform::JoystickService& service, DeviceCaps& caps,
                                          const std::function<void()>& doEvents) {
  constexpr std::uint32_t kLastId = 100;
  std::vector<std::string> entries;
  for (std::uint32_t id = 0; id <= kLastId; ++id) {
    if (doEvents) doEvents();
    DeviceCaps::Buffer buffer = caps.toBuffer();
    // A failed call writes nothing, so the record keeps its state (blank from id 1 on).
    if (service.joyGetDevCapsA(id, buffer.data(), platform::kDevCapsSize) == JOYERR_NOERROR) {
      caps.fromBuffer(buffer);
    }
    if (caps.nameIsBlank()) break;
    entries.push_back(std::to_string(id) + " " + caps.displayName());
    caps.szPname.fill(' ');
  }
  return entries;
}

}  // namespace vornic::controller
