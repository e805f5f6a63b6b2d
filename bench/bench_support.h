#pragma once
// What both benchmark programs share: a virtual controller through SDL, an
// in-memory settings store, dialogs that answer from a script, and small
// statistics helpers.
#include <SDL.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "app/dialogs.h"
#include "persistence/keylist.h"
#include "persistence/settings.h"

namespace vornic::bench {

// SDL's own virtual joystick. Attach it before the joystick service first
// enumerates, so that it gets id 0. Setting its state is thread-safe: SDL takes
// its joystick lock.
class VirtualPad {
 public:
  explicit VirtualPad(const char* name, int buttons = 16);
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool ok() const { return joystick_ != nullptr; }
  void axis(int which, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick_, which, value); }
  void button(int which, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, which, down ? SDL_PRESSED : SDL_RELEASED);
  }
  void centre() {
    axis(0, 0);
    axis(1, 0);
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

class MemorySettings final : public persistence::SettingsStore {
 public:
  QString readProblem() override { return {}; }
  QString read(const QString& section, const QString& key, const QString& fallback) override;
  void write(const QString& section, const QString& key, const QString& value) override;
  QString commit() override { return {}; }

 private:
  std::map<std::pair<QString, QString>, QString> values_;
};

// Answers file dialogs with the names queued in fileNames; everything else is
// answered empty and message texts are kept.
class ScriptedDialogs final : public app::Dialogs {
 public:
  std::deque<QString> fileNames;
  std::vector<QString> messages;

  QString inputBox(const QString&) override { return {}; }
  void messageBox(const QString& text) override { messages.push_back(text); }
  QString saveFileName(const QString&) override { return next(); }
  QString openFileName(const QString&) override { return next(); }
  void openUrl(const QUrl&) override {}

 private:
  QString next();
};

// A full key list: key texts of the kind people type, joy codes from `firstCode` up.
std::vector<persistence::KeyEntry> fullKeyList(std::int32_t firstCode = 1);

// Nearest-rank percentile of unsorted samples (q in 0..1); 0 when there are none.
template <typename T>
T percentile(std::vector<T> samples, double q) {
  if (samples.empty()) return T{};
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

}  // namespace vornic::bench
