#pragma once
// The keyboard as the X server's XKB extension describes it: read once, and read
// again only when the server says that it changed. X11's headers stay in the .cpp.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/input/key_positions.h"
#include "platform/input/xtest/typing_steps.h"

struct _XDisplay;
struct _XkbDesc;
union _XEvent;

namespace vornic::platform {

// Of the keycodes given with keysyms (plain, Shift), those that hold exactly
// them on the server now (one round trip), ascending and each once.
std::vector<std::uint8_t> keycodesHolding(
    _XDisplay* display, const std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>>& wanted);

class XkbKeymap final : public TypingKeyboard {
 public:
  // Keycodes this program has given keysyms of its own, with the keysyms it gave
  // (plain, Shift): they are not part of the layout while they still hold them.
  using LentKeys = std::function<std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>>()>;

  XkbKeymap(_XDisplay* display, LentKeys lentKeys);
  ~XkbKeymap();
  XkbKeymap(const XkbKeymap&) = delete;
  XkbKeymap& operator=(const XkbKeymap&) = delete;

  // False when the server offers no XKB or the map could not be read.
  bool ok() const { return ok_; }

  // Reads what the server has sent so far and, if the keymap changed, reads it
  // again.
  void update();
  // Notes that we remap keycode ourselves. A change of such keycodes alone needs
  // no new read of the whole map, only a look at whether the lent keycodes still
  // hold what we gave them: another client may have remapped one of them too.
  void expectOwnChange(std::uint8_t keycode) { written_[keycode] = true; }
  // Gives each keycode its keysyms (plain, Shift) in one request, so that every
  // client, this program's own toolkit among them, reloads its keymap once for
  // the lot rather than once per keycode. False when that request cannot be
  // made; nothing is written then.
  bool writeKeysyms(const std::vector<std::pair<std::uint8_t, std::pair<Keysym, Keysym>>>& keys);
  // The lent keycodes that hold exactly what we gave them, as the server has
  // them now (one round trip): the others are another client's.
  std::vector<std::uint8_t> intactLentKeycodes();

  const KeyPositions& layout() const override { return layout_; }
  // Keycodes without a keysym, and lent keycodes that still hold ours.
  const std::vector<std::uint8_t>& spareKeycodes() const { return spare_; }
  // Lent keycodes that someone else has changed since.
  const std::vector<std::uint8_t>& lostKeycodes() const { return lost_; }
  // True once after each read of the map.
  bool takeReloaded() { return std::exchange(reloaded_, false); }

  int effectiveGroup() const override { return effectiveGroup_; }
  int lockedGroup() const { return lockedGroup_; }
  int baseAndLatchedGroup() const override { return baseAndLatched_; }
  std::uint8_t lockedMods() const { return lockedMods_; }
  // Reads the lock state from the server now (one round trip).
  void readState();

  // The keycode that sets a real modifier bit (Shift, Control, Mod1 = Alt, and
  // the bits of ISO_Level3_Shift and ISO_Level5_Shift), or 0.
  std::uint8_t modifierKey(int bit) const override { return modifierKeys_[static_cast<std::size_t>(bit)]; }
  // The keycode of Alt (Alt_L, else Alt_R), or 0.
  std::uint8_t altKey() const override { return altKey_; }

  // The keysym keycode gives while group is the keyboard's group and the real
  // modifiers mods are down (0 if none): what a client reads for it, or what
  // the server acts on, such as a group switch bound to Alt+Shift.
  Keysym keysymUnder(std::uint8_t keycode, int group, std::uint8_t mods) const override;

 private:
  bool load();
  void handle(_XEvent& event);

  _XDisplay* display_;
  LentKeys lentKeys_;
  int eventBase_ = 0;
  bool ok_ = false;
  bool stale_ = false;
  bool reloaded_ = false;
  bool checkLent_ = false;           // a change of keycodes we wrote: are they still ours?
  std::array<bool, 256> written_{};  // keycodes we have given keysyms of our own
  unsigned long ownWrite_ = 0;       // the request of our last writeKeysyms
  KeyPositions layout_;
  std::vector<std::uint8_t> spare_;
  std::vector<std::uint8_t> lost_;
  int effectiveGroup_ = 0;
  int lockedGroup_ = 0;
  int baseAndLatched_ = 0;
  std::uint8_t lockedMods_ = 0;
  std::array<std::uint8_t, 8> modifierKeys_{};
  std::uint8_t altKey_ = 0;
  struct FreeDescription {
    void operator()(_XkbDesc* desc) const;
  };
  std::unique_ptr<_XkbDesc, FreeDescription> desc_;  // the map last read, for keysymUnder
};

}  // namespace vornic::platform
