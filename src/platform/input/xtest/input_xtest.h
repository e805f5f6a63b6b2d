#pragma once
#include <memory>
#include <string>

#include "platform/input/input.h"

namespace vornic::platform {
// The XTest injector on $DISPLAY, or nullptr with whyNot set for the user
// (no display, or a server without the XTEST extension).
std::unique_ptr<InputInjector> makeXTestInjector(std::string& whyNot);
}  // namespace vornic::platform
