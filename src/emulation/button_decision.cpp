#include "emulation/button_decision.h"

#include <optional>

#include "persistence/numbers.h"

namespace vornic::emulation {

namespace {
using Kind = ButtonAction::Kind;

struct CodeCaption {
  QString ButtonSettings::*caption;
  Kind kind;  // HoldMouseButton or StepBy
  platform::MouseButton button;
  int delta;
};

// In the order they are compared; the first that equals the code acts.
constexpr CodeCaption kCaptions[] = {
    {&ButtonSettings::left, Kind::HoldMouseButton, platform::MouseButton::Left, 0},
    {&ButtonSettings::middle, Kind::HoldMouseButton, platform::MouseButton::Middle, 0},
    {&ButtonSettings::right, Kind::HoldMouseButton, platform::MouseButton::Right, 0},
    {&ButtonSettings::increase, Kind::StepBy, platform::MouseButton::Left, +1},
    {&ButtonSettings::decrease, Kind::StepBy, platform::MouseButton::Left, -1},
};

ButtonDecision endTick(QString failure = {}) {
  ButtonDecision decision;
  decision.actions.push({Kind::EndTick});
  decision.failure = std::move(failure);
  return decision;
}

template <typename LocaleOf>
ButtonDecision decide(const ButtonSettings& settings, const platform::ControllerReading& reading,
                      LocaleOf localeOf) {
  ButtonDecision decision;
  bool acted = false;
  // The code the key list is compared with: the snapshot's as it stands then.
  std::uint32_t codeNow = reading.buttons;

  const std::uint32_t code = reading.buttons;
  if (settings.mouse && code != 0) {
    const QLocale locale = localeOf();
    for (const CodeCaption& entry : kCaptions) {
      const QString& caption = settings.*entry.caption;
      // Each caption is read only when its turn comes.
      const std::optional<std::int32_t> value = persistence::readWholeNumber(caption, locale);
      if (!value)
        return endTick(QStringLiteral("The button code \"%1\" is not a whole number.").arg(caption));
      if (static_cast<std::uint32_t>(*value) != code) continue;

      if (entry.kind == Kind::HoldMouseButton) {
        decision.actions.push({Kind::HoldMouseButton, entry.button});
        // The hold goes on only after a wait that ended at rest, whose read
        // leaves a code of 0 in the snapshot: no entry of the key list sees the
        // press again.
        codeNow = 0;
      } else {
        const bool atBound = entry.delta > 0 ? settings.step == settings.stepMax
                                             : settings.step == settings.stepMin;
        if (atBound) return endTick();
        decision.actions.push({Kind::StepBy, platform::MouseButton::Left, entry.delta});
        acted = true;
      }
      break;
    }
  }

  // 0 is what the controller reports with no button pressed: an entry with that
  // code would be typed on every tick, and after every click.
  if (settings.keyboard && codeNow != 0 && settings.keyList) {
    const int row = settings.keyList->findJoyCode(static_cast<std::int32_t>(codeNow));
    if (row >= 0) {
      decision.actions.push({Kind::TypeKeyListEntry, platform::MouseButton::Left, 0, row});
      acted = true;
    }
  }

  if (acted && settings.oneClick) decision.actions.push({Kind::WaitForRelease});
  return decision;
}

}  // namespace

ButtonDecision decideButtons(const ButtonSettings& settings,
                             const platform::ControllerReading& reading, const QLocale& locale) {
  return decide(settings, reading, [&locale] { return locale; });
}

ButtonDecision decideButtons(const ButtonSettings& settings,
                             const platform::ControllerReading& reading) {
  return decide(settings, reading, [] { return QLocale(); });
}

QString untypableEntryFailure(const QString& keyText) {
  return QStringLiteral("The key list entry \"%1\" cannot be typed.").arg(keyText);
}

}  // namespace vornic::emulation
