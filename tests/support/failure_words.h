#pragma once
// A failure in the words the user would read, for a test's own messages.
#include <string>

#include "app/failure_text.h"

namespace vornic::testing {

template <typename Failure>
std::string said(const Failure& failure) {
  return app::failureText(failure).toStdString();
}

inline std::string said(const platform::UinputAccess& access) {
  return app::uinputProblemText(access).toStdString();
}

}  // namespace vornic::testing
