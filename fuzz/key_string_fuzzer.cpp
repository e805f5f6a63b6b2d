// The key-string parser. Input: the key string's bytes. Properties of an
// accepted string:
//  - it was valid UTF-8;
//  - its modifiers balance: every down has its up, in nested order, no modifier
//    goes down while it is held, and something is typed while each is held;
//  - every typed character is one a key can type (no control characters);
//  - written back as a key string of our own (each modifier on a group, special
//    characters braced, keys by name), it parses to the very same actions.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/input/keystring.h"

namespace {

using namespace vornic::platform;

// A null result means the action types a character; describe and rewritten both branch on it. Any
// other result is the spelling rewritten puts in braces, so parseKeyString must read it back as
// the same key.
const char* keyName(NamedKey key) {
  switch (key) {
    case NamedKey::None: return nullptr;
    case NamedKey::Backspace: return "BACKSPACE";
    case NamedKey::Break: return "BREAK";
    case NamedKey::CapsLock: return "CAPSLOCK";
    case NamedKey::Delete: return "DELETE";
    case NamedKey::Down: return "DOWN";
    case NamedKey::End: return "END";
    case NamedKey::Enter: return "ENTER";
    case NamedKey::Escape: return "ESC";
    case NamedKey::Help: return "HELP";
    case NamedKey::Home: return "HOME";
    case NamedKey::Insert: return "INSERT";
    case NamedKey::Left: return "LEFT";
    case NamedKey::NumLock: return "NUMLOCK";
    case NamedKey::PageDown: return "PGDN";
    case NamedKey::PageUp: return "PGUP";
    case NamedKey::PrintScreen: return "PRTSC";
    case NamedKey::Right: return "RIGHT";
    case NamedKey::ScrollLock: return "SCROLLLOCK";
    case NamedKey::Tab: return "TAB";
    case NamedKey::Up: return "UP";
    case NamedKey::F1: return "F1";
    case NamedKey::F2: return "F2";
    case NamedKey::F3: return "F3";
    case NamedKey::F4: return "F4";
    case NamedKey::F5: return "F5";
    case NamedKey::F6: return "F6";
    case NamedKey::F7: return "F7";
    case NamedKey::F8: return "F8";
    case NamedKey::F9: return "F9";
    case NamedKey::F10: return "F10";
    case NamedKey::F11: return "F11";
    case NamedKey::F12: return "F12";
    case NamedKey::F13: return "F13";
    case NamedKey::F14: return "F14";
    case NamedKey::F15: return "F15";
    case NamedKey::F16: return "F16";
    case NamedKey::Add: return "ADD";
    case NamedKey::Subtract: return "SUBTRACT";
    case NamedKey::Multiply: return "MULTIPLY";
    case NamedKey::Divide: return "DIVIDE";
  }
  // Reached only by a value outside the enumerators above, which callers then treat as a
  // character.
  return nullptr;
}

// In rewritten this symbol goes in front of a group and has to be key-string syntax; in describe
// it only labels the action.
char modifierSymbol(Modifier modifier) {
  switch (modifier) {
    case Modifier::Shift: return '+';
    case Modifier::Control: return '^';
    case Modifier::Alt: return '%';
  }
  return '?';
}

// Builds text for failure messages, with actions separated by blanks. Shift held around an "a"
// gives "+down U+0061 +up"; code points keep control characters and blanks readable.
std::string describe(const std::vector<KeyAction>& actions) {
  std::string out;
  for (const KeyAction& a : actions) {
    if (!out.empty()) out += ' ';
    switch (a.type) {
      // The one-character std::string is needed: a char plus a literal would be pointer
      // arithmetic, not joined text.
      case KeyAction::Type::ModifierDown: out += std::string(1, modifierSymbol(a.modifier)) + "down"; break;
      case KeyAction::Type::ModifierUp: out += std::string(1, modifierSymbol(a.modifier)) + "up"; break;
      case KeyAction::Type::Tap:
        if (const char* name = keyName(a.key)) {
          out += std::string("{") + name + "}";
        } else {
          // Room for "U+", the eight hex digits a 32-bit value can need, and the terminator: 11 of
          // the 16 bytes.
          char code[16];
          std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(a.character));
          out += code;
        }
        break;
    }
  }
  return out;
}

// Not QString::fromUcs4, which drops a U+FEFF as a byte-order mark.
std::string utf8(char32_t cp) { return QStringView(QChar::fromUcs4(cp)).toString().toStdString(); }

