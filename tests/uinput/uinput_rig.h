#pragma once
// The uinput injector on the stand-in for /dev/uinput, under a named layout.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "platform/input/uinput/evdev_keymap.h"
#include "platform/input/uinput/input_uinput.h"
#include "platform/input/uinput/keyboard_layout.h"
#include "support/failure_words.h"
#include "support/uinput_standin.h"

namespace vornic::testing {

inline std::unique_ptr<platform::EvdevKeymap> keymapFor(const char* layout, const char* variant = "") {
  auto keymap = platform::compileKeymap({"", "pc105", layout, variant, ""});
  if (!keymap) {
    ADD_FAILURE() << said(keymap.failure());
    return nullptr;
  }
  return std::make_unique<platform::EvdevKeymap>(std::move(*keymap));
}

// No pauses, so that the tests do not wait.
inline platform::UinputPacing unpaced() {
  platform::UinputPacing pacing;
  pacing.pause = std::chrono::microseconds(0);
  return pacing;
}

struct UinputRig {
  UinputStandIn device;
  std::unique_ptr<platform::InputInjector> input;

  explicit UinputRig(const char* layout = "us", platform::UinputPacing pacing = unpaced()) {
    auto made = platform::makeUinputInjector(device.open().fd, keymapFor(layout),
                                             std::string("the test's layout ") + layout, pacing);
    EXPECT_TRUE(made) << said(made.failure());
    if (made) input = std::move(*made);
  }
};

// The transcript of events each followed by its own report: {"KEY_A 1", "KEY_A 0"}
// is "KEY_A 1, SYN; KEY_A 0, SYN".
inline std::string reports(std::initializer_list<const char*> events) {
  std::string text;
  for (const char* event : events) {
    if (!text.empty()) text += "; ";
    text += std::string(event) + ", SYN";
  }
  return text;
}

// The keys and buttons a transcript leaves down, and Caps Lock pressed an odd
// number of times: "BTN_LEFT; KEY_LEFTSHIFT; Caps Lock pressed 3 times".
inline std::string leftDown(const std::string& transcript) {
  std::map<std::string, int> down;
  int capsPresses = 0;
  std::istringstream reports(transcript);
  std::string report;
  while (std::getline(reports, report, ';')) {
    std::istringstream words(report);
    std::string name;
    int value = 0;
    if (!(words >> name >> value) || name.rfind("REL_", 0) == 0) continue;
    down[name] += value == 1 ? 1 : -1;
    if (name == "KEY_CAPSLOCK" && value == 1) ++capsPresses;
  }
  std::string text;
  for (const auto& [name, count] : down) {
    if (count > 0) text += name + "; ";
  }
  if (capsPresses % 2 != 0) text += "Caps Lock pressed " + std::to_string(capsPresses) + " times";
  return text;
}

}  // namespace vornic::testing
