#pragma once
// The colour of the contact label's text: the designed blue wherever it reads
// well, else a link colour that does on the palette's background; and the
// colour of the focus frames the window draws itself.
#include <QColor>
#include <QPalette>

namespace vornic::app {

inline constexpr double kReadableContrast = 4.5;  // for body text
inline const QColor kDesignedLinkBlue{0, 0, 255};

// The contrast ratio of two colours, 1 to 21, from their relative luminance.
double contrastRatio(const QColor& a, const QColor& b);

// The designed blue if it reaches kReadableContrast on `background`; else the
// palette's link colour if that does; else that colour lightened (on a dark
// background) or darkened (on a light one) until it does.
QColor readableLinkColour(const QColor& background, const QColor& paletteLink);
QColor readableLinkColour(const QPalette& palette);

inline constexpr double kVisibleFocusContrast = 3.0;  // for a focus indicator
// The palette's highlight where it stands out from both the window and the
// controls (kVisibleFocusContrast against each), else its text colour where
// that does, else black or white: some themes' highlight is too dark or too
// light to show a thin frame.
QColor focusIndicatorColour(const QPalette& palette);

}  // namespace vornic::app
