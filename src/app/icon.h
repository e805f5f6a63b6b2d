#pragma once
#include <QIcon>

namespace vornic::app {
// The window's own 32 x 32 icon, 256 colours: a small game pad.
QIcon vornicIcon();
}  // namespace vornic::app
