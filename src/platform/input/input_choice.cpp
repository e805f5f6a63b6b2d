/*
 * Picks the backend by a fixed order of tests: a forced value, then no desktop, then Wayland, then
 * X11. choiceNeedsUinput runs through the same order before the device is opened, so the two must
 * change together: wherever chooseInputBackend looks at the device's state, choiceNeedsUinput has
 * to return true.
 */
#include "platform/input/input_choice.h"

namespace vornic::platform {

namespace {

// Either sign is enough: a session type of "x11" with a "wayland" windowing platform still counts
// as Wayland.
bool isWaylandSession(const SessionFacts& s) {
  if (s.sessionType == "wayland") return true;
  if (s.guiPlatform.starts_with("wayland")) return true;
  // Without a session type, a Wayland display is the stronger sign: an X display
  // beside it is XWayland.
  return s.sessionType != "x11" && s.waylandDisplay;
}

// Wayland is ruled out first, since "xcb" inside a Wayland session means XWayland.
bool isX11Session(const SessionFacts& s) {
  return !isWaylandSession(s) && (s.sessionType == "x11" || s.guiPlatform == "xcb");
}

}  // namespace

bool choiceNeedsUinput(const SessionFacts& s) {
  if (s.forced == "uinput") return true;
  if (s.forced == "xtest") return false;
  if (s.guiPlatform == "offscreen" || s.guiPlatform == "minimal") return false;
  return isWaylandSession(s);
}

BackendChoice chooseInputBackend(const SessionFacts& session, const UinputAccess& uinput) {
  using Kind = InputFailure::Kind;
  const bool uinputWritable = uinput.state == UinputAccess::State::Writable;
  BackendChoice choice;

  if (session.forced == "xtest") {
    // A windowing platform of "xcb" is itself connected to an X server, so it counts even when
    // DISPLAY is empty.
    choice.backend = session.xDisplay || session.guiPlatform == "xcb" ? InputBackend::XTest
                                                                      : InputBackend::None;
    if (choice.backend == InputBackend::None) choice.whyNone = {{Kind::ForcedXTestWithoutDisplay}};
    return choice;
  }
  if (session.forced == "uinput") {
    if (uinputWritable) {
      choice.backend = InputBackend::Uinput;
    } else {
      choice.whyNone = {{Kind::ForcedUinputUnusable, uinput}};
    }
    return choice;
  }
  // Collected in the order the user reads it, then stored as whyNone or notice depending on the
  // backend. An unknown forced value is reported but does not stop the choice: on X11 it still
  // ends in XTest, with that fact as its notice.
  InputFacts said;
  if (!session.forced.empty()) said.push_back({Kind::ForcedValueUnknown, session.forced});

  const bool offTheDesktop = session.guiPlatform == "offscreen" || session.guiPlatform == "minimal";
  if (offTheDesktop) {
    said.push_back({Kind::NotADesktop, session.guiPlatform});
  } else if (isWaylandSession(session)) {
    if (uinputWritable) {
      choice.backend = InputBackend::Uinput;
    } else if (session.xDisplay) {
      choice.backend = InputBackend::XTest;
      said.push_back({Kind::XwaylandSession, uinput});
      choice.noticeNamesXwayland = true;
    } else {
      said.push_back({Kind::WaylandWithoutUinput, uinput});
    }
  } else if (isX11Session(session)) {
    choice.backend = InputBackend::XTest;
  } else {
    said.push_back({Kind::NoWayToInject, session.guiPlatform});
  }
  (choice.backend == InputBackend::None ? choice.whyNone : choice.notice) = std::move(said);
  return choice;
}

}  // namespace vornic::platform
