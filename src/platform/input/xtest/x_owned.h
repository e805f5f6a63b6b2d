#pragma once
// What Xlib hands out to be freed or closed, held by owners that do it
// themselves. For the .cpp files of this folder only: it brings in Xlib.
#include <memory>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>

namespace vornic::platform {

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
// A connection to the X server that closes itself.
using DisplayConnection = std::unique_ptr<Display, DisplayClose>;

// Memory that Xlib allocated, given back with XFree.
struct XFreeMemory {
  void operator()(void* memory) const { XFree(memory); }
};
template <typename T>
using XMemory = std::unique_ptr<T, XFreeMemory>;

struct XkbDescFree {
  void operator()(XkbDescPtr desc) const { XkbFreeKeyboard(desc, XkbAllComponentsMask, True); }
};
// A keyboard description from XkbGetMap, with all it holds.
using XkbDescription = std::unique_ptr<XkbDescRec, XkbDescFree>;

struct ExtensionListFree {
  void operator()(char** names) const { XFreeExtensionList(names); }
};
using ExtensionList = std::unique_ptr<char*, ExtensionListFree>;

struct DeviceListFree {
  void operator()(XDeviceInfo* list) const { XFreeDeviceList(list); }
};
using DeviceList = std::unique_ptr<XDeviceInfo, DeviceListFree>;

}  // namespace vornic::platform
