/*
 * Finds the XKB keymap the user types with by trying sources in turn until one yields a keymap.
 * loadSessionKeymap drives the search: the environment and the keyboard defaults file give layout
 * names, which compileKeymap turns into a keymap, while the X server's keymap is read from its
 * core keyboard device without any names. If all of these fail, empty names select the library's
 * default. No state is kept between calls, and a source that fails is passed over without an error
 * reaching the caller.
 */
#include "platform/input/uinput/keyboard_layout.h"

#include <xkbcommon/xkbcommon.h>

#include <fstream>
#include <sstream>

#ifdef VORNIC_HAVE_XKB_X11
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#endif

namespace vornic::platform {

namespace {

// Strips the carriage return as well, so a file with CRLF line ends parses the same; std::getline
// has already taken the line feed.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  // A blank text must leave here: substr would throw when given npos as its start.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// One shell word: "quoted", 'quoted' or bare up to a blank or a comment.
std::string shellValue(std::string_view text) {
  const std::string value = trim(text);
  if (value.empty()) return {};
  const char quote = value.front();
  if (quote == '"' || quote == '\'') {
    const auto end = value.find(quote, 1);
    // The count is end - 1 because the text starts after the opening quote: in "us,ru" the closing
    // quote is at 6, so 5 characters from index 1 are taken. Without a closing quote the rest of
    // the line is the value.
    return value.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  const auto end = value.find_first_of(" \t#");
  return value.substr(0, end);
}

struct ContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
using ContextPtr = std::unique_ptr<xkb_context, ContextDeleter>;

// The environment's names are chosen by us, in our order, not by the library.
// The library's own complaints about a layout it cannot compile stay off stderr: the
// next source is tried instead.
ContextPtr newContext() {
  ContextPtr context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
  if (context) xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
  return context;
}

// Text for the user. An empty layout reads as "us", and a variant follows after a blank, as in "de
// nodeadkeys".
std::string describe(const LayoutNames& names) {
  std::string text = names.layout.empty() ? "us" : names.layout;
  if (!names.variant.empty()) text += " " + names.variant;
  return text;
}

#ifdef VORNIC_HAVE_XKB_X11
struct ConnectionDeleter {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Returns an empty pointer when any step fails: connecting, setting up the XKB extension, finding
// the core keyboard or reading its keymap. The caller then goes on to its next source.
KeymapPtr keymapFromX(const std::string& displayName) {
  // A connection that failed is an object too, and is disconnected all the same.
  const std::unique_ptr<xcb_connection_t, ConnectionDeleter> owned(xcb_connect(displayName.c_str(), nullptr));
  xcb_connection_t* connection = owned.get();
  KeymapPtr keymap;
  if (connection && !xcb_connection_has_error(connection) &&
      xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                  XKB_X11_MIN_MINOR_XKB_VERSION,
                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                  nullptr, nullptr)) {
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    const ContextPtr context = newContext();
    // The library reports a missing core keyboard as -1, so a negative id must not reach the
    // keymap call.
    if (device >= 0 && context) {
      keymap.reset(xkb_x11_keymap_new_from_device(context.get(), connection, device,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
  }
  return keymap;
}
#endif

}  // namespace

void KeymapDeleter::operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }

std::optional<LayoutNames> layoutFromEnvironment(
    const std::function<const char*(const char*)>& getenv) {
  auto read = [&](const char* name) {
    const char* value = getenv(name);
    // An unset variable becomes an empty string, because a std::string must not be built from a
    // null pointer. Unset and empty variables are therefore treated alike.
    return std::string(value ? value : "");
  };
  // The values are matched to the fields of LayoutNames by position, so the order here must follow
  // the order of declaration there.
  LayoutNames names{read("XKB_DEFAULT_RULES"), read("XKB_DEFAULT_MODEL"),
                    read("XKB_DEFAULT_LAYOUT"), read("XKB_DEFAULT_VARIANT"),
                    read("XKB_DEFAULT_OPTIONS")};
  if (names.layout.empty()) return std::nullopt;
  return names;
}

// Reads the file as plain assignments and runs no shell. Unknown keys and lines without an equals
// sign are skipped, a later assignment replaces an earlier one, and rules is left empty, so the
// library picks its default.
std::optional<LayoutNames> layoutFromDefaultKeyboard(std::string_view fileText) {
  LayoutNames names;
  std::istringstream lines{std::string(fileText)};
  std::string line;
  while (std::getline(lines, line)) {
    std::string text = trim(line);
    if (text.empty() || text.front() == '#') continue;
    // The 7 is the length of "export " with its blank; the second trim drops further blanks before
    // the name.
    if (text.starts_with("export ")) text = trim(std::string_view(text).substr(7));
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trim(std::string_view(text).substr(0, equals));
    const std::string value = shellValue(std::string_view(text).substr(equals + 1));
    if (key == "XKBLAYOUT") names.layout = value;
    else if (key == "XKBVARIANT") names.variant = value;
    else if (key == "XKBMODEL") names.model = value;
    else if (key == "XKBOPTIONS") names.options = value;
  }
  if (names.layout.empty()) return std::nullopt;
  return names;
}

OrFailure<KeymapPtr> compileKeymap(const LayoutNames& names) {
  const ContextPtr context = newContext();
  if (!context) return InputFailure{InputFailure::Kind::NoLayoutData};
  // A null field asks the library for its built-in default. The pointers lead into names, which
  // outlives the call below, so nothing is copied.
  auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  const xkb_rule_names rmlvo{orNull(names.rules), orNull(names.model), orNull(names.layout),
                             orNull(names.variant), orNull(names.options)};
  KeymapPtr keymap(xkb_keymap_new_from_names(context.get(), &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return InputFailure{InputFailure::Kind::UnknownLayout, describe(names)};
  return keymap;
}

// Sets source before it knows whether the keymap compiled; a failed attempt's text is overwritten
// by the next one. The last attempt is returned unchecked, so keymap can be empty here and the
// caller must test it.
SessionKeymap loadSessionKeymap(const std::function<const char*(const char*)>& getenv,
                                const std::string& defaultKeyboardPath,
                                const std::string& displayName) {
  SessionKeymap result;
  // A layout that does not compile gives way to the next source.
  const auto compiled = [](const LayoutNames& names) {
    OrFailure<KeymapPtr> keymap = compileKeymap(names);
    return keymap ? std::move(*keymap) : KeymapPtr();
  };
  if (const auto names = layoutFromEnvironment(getenv)) {
    result.keymap = compiled(*names);
    result.source = "XKB_DEFAULT_LAYOUT (" + describe(*names) + ")";
    if (result.keymap) return result;
  }
  std::ifstream file(defaultKeyboardPath);
  if (file) {
    std::ostringstream text;
    text << file.rdbuf();
    // A file that is empty or sets no XKBLAYOUT gives no names, and the search moves on just as
    // when the file cannot be opened.
    if (const auto names = layoutFromDefaultKeyboard(text.str())) {
      result.keymap = compiled(*names);
      result.source = defaultKeyboardPath + " (" + describe(*names) + ")";
      if (result.keymap) return result;
    }
  }
#ifdef VORNIC_HAVE_XKB_X11
  if (!displayName.empty()) {
    result.keymap = keymapFromX(displayName);
    result.source = "the X server's keymap on " + displayName;
    if (result.keymap) return result;
  }
#else
  (void)displayName;
#endif
  result.keymap = compiled(LayoutNames{});
  result.source = "the default layout (us)";
  return result;
}

}  // namespace vornic::platform
