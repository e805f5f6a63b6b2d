#pragma once
// The window's link to the selected controller: the one shared snapshot, the
// device list and the release waits.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controller/joystick.h"

namespace vornic::controller {

using platform::ControllerReading;
using platform::ReadStatus;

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

  // The one reading every handler reads into.
  ControllerReading snapshot{};

  // Reads the controller selected in the device list into the snapshot.
  ReadStatus readSelected();
  // The controller id of the selected entry; no selection gives all bits set.
  std::uint32_t selectedId() const;
  // Yields to the window; with processPending false the yield is known to find
  // nothing (a pass just found nothing) and does not look. True when it ran events.
  bool yieldToWindow(bool processPending = true) {
    // Such a yield does nothing unless something watches each yield; runs of
    // them (the button poll's closing yields) then cost nothing.
    if (!processPending && !yieldsWatched) return false;
    beforeYield();
    ++yielding_;
    const bool ran = doEvents_(processPending);
    --yielding_;
    return ran;
  }
  // Waits for the next window event. Where the selected controller's changes are
  // announced, each announcement is such an event; elsewhere it also returns
  // after a millisecond, so that the controller is looked at on the clock.
  void idleUntilNextEvent() {
    beforeYield();
    ++yielding_;
    // Inside a readiness event no other readiness is dispatched: a wait there
    // looks on its clock, and each read looks at the nodes itself.
    if (idle_) idle_(!changesAnnounced() || insideReadiness_ > 0);
    --yielding_;
  }
  // Whether a reader woken by the announcement being made may run its first
  // read at once, after the other readers have been woken: the announcement
  // comes from the node's own readiness, and no handler is yielding below it
  // (a tick run there would hold that handler's wait, as no timer's would).
  bool mayTickAfterAnnouncement() const { return announcingReadiness_ && yielding_ == 0; }
  // Runs tick once the announcement being made has woken every reader, in the
  // order asked; until the owner removes it.
  void tickAfterAnnouncement(const void* owner, std::function<void()> tick) {
    afterAnnouncement_.emplace_back(owner, std::move(tick));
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
  void removeTicksAfterAnnouncement(const void* owner) {
    std::erase_if(afterAnnouncement_, [owner](const auto& entry) { return entry.first == owner; });
  }
  platform::JoystickService& service() { return service_; }

  // Wakes the readers (wakeReaders) for one piece of the service's news.
  // fromReadiness: told from the controller's own readiness event, so that the
  // readers it woke may run their first reads in it, once all are woken.
  void hearNews(const std::function<void()>& wakeReaders, bool fromReadiness) {
    if (!fromReadiness) {
      wakeReaders();
      return;
    }
    ++insideReadiness_;
    announcingReadiness_ = true;
    wakeReaders();
    announcingReadiness_ = false;
    runTicksAfterAnnouncement();
    --insideReadiness_;
  }
  // Whether every change of the selected controller will be announced: the
  // service tells its news, also of what a read inside a readiness event drained.
  bool changesAnnounced() {
    const bool announced = service_.announcesNews();
    if (!announced) ++unannouncedSpells_;
    return announced;
  }
  // How often changesAnnounced() said no: a read made before the count last
  // moved may have missed a change unseen.
  unsigned unannouncedSpells() const { return unannouncedSpells_; }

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
  void runTicksAfterAnnouncement() {
    // A tick may yield, and an announcement inside it add its own: taken first.
    const auto ticks = std::exchange(afterAnnouncement_, {});
    for (const auto& entry : ticks) entry.second();
  }
  std::vector<std::pair<const void*, std::function<void()>>> beforeYield_;
  std::vector<std::pair<const void*, std::function<void()>>> afterAnnouncement_;
  int yielding_ = 0;  // yields of a handler under way
  int insideReadiness_ = 0;  // inside a readiness event's news
  bool announcingReadiness_ = false;
  unsigned unannouncedSpells_ = 0;
};

enum class WaitEnd { Rest, Closing, Unplugged };

// Hold the caller until no controller button is pressed / the stick is centred,
// yielding to the window between reads. Besides rest, a wait ends when the window
// closes or when the selected controller is gone: when a read fails.
WaitEnd WaitForRelease(ControllerLink& link);
WaitEnd WaitForCentre(ControllerLink& link);

// The entries of the device list, "id name", for ids from firstId upwards until
// the first id whose name is still blank after its query, id 100 at most. The name
// is held between queries as it always was, in kNameBytes bytes: NUL-padded after
// a query that answers, blanked after each entry, all NUL before the first query,
// so that id 0 is always listed and a failed query from then on ends the list.
// Starting above 0 goes on as if the ids below had just been listed.
std::vector<std::string> enumerateDevices(platform::JoystickService& service,
                                          const std::function<void()>& doEvents,
                                          std::uint32_t firstId = 0);

// The name that an entry shows for a controller that answered its query: up to
// the first NUL of the name as held in kNameBytes bytes, or nothing when those
// bytes are all blanks (which ends the list, as a failed query does).
std::optional<std::string> entryName(const platform::ControllerInfo& info);

}  // namespace vornic::controller