// The same actions as a key string of another shape than the user's.
std::string rewritten(const std::vector<KeyAction>& actions) {
  std::string out;
  for (const KeyAction& a : actions) {
    switch (a.type) {
      case KeyAction::Type::ModifierDown:
        // The group is written even around a single key, so Shift with "a" becomes "+(a)".
        out += modifierSymbol(a.modifier);
        out += '(';
        break;
      // A closing parenthesis does not say which modifier it ends. This is right only for properly
      // nested actions, so the caller checks the nesting before it calls rewritten.
      case KeyAction::Type::ModifierUp: out += ')'; break;
      case KeyAction::Type::Tap:
        if (const char* name = keyName(a.key)) {
          out += std::string("{") + name + "}";
        } else if (std::u32string_view(U"+^%~(){}").find(a.character) != std::u32string_view::npos) {
          // Bare, these characters would be read as syntax. A typed "+" becomes "{+}" and a typed
          // "}" becomes "{}}".
          out += "{" + utf8(a.character) + "}";
        } else {
          out += utf8(a.character);
        }
        break;
    }
  }
  return out;
}

// Refuses C0 controls, DELETE, C1 controls, surrogates and values past the end of Unicode. U+00A0,
// just above the C1 range, passes.
bool typable(char32_t c) {
  return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF) &&
         c <= 0x10FFFF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view keys(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<KeyAction>> actions = parseKeyString(keys);
  const std::string input = vornic::fuzz::shownBytes(keys.data(), keys.size());
  // A rejected string, and only a rejected one, says what is wrong with it.
  const std::string fault = keyStringFault(keys);
  // Ties the two functions together: the fault text must be empty exactly when parsing gave
  // actions.
  FUZZ_CHECK(fault.empty() == actions.has_value(),
             input + (actions ? " is accepted yet faulted: " + fault : std::string(" is rejected without a reason")));
  FUZZ_CHECK(actions || fault.find(" at character ") != std::string::npos, input + " gives a fault that names no place: " + fault);
  // Below this line actions holds a value, so it can be dereferenced.
  if (!actions) return 0;

  const QByteArray bytes(keys.data(), static_cast<qsizetype>(keys.size()));
  // Ill-formed bytes decode to U+FFFD, so a lone FF comes back as EF BF BD and the comparison
  // fails. The flag keeps a leading U+FEFF, which would otherwise be dropped and make valid input
  // look wrong.
  QStringDecoder keepingMarks(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  FUZZ_CHECK(QString(keepingMarks(bytes)).toUtf8() == bytes, input + " is not valid UTF-8");

  // A stack of the modifiers now down, innermost last. typedWhileHeld runs parallel to it, so both
  // must be pushed and popped together.
  std::vector<Modifier> held;
  std::vector<bool> typedWhileHeld;
  for (const KeyAction& a : *actions) {
    switch (a.type) {
      case KeyAction::Type::ModifierDown:
        for (const Modifier m : held) {
          FUZZ_CHECK(m != a.modifier, input + " presses a held modifier: " + describe(*actions));
        }
        held.push_back(a.modifier);
        typedWhileHeld.push_back(false);
        break;
      case KeyAction::Type::ModifierUp:
        // The empty test comes first because back() on an empty vector is undefined.
        FUZZ_CHECK(!held.empty() && held.back() == a.modifier,
                   input + " releases out of order: " + describe(*actions));
        // The last flag belongs to the modifier just matched, so it has to be read before the
        // pops.
        FUZZ_CHECK(typedWhileHeld.back(),
                   input + " holds a modifier with nothing typed: " + describe(*actions));
        held.pop_back();
        typedWhileHeld.pop_back();
        break;
      case KeyAction::Type::Tap:
        // For a named key the character is not what gets typed, so it is not checked.
        if (a.key == NamedKey::None) {
          FUZZ_CHECK(typable(a.character), input + " types a character no key types: " +
                                               describe(*actions));
        }
        // A tap counts for each held modifier, not just the innermost. In "+(^(a))" the "a" marks
        // both Control and Shift; marking only Control would make Shift's release fail.
        for (std::size_t i = 0; i < typedWhileHeld.size(); ++i) typedWhileHeld[i] = true;
        break;
    }
  }
  // The loop checks releases as they come; a modifier that is never released shows up only here.
  FUZZ_CHECK(held.empty(), input + " leaves modifiers down: " + describe(*actions));

  const std::string again = rewritten(*actions);
  // The optionals are compared whole, so a rewritten string that is rejected fails as surely as
  // one giving other actions.
  const auto reparsed = parseKeyString(again);
  FUZZ_CHECK(reparsed == actions, input + " gives " + describe(*actions) + "; rewritten as " +
                                      vornic::fuzz::shownBytes(again.data(), again.size()) +
                                      " it gives " +
                                      (reparsed ? describe(*reparsed) : std::string("rejected")));
  return 0;
}
