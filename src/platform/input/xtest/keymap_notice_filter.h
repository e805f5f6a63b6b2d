#pragma once

namespace vornic::platform {
// For each keymap change Vornic writes, the X server tells the core keyboard's
// listeners twice with one and the same notice, and Qt reloads its whole keymap
// on the window's thread for each. This drops the repeat before Qt sees it, so
// Qt reloads once per change. Installed once per process; does nothing unless
// the application runs on Qt's X11 platform.
void dropRepeatedKeymapNotices();
}  // namespace vornic::platform
