#include "app/link_colour.h"

#include <algorithm>
#include <cmath>

namespace vornic::app {

namespace {
// Undoes the sRGB curve for one channel from 0 to 1, since the luminance weights hold only for
// linear light.
double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const QColor& c) {
  const QColor rgb = c.toRgb();
  return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mix(const QColor& from, const QColor& to, double share) {
  const QColor a = from.toRgb();
  const QColor b = to.toRgb();
  return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                          float(a.greenF() + (b.greenF() - a.greenF()) * share),
                          float(a.blueF() + (b.blueF() - a.blueF()) * share));
}
}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableLinkColour(const QColor& background, const QColor& paletteLink) {
  // On white, blue gives 1.05 / 0.1222, about 8.6, and is kept; on black, 0.1222 / 0.05, about
  // 2.4, and falls through.
  if (contrastRatio(kDesignedLinkBlue, background) >= kReadableContrast) return kDesignedLinkBlue;
  if (contrastRatio(paletteLink, background) >= kReadableContrast) return paletteLink;
  // Toward white on a dark background, toward black on a light one: split at
  // this luminance, the one of them that is chosen always reaches 4.5:1.
  const QColor target = luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  // Moves in steps of 5%, so the first hit keeps the most of the palette's colour; step 20 is the
  // target itself.
  for (int step = 1; step <= 20; ++step) {
    const QColor c = mix(paletteLink, target, step / 20.0);
    if (contrastRatio(c, background) >= kReadableContrast) return c;
  }
  return target;
}

QColor readableLinkColour(const QPalette& palette) {
  return readableLinkColour(palette.color(QPalette::Window), palette.color(QPalette::Link));
}

QColor focusIndicatorColour(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Window);
  const QColor control = palette.color(QPalette::Button);
  const auto standsOut = [&](const QColor& c) {
    return contrastRatio(c, window) >= kVisibleFocusContrast && contrastRatio(c, control) >= kVisibleFocusContrast;
  };
  for (const QColor& c : {palette.color(QPalette::Highlight), palette.color(QPalette::WindowText)}) {
    if (standsOut(c)) return c;
  }
  // One of black and white reaches 3:1 on any one colour; the darker
  // background decides.
  const QColor white(Qt::white), black(Qt::black);
  return contrastRatio(white, window) + contrastRatio(white, control) >=
                 contrastRatio(black, window) + contrastRatio(black, control)
             ? white
             : black;
}

}  // namespace vornic::app
