#include "platform/input/xtest/borrowed_keys.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

namespace vornic::platform {

void BorrowedKeys::setKeycodes(const std::vector<std::uint8_t>& keycodes) {
  std::vector<Key> kept;
  kept.reserve(keycodes.size());
  for (const std::uint8_t keycode : keycodes) {
    const auto it = std::find_if(keys_.begin(), keys_.end(),
                                 [&](const Key& key) { return key.keycode == keycode; });
    kept.push_back(it != keys_.end() ? *it : Key{keycode, {}});
  }
  keys_ = std::move(kept);
  planned_ = keys_;
}

void BorrowedKeys::forget(std::uint8_t keycode) {
  std::erase_if(keys_, [&](const Key& key) { return key.keycode == keycode; });
  planned_ = keys_;
}

BorrowedKeys::Batch BorrowedKeys::plan(const std::vector<Request>& requests, std::size_t from,
                                       Clock::time_point now, Clock::time_point handledUpTo) {
  Batch batch;
  batch.from = from;
  batch.notBefore = now;
  planned_ = keys_;
  std::vector<std::array<bool, 2>> reserved(planned_.size(), {false, false});
  std::vector<bool> rewritten(planned_.size(), false);

  // A slot that held something else may take a new keysym at once when its last
  // event is known to be handled (or it was never pressed); otherwise once that
  // is shown, or once the event is old enough.
  const auto give = [&](std::size_t key, int level, Keysym keysym) {
    Level& slot = planned_[key].levels[level];
    if (slot.keysym == keysym) return;
    if (slot.keysym != 0 && slot.lastUse > handledUpTo) {
      batch.notBefore = std::max(batch.notBefore, slot.lastUse + reusePause_);
      batch.unhandledUse = std::max(batch.unhandledUse, slot.lastUse);
    }
    slot.keysym = keysym;
    slot.lastUse = {};
    rewritten[key] = true;
  };

  std::size_t r = from;
  for (; r < requests.size(); ++r) {
    const Request& request = requests[r];
    std::optional<Slot> slot;

    // Already lent to this keysym (by this batch or an earlier one).
    for (std::size_t k = 0; k < planned_.size() && !slot; ++k) {
      const Key& key = planned_[k];
      if (request.shifted == 0) {
        for (int level = 0; level < 2 && !slot; ++level) {
          if (key.levels[level].keysym == request.plain) slot = Slot{key.keycode, static_cast<std::uint8_t>(level)};
        }
      } else if (key.levels[0].keysym == request.plain && key.levels[1].keysym == request.shifted) {
        slot = Slot{key.keycode, 1};  // pressed with Shift held: it reads the Shift level
      }
      if (slot) {
        reserved[k][slot->level] = true;
        if (request.shifted != 0) reserved[k] = {true, true};
      }
    }

    if (!slot) {
      // The free slot used longest ago (or never); plain levels before Shift
      // levels, so that a case partner given with a plain level stays there as
      // long as possible. A Shift level is used only below a plain one.
      std::optional<std::tuple<Clock::time_point, int, std::size_t>> pick;
      for (std::size_t k = 0; k < planned_.size(); ++k) {
        const Key& key = planned_[k];
        if (request.shifted == 0) {
          for (int level = 0; level < 2; ++level) {
            if (reserved[k][level]) continue;
            if (level == 1 && key.levels[0].keysym == 0) continue;
            const std::tuple<Clock::time_point, int, std::size_t> cost{key.levels[level].lastUse, level, k};
            if (!pick || cost < *pick) pick = cost;
          }
        } else if (!reserved[k][0] && !reserved[k][1]) {
          const std::tuple<Clock::time_point, int, std::size_t> cost{
              std::max(key.levels[0].lastUse, key.levels[1].lastUse), 0, k};
          if (!pick || cost < *pick) pick = cost;
        }
      }
      if (!pick) break;  // every slot serves this batch already
      const int level = std::get<1>(*pick);
      const std::size_t k = std::get<2>(*pick);
      if (request.shifted != 0) {
        give(k, 0, request.plain);
        give(k, 1, request.shifted);
        reserved[k] = {true, true};
      } else {
        give(k, level, request.plain);
        reserved[k][level] = true;
        // The upper case comes along on the Shift level, where that is free.
        Level& shift = planned_[k].levels[1];
        const Keysym upper = upperCaseKeysym(request.plain);
        if (level == 0 && upper != request.plain && !reserved[k][1] &&
            (shift.keysym == 0 || shift.lastUse == Clock::time_point{})) {
          give(k, 1, upper);
        }
      }
      slot = Slot{planned_[k].keycode, static_cast<std::uint8_t>(request.shifted != 0 ? 1 : level)};
    }
    batch.slots.push_back(*slot);
  }
  batch.count = r - from;
  for (std::size_t k = 0; k < planned_.size(); ++k) {
    if (rewritten[k]) batch.rewrites.push_back(planned_[k].keycode);
  }
  std::sort(batch.rewrites.begin(), batch.rewrites.end());
  return batch;
}

void BorrowedKeys::commit(const Batch& batch, Clock::time_point sentAt) {
  for (const Slot& slot : batch.slots) {
    for (Key& key : planned_) {
      if (key.keycode != slot.keycode) continue;
      key.levels[slot.level].lastUse = sentAt;
    }
  }
  keys_ = planned_;
}

std::pair<Keysym, Keysym> BorrowedKeys::keysymsOf(std::uint8_t keycode) const {
  for (const Key& key : planned_) {
    if (key.keycode != keycode) continue;
    const Keysym plain = key.levels[0].keysym;
    // Both levels are always given, so that the server derives no case pair of
    // its own (from a lone É it would put é on the plain level).
    return {plain, key.levels[1].keysym != 0 ? key.levels[1].keysym : plain};
  }
  return {0, 0};
}

std::vector<std::uint8_t> BorrowedKeys::lentKeycodes() const {
  std::vector<std::uint8_t> lent;
  for (const Key& key : planned_) {
    if (key.levels[0].keysym != 0) lent.push_back(key.keycode);
  }
  return lent;
}

}  // namespace vornic::platform
