#pragma once
// Which keyboard layout the user types with, for a virtual keyboard that sends key
// codes and leaves the characters to the compositor's layout. Looked for in this
// order: the XKB_DEFAULT_* environment, /etc/default/keyboard, the X server's
// keymap (XWayland's, in a Wayland session).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/input/input_failure.h"

struct xkb_keymap;

namespace vornic::platform {

struct LayoutNames {
  std::string rules;    // empty: the library's default ("evdev")
  std::string model;
  std::string layout;   // "de", or "us,ru" (the first is the one typed with)
  std::string variant;
  std::string options;
  friend bool operator==(const LayoutNames&, const LayoutNames&) = default;
};

// From XKB_DEFAULT_RULES/MODEL/LAYOUT/VARIANT/OPTIONS; nullopt without a layout.
std::optional<LayoutNames> layoutFromEnvironment(
    const std::function<const char*(const char*)>& getenv);

// From the text of /etc/default/keyboard (XKBLAYOUT, XKBVARIANT, XKBMODEL,
// XKBOPTIONS, shell syntax); nullopt without a layout.
std::optional<LayoutNames> layoutFromDefaultKeyboard(std::string_view fileText);

struct KeymapDeleter {
  void operator()(xkb_keymap* keymap) const;
};
using KeymapPtr = std::unique_ptr<xkb_keymap, KeymapDeleter>;

// The keymap for these names, or why they do not compile.
OrFailure<KeymapPtr> compileKeymap(const LayoutNames& names);

struct SessionKeymap {
  KeymapPtr keymap;
  std::string source;  // where it came from, for the user: "/etc/default/keyboard (de)"
};

// The user's keymap from the first source that has one, else the library's default
// layout (us). The X server is asked only when displayName is not empty.
SessionKeymap loadSessionKeymap(const std::function<const char*(const char*)>& getenv,
                                const std::string& defaultKeyboardPath,
                                const std::string& displayName);

}  // namespace vornic::platform
