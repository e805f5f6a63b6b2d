// The key-string parser: what each valid string sends, and what is refused whole.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/keystring.h"

namespace vornic::platform {
namespace {

// Maps a key to one canonical braced name, so aliases meet in the output: both {BS} and {BKSP} are
// described as {BACKSPACE}. The spelling belongs to this test and is not taken from the parser, so
// a wrong mapping there shows up as a mismatch. None yields "?", though describe() tests for None
// before it calls here.
std::string keyWord(NamedKey key) {
  switch (key) {
    case NamedKey::None: return "?";
    case NamedKey::Backspace: return "{BACKSPACE}";
    case NamedKey::Break: return "{BREAK}";
    case NamedKey::CapsLock: return "{CAPSLOCK}";
    case NamedKey::Delete: return "{DELETE}";
    case NamedKey::Down: return "{DOWN}";
    case NamedKey::End: return "{END}";
    case NamedKey::Enter: return "{ENTER}";
    case NamedKey::Escape: return "{ESC}";
    case NamedKey::Help: return "{HELP}";
    case NamedKey::Home: return "{HOME}";
    case NamedKey::Insert: return "{INSERT}";
    case NamedKey::Left: return "{LEFT}";
    case NamedKey::NumLock: return "{NUMLOCK}";
    case NamedKey::PageDown: return "{PGDN}";
    case NamedKey::PageUp: return "{PGUP}";
    case NamedKey::PrintScreen: return "{PRTSC}";
    case NamedKey::Right: return "{RIGHT}";
    case NamedKey::ScrollLock: return "{SCROLLLOCK}";
    case NamedKey::Tab: return "{TAB}";
    case NamedKey::Up: return "{UP}";
    case NamedKey::Add: return "{ADD}";
    case NamedKey::Subtract: return "{SUBTRACT}";
    case NamedKey::Multiply: return "{MULTIPLY}";
    case NamedKey::Divide: return "{DIVIDE}";
    default: break;
  }
  // Function keys are numbered by their distance from F1, which needs F1 to F16 to be consecutive
  // in the enum: F1 gives 1 and F16 gives 16. A key outside that range falls through to "{?}", a
  // word no row expects, so an unlisted key fails its row.
  const int n = static_cast<int>(key) - static_cast<int>(NamedKey::F1) + 1;
  if (n >= 1 && n <= 16) return "{F" + std::to_string(n) + "}";
  return "{?}";
}

// The switch has no default, which lets a compiler warn when a modifier is added but not named
// here. The "?" after it covers a value that matches no enumerator.
std::string modifierWord(Modifier m) {
  switch (m) {
    case Modifier::Shift: return "shift";
    case Modifier::Control: return "ctrl";
    case Modifier::Alt: return "alt";
  }
  return "?";
}

// Encodes one code point as UTF-8 without checking it, so surrogates and values above U+10FFFF
// must already have been refused by the parser. The length follows from the size of the value: é
// is U+00E9, so the lead byte is 0xC0 | 3 = 0xC3 and the second is 0x80 | 0x29 = 0xA9.
std::string utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits. For € (U+20AC) they are 0xE2, 0x82 and 0xAC.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // Four bytes carry 3 + 6 + 6 + 6 bits. For 😀 (U+1F600) they are 0xF0, 0x9F, 0x98 and 0x80.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// One word per action: "a", "{LEFT}", "shift↓", "shift↑"; a typed blank is "␣".
std::string describe(const std::vector<KeyAction>& actions) {
  std::string out;
  for (const auto& action : actions) {
    // The blank goes in front of every word but the first, so an empty action list stays "" and no
    // trailing blank has to be trimmed.
    if (!out.empty()) out += ' ';
    switch (action.type) {
      case KeyAction::Type::ModifierDown: out += modifierWord(action.modifier) + "↓"; break;
      case KeyAction::Type::ModifierUp: out += modifierWord(action.modifier) + "↑"; break;
      case KeyAction::Type::Tap:
        // A tap carries either a named key or a character. The character counts only when the key
        // is None, so the key has to be tested first.
        if (action.key != NamedKey::None) {
          out += keyWord(action.key);
        } else if (action.character == U' ') {
          // A plain blank here could not be told from the one that separates words.
          out += "␣";
        } else {
          out += utf8(action.character);
        }
        break;
    }
  }
  return out;
}

// Keeps an accepted empty string, described as "", apart from a refused one. "rejected" cannot be
// mistaken for typed text, because typed letters come out separated: "r e j e c t e d".
std::string parsed(std::string_view keys) {
  const auto actions = parseKeyString(keys);
  return actions ? describe(*actions) : "rejected";
}

// Both views point at string literals, which live as long as the program. A view made from a plain
// literal ends at its first NUL, so a key string containing one needs an explicit length.
struct Row {
  std::string_view keys;
  std::string_view expected;
};

TEST(KeyStringParse, ValidStringsGiveTheirActions) {
  // Modifiers go down in the order written and come up in reverse, around one key or one group.
  // "^+a" presses ctrl, then shift, taps a, then releases shift before ctrl; in "+ab" shift is up
  // again before b. A count repeats only the tap, so "+{LEFT 2}" holds shift once across both. In
  // "{} 2}" the brace right after the opening one is the key itself, and "\r\n" makes a single
  // Enter.
  const Row rows[] = {
      {"", ""},
      {"a", "a"},
      {"Hi 2", "H i ␣ 2"},
      {"é€ж😀", "é € ж 😀"},
      {"[x]", "[ x ]"},
      {"a.b,c;d'e\"f/g\\h|i", "a . b , c ; d ' e \" f / g \\ h | i"},
      {"~", "{ENTER}"},
      {"ab{LEFT}X", "a b {LEFT} X"},
      {"{Left}{left}{LEFT}", "{LEFT} {LEFT} {LEFT}"},
      {"{f1}{F12}{F16}", "{F1} {F12} {F16}"},
      // repeat counts
      {"{LEFT 3}", "{LEFT} {LEFT} {LEFT}"},
      {"{a 5}", "a a a a a"},
      {"{é 2}", "é é"},
      {"{a 05}", "a a a a a"},
      {"{ }", "␣"},
      {"{  2}", "␣ ␣"},
      // braced special characters stand for themselves
      {"{+}{^}{%}{~}{(}{)}{{}{}}{[}{]}", "+ ^ % ~ ( ) { } [ ]"},
      {"{} 2}", "} }"},
      {"{~ 2}", "~ ~"},
      // modifiers on one key, combined, on groups, nested
      {"+a", "shift↓ a shift↑"},
      {"+ab", "shift↓ a shift↑ b"},
      {"^c", "ctrl↓ c ctrl↑"},
      {"%{F4}", "alt↓ {F4} alt↑"},
      {"^+a", "ctrl↓ shift↓ a shift↑ ctrl↑"},
      {"+^%x", "shift↓ ctrl↓ alt↓ x alt↑ ctrl↑ shift↑"},
      {"+(ab)c", "shift↓ a b shift↑ c"},
      {"+{LEFT 2}", "shift↓ {LEFT} {LEFT} shift↑"},
      {"+~", "shift↓ {ENTER} shift↑"},
      {"+{+}", "shift↓ + shift↑"},
      {"^(a+(b)c)", "ctrl↓ a shift↓ b shift↑ c ctrl↑"},
      {"+(a)+(b)", "shift↓ a shift↑ shift↓ b shift↑"},
      {"^(+a)", "ctrl↓ shift↓ a shift↑ ctrl↑"},
      {"(ab)c", "a b c"},
      {"((a))", "a"},
      // control characters that are keys
      {"a\tb", "a {TAB} b"},
      {"a\nb\rc\r\nd", "a {ENTER} b {ENTER} c {ENTER} d"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every bad row.
  for (const auto& row : rows) {
    EXPECT_EQ(parsed(row.keys), row.expected) << "keys: \"" << row.keys << "\"";
  }
}

TEST(KeyStringParse, EveryKeyNameAndAliasIsKnownInAnyCase) {
  const Row rows[] = {
      {"BACKSPACE", "{BACKSPACE}"}, {"BS", "{BACKSPACE}"}, {"BKSP", "{BACKSPACE}"},
      {"BREAK", "{BREAK}"},         {"CAPSLOCK", "{CAPSLOCK}"}, {"DELETE", "{DELETE}"},
      {"DEL", "{DELETE}"},          {"DOWN", "{DOWN}"},         {"END", "{END}"},
      {"ENTER", "{ENTER}"},         {"ESC", "{ESC}"},           {"HELP", "{HELP}"},
      {"HOME", "{HOME}"},           {"INSERT", "{INSERT}"},     {"INS", "{INSERT}"},
      {"LEFT", "{LEFT}"},           {"NUMLOCK", "{NUMLOCK}"},   {"PGDN", "{PGDN}"},
      {"PGUP", "{PGUP}"},           {"PRTSC", "{PRTSC}"},       {"RIGHT", "{RIGHT}"},
      {"SCROLLLOCK", "{SCROLLLOCK}"}, {"TAB", "{TAB}"},         {"UP", "{UP}"},
      {"ADD", "{ADD}"},             {"SUBTRACT", "{SUBTRACT}"}, {"MULTIPLY", "{MULTIPLY}"},
      {"DIVIDE", "{DIVIDE}"},       {"F1", "{F1}"},             {"F2", "{F2}"},
      {"F3", "{F3}"},   {"F4", "{F4}"},   {"F5", "{F5}"},   {"F6", "{F6}"},
      {"F7", "{F7}"},   {"F8", "{F8}"},   {"F9", "{F9}"},   {"F10", "{F10}"},
      {"F11", "{F11}"}, {"F12", "{F12}"}, {"F13", "{F13}"}, {"F14", "{F14}"},
      {"F15", "{F15}"}, {"F16", "{F16}"},
  };
  for (const auto& row : rows) {
    std::string lower(row.keys);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and char may be signed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string mixed(lower);
    mixed[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[0])));
    // Each name is tried as listed, in lower case and with only its first letter raised, such as
    // DEL, del and Del. For F1 to F9 the first and last spellings are the same.
    for (const std::string& name : {std::string(row.keys), lower, mixed}) {
      EXPECT_EQ(parsed("{" + name + "}"), row.expected) << "name: " << name;
      // A name followed by a count has to be cut at the blank before it is looked up, so each
      // spelling is tried in that form too.
      EXPECT_EQ(parsed("{" + name + " 2}"),
                std::string(row.expected) + " " + std::string(row.expected))
          << "name: " << name;
    }
  }
}

TEST(KeyStringParse, RepeatCountStopsAtTheMaximum) {
  const auto atMax = parseKeyString("{x " + std::to_string(kMaxKeyRepeat) + "}");
  // ASSERT stops the test here on a refusal, since the next line dereferences the optional. With
  // no modifier in the string, the number of actions equals the count.
  ASSERT_TRUE(atMax);
  EXPECT_EQ(atMax->size(), static_cast<std::size_t>(kMaxKeyRepeat));
  EXPECT_FALSE(parseKeyString("{x " + std::to_string(kMaxKeyRepeat + 1) + "}"));
  EXPECT_FALSE(parseKeyString("{LEFT " + std::to_string(kMaxKeyRepeat + 1) + "}"));
  // Many digits must not wrap around into a small count.
  EXPECT_FALSE(parseKeyString("{x 4294967297}"));
  // These two counts are 2^32 + 1 and 2^64 + 1. Kept in 32 or 64 unsigned bits they would turn
  // into 1 and be accepted.
  EXPECT_FALSE(parseKeyString("{x 18446744073709551617}"));
}

TEST(KeyStringParse, AStringPastTheLongestIsRefusedUnread) {
  const std::string atMost(kLongestKeyString, 'a');
  ASSERT_TRUE(parseKeyString(atMost));
  // An empty fault text means the string is valid.
  EXPECT_EQ(keyStringFault(atMost), "");
  // One byte more, and valid all through: refused for its length alone.
  const std::string over = atMost + "a";
  EXPECT_FALSE(parseKeyString(over));
  // The size is spelled out in this text, while the strings above are built from
  // kLongestKeyString, so a change to the limit needs both to agree.
  EXPECT_EQ(keyStringFault(over), "it is longer than 256 KiB, more than can be typed");
}

TEST(KeyStringParse, GarbageIsRejectedWhole) {
  // One bad part refuses the whole string: "a{}b" sends neither letter. In the UTF-8 rows,
  // "\xc0\xaf" and "\xe0\x80\xaf" are overlong forms of "/", "\xed\xa0\x80" is the surrogate
  // U+D800 and "\xf4\x90\x80\x80" would be U+110000. The last row gives its length because the
  // view would otherwise end at the NUL and hold just "a", which is valid.
  const std::string_view rows[] = {
      // braces
      "{", "}", "a}", "{a", "{LEFT", "{}", "{}a", "{}{a}", "a{}b", "{(}}",
      // unknown names and malformed counts
      "{BOGUS}", "{F0}", "{F17}", "{LEFT3}", "{ab}", "{ab 2}", "{ LEFT}", "{LEFT }",
      "{LEFT  3}", "{LEFT 3 }", "{LEFT x}", "{LEFT -1}", "{LEFT +1}", "{LEFT 0}",
      "{LEFT 0x3}", "{LEFT 3", "{ÉCHAP}",
      // parentheses
      "(", ")", "(a", "a)", "(a))", "((a)", "()", "+()", "a()b",
      // modifiers with nothing after them, or one already held
      "+", "^", "%", "a+", "+^", "(a+)", "+)", "++a", "^^a", "+^+a", "+(+a)", "^(a^b)",
      // invalid UTF-8: stray continuation, truncated, overlong, surrogate, above U+10FFFF
      "\x80", "a\xff", "\xc3", "a\xe2\x82", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80",
      "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "{\xc3}", "{\xc3 2}",
      // control characters that no key types
      "\x01", "a\x1b", "\x7f", "\xc2\x85", "{\t}", std::string_view("a\0b", 3),
  };
  for (const auto keys : rows) {
    EXPECT_EQ(parsed(keys), "rejected") << "keys: \"" << keys << "\"";
  }
}

// A rejected string says which part is wrong and where it starts.
TEST(KeyStringFault, NamesThePartThatIsWrong) {
  // Positions start at 1 and count characters, not bytes: each ж takes two bytes, yet the brace in
  // "жж{F17}" is at 3. A bad count is reported where the count starts, 7 in "{LEFT 0}". In
  // "a(b(c)" the inner group closes, so the outer parenthesis at 2 is the one named.
  const Row rows[] = {
      {"{NUMPAD5}", "{NUMPAD5} at character 1 is not a key name (keypad digits have no name: type the digit)"},
      {"ab{WIN}", "{WIN} at character 3 is not a key name (the Windows key has no name)"},
      {"{ESCAPE}", "{ESCAPE} at character 1 is not a key name (write {ESC})"},
      {"x{return 2}", "{return} at character 2 is not a key name (write {ENTER} or ~)"},
      {"{BOGUS}", "{BOGUS} at character 1 is not a key name"},
      {"жж{F17}", "{F17} at character 3 is not a key name"},
      {"ab{", "\"{\" at character 3 has no closing \"}\""},
      {"{LEFT", "\"{\" at character 1 has no closing \"}\""},
      {"a}", "\"}\" at character 2 has no opening \"{\" (write {}} to type it)"},
      {"{LEFT 0}", "the count of {LEFT ...} at character 7 is not a whole number from 1 to 100 after one blank"},
      {"{x 101}", "the count of {x ...} at character 4 is not a whole number from 1 to 100 after one blank"},
      {"{LEFT x}", "the count of {LEFT ...} at character 7 is not a whole number from 1 to 100 after one blank"},
      {"(ab", "\"(\" at character 1 has no closing \")\""},
      {"a(b(c)", "\"(\" at character 2 has no closing \")\""},
      {"ab)", "\")\" at character 3 has no opening \"(\""},
      {"a()b", "\"()\" at character 2 is an empty group"},
      {"ab+", "\"+\" at character 3 has no key or group after it"},
      {"(a^)", "\"^\" at character 3 has no key or group after it"},
      {"+^+a", "\"+\" at character 3: Shift is held already"},
      {"%(a%b)", "\"%\" at character 4: Alt is held already"},
      {"a\x1b", "the control character U+001B at character 2 is not a key"},
      {"{\t}", "the control character U+0009 at character 2 is not a key"},
      {"é\xff", "the text at character 2 is not valid UTF-8"},
      {"{\xc3}", "the text at character 2 is not valid UTF-8"},
  };
  const std::string prefix = "it is not a valid key string: ";
  for (const auto& row : rows) {
    const std::string fault = keyStringFault(row.keys);
    // rfind with start 0 can match only at the beginning, so this is a starts-with test. It has to
    // be an ASSERT, because substr throws when the text is shorter than the prefix.
    ASSERT_EQ(fault.rfind(prefix, 0), 0u) << "keys: \"" << row.keys << "\" gave: " << fault;
    // An unknown name is followed by the names there are.
    const std::string part = fault.substr(prefix.size(), fault.find("; ") - prefix.size());
    // The part ends at the first "; ", so an expected text must not contain that pair. Without a
    // name list, find gives npos, and the length is still large enough to take the rest.
    EXPECT_EQ(part, row.expected) << "keys: \"" << row.keys << "\"";
    const bool unknownName = part.find("is not a key name") != std::string::npos;
    // Checked both ways: the list must follow an unknown name and must be absent after any other
    // fault.
    EXPECT_EQ(fault.find("; " + keyNameList()) != std::string::npos, unknownName) << fault;
  }
  EXPECT_EQ(keyStringFault("ok {ENTER}+(ab)"), "");
}

// The names a rejected string lists are the names there are: each listed one
// types its key, and none is left out.
TEST(KeyStringFault, ListsEveryKeyNameAndOnlyThose) {
  const std::string list = keyNameList();
  std::vector<std::string> listed;
  // Collects each run from "{" to the next "}", braces included, and skips whatever text lies
  // between the names.
  for (std::size_t open = list.find('{'); open != std::string::npos; open = list.find('{', open + 1)) {
    listed.push_back(list.substr(open, list.find('}', open) - open + 1));
  }
  // This loop catches a listed name that the parser does not know. It would pass on an empty list,
  // which the loop over the fixed names below then catches.
  for (const auto& name : listed) EXPECT_NE(parsed(name), "rejected") << name << " in: " << list;
  // Of the function keys only F1 and F16 are required, so the list may shorten the ones between.
  const char* const names[] = {"BACKSPACE", "BS", "BKSP", "BREAK", "CAPSLOCK", "DELETE", "DEL",
                               "DOWN", "END", "ENTER", "ESC", "HELP", "HOME", "INSERT", "INS",
                               "LEFT", "NUMLOCK", "PGDN", "PGUP", "PRTSC", "RIGHT", "SCROLLLOCK",
                               "TAB", "UP", "F1", "F16", "ADD", "SUBTRACT", "MULTIPLY", "DIVIDE"};
  for (const char* name : names) {
    // The braces make the search exact: "{INS}" is not satisfied by "{INSERT}", nor "{DEL}" by
    // "{DELETE}".
    EXPECT_NE(list.find("{" + std::string(name) + "}"), std::string::npos) << name << " missing from: " << list;
  }
}

TEST(KeyStringParse, DeepNestingIsHandledWithoutRecursion) {
  // At 200,001 bytes this stays below the 256 KiB limit (262,144), so depth is what gets tested
  // and not length. A parser that called itself for every parenthesis could exhaust the stack
  // here. The second string is shorter still, so it is its unclosed groups that refuse it.
  const std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
  EXPECT_EQ(parsed(deep), "a");
  EXPECT_EQ(parsed(std::string(100000, '(') + "a"), "rejected");
}

}  // namespace
}  // namespace vornic::platform
