#include "bench_support.h"

namespace vornic::bench {

VirtualPad::VirtualPad(const char* name, int buttons) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 2;
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.nhats = 1;
  desc.name = name;
  index_ = SDL_JoystickAttachVirtualEx(&desc);
  joystick_ = index_ >= 0 ? SDL_JoystickOpen(index_) : nullptr;
}

VirtualPad::~VirtualPad() {
  if (joystick_) SDL_JoystickClose(joystick_);
  if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

QString MemorySettings::read(const QString& section, const QString& key, const QString& fallback) {
  const auto it = values_.find({section, key});
  return it == values_.end() ? fallback : it->second;
}

void MemorySettings::write(const QString& section, const QString& key, const QString& value) {
  values_[{section, key}] = value;
}

QString ScriptedDialogs::next() {
  if (fileNames.empty()) return {};
  QString name = fileNames.front();
  fileNames.pop_front();
  return name;
}

std::vector<persistence::KeyEntry> fullKeyList(std::int32_t firstCode) {
  static const QString kinds[] = {QStringLiteral("{F%1}"), QStringLiteral("^c%1"),
                                  QStringLiteral("hello %1{ENTER}"), QStringLiteral("+{TAB}%1")};
  std::vector<persistence::KeyEntry> entries;
  entries.reserve(persistence::KeyListModel::kMaxEntries);
  for (int i = 0; i < persistence::KeyListModel::kMaxEntries; ++i) {
    entries.push_back({kinds[i % 4].arg(i), firstCode + i});
  }
  return entries;
}

}  // namespace vornic::bench
