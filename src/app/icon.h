#pragma once
#include <QIcon>

namespace vornic::app {
// The window's icon: the same picture, at the same sizes, as the icon of the
// desktop's menu entry (both are drawn at build time from one SVG).
QIcon vornicIcon();
}  // namespace vornic::app
