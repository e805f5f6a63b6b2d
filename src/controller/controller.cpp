#include "controller/controller.h"

#include <utility>

namespace vornic::controller {

namespace {
// The name as the device list holds it between queries.
using NameField = std::string;

NameField nameField(const std::string& reported) {
  NameField field = reported.substr(0, platform::kNameBytes);
  field.resize(platform::kNameBytes, '\0');
  return field;
}
const NameField kBlankName(platform::kNameBytes, ' ');

std::string shownName(const NameField& field) { return field.substr(0, field.find('\0')); }
}  // namespace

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

ReadStatus ControllerLink::readSelected() {
  ControllerReading read = snapshot;
  const ReadStatus status = service_.read(selectedId(), read);
  if (status == ReadStatus::Ok) snapshot = read;
  return status;
}

namespace {
// A controller whose read fails is gone: the values the snapshot keeps are old
// and will never show rest.
bool isGone(ReadStatus status) { return status != ReadStatus::Ok; }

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
  return waitUntil(link, [](const ControllerReading& s) { return s.buttons == 0; });
}

WaitEnd WaitForCentre(ControllerLink& link) {
  return waitUntil(link, [](const ControllerReading& s) {
    return s.x == platform::kAxisCentre && s.y == platform::kAxisCentre;
  });
}

std::vector<std::string> enumerateDevices(platform::JoystickService& service,
                                          const std::function<void()>& doEvents,
                                          std::uint32_t firstId) {
  constexpr std::uint32_t kLastId = 100;
  std::vector<std::string> entries;
  NameField name = firstId == 0 ? NameField(platform::kNameBytes, '\0') : kBlankName;
  for (std::uint32_t id = firstId; id <= kLastId; ++id) {
    if (doEvents) doEvents();
    // A failed query leaves the name as it was (blank from the second id on).
    if (const auto info = service.info(id)) name = nameField(info->name);
    if (name == kBlankName) break;
    entries.push_back(std::to_string(id) + " " + shownName(name));
    name = kBlankName;
  }
  return entries;
}

std::optional<std::string> entryName(const platform::ControllerInfo& info) {
  const NameField name = nameField(info.name);
  if (name == kBlankName) return std::nullopt;
  return shownName(name);
}

}  // namespace vornic::controller
