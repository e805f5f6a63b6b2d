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

// One plan's working state: the pool as the batch would leave it, the slots the
// batch holds already, and the keycodes whose keysyms it changes.
struct BorrowedKeys::Planning {
  using Cost = std::tuple<Clock::time_point, int, std::size_t>;  // last use, level, key

  struct FreeSlot {
    std::size_t key = 0;
    int level = 0;
  };

  Planning(std::vector<Key>& pool, Clock::duration reusePause, Clock::time_point handledUpTo,
           Batch& batch)
      : pool_(pool),
        reusePause_(reusePause),
        handledUpTo_(handledUpTo),
        batch_(batch),
        reserved_(pool.size(), {false, false}),
        rewritten_(pool.size(), false) {}

  // A slot already lent to this keysym (by this batch or an earlier one).
  std::optional<Slot> alreadyLent(const Request& request) {
    for (std::size_t k = 0; k < pool_.size(); ++k) {
      const Key& key = pool_[k];
      if (request.shifted != 0) {
        if (key.levels[0].keysym != request.plain || key.levels[1].keysym != request.shifted) continue;
        reserved_[k] = {true, true};
        return Slot{key.keycode, 1};  // pressed with Shift held: it reads the Shift level
      }
      for (int level = 0; level < 2; ++level) {
        if (key.levels[level].keysym != request.plain) continue;
        reserved_[k][level] = true;
        return Slot{key.keycode, static_cast<std::uint8_t>(level)};
      }
    }
    return std::nullopt;
  }

  // The free slot used longest ago (or never); plain levels before Shift levels,
  // so that a case partner given with a plain level stays there as long as
  // possible. A Shift level is used only below a plain one. A request with Shift
  // held needs a whole key. None when every slot serves this batch already.
  std::optional<FreeSlot> freeSlotFor(const Request& request) const {
    std::optional<Cost> pick;
    const auto consider = [&](const Cost& cost) {
      if (!pick || cost < *pick) pick = cost;
    };
    for (std::size_t k = 0; k < pool_.size(); ++k) {
      const Key& key = pool_[k];
      if (request.shifted != 0) {
        if (!reserved_[k][0] && !reserved_[k][1]) {
          consider({std::max(key.levels[0].lastUse, key.levels[1].lastUse), 0, k});
        }
        continue;
      }
      for (int level = 0; level < 2; ++level) {
        if (reserved_[k][level]) continue;
        if (level == 1 && key.levels[0].keysym == 0) continue;
        consider({key.levels[level].lastUse, level, k});
      }
    }
    if (!pick) return std::nullopt;
    return FreeSlot{std::get<2>(*pick), std::get<1>(*pick)};
  }

  // Lends the free slot to the request, rewriting what it must.
  Slot lend(const Request& request, FreeSlot free) {
    const std::size_t k = free.key;
    if (request.shifted != 0) {
      give(k, 0, request.plain);
      give(k, 1, request.shifted);
      reserved_[k] = {true, true};
      return Slot{pool_[k].keycode, 1};
    }
    give(k, free.level, request.plain);
    reserved_[k][free.level] = true;
    // The upper case comes along on the Shift level, where that is free.
    const Level& shift = pool_[k].levels[1];
    const Keysym upper = upperCaseKeysym(request.plain);
    if (free.level == 0 && upper != request.plain && !reserved_[k][1] &&
        (shift.keysym == 0 || shift.lastUse == Clock::time_point{})) {
      give(k, 1, upper);
    }
    return Slot{pool_[k].keycode, static_cast<std::uint8_t>(free.level)};
  }

  // A slot that held something else may take a new keysym at once when its last
  // event is known to be handled (or it was never pressed); otherwise once that
  // is shown, or once the event is old enough.
  void give(std::size_t key, int level, Keysym keysym) {
    Level& slot = pool_[key].levels[level];
    if (slot.keysym == keysym) return;
    if (slot.keysym != 0 && slot.lastUse > handledUpTo_) {
      batch_.notBefore = std::max(batch_.notBefore, slot.lastUse + reusePause_);
      batch_.unhandledUse = std::max(batch_.unhandledUse, slot.lastUse);
    }
    slot.keysym = keysym;
    slot.lastUse = {};
    rewritten_[key] = true;
  }

  std::vector<std::uint8_t> rewrittenKeycodes() const {
    std::vector<std::uint8_t> keycodes;
    for (std::size_t k = 0; k < pool_.size(); ++k) {
      if (rewritten_[k]) keycodes.push_back(pool_[k].keycode);
    }
    std::sort(keycodes.begin(), keycodes.end());
    return keycodes;
  }

  std::vector<Key>& pool_;
  Clock::duration reusePause_;
  Clock::time_point handledUpTo_;
  Batch& batch_;
  std::vector<std::array<bool, 2>> reserved_;  // by key and level: serves this batch
  std::vector<bool> rewritten_;                // by key
};

BorrowedKeys::Batch BorrowedKeys::plan(const std::vector<Request>& requests, std::size_t from,
                                       Clock::time_point now, Clock::time_point handledUpTo) {
  Batch batch;
  batch.from = from;
  batch.notBefore = now;
  planned_ = keys_;
  Planning planning(planned_, reusePause_, handledUpTo, batch);
  std::size_t r = from;
  for (; r < requests.size(); ++r) {
    std::optional<Slot> slot = planning.alreadyLent(requests[r]);
    if (!slot) {
      const auto free = planning.freeSlotFor(requests[r]);
      if (!free) break;
      slot = planning.lend(requests[r], *free);
    }
    batch.slots.push_back(*slot);
  }
  batch.count = r - from;
  batch.rewrites = planning.rewrittenKeycodes();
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

BorrowedKeys::Clock::time_point BorrowedKeys::latestUse() const {
  Clock::time_point latest{};
  for (const Key& key : keys_) {
    for (const Level& level : key.levels) latest = std::max(latest, level.lastUse);
  }
  return latest;
}

}  // namespace vornic::platform
