#include "platform/input/input_choice.h"

namespace vornic::platform {

namespace {

bool isWaylandSession(const SessionFacts& s) {
  if (s.sessionType == "wayland") return true;
  if (s.guiPlatform.starts_with("wayland")) return true;
  // Without a session type, a Wayland display is the stronger sign: an X display
  // beside it is XWayland.
  return s.sessionType != "x11" && s.waylandDisplay;
}

bool isX11Session(const SessionFacts& s) {
  return !isWaylandSession(s) && (s.sessionType == "x11" || s.guiPlatform == "xcb");
}

std::string xwaylandNotice(const UinputAccess& uinput) {
  return "Only X11 windows receive Vornic's pointer and keys in this Wayland session, "
         "because Vornic can reach the desktop only through XWayland here. To reach every "
         "window, let Vornic use the virtual input device: " +
         uinputProblem(uinput);
}

}  // namespace

std::string uinputProblem(const UinputAccess& access) {
  const std::string path(kUinputPath);
  switch (access.state) {
    case UinputAccess::State::Writable:
      return {};
    case UinputAccess::State::Missing:
      return path + " does not exist: load the kernel module with \"sudo modprobe uinput\" (and "
                    "put the line \"uinput\" into /etc/modules-load.d/uinput.conf to load it at "
                    "every start).";
    case UinputAccess::State::Denied:
      return path + " exists but you may not write to it: install the udev rule "
                    "70-vornic-uinput.rules that comes with Vornic into /etc/udev/rules.d (or "
                    "/usr/lib/udev/rules.d), run \"sudo udevadm control --reload\" and "
                    "\"sudo udevadm trigger --sysname-match=uinput\", then log out and in again.";
    case UinputAccess::State::Failed:
      break;
  }
  return path + " cannot be used" + (access.detail.empty() ? "" : ": " + access.detail) + ".";
}

bool choiceNeedsUinput(const SessionFacts& s) {
  if (s.forced == "uinput") return true;
  if (s.forced == "xtest") return false;
  if (s.guiPlatform == "offscreen" || s.guiPlatform == "minimal") return false;
  return isWaylandSession(s);
}

BackendChoice chooseInputBackend(const SessionFacts& session, const UinputAccess& uinput) {
  const bool uinputWritable = uinput.state == UinputAccess::State::Writable;
  BackendChoice choice;

  std::string forcedNote;
  if (session.forced == "xtest") {
    choice.backend = session.xDisplay || session.guiPlatform == "xcb" ? InputBackend::XTest
                                                                      : InputBackend::None;
    if (choice.backend == InputBackend::None) {
      choice.whyNone = "VORNIC_INPUT=xtest asks for the X server, but DISPLAY is not set";
    }
    return choice;
  }
  if (session.forced == "uinput") {
    if (uinputWritable) {
      choice.backend = InputBackend::Uinput;
    } else {
      choice.whyNone = "VORNIC_INPUT=uinput asks for the virtual input device, but " +
                       uinputProblem(uinput);
    }
    return choice;
  }
  if (!session.forced.empty()) {
    forcedNote = "VORNIC_INPUT=" + session.forced +
                 " is not understood (it takes xtest or uinput); Vornic chose by itself. ";
  }

  const bool offTheDesktop = session.guiPlatform == "offscreen" || session.guiPlatform == "minimal";
  if (offTheDesktop) {
    choice.whyNone = "this display (" + session.guiPlatform +
                     ") is not a desktop, so there is nothing to inject input into";
  } else if (isWaylandSession(session)) {
    if (uinputWritable) {
      choice.backend = InputBackend::Uinput;
    } else if (session.xDisplay) {
      choice.backend = InputBackend::XTest;
      choice.notice = xwaylandNotice(uinput);
      choice.noticeNamesXwayland = true;
    } else {
      choice.whyNone = "in this Wayland session without XWayland only the virtual input device "
                       "can inject input, and " +
                       uinputProblem(uinput);
    }
  } else if (isX11Session(session)) {
    choice.backend = InputBackend::XTest;
  } else {
    choice.whyNone = "this display (" + session.guiPlatform +
                     ") offers no way to inject input; Vornic can do so in an X11 session, or in "
                     "a Wayland session through the virtual input device " +
                     std::string(kUinputPath);
  }
  if (!forcedNote.empty()) {
    std::string& text = choice.backend == InputBackend::None ? choice.whyNone : choice.notice;
    text = forcedNote + text;
  }
  return choice;
}

}  // namespace vornic::platform
