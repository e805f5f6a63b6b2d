#pragma once
#include <memory>
#include <string>

#include "platform/input/input.h"
#include "platform/input/input_failure.h"

namespace vornic::platform {
// The XTest injector on $DISPLAY, or why there is none (no display, or a server
// without the XTEST extension).
OrFailure<std::unique_ptr<InputInjector>> makeXTestInjector();
}  // namespace vornic::platform
