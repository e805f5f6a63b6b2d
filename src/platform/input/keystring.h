#pragma once
// The key-string syntax of typeKeys, parsed once into key actions by pure code.
//   plain character      types that character (UTF-8); tab types Tab, a line break
//                        (LF, CR or CR LF) Enter, other control characters are rejected
//   {NAME} / {NAME n}    a named key (or a single character) typed n times,
//                        1 <= n <= kMaxKeyRepeat, one blank before n
//   + ^ %                Shift, Ctrl, Alt held around the next key or (group);
//                        they combine (^+a), but one already held is rejected (++a)
//   (...)                a group; empty groups are rejected
//   ~                    Enter
//   {+} {^} {%} {~} {(} {)} {{} {}} {[} {]}   the characters themselves
// Anything else (unbalanced braces or parentheses, unknown names, a modifier with
// nothing after it, invalid UTF-8) rejects the whole string.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/named_keys.h"

namespace vornic::platform {

// A key string is typed from the window's thread; a count far beyond what anyone
// types by hand is a typo, not a wish to flood the focused window.
inline constexpr int kMaxKeyRepeat = 100;

enum class Modifier : std::uint8_t { Shift, Control, Alt };

struct KeyAction {
  enum class Type : std::uint8_t { Tap, ModifierDown, ModifierUp };
  Type type = Type::Tap;
  NamedKey key = NamedKey::None;  // for Tap
  char32_t character = 0;          // for Tap when key == None
  Modifier modifier = Modifier::Shift;  // for ModifierDown / ModifierUp
  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// The longest key string Vornic types. Past it a string is refused whole,
// unread: a one-line file of megabytes would take seconds to read and hours to type.
inline constexpr std::size_t kLongestKeyString = 256 * 1024;

// The actions in the order they are to be sent, every ModifierDown matched by a
// ModifierUp; nullopt when the text is not a valid key string (nothing to send).
std::optional<std::vector<KeyAction>> parseKeyString(std::string_view utf8);

// Why a text is not a valid key string, naming the part that is wrong and where
// it starts ("it is not a valid key string: {WIN} at character 1 is not a key
// name; the key names are ..."); empty when it is valid.
std::string keyStringFault(std::string_view utf8);

// Every key name the parser knows, with its other spellings, as one sentence.
std::string keyNameList();

}  // namespace vornic::platform
