// Where the layout for the virtual keyboard comes from, and in which order.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/input/uinput/evdev_keymap.h"
#include "platform/input/uinput/keyboard_layout.h"

namespace vornic::platform {
namespace {

struct FileCase {
  const char* what;
  const char* text;
  // Empty when the text names no layout, even if it sets a model or a variant.
  std::optional<LayoutNames> names;
};

// In LayoutNames the second to fifth values are model, layout, variant and options. Keys that are
// not about XKB, such as BACKSPACE, must leave no trace in the result.
TEST(DefaultKeyboardFile, TheXkbLinesGiveTheLayoutInShellSyntax) {
  const FileCase cases[] = {
      {"as Debian's installer writes it",
       "# KEYBOARD CONFIGURATION FILE\n\n# Consult the keyboard(5) manual page.\n\n"
       "XKBMODEL=\"pc105\"\nXKBLAYOUT=\"de\"\nXKBVARIANT=\"nodeadkeys\"\nXKBOPTIONS=\"\"\n\n"
       "BACKSPACE=\"guess\"\n",
       LayoutNames{"", "pc105", "de", "nodeadkeys", ""}},
      {"single quotes, bare words, export, blanks, CR LF and a trailing comment",
       "export XKBLAYOUT='us,ru'\r\n  XKBOPTIONS=grp:alt_shift_toggle # two layouts\r\nXKBMODEL = pc104\n",
       LayoutNames{"", "pc104", "us,ru", "", "grp:alt_shift_toggle"}},
      {"the last of two lines counts", "XKBLAYOUT=\"fr\"\nXKBLAYOUT=\"ru\"\n", LayoutNames{"", "", "ru", "", ""}},
      {"a commented-out layout is none", "#XKBLAYOUT=\"de\"\nXKBMODEL=\"pc105\"\n", std::nullopt},
      {"an empty layout is none", "XKBLAYOUT=\"\"\nXKBVARIANT=\"dvorak\"\n", std::nullopt},
      {"an empty file", "", std::nullopt},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(layoutFromDefaultKeyboard(c.text), c.names);
  }
}

TEST(LayoutEnvironment, TheXkbDefaultVariablesGiveTheLayoutOnlyWithALayout) {
  std::map<std::string, std::string> env{{"XKB_DEFAULT_LAYOUT", "fr"},
                                         {"XKB_DEFAULT_VARIANT", "azerty"},
                                         {"XKB_DEFAULT_OPTIONS", "compose:ralt"}};
  // Reads the map by reference, so the erase further down is seen by the second call. The pointer
  // it returns belongs to the map entry and lasts only as long as that entry.
  auto getenv = [&](const char* name) -> const char* {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  EXPECT_EQ(layoutFromEnvironment(getenv), (LayoutNames{"", "", "fr", "azerty", "compose:ralt"}));
  // The variant and the options are still set, but without a layout they must not produce a
  // result.
  env.erase("XKB_DEFAULT_LAYOUT");
  EXPECT_EQ(layoutFromEnvironment(getenv), std::nullopt);
}

// The key that types a character under the loaded keymap, without locks.
std::uint16_t keyFor(KeymapPtr keymap, char32_t cp) {
  // Takes over the keymap, so the caller has to hand it in with std::move and cannot use it
  // afterwards.
  const EvdevKeymap map(std::move(keymap));
  const auto strokes = map.strokesFor(cp, {});
  // Only the key code of the first stroke counts, not the modifiers: '@' on the us layout gives
  // KEY_2. Zero means that the keymap cannot type the character.
  return strokes.empty() ? 0 : strokes.front().code;
}

struct OrderCase {
  const char* what;
  const char* environmentLayout;  // nullptr: not set
  const char* fileText;           // nullptr: no file
  std::string source;             // the start of what the user is told
  char32_t character;
  // Tells the layouts apart by behaviour and not just by name: 'z' sits on KEY_Y under de but on
  // KEY_Z under us, and 'a' on KEY_Q under fr.
  std::uint16_t key;              // where that character is under the layout chosen
};

TEST(SessionKeymap, TheEnvironmentComesFirstThenTheSystemFileThenTheDefault) {
  // The process id keeps test runs at the same time off each other's file. The path is built
  // before the table because the expected sources contain it.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vornic-keyboard-" + std::to_string(::getpid()))).string();
  const OrderCase cases[] = {
      {"environment before the file", "de", "XKBLAYOUT=\"fr\"\n", "XKB_DEFAULT_LAYOUT (de)", U'z', KEY_Y},
      {"the file without the environment", nullptr, "XKBLAYOUT=\"fr\"\n", path + " (fr)", U'a', KEY_Q},
      {"a layout the environment names wrongly gives way to the file", "no-such-layout",
       "XKBLAYOUT=\"ru\"\n", path + " (ru)", U'ж', KEY_SEMICOLON},
      {"a file without a layout, no X server: the default", nullptr, "XKBMODEL=\"pc105\"\n",
       "the default layout (us)", U'z', KEY_Z},
      {"no file at all: the default", nullptr, nullptr, "the default layout (us)", U'@', KEY_2},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the file of the previous row, so that a row without text really runs without a file.
    std::filesystem::remove(path);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the keymap is loaded.
    if (c.fileText) std::ofstream(path) << c.fileText;
    auto getenv = [&](const char* name) -> const char* {
      return std::string(name) == "XKB_DEFAULT_LAYOUT" ? c.environmentLayout : nullptr;
    };
    SessionKeymap loaded = loadSessionKeymap(getenv, path, "");
    // Stops the test here, since the keymap is moved into keyFor below and must exist.
    ASSERT_TRUE(loaded.keymap);
    EXPECT_EQ(loaded.source, c.source);
    EXPECT_EQ(keyFor(std::move(loaded.keymap), c.character), c.key);
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace vornic::platform
