/*
 * Turns the check boxes and text boxes into a PointerOptions value, with milliseconds made seconds
 * and percentages made shares. The result starts at its defaults, and an option's fields are
 * filled in only once the values it cannot do without have passed checkOptionValue. Parsing goes
 * through a cache kept in the controls: FieldReader fills it, and the handlers connected by
 * followValueChanges mark its entries stale. Without those connections, an edited text would go
 * unnoticed until the locale changed.
 */
#include "emulation/pointer_option_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <optional>

namespace vornic::emulation {

namespace {
class FieldReader {
 public:
  FieldReader(const PointerOptionControls& c, const QLocale& locale) : c_(c), locale_(locale) {}
  // The value of a field; nothing where it is refused or empty.
  std::optional<double> operator()(Field field) {
    const auto i = static_cast<std::size_t>(field);
    PointerOptionControls::LastRead& last = c_.lastRead[i];
    // A refused or empty text is kept as well, as a valid entry with no value, so it is not parsed
    // again on each tick. The locale is compared because the same text can read as another number
    // under another one.
    if (!last.valid || last.locale != locale_)
      last = {locale_, checkOptionValue(optionFields()[i], c_.values[i]->text(), locale_).value, true};
    return last.value;
  }

 private:
  const PointerOptionControls& c_;
  const QLocale& locale_;
};

// The cast loses nothing: checkOptionValue lets through only whole codes from 1 to 4294967295,
// which a double holds exactly.
std::optional<std::uint32_t> asCode(std::optional<double> v) {
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}
}  // namespace

// The handlers keep a reference to controls, so it must outlive context or the boxes, whichever
// goes first.
void followValueChanges(const PointerOptionControls& controls, QObject* context) {
  for (std::size_t i = 0; i < controls.values.size(); ++i) {
    QObject::connect(controls.values[i], &QLineEdit::textChanged, context,
                     [&controls, i] { controls.lastRead[i].valid = false; });
  }
}

PointerOptions readPointerOptions(const PointerOptionControls* controls) {
  PointerOptions o;
  if (!controls) return o;
  const PointerOptionControls& c = *controls;
  const bool ramp = c.ramp->isChecked(), deflection = c.deflection->isChecked();
  const bool precision = c.precision->isChecked(), dragLock = c.dragLock->isChecked();
  const bool dwell = c.dwell->isChecked(), scroll = c.scroll->isChecked(), tremor = c.tremor->isChecked();
  const bool scrollStick = c.scrollStick->isChecked();
  if (!(ramp || deflection || precision || dragLock || dwell || scroll || scrollStick || tremor)) return o;

  const QLocale locale;  // the user's, as the designed boxes are read
  FieldReader read(c, locale);
  if (ramp || deflection || scroll || scrollStick) {
    const auto slow = read(Field::SlowSpeed), top = read(Field::TopSpeed), time = read(Field::RampTime), curve = read(Field::Curve);
    const bool speeds = slow && top;
    if (ramp && speeds && time && curve) {
      o.ramp = true;
      o.rampSeconds = *time / 1000;
      o.curve = *curve;
    }
    if (deflection && speeds) {
      if (const auto at = read(Field::FullSpeedAt)) {
        o.deflection = true;
        o.fullSpeedAt = *at / 100;
      }
    }
    // Either flag is set only when both speeds were read, so slow and top hold values here.
    if (o.ramp || o.deflection) {
      o.slowSpeed = *slow;
      o.topSpeed = *top;
    }
    if (scroll || scrollStick) {
      const auto speed = read(Field::ScrollSpeed), topSpeed = read(Field::ScrollTopSpeed);
      if (speed && topSpeed) {
        if (scroll) {
          const auto up = asCode(read(Field::ScrollUpCode)), down = asCode(read(Field::ScrollDownCode));
          // Up and down are needed together; left and right stay without a value when empty or
          // refused, and vertical scrolling still works.
          if (up && down) {
            o.scroll = true;
            o.scrollUpCode = *up;
            o.scrollDownCode = *down;
            o.scrollLeftCode = asCode(read(Field::ScrollLeftCode));
            o.scrollRightCode = asCode(read(Field::ScrollRightCode));
          }
        }
        // The stick needs no codes, only the speeds.
        o.scrollStick = scrollStick;
        if (o.scroll || o.scrollStick) {
          o.scrollSlow = *speed;
          o.scrollTop = *topSpeed;
        }
      }
    }
  }
  if (precision) {
    const auto code = asCode(read(Field::PrecisionCode));
    const auto share = read(Field::PrecisionSpeed);
    if (code && share) {
      o.precision = true;
      o.precisionCode = *code;
      o.precisionShare = *share / 100;
    }
  }
  if (dragLock) {
    if (const auto code = asCode(read(Field::DragLockCode))) {
      o.dragLock = true;
      o.dragLockCode = *code;
    }
  }
  if (dwell) {
    const auto radius = read(Field::DwellRadius), time = read(Field::DwellTime);
    if (radius && time) {
      o.dwell = true;
      o.dwellRadius = *radius;
      o.dwellSeconds = *time / 1000;
      // A combo box with nothing selected gives -1, which the clamp turns into 0, Left; the upper
      // bound keeps the cast within the enum.
      o.dwellClick = static_cast<DwellClick>(std::clamp(c.dwellClick->currentIndex(), 0, 2));
      o.dwellCancelCode = asCode(read(Field::DwellCancelCode));
    }
  }
  // There is no flag for this switch: zero seconds means off, so one refused value leaves both
  // parts off.
  if (tremor) {
    const auto repeat = read(Field::RepeatIgnore), smoothing = read(Field::Smoothing);
    if (repeat && smoothing) {
      o.repeatIgnoreSeconds = *repeat / 1000;
      o.smoothingSeconds = *smoothing / 1000;
    }
  }
  return o;
}

}  // namespace vornic::emulation
