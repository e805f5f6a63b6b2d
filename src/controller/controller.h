#pragma once
// The window's link to the selected controller: the one shared snapshot, the
// capabilities record used at start-up, the device list and the release waits.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controller/controller_changes.h"
#include "platform/controller/joystick.h"

namespace vornic::controller {

using platform::JOYINFO;

// The shortened capabilities record: the first twelve fields, each whole number
// 16 bits wide, handed to the service as its 54-byte form.
struct DeviceCaps {
  std::uint16_t wMid = 0;
  std::uint16_t wPid = 0;
  std::array<char, platform::kDevCapsNameSize> szPname{};  // all NUL at creation
  std::uint16_t wXmin = 0, wXmax = 0, wYmin = 0, wYmax = 0, wZmin = 0, wZmax = 0;
  std::uint16_t wNumButtons = 0, wPeriodMin = 0, wPeriodMax = 0;

  using Buffer = std::array<unsigned char, platform::kDevCapsSize>;
  Buffer toBuffer() const;
  void fromBuffer(const Buffer& buffer);
  bool nameIsBlank() const;         // 32 blanks: the end marker of the enumeration
  std::string displayName() const;  // up to the first NUL, all 32 bytes when none
};

class ControllerLink {
 public:
  // doEvents(processPending) is the window's yield: it processes pending window
  // events when asked to and says whether it found any. idle(onClock) blocks until
  // the next window event, or with onClock until the next millisecond at most.
  ControllerLink(platform::JoystickService& service, std::function<int()> selectedIndex,
                 std::function<bool(bool)> doEvents, std::function<void(bool)> idle);
  // For a yield that cannot tell whether it found anything.
  ControllerLink(platform::JoystickService& service, std::function<int()> selectedIndex,
                 std::function<void()> doEvents);

  // The one JOYINFO record every handler reads into.
  JOYINFO snapshot{};

  // Reads the controller selected in the device list into the snapshot.
  std::uint32_t readSelected();
  // The controller may have changed: a read shared before now is stale.
  void noteAnnouncement() {
    ++announcements_;
    shared_.valid = false;
  }
  // The next read may be the one that an earlier read so marked took, when no
  // change has been announced since, nor a watch begun: the polls woken by one
  // change then read the controller once (the first inside the other's closing
  // yields). Only where every change is announced.
  void shareNextRead() { shareNext_ = true; }
  // The controller id of the selected entry; no selection gives all bits set.
  std::uint32_t selectedId() const;
  // Yields to the window; with processPending false the yield is known to find
  // nothing (a pass just found nothing) and does not look. True when it ran events.
  bool yieldToWindow(bool processPending = true) {
    // Such a yield does nothing unless something watches each yield; runs of
    // them (the button poll's closing yields) then cost nothing.
    if (!processPending && !yieldsWatched) return false;
    beforeYield();
    return doEvents_(processPending);
  }
  // Waits for the next window event. Where the selected controller's changes are
  // announced, each announcement is such an event; elsewhere it also returns
  // after a millisecond, so that the controller is looked at on the clock.
  void idleUntilNextEvent() {
    beforeYield();
    if (idle_) idle_(!changesAnnounced());
  }
  // hook runs before each yield that may run other handlers (a timer whose event
  // is being handled is started anew there, so that it can come inside the
  // yield), until removed by its owner.
  void addBeforeYield(const void* owner, std::function<void()> hook) {
    beforeYield_.emplace_back(owner, std::move(hook));
  }
  void removeBeforeYield(const void* owner) {
    std::erase_if(beforeYield_, [owner](const auto& entry) { return entry.first == owner; });
  }
  platform::JoystickService& service() { return service_; }

  // Where word of the controller's changes comes from (none by default).
  void setChanges(platform::ControllerChanges& changes) { changes_ = &changes; }
  // Whether every change of the selected controller will be announced.
  bool changesAnnounced() {
    const bool announced = changes_->watch(selectedId());
    // Reads before a watch began (a node opened anew) are not to be shared.
    if (!announced) shared_.valid = false;
    return announced;
  }

  // Set while the window is closing: every wait ends at its next pass.
  bool closing = false;
  // Whether the yield does more than process window events (a test's scripted
  // step), so that a yield that does not look must still be made.
  bool yieldsWatched = true;

 private:
  platform::JoystickService& service_;
  std::function<int()> selectedIndex_;
  std::function<bool(bool)> doEvents_;
  std::function<void(bool)> idle_;
  void beforeYield() {
    for (const auto& entry : beforeYield_) entry.second();
  }
  struct SharedRead {
    bool valid = false;
    std::uint32_t id = 0, status = 0;
    JOYINFO values{};
    unsigned announcement = 0;
  };
  std::vector<std::pair<const void*, std::function<void()>>> beforeYield_;
  unsigned announcements_ = 0;
  bool shareNext_ = false;
  SharedRead shared_;
  platform::NoControllerChanges noChanges_;
  platform::ControllerChanges* changes_ = &noChanges_;
};

enum class WaitEnd { Rest, Closing, Unplugged };

// Hold the caller until no controller button is pressed / the stick is centred,
// yielding to the window between reads. Besides rest, a wait ends when the window
// closes or when the selected controller is gone: when a read fails.
WaitEnd WaitForRelease(ControllerLink& link);
WaitEnd WaitForCentre(ControllerLink& link);

// The entries of the device list, "id name", for ids 0 upwards until the first id
// whose name is still blank after the call (id 0 is always listed).
std::vector<std::string> enumerateDevices(platform::JoystickService& service, DeviceCaps& caps,
                                          const std::function<void()>& doEvents);

}  // namespace vornic::controller
