/*
 * Chooses an injector by GUI platform name: XTest for "xcb" when built in and able to start,
 * otherwise a NullInjector given the reason.
 */
#include "platform/input.h"

#ifdef VORNIC_HAVE_XTEST
#include "platform/input_xtest.h"
#endif

namespace vornic::platform {

std::unique_ptr<InputInjector> makeInputInjector(std::string_view guiPlatform) {
  // Other platforms are refused before XTest is tried, even in builds that include it.
  if (guiPlatform != "xcb") {
    return std::make_unique<NullInjector>(
        "this display (" + std::string(guiPlatform) +
        ") offers no way to inject input; Vornic can do so only in an X11 session");
  }
#ifdef VORNIC_HAVE_XTEST
  std::string whyNot;
  if (auto xtest = makeXTestInjector(whyNot)) return xtest;
  return std::make_unique<NullInjector>(whyNot);
#else
  return std::make_unique<NullInjector>("this build of Vornic has no X11 input support");
#endif
}

}  // namespace vornic::platform
