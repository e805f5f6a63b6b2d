#pragma once
// The words for every failure the user is told of: the platform and the files say
// what went wrong as a kind with details, and only this file says it in words.
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "persistence/file_failure.h"
#include "platform/input/input_failure.h"
#include "platform/system/instance_failure.h"

namespace vornic::app {

// One fact, as the end of a sentence or a sentence of its own, as each kind reads.
QString failureText(const platform::InputFailure& failure);
// The facts in order, one blank between them.
QString failureText(const platform::InputFacts& facts);
// Empty for nothing.
QString failureText(const std::optional<platform::InputFailure>& failure);

// A key string that failed once the window had gone on, as a sentence.
QString lateTypingFailureText(const platform::InputFailure& failure);

// Why the virtual input device cannot be used, with the fix; empty when it can.
QString uinputProblemText(const platform::UinputAccess& access);

// Controllers whose device nodes this user may not open, with the fix.
QString unreadableControllersText(const std::vector<std::string>& nodes);

// True for the kinds whose words say themselves that the pointer and the keys are
// lost; the others are told after a sentence that says so.
bool saysWhatIsLost(platform::InputFailure::Kind kind);

// The message for a desktop that input cannot reach.
QString injectionNotice(const platform::InputFacts& why);

// A file's failure: the store's as the end of a sentence, a key list's whole.
QString failureText(const persistence::FileFailure& failure);
// Empty for nothing.
QString failureText(const std::optional<persistence::FileFailure>& failure);

// Said when an added entry makes a key list that fitted Windows-1252 need UTF-8.
QString keyNeedsUtf8Notice(const QString& keyText);
// Said once a run, after a key list was saved as UTF-8.
QString keyListSavedAsUtf8Notice(const QString& path);

// Why this copy cannot listen for later copies, as the inside of a sentence.
QString failureText(const platform::InstanceSocketFailure& failure);
// Said on standard error by a copy that ends, or goes on alone, because of
// another copy. The process is named where it is known to exist (pid > 0).
QString runningCopySilentText(long pid);
QString runningCopyHandedOverText(bool withOptions);
// Where copies meet on the X server, this copy's own socket for their
// arguments; elsewhere the socket all copies meet at.
// Copies meet on the X server where they can; where they cannot, why not.
QString desktopNotAskedText(platform::DesktopClaimFailure failure);
QString laterCopysArgumentsUnheardText(const platform::InstanceSocketFailure& failure);
QString secondCopyUnwatchedText(const platform::InstanceSocketFailure& failure);

}  // namespace vornic::app
