#pragma once
// The session bus is looked for at start-up by the toolkit's screen-reader
// bridge and by the joystick library. Where none can be found, the bus library
// would start one ("autolaunch": a dbus-launch and a bus daemon for this
// display), which costs the start-up tens of milliseconds and leaves a daemon
// behind that no screen reader is on. This keeps that from happening and leaves
// every session that has a bus as it is.
#include <functional>
#include <string>

namespace vornic::platform {

// Whether the bus library would find a session bus without starting one: an
// address is given (DBUS_SESSION_BUS_ADDRESS, even empty: the library then
// launches nothing either), or the user's bus socket is in the runtime folder.
bool sessionBusFoundWithoutLaunch(const char* busAddress, const char* runtimeDir,
                                  const std::function<bool(const std::string& path)>& isSocket);

// Where the bus library notes a bus that it started for a display: a bus of
// this session, launched by another program (a screen reader, say), which the
// library joins rather than starting one. Empty where the display names no number.
std::string autolaunchedBusRecord(const char* home, const std::string& machineId, const char* display);

// Whether this process finds a session bus without starting one, as it is now.
bool sessionBusFound();

// Before the toolkit and the joystick library start: where no bus can be found
// without starting one, names an address that fails at once. True when it did.
bool keepSessionBusFromBeingLaunched();
// Once start-up's look-ups are done: programs this one starts (the browser)
// see the environment as it was.
void restoreSessionBusLookup();

}  // namespace vornic::platform
