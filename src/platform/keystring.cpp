/*
 * Turns a text in the key notation into a flat list of key actions, or gives nullopt for the whole
 * text when one part of it is malformed. parseKeyString drives one reader over the text and lends
 * it to parseBraced at a '{', which leaves it just past the closing '}'. Modifier signs wait in a
 * list until the next key or '(' shows what they apply to; their downs go out before it, their ups
 * after the key or at the matching ')'. For example, "+ab" gives Shift down, a, Shift up, b.
 */
#include "platform/keystring.h"

#include <bitset>
#include <cstddef>

namespace vornic::platform {

namespace {

// lookUpName raises the case of the typed letters only, so a name entered here in lower case would
// not match.
struct NameEntry {
  std::string_view name;  // upper case
  NamedKey key;
};

constexpr NameEntry kNames[] = {
    {"BACKSPACE", NamedKey::Backspace}, {"BS", NamedKey::Backspace},
    {"BKSP", NamedKey::Backspace},      {"BREAK", NamedKey::Break},
    {"CAPSLOCK", NamedKey::CapsLock},   {"DELETE", NamedKey::Delete},
    {"DEL", NamedKey::Delete},          {"DOWN", NamedKey::Down},
    {"END", NamedKey::End},             {"ENTER", NamedKey::Enter},
    {"ESC", NamedKey::Escape},          {"HELP", NamedKey::Help},
    {"HOME", NamedKey::Home},           {"INSERT", NamedKey::Insert},
    {"INS", NamedKey::Insert},          {"LEFT", NamedKey::Left},
    {"NUMLOCK", NamedKey::NumLock},     {"PGDN", NamedKey::PageDown},
    {"PGUP", NamedKey::PageUp},         {"PRTSC", NamedKey::PrintScreen},
    {"RIGHT", NamedKey::Right},         {"SCROLLLOCK", NamedKey::ScrollLock},
    {"TAB", NamedKey::Tab},             {"UP", NamedKey::Up},
    {"F1", NamedKey::F1},   {"F2", NamedKey::F2},   {"F3", NamedKey::F3},
    {"F4", NamedKey::F4},   {"F5", NamedKey::F5},   {"F6", NamedKey::F6},
    {"F7", NamedKey::F7},   {"F8", NamedKey::F8},   {"F9", NamedKey::F9},
    {"F10", NamedKey::F10}, {"F11", NamedKey::F11}, {"F12", NamedKey::F12},
    {"F13", NamedKey::F13}, {"F14", NamedKey::F14}, {"F15", NamedKey::F15},
    {"F16", NamedKey::F16},
    {"ADD", NamedKey::Add},             {"SUBTRACT", NamedKey::Subtract},
    {"MULTIPLY", NamedKey::Multiply},   {"DIVIDE", NamedKey::Divide},
};

std::optional<NamedKey> lookUpName(std::string_view name) {
  for (const auto& entry : kNames) {
    // Equal lengths keep the index into entry.name in range and stop "F1" from matching the start
    // of "F10".
    if (entry.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      char c = name[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      same = c == entry.name[i];
    }
    if (same) return entry.key;
  }
  return std::nullopt;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
class Utf8Reader {
 public:
  explicit Utf8Reader(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ >= text_.size(); }
  std::size_t position() const { return pos_; }

  // The next code point, or nullopt (and the reader stays put) on invalid input.
  std::optional<char32_t> next() {
    if (atEnd()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(text_[pos_]);
    std::size_t length = 0;
    char32_t cp = 0;
    // The smallest code point that needs this length; a result below it is an overlong form. E0 80
    // 80 decodes to 0, under 0x800, and is refused.
    char32_t minimum = 0;
    if (lead < 0x80) {
      ++pos_;
      return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, cp = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, cp = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, cp = lead & 0x07u, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // pos_ is below the size here, so the subtraction cannot wrap.
    if (text_.size() - pos_ < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text_[pos_ + i]);
      if ((byte & 0xC0u) != 0x80u) return std::nullopt;
      // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 << 6 | 0x29 gives 0xE9.
      cp = (cp << 6) | (byte & 0x3Fu);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    // Moved only after the checks have passed, which is what keeps the reader in place on invalid
    // input.
    pos_ += length;
    return cp;
  }

  // Reads with a copy, so this reader does not move. The end of the text and invalid bytes both
  // give nullopt.
  std::optional<char32_t> peek() const {
    Utf8Reader copy = *this;
    return copy.next();
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Tab and the line ends fail here too, so parseKeyString has to handle them first; inside braces
// they are refused.
bool isTypableCharacter(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;  // control characters have no key
  if (cp >= 0x80 && cp <= 0x9F) return false;
  return true;
}

KeyAction tapCharacter(char32_t cp) {
  KeyAction action;
  action.character = cp;
  return action;
}

KeyAction tapKey(NamedKey key) {
  KeyAction action;
  action.key = key;
  return action;
}

KeyAction modifierAction(KeyAction::Type type, Modifier modifier) {
  KeyAction action;
  action.type = type;
  action.modifier = modifier;
  return action;
}

std::optional<Modifier> modifierFor(char32_t cp) {
  switch (cp) {
    case U'+': return Modifier::Shift;
    case U'^': return Modifier::Control;
    case U'%': return Modifier::Alt;
    default: return std::nullopt;
  }
}

// The inside of {...}, after the opening brace, up to and including the closing
// one: a single character or a key name, optionally a blank and a repeat count.
std::optional<std::vector<KeyAction>> parseBraced(Utf8Reader& reader, std::string_view text) {
  const std::size_t nameStart = reader.position();
  // The first character is taken literally, which is what makes {}} and {{} work.
  const auto first = reader.next();
  if (!first) return std::nullopt;
  // Counted in code points, not bytes, so that one character of several bytes is still taken as a
  // character and not looked up as a name.
  std::size_t nameLength = 1;
  while (true) {
    const auto cp = reader.peek();
    if (!cp) return std::nullopt;  // unterminated or invalid
    // In "{}}" the first '}' is already read as the character and the second ends the loop. "{}"
    // alone runs out of text and is refused.
    if (*cp == U'}' || *cp == U' ') break;
    reader.next();
    ++nameLength;
  }
  const std::string_view name = text.substr(nameStart, reader.position() - nameStart);

  int count = 1;
  // Takes the blank or the closing brace that ended the loop above; after the brace the count
  // stays 1.
  if (reader.next() == U' ') {
    count = 0;
    bool anyDigit = false;
    while (true) {
      const auto cp = reader.next();
      if (!cp) return std::nullopt;
      if (*cp == U'}') break;
      if (*cp < U'0' || *cp > U'9') return std::nullopt;
      count = count * 10 + static_cast<int>(*cp - U'0');
      // Tested at each digit, so a long number is refused as soon as it passes the limit. Leading
      // zeros do no harm: "007" is 7.
      if (count > kMaxKeyRepeat) return std::nullopt;
      anyDigit = true;
    }
    // Refuses "{a }" and "{a 0}".
    if (!anyDigit || count == 0) return std::nullopt;
  }

  KeyAction action;
  if (nameLength == 1) {
    if (!isTypableCharacter(*first)) return std::nullopt;
    action = tapCharacter(*first);
  } else {
    const auto key = lookUpName(name);
    if (!key) return std::nullopt;
    action = tapKey(*key);
  }
  return std::vector<KeyAction>(static_cast<std::size_t>(count), action);
}

struct Group {
  std::vector<Modifier> modifiers;  // held for the whole group, released at ')'
  bool empty = true;
};

}  // namespace

std::optional<std::vector<KeyAction>> parseKeyString(std::string_view utf8) {
  std::vector<KeyAction> out;
  // Groups are kept on an explicit stack so that deep nesting cannot exhaust the
  // call stack; the outermost entry stands for the string itself.
  std::vector<Group> groups(1);
  std::vector<Modifier> pending;  // modifiers waiting for their key or group
  // The bit index is the Modifier's own value, so the values must stay below 3: test, set and
  // reset throw beyond that.
  std::bitset<3> held;            // modifiers held by pending or by open groups

  const auto emitDowns = [&] {
    for (Modifier m : pending) out.push_back(modifierAction(KeyAction::Type::ModifierDown, m));
  };
  // Releases in the reverse order of pressing and frees the bits, so that "+a+b" may use Shift
  // twice.
  const auto emitUps = [&](const std::vector<Modifier>& modifiers) {
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
      out.push_back(modifierAction(KeyAction::Type::ModifierUp, *it));
      held.reset(static_cast<std::size_t>(*it));
    }
  };

  Utf8Reader reader(utf8);
  while (!reader.atEnd()) {
    const auto cp = reader.next();
    if (!cp) return std::nullopt;

    if (const auto modifier = modifierFor(*cp)) {
      const auto bit = static_cast<std::size_t>(*modifier);
      // Refuses "++a" and also "+(+a)", where the open group still holds Shift.
      if (held.test(bit)) return std::nullopt;  // already down; it cannot go down twice
      held.set(bit);
      pending.push_back(*modifier);
      continue;
    }
    if (*cp == U'(') {
      emitDowns();
      // Marks the enclosing group, so it must come before the push makes the new group the last
      // one.
      groups.back().empty = false;
      // The group takes over the modifiers, and their bits stay set in held until its ')'.
      groups.push_back(Group{std::move(pending), true});
      // A moved-from vector has no promised content, so it is emptied explicitly.
      pending.clear();
      continue;
    }
    if (*cp == U')') {
      // Refuses a ')' that opens nothing, a modifier with no key as in "(a+)", and an empty "()".
      if (groups.size() == 1 || !pending.empty() || groups.back().empty) return std::nullopt;
      emitUps(groups.back().modifiers);
      groups.pop_back();
      continue;
    }

    std::vector<KeyAction> taps;
    if (*cp == U'{') {
      // The reader's positions are offsets into utf8, so the same whole text must be passed with
      // it.
      auto braced = parseBraced(reader, utf8);
      if (!braced) return std::nullopt;
      taps = std::move(*braced);
    } else if (*cp == U'}') {
      return std::nullopt;
    } else if (*cp == U'~' || *cp == U'\n') {
      taps.push_back(tapKey(NamedKey::Enter));
    } else if (*cp == U'\r') {
      // A carriage return and line feed together make one Enter.
      if (reader.peek() == U'\n') reader.next();
      taps.push_back(tapKey(NamedKey::Enter));
    } else if (*cp == U'\t') {
      taps.push_back(tapKey(NamedKey::Tab));
    } else if (isTypableCharacter(*cp)) {
      taps.push_back(tapCharacter(*cp));
    } else {
      return std::nullopt;
    }
    // The modifiers go down once around all the taps: "+{a 3}" is Shift down, three taps of a,
    // Shift up.
    emitDowns();
    out.insert(out.end(), taps.begin(), taps.end());
    emitUps(pending);
    pending.clear();
    groups.back().empty = false;
  }
  // An unclosed group or a trailing modifier fails the whole text, so no list is returned that
  // leaves a modifier down. An empty text gives an empty list.
  if (groups.size() != 1 || !pending.empty()) return std::nullopt;
  return out;
}

}  // namespace vornic::platform
