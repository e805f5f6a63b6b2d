#pragma once
// Which way of injecting input suits the session the program runs in. Pure: the
// facts are gathered by the caller, so every combination can be tried in a table.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/input/input.h"
#include "platform/input/uinput/keyboard_layout.h"
#include "platform/system/unique_fd.h"

namespace vornic::platform {

enum class InputBackend { XTest, Uinput, None };

// What the session looks like from inside the program.
struct SessionFacts {
  std::string guiPlatform;   // the windowing platform in use: "xcb", "wayland", "offscreen", ...
  std::string sessionType;   // XDG_SESSION_TYPE ("x11", "wayland", "tty", or empty)
  bool waylandDisplay = false;  // WAYLAND_DISPLAY is set
  bool xDisplay = false;        // DISPLAY is set (an X server, or XWayland in a Wayland session)
  std::string forced;        // VORNIC_INPUT: "xtest", "uinput" or empty
};

struct BackendChoice {
  InputBackend backend = InputBackend::None;
  // Told to the user once when it is not empty: why this is not the best backend,
  // and how to get the better one.
  InputFacts notice;
  // The notice already says that only X11 windows are reached (XWayland), which
  // the XTest injector would otherwise say again.
  bool noticeNamesXwayland = false;
  // For None: why nothing can inject input, and what would help.
  InputFacts whyNone;
};

BackendChoice chooseInputBackend(const SessionFacts& session, const UinputAccess& uinput);

// False where the choice is the same whatever the device's state (an X11 session, an
// override for xtest, no desktop): there /dev/uinput is not even opened, which would
// load the kernel module.
bool choiceNeedsUinput(const SessionFacts& session);

// ---- Putting the choice into effect (input.cpp) ----

struct UinputOpen {
  UniqueFd fd;  // open for writing (and reading where allowed) when access is Writable
  UinputAccess access;
};

// Opens /dev/uinput as the program does.
UinputOpen openUinputDevice();

// The facts of this process's session: the environment and the windowing platform.
SessionFacts sessionFactsFromEnvironment(std::string_view guiPlatform);

// The injector that chooseInputBackend picks, built with these openers. Falls back
// as the choice says when the virtual device cannot be created after all.
std::unique_ptr<InputInjector> makeInputInjectorFor(const SessionFacts& session,
                                                    const std::function<UinputOpen()>& openUinput,
                                                    const std::function<SessionKeymap()>& loadKeymap);

}  // namespace vornic::platform
