#pragma once
// A stand-in for /dev/uinput at the kernel boundary. Its file answers the uinput
// requests (ioctl) that libevdev makes and records the input events written to it,
// as text: "REL_X -4, SYN; KEY_LEFTSHIFT 1, SYN; KEY_A 1, SYN; ...". Each event is
// "NAME value" and each report ends with "SYN", reports separated by "; ".
// The interception is of ioctl and write in this process, for this one file only.
#include <linux/input.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/input/input_choice.h"

namespace vornic::testing {

class UinputStandIn {
 public:
  UinputStandIn();
  ~UinputStandIn();
  UinputStandIn(const UinputStandIn&) = delete;
  UinputStandIn& operator=(const UinputStandIn&) = delete;

  // The device's file, as opening /dev/uinput would give it. The injector owns it.
  platform::UinputOpen open();

  // The events written since the last call.
  std::string transcript();

  // Off: events are only counted, not decoded (for benchmarks).
  void keepTranscript(bool keep);
  long long eventsWritten() const;

  // As the compositor does when it lights or puts out a lock light.
  void light(std::uint16_t led, bool on);

  // The uinput request (UI_DEV_CREATE, ...) fails from now on with this errno.
  void failRequest(unsigned long request, int error);
  // Every write fails with this errno from now on (as when the device went away).
  void failWrites(int error);
  // Only the write after the next `after` ones fails (a passing fault).
  void failOneWrite(int after, int error);

  // What the program made of the device.
  bool created() const;
  bool destroyed() const;
  std::string name() const;
  bool offers(std::uint16_t type, std::uint16_t code) const;

  struct State;

 private:
  State* state_;
};

// Decodes one event into the transcript: "NAME value", or "SYN" for a report's end.
std::string describeEvent(const input_event& event);

}  // namespace vornic::testing
