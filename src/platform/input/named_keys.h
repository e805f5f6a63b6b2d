#pragma once
// The named keys of the key-string language, one row each: how a key string
// spells it and which key each backend sends for it. The parser, the XTest
// keysyms and the virtual keyboard's key codes are all read from here, so a
// key cannot be known to one and missing from another.
//
// The codes are plain numbers so that this folder needs neither X's nor the
// kernel's headers; each row also carries the names the codes have there, and
// the unit tests look those names up to check the numbers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vornic::platform {

enum class NamedKey : std::uint8_t {
  None,  // not a named key: KeyAction::character is typed
  Backspace, Break, CapsLock, Delete, Down, End, Enter, Escape, Help, Home, Insert,
  Left, NumLock, PageDown, PageUp, PrintScreen, Right, ScrollLock, Tab, Up,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16,
  Add, Subtract, Multiply, Divide,
};

struct NamedKeyRow {
  NamedKey key;
  // Upper case; the first is the name the key list shows, the others its short
  // forms (empty where there are none).
  std::array<std::string_view, 3> spellings;
  std::uint32_t keysym;         // X keysym, sent through XTest
  std::string_view keysymName;  // its name in X
  std::uint16_t evdevCode;      // Linux key code, sent by the virtual keyboard
  std::string_view evdevName;   // its name in linux/input-event-codes.h
};

// In the order of NamedKey, which is also the order the key list names them in.
inline constexpr NamedKeyRow kNamedKeys[] = {
    {NamedKey::Backspace, {"BACKSPACE", "BS", "BKSP"}, 0xff08, "BackSpace", 14, "KEY_BACKSPACE"},
    // The virtual keyboard holds Ctrl around Pause for Break, as a keyboard does.
    {NamedKey::Break, {"BREAK"}, 0xff6b, "Break", 119, "KEY_PAUSE"},
    {NamedKey::CapsLock, {"CAPSLOCK"}, 0xffe5, "Caps_Lock", 58, "KEY_CAPSLOCK"},
    {NamedKey::Delete, {"DELETE", "DEL"}, 0xffff, "Delete", 111, "KEY_DELETE"},
    {NamedKey::Down, {"DOWN"}, 0xff54, "Down", 108, "KEY_DOWN"},
    {NamedKey::End, {"END"}, 0xff57, "End", 107, "KEY_END"},
    {NamedKey::Enter, {"ENTER"}, 0xff0d, "Return", 28, "KEY_ENTER"},
    {NamedKey::Escape, {"ESC"}, 0xff1b, "Escape", 1, "KEY_ESC"},
    {NamedKey::Help, {"HELP"}, 0xff6a, "Help", 138, "KEY_HELP"},
    {NamedKey::Home, {"HOME"}, 0xff50, "Home", 102, "KEY_HOME"},
    {NamedKey::Insert, {"INSERT", "INS"}, 0xff63, "Insert", 110, "KEY_INSERT"},
    {NamedKey::Left, {"LEFT"}, 0xff51, "Left", 105, "KEY_LEFT"},
    {NamedKey::NumLock, {"NUMLOCK"}, 0xff7f, "Num_Lock", 69, "KEY_NUMLOCK"},
    {NamedKey::PageDown, {"PGDN"}, 0xff56, "Next", 109, "KEY_PAGEDOWN"},
    {NamedKey::PageUp, {"PGUP"}, 0xff55, "Prior", 104, "KEY_PAGEUP"},
    {NamedKey::PrintScreen, {"PRTSC"}, 0xff61, "Print", 99, "KEY_SYSRQ"},
    {NamedKey::Right, {"RIGHT"}, 0xff53, "Right", 106, "KEY_RIGHT"},
    {NamedKey::ScrollLock, {"SCROLLLOCK"}, 0xff14, "Scroll_Lock", 70, "KEY_SCROLLLOCK"},
    {NamedKey::Tab, {"TAB"}, 0xff09, "Tab", 15, "KEY_TAB"},
    {NamedKey::Up, {"UP"}, 0xff52, "Up", 103, "KEY_UP"},
    {NamedKey::F1, {"F1"}, 0xffbe, "F1", 59, "KEY_F1"},
    {NamedKey::F2, {"F2"}, 0xffbf, "F2", 60, "KEY_F2"},
    {NamedKey::F3, {"F3"}, 0xffc0, "F3", 61, "KEY_F3"},
    {NamedKey::F4, {"F4"}, 0xffc1, "F4", 62, "KEY_F4"},
    {NamedKey::F5, {"F5"}, 0xffc2, "F5", 63, "KEY_F5"},
    {NamedKey::F6, {"F6"}, 0xffc3, "F6", 64, "KEY_F6"},
    {NamedKey::F7, {"F7"}, 0xffc4, "F7", 65, "KEY_F7"},
    {NamedKey::F8, {"F8"}, 0xffc5, "F8", 66, "KEY_F8"},
    {NamedKey::F9, {"F9"}, 0xffc6, "F9", 67, "KEY_F9"},
    {NamedKey::F10, {"F10"}, 0xffc7, "F10", 68, "KEY_F10"},
    {NamedKey::F11, {"F11"}, 0xffc8, "F11", 87, "KEY_F11"},
    {NamedKey::F12, {"F12"}, 0xffc9, "F12", 88, "KEY_F12"},
    {NamedKey::F13, {"F13"}, 0xffca, "F13", 183, "KEY_F13"},
    {NamedKey::F14, {"F14"}, 0xffcb, "F14", 184, "KEY_F14"},
    {NamedKey::F15, {"F15"}, 0xffcc, "F15", 185, "KEY_F15"},
    {NamedKey::F16, {"F16"}, 0xffcd, "F16", 186, "KEY_F16"},
    {NamedKey::Add, {"ADD"}, 0xffab, "KP_Add", 78, "KEY_KPPLUS"},
    {NamedKey::Subtract, {"SUBTRACT"}, 0xffad, "KP_Subtract", 74, "KEY_KPMINUS"},
    {NamedKey::Multiply, {"MULTIPLY"}, 0xffaa, "KP_Multiply", 55, "KEY_KPASTERISK"},
    {NamedKey::Divide, {"DIVIDE"}, 0xffaf, "KP_Divide", 98, "KEY_KPSLASH"},
};

constexpr bool rowsFollowTheKeys() {
  for (std::size_t i = 0; i < std::size(kNamedKeys); ++i) {
    if (static_cast<std::size_t>(kNamedKeys[i].key) != i + 1) return false;
  }
  return std::size(kNamedKeys) == static_cast<std::size_t>(NamedKey::Divide);
}
static_assert(rowsFollowTheKeys(), "one row for each named key, in the order of NamedKey");

// The row of a named key (not NamedKey::None).
constexpr const NamedKeyRow& namedKeyRow(NamedKey key) {
  return kNamedKeys[static_cast<std::size_t>(key) - 1];
}

}  // namespace vornic::platform
