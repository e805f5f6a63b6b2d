#include "platform/input/keystring.h"

#include <bitset>
#include <cstddef>
#include <string>

namespace vornic::platform {

namespace {

std::optional<NamedKey> lookUpName(std::string_view name) {
  const auto sameIgnoringCase = [&](std::string_view upper) {
    if (upper.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != upper[i]) return false;
    }
    return true;
  };
  for (const auto& row : kNamedKeys) {
    for (const std::string_view spelling : row.spellings) {
      if (!spelling.empty() && sameIgnoringCase(spelling)) return row.key;
    }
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
    char32_t minimum = 0;
    if (lead < 0x80) {
      ++pos_;
      return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // 0xC0 and 0xC1 are not accepted as leads, because they could only begin overlong forms of
      // ASCII. For C3 A9 the lead leaves 3, and the loop below makes (3 << 6) | 0x29 = 0xE9.
      length = 2, cp = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, cp = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, cp = lead & 0x07u, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // The subtraction cannot wrap, as pos_ is below the size here. A sequence cut off by the end
    // of the text counts as invalid, not as the end.
    if (text_.size() - pos_ < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(text_[pos_ + i]);
      if ((byte & 0xC0u) != 0x80u) return std::nullopt;
      cp = (cp << 6) | (byte & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 AF decodes to 0x2F, below the minimum
    // 0x800, and F4 90 80 80 decodes to 0x110000.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos_ += length;
    return cp;
  }

  // Decodes on a copy, which is just a view and an index, so this reader does not move. The result
  // is nullopt both at the end and on invalid bytes; callers that care ask atEnd.
  std::optional<char32_t> peek() const {
    Utf8Reader copy = *this;
    return copy.next();
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// In plain text, tab and line breaks are turned into named keys before this is asked; inside
// braces they do reach it and are refused.
bool isTypableCharacter(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;  // control characters have no key
  if (cp >= 0x80 && cp <= 0x9F) return false;
  return true;
}

// Faults name the part of the text that is wrong and where it starts, counted
// in characters from 1 (the text before it has been read, so it is valid UTF-8).
std::string at(std::string_view text, std::size_t bytePosition) {
  std::size_t number = 1;
  for (std::size_t i = 0; i < bytePosition && i < text.size(); ++i) {
    // Continuation bytes are not counted, so a character of several bytes counts once: for a
    // two-byte character followed by a brace at byte 2, the brace is character 2.
    if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) ++number;
  }
  return " at character " + std::to_string(number);
}

std::string quoted(std::string_view part) { return "\"" + std::string(part) + "\""; }

std::string codePointName(char32_t cp) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string digits;
  // Runs on until the value is used up and there are at least four digits, so 0x7 becomes U+0007
  // and 0x1F600 keeps all five.
  for (char32_t v = cp; v != 0 || digits.size() < 4; v >>= 4) digits.insert(digits.begin(), kHex[v & 0xFu]);
  return "U+" + digits;
}

std::string controlCharacterFault(char32_t cp, std::string_view text, std::size_t position) {
  return "the control character " + codePointName(cp) + at(text, position) + " is not a key";
}

// Other spellings users try, and what to write instead.
struct Spelling {
  std::string_view name;  // upper case
  std::string_view hint;
};

// Consulted only after lookUpName has failed, so a name that is also in kNames would never show
// its hint here.
constexpr Spelling kOtherSpellings[] = {
    {"ESCAPE", "write {ESC}"},       {"RETURN", "write {ENTER} or ~"},
    {"SPACE", "type a blank"},       {"PAGEDOWN", "write {PGDN}"},
    {"PGDOWN", "write {PGDN}"},      {"PAGEUP", "write {PGUP}"},
    {"PRINTSCREEN", "write {PRTSC}"}, {"PRINT", "write {PRTSC}"},
    {"PAUSE", "write {BREAK}"},      {"SHIFT", "hold Shift with +"},
    {"CTRL", "hold Ctrl with ^"},    {"CONTROL", "hold Ctrl with ^"},
    {"ALT", "hold Alt with %"},      {"WIN", "the Windows key has no name"},
    {"LWIN", "the Windows key has no name"}, {"RWIN", "the Windows key has no name"},
};

std::string unknownNameFault(std::string_view name, std::string_view text, std::size_t bracePosition) {
  std::string fault = "{" + std::string(name) + "}" + at(text, bracePosition) + " is not a key name";
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const auto& spelling : kOtherSpellings) {
    if (spelling.name == upper) fault += " (" + std::string(spelling.hint) + ")";
  }
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: NUMPAD5 gets the hint.
  if (upper.rfind("NUMPAD", 0) == 0) fault += " (keypad digits have no name: type the digit)";
  return fault + "; " + keyNameList();
}

// The type stays Tap and the key stays None, and None is what tells the reader of the action to
// use the character.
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

// Asked only for characters outside braces, which is why {+} types a plus sign instead of holding
// Shift.
std::optional<Modifier> modifierFor(char32_t cp) {
  switch (cp) {
    case U'+': return Modifier::Shift;
    case U'^': return Modifier::Control;
    case U'%': return Modifier::Alt;
    default: return std::nullopt;
  }
}

const char* modifierSign(Modifier modifier) {
  switch (modifier) {
    case Modifier::Shift: return "+";
    case Modifier::Control: return "^";
    case Modifier::Alt: return "%";
  }
  return "?";
}

const char* modifierName(Modifier modifier) {
  switch (modifier) {
    case Modifier::Shift: return "Shift";
    case Modifier::Control: return "Ctrl";
    case Modifier::Alt: return "Alt";
  }
  return "?";
}

std::string invalidUtf8Fault(std::string_view text, std::size_t position) {
  return "the text" + at(text, position) + " is not valid UTF-8";
}

// The inside of {...}, after the opening brace at bracePosition, up to and
// including the closing one: a single character or a key name, optionally a
// blank and a repeat count.
std::optional<std::vector<KeyAction>> parseBraced(Utf8Reader& reader, std::string_view text,
                                                  std::size_t bracePosition, std::string& fault) {
  // Reading stops at invalid UTF-8 or at the end of the text.
  const auto stopped = [&]() -> std::optional<std::vector<KeyAction>> {
    // The reader gives nullopt in both cases but stays put on bad bytes, so atEnd tells them apart
    // and position still points at the broken character.
    fault = reader.atEnd() ? quoted("{") + at(text, bracePosition) + " has no closing " + quoted("}")
                           : invalidUtf8Fault(text, reader.position());
    return std::nullopt;
  };
  const std::size_t nameStart = reader.position();
  // The first character is taken literally, which is what makes {}} and {{} work.
  const auto first = reader.next();
  if (!first) return stopped();
  std::size_t nameLength = 1;
  // Peeks before each step so that the blank or closing brace that ends the name is left for the
  // read after the loop. The first character has already been taken, so { } is a blank, and in {
  // 3} the second blank starts the count.
  while (true) {
    const auto cp = reader.peek();
    if (!cp) return stopped();
    if (*cp == U'}' || *cp == U' ') break;
    reader.next();
    ++nameLength;
  }
  const std::string_view name = text.substr(nameStart, reader.position() - nameStart);

  int count = 1;
  // Consumes the terminator. If it was the closing brace, the count stays 1 and the reader already
  // stands behind the braces.
  if (reader.next() == U' ') {
    const std::size_t countStart = reader.position();
    const auto badCount = [&]() -> std::optional<std::vector<KeyAction>> {
      fault = "the count of {" + std::string(name) + " ...}" + at(text, countStart) +
              " is not a whole number from 1 to " + std::to_string(kMaxKeyRepeat) +
              " after one blank";
      return std::nullopt;
    };
    count = 0;
    bool anyDigit = false;
    while (true) {
      const auto cp = reader.next();
      if (!cp) return stopped();
      if (*cp == U'}') break;
      if (*cp < U'0' || *cp > U'9') return badCount();
      count = count * 10 + static_cast<int>(*cp - U'0');
      // Checked after every digit, so the count is at most 100 before the next multiplication and
      // cannot pass 1009, however many digits follow. Leading zeros are accepted: 007 is 7.
      if (count > kMaxKeyRepeat) return badCount();
      anyDigit = true;
    }
    // Refuses {a }, which has no digit, as well as {a 0}.
    if (!anyDigit || count == 0) return badCount();
  }

  KeyAction action;
  // Counts characters, not bytes, so one non-ASCII character in braces is typed as itself and not
  // looked up as a name.
  if (nameLength == 1) {
    if (!isTypableCharacter(*first)) {
      fault = controlCharacterFault(*first, text, nameStart);
      return std::nullopt;
    }
    action = tapCharacter(*first);
  } else {
    const auto key = lookUpName(name);
    if (!key) {
      fault = unknownNameFault(name, text, bracePosition);
      return std::nullopt;
    }
    action = tapKey(*key);
  }
  // Only the tap is repeated. The caller puts the modifiers around the whole run, so +{LEFT 3} is
  // Shift down, three taps, Shift up.
  return std::vector<KeyAction>(static_cast<std::size_t>(count), action);
}

struct Group {
  std::vector<Modifier> modifiers;  // held for the whole group, released at ')'
  // Turns false once a key or a nested group stands inside; a modifier alone does not count. It is
  // never tested for the outermost entry, so an empty string is valid and gives no actions.
  bool empty = true;
};

// The actions of a key string, or nullopt with what is wrong in fault.
std::optional<std::vector<KeyAction>> parse(std::string_view utf8, std::string& fault) {
  std::vector<KeyAction> out;
  // Groups are kept on an explicit stack so that deep nesting cannot exhaust the
  // call stack; the outermost entry stands for the string itself.
  std::vector<Group> groups(1);
  // Has one entry fewer than groups, because the string itself has no opening parenthesis.
  std::vector<std::size_t> groupStarts;  // where each open group's "(" stands
  std::vector<Modifier> pending;  // modifiers waiting for their key or group
  std::size_t pendingAt = 0;      // where the last of them stands
  // Indexed by the value of Modifier, so the size must cover every enumerator.
  std::bitset<3> held;            // modifiers held by pending or by open groups

  const auto emitDowns = [&] {
    // Leaves pending filled: the caller still needs it, either for the matching releases or to
    // hand to a new group.
    for (Modifier m : pending) out.push_back(modifierAction(KeyAction::Type::ModifierDown, m));
  };
  const auto emitUps = [&](const std::vector<Modifier>& modifiers) {
    // Releases in reverse order of pressing, and clears the bits so that the same modifier may be
    // used again later in the string.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
      out.push_back(modifierAction(KeyAction::Type::ModifierUp, *it));
      held.reset(static_cast<std::size_t>(*it));
    }
  };
  const auto rejected = [&](std::string why) -> std::optional<std::vector<KeyAction>> {
    fault = std::move(why);
    return std::nullopt;
  };
  const auto danglingModifier = [&] {
    // Reads pending.back(), so it may be called only while a modifier is waiting.
    return quoted(modifierSign(pending.back())) + at(utf8, pendingAt) + " has no key or group after it";
  };

  Utf8Reader reader(utf8);
  while (!reader.atEnd()) {
    const std::size_t position = reader.position();
    const auto cp = reader.next();
    if (!cp) return rejected(invalidUtf8Fault(utf8, position));

    if (const auto modifier = modifierFor(*cp)) {
      const auto bit = static_cast<std::size_t>(*modifier);
      // Covers modifiers of enclosing groups too: in +(a+b) the second plus is refused at
      // character 4, since the group still holds Shift.
      if (held.test(bit)) {  // already down; it cannot go down twice
        return rejected(quoted(modifierSign(*modifier)) + at(utf8, position) + ": " +
                        modifierName(*modifier) + " is held already");
      }
      held.set(bit);
      pending.push_back(*modifier);
      pendingAt = position;
      continue;
    }
    if (*cp == U'(') {
      // The modifiers go down at the parenthesis, and their held bits stay set until the group
      // closes.
      emitDowns();
      groups.back().empty = false;
      groups.push_back(Group{std::move(pending), true});
      groupStarts.push_back(position);
      // A moved-from vector has no specified content, so it is emptied before it collects again.
      pending.clear();
      continue;
    }
    if (*cp == U')') {
      // The last entry stands for the string itself and must never be popped, as groups.back() is
      // used throughout.
      if (groups.size() == 1) {
        return rejected(quoted(")") + at(utf8, position) + " has no opening " + quoted("("));
      }
      // Tested before emptiness, so (+) is reported as a modifier without a key and not as an
      // empty group.
      if (!pending.empty()) return rejected(danglingModifier());
      if (groups.back().empty) return rejected(quoted("()") + at(utf8, groupStarts.back()) + " is an empty group");
      // Must come before pop_back, which destroys the list being read here.
      emitUps(groups.back().modifiers);
      groups.pop_back();
      groupStarts.pop_back();
      continue;
    }

    std::vector<KeyAction> taps;
    if (*cp == U'{') {
      auto braced = parseBraced(reader, utf8, position, fault);
      if (!braced) return std::nullopt;
      taps = std::move(*braced);
    } else if (*cp == U'}') {
      return rejected(quoted("}") + at(utf8, position) + " has no opening " + quoted("{") +
                      " (write {}} to type it)");
    } else if (*cp == U'~' || *cp == U'\n') {
      taps.push_back(tapKey(NamedKey::Enter));
    } else if (*cp == U'\r') {
      // CR LF is one line break and gives one Enter. If invalid bytes follow, peek gives nullopt
      // and the next round reports them.
      if (reader.peek() == U'\n') reader.next();
      taps.push_back(tapKey(NamedKey::Enter));
    } else if (*cp == U'\t') {
      taps.push_back(tapKey(NamedKey::Tab));
    } else if (isTypableCharacter(*cp)) {
      taps.push_back(tapCharacter(*cp));
    } else {
      return rejected(controlCharacterFault(*cp, utf8, position));
    }
    // pending serves both the presses and the releases, so it is cleared only after both. ^+a
    // becomes Control down, Shift down, tap a, Shift up, Control up.
    emitDowns();
    out.insert(out.end(), taps.begin(), taps.end());
    emitUps(pending);
    pending.clear();
    groups.back().empty = false;
  }
  if (!pending.empty()) return rejected(danglingModifier());
  if (groups.size() != 1) {
    // With several groups open, this names the innermost one.
    return rejected(quoted("(") + at(utf8, groupStarts.back()) + " has no closing " + quoted(")"));
  }
  return out;
}

}  // namespace

std::optional<std::vector<KeyAction>> parseKeyString(std::string_view utf8) {
  // The limit is in bytes and is tested before any decoding; keyStringFault applies the same test
  // so that a refusal here has its reason there.
  if (utf8.size() > kLongestKeyString) return std::nullopt;
  std::string fault;
  return parse(utf8, fault);
}

std::string keyStringFault(std::string_view utf8) {
  if (utf8.size() > kLongestKeyString) {
    return "it is longer than " + std::to_string(kLongestKeyString / 1024) +
           " KiB, more than can be typed";
  }
  std::string fault;
  if (parse(utf8, fault)) return {};
  return "it is not a valid key string: " + fault;
}

std::string keyNameList() {
  std::string list = "the key names are";
  bool first = true;
  for (const auto& row : kNamedKeys) {
    if (row.key >= NamedKey::F1 && row.key <= NamedKey::F16) {
      if (row.key == NamedKey::F1) list += ", {F1} to {F16}";
      continue;
    }
    list += std::string(first ? " {" : ", {") + std::string(row.spellings[0]) + "}";
    first = false;
    const char* before = " (or {";
    for (std::size_t i = 1; i < row.spellings.size() && !row.spellings[i].empty(); ++i) {
      list += before + std::string(row.spellings[i]) + "}";
      before = ", {";
    }
    if (!row.spellings[1].empty()) list += ")";
  }
  return list + ", in upper or lower case, and ~ for Enter";
}

}  // namespace vornic::platform
