// Every failure the user can be told of, in the words the user reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "app/failure_text.h"

namespace vornic::app {
namespace {

using InputKind = platform::InputFailure::Kind;
using Failure = platform::InputFailure;
using FileKind = persistence::FileFailure::Kind;
using State = platform::UinputAccess::State;

// The system's words are given here, but the text for Denied does not quote them; the Failed and
// CreateRefused texts do quote theirs.
const platform::UinputAccess kDenied{State::Denied, "Permission denied"};

// The advice is a whole clause ending in a full stop, since it is used both alone and inside
// longer messages, after "but", "and" or "To let it:". Those expected texts are put together from
// this constant, so a change of wording is made here once.
const std::string kDeniedText =
    "/dev/uinput exists but you may not write to it: install the udev rule 70-vornic-uinput.rules "
    "that comes with Vornic into /etc/udev/rules.d (or /usr/lib/udev/rules.d), run \"sudo udevadm "
    "control --reload\" and \"sudo udevadm trigger --sysname-match=uinput\" (where there is no sudo: "
    "\"su -c 'udevadm control --reload && udevadm trigger --sysname-match=uinput'\"), then log out "
    "and in again.";

struct InputCase {
  // Carries the kind together with whatever the message quotes: a display or platform name, a
  // device state, or a layout and a character.
  platform::InputFailure failure;
  std::string text;
};

// Some texts are full sentences and others are fragments that begin in lower case and have no full
// stop of their own; the notice test further down depends on that difference. For KeyStringInvalid
// and TypingRefused the detail is the whole message. A character is shown both as itself and as a
// code point of at least four hex digits: U'a' gives U+0061, while U+1F600 keeps its five.
// XwaylandSession stands here twice because the advice inside it changes with the state of the
// device, while the words around it stay the same.
TEST(FailureText, EachInputFailureReadsAsTheUserIsTold) {
  const InputCase cases[] = {
      {Failure(InputKind::NoXDisplaySet),
       "No X display is set (DISPLAY is empty), so Vornic cannot move the pointer or type keys."},
      {Failure(InputKind::XDisplayUnreachable, ":3"),
       "Vornic cannot connect to the X display \":3\", so it cannot move the pointer or type keys."},
      {Failure(InputKind::NoXTestExtension, ":3"),
       "The X server on display \":3\" does not offer the XTEST extension, which Vornic needs to "
       "move the pointer and type keys."},
      {Failure(InputKind::NoX11Support), "this build of Vornic has no X11 input support"},
      {Failure(InputKind::ForcedXTestWithoutDisplay),
       "VORNIC_INPUT=xtest asks for the X server, but DISPLAY is not set"},
      {Failure(InputKind::ForcedUinputUnusable, kDenied),
       "VORNIC_INPUT=uinput asks for the virtual input device, but " + kDeniedText},
      {Failure(InputKind::NotADesktop, "offscreen"),
       "this display (offscreen) is not a desktop, so there is nothing to inject input into"},
      {Failure(InputKind::WaylandWithoutUinput, kDenied),
       "in this Wayland session without XWayland only the virtual input device can inject input, "
       "and " + kDeniedText},
      {Failure(InputKind::NoWayToInject, "eglfs"),
       "this display (eglfs) offers no way to inject input; Vornic can do so in an X11 session, or "
       "in a Wayland session through the virtual input device /dev/uinput"},
      {Failure(InputKind::ForcedValueUnknown, "evdev"),
       "VORNIC_INPUT=evdev is not understood (it takes xtest or uinput); Vornic chose by itself."},
      {Failure(InputKind::XwaylandSession, kDenied),
       "Only X11 windows receive Vornic's pointer and keys in this Wayland session, because Vornic "
       "can reach the desktop only through XWayland here: the pointer you see on the screen will "
       "not move, and Wayland windows get no keys, until Vornic can use the virtual input device. "
       "To let it: " + kDeniedText + " Vornic uses the device from its next start."},
      {Failure(InputKind::XwaylandSession, platform::UinputAccess{State::Missing, "No such file or directory"}),
       "Only X11 windows receive Vornic's pointer and keys in this Wayland session, because Vornic "
       "can reach the desktop only through XWayland here: the pointer you see on the screen will "
       "not move, and Wayland windows get no keys, until Vornic can use the virtual input device. "
       "To let it: /dev/uinput does not exist: load the kernel module with \"sudo modprobe uinput\" "
       "(or \"su - -c 'modprobe uinput'\" where there is no sudo), and put the line \"uinput\" into "
       "/etc/modules-load.d/uinput.conf to load it at every start. Vornic uses the device from its "
       "next start."},
      {Failure(InputKind::XwaylandServer),
       "Only X11 windows receive Vornic's pointer and keys in this session: the X server is "
       "XWayland, and native Wayland windows do not get what Vornic sends through it. The pointer "
       "you see on the screen will not move until Vornic uses the virtual input device /dev/uinput "
       "instead: once the udev rule 70-vornic-uinput.rules that comes with Vornic lets you use the "
       "device, start Vornic with VORNIC_INPUT=uinput."},
      {{InputKind::KeyStringInvalid, "it is not a valid key string: {X} at character 1 is not a key name"},
       "it is not a valid key string: {X} at character 1 is not a key name"},
      {Failure(InputKind::NoKeyForCharacter, "the test's layout ru", U'a'),
       "the keyboard layout in use, from the test's layout ru, has no key for \"a\" (U+0061)"},
      {Failure(InputKind::NoKeyForCharacter, "us", U'\u20AC'),
       "the keyboard layout in use, from us, has no key for \"\u20AC\" (U+20AC)"},
      {Failure(InputKind::NoKeyForCharacter, "de", U'\U0001F600'),
       "the keyboard layout in use, from de, has no key for \"\U0001F600\" (U+1F600)"},
      // A character that is also a byte-order mark is still shown.
      {Failure(InputKind::NoKeyForCharacter, "us", U'\uFEFF'),
       "the keyboard layout in use, from us, has no key for \"\uFEFF\" (U+FEFF)"},
      {Failure(InputKind::DeviceStopped, "No such device"),
       "the virtual input device stopped taking events: No such device"},
      {Failure(InputKind::TypingRefused, "the X server refused a request"), "the X server refused a request"},
      {Failure(InputKind::NoLayoutData),
       "the keyboard layouts cannot be read (libxkbcommon found no XKB data)"},
      {Failure(InputKind::UnknownLayout, "xx nodeadkeys"), "the keyboard layout \"xx nodeadkeys\" is not known"},
  };
  for (const InputCase& c : cases) {
    // toStdString gives UTF-8, so the characters outside ASCII in the expected texts are compared
    // byte by byte. An EXPECT lets the remaining cases run after a mismatch.
    EXPECT_EQ(failureText(c.failure).toStdString(), c.text);
  }
}

// Writable means there is no problem, so its text is empty. The others begin with the device's
// path, which lets them follow other words in a longer message. When Failed has no reason, the
// colon goes along with it: "cannot be used." and not "cannot be used: .".
TEST(FailureText, EachStateOfTheVirtualDeviceReadsWithItsFix) {
  const std::pair<platform::UinputAccess, std::string> cases[] = {
      {{State::Writable, ""}, ""},
      {{State::Missing, "No such file or directory"},
       "/dev/uinput does not exist: load the kernel module with \"sudo modprobe uinput\" (or \"su - "
       "-c 'modprobe uinput'\" where there is no sudo), and put the line \"uinput\" into "
       "/etc/modules-load.d/uinput.conf to load it at every start."},
      {kDenied, kDeniedText},
      {{State::Failed, "Input/output error"}, "/dev/uinput cannot be used: Input/output error."},
      {{State::Failed, ""}, "/dev/uinput cannot be used."},
      {{State::CreateRefused, "Cannot allocate memory"},
       "/dev/uinput cannot be used: the kernel refused to create the virtual input device (Cannot "
       "allocate memory)."},
      {{State::OutOfMemory, ""}, "/dev/uinput cannot be used: out of memory."},
      {{State::NoKeyboardLayout, ""}, "/dev/uinput cannot be used: no keyboard layout could be read."},
  };
  // Bound by reference, so no pair is copied; access is the device state and text the expected
  // words.
  for (const auto& [access, text] : cases) {
    EXPECT_EQ(uinputProblemText(access).toStdString(), text);
  }
}

// A failure about the settings store, with one fixed path that the expected texts spell out. The
// reason may be left out, for kinds that quote none or to check the wording without one. The
// helpers below take a failure by value and hand back the changed copy, so they can be wrapped
// around this call.
persistence::FileFailure file(FileKind kind, const QString& reason = {}) {
  return {kind, QStringLiteral("/home/u/.config/Kalmero.conf"), reason};
}

// Derives the name of the kept copy from the failure's own path, so the path has to be set first:
// "/home/u/.config/Kalmero.conf" gives "/home/u/.config/Kalmero.conf.damaged".
persistence::FileFailure withKeptAs(persistence::FileFailure failure) {
  failure.keptAs = failure.path + QStringLiteral(".damaged");
  return failure;
}

// The failure stores bytes and the message shows MiB: 4 becomes 4194304 and must read "4 MiB"
// again. With a qint64 parameter the multiplication is done in 64 bits, so a limit of 2048 MiB or
// more does not overflow an int.
persistence::FileFailure withLimit(persistence::FileFailure failure, qint64 mebibytes) {
  failure.limitBytes = mebibytes * 1024 * 1024;
  return failure;
}

// Builds a failure with count entries at every second row. The stored rows count from 0 and the
// message counts from 1, so rows 1, 3, 5 read as entries 2, 4, 6. The gaps make sure that the row
// itself is shown, not the entry's place in this list. With a count of 12 the message names the
// ten entries 2 to 20 and sums up the rest as "2 more".
persistence::FileFailure notStorable(int count) {
  persistence::FileFailure failure(FileKind::KeysNotStorable, QStringLiteral("/tmp/a.vrn"));
  for (int row = 0; row < count; ++row) failure.unstorable.emplace_back(row * 2 + 1, QStringLiteral("\u0100"));
  return failure;
}

// The folder is a field of its own beside the path, because the message about the working copy
// names both.
persistence::FileFailure withWorkingFolder(persistence::FileFailure failure) {
  failure.workingFolder = QStringLiteral("/tmp");
  return failure;
}

persistence::FileFailure tooLong(std::vector<int> lines) {
  persistence::FileFailure failure(FileKind::KeyListEntriesTooLong, QStringLiteral("/tmp/a.vrn"));
  // The list is a by-value parameter that is not used again, so it can be moved instead of copied.
  failure.lines = std::move(lines);
  failure.limitBytes = 256 * 1024;
  return failure;
}

TEST(FailureText, EachFileFailureReadsAsTheUserIsTold) {
  const QString list = QStringLiteral("/tmp/a.vrn");
  const std::pair<persistence::FileFailure, QString> cases[] = {
      {file(FileKind::StoreWithoutHome),
       "there is no home folder (HOME is not set), so there is no place for the settings."},
      {file(FileKind::StoreNotAFile), "\"/home/u/.config/Kalmero.conf\" is not a file."},
      {withLimit(file(FileKind::StoreTooLarge), 4),
       "\"/home/u/.config/Kalmero.conf\" is larger than 4 MiB, far more than a settings store "
       "holds, and was left unread."},
      {file(FileKind::StoreUnreadable), "\"/home/u/.config/Kalmero.conf\" cannot be read."},
      {file(FileKind::StoreDamaged), "\"/home/u/.config/Kalmero.conf\" is damaged."},
      {file(FileKind::StoreUnwritable), "\"/home/u/.config/Kalmero.conf\" cannot be written."},
      {withKeptAs(file(FileKind::StoreDamagedCopyNotKept)),
       "\"/home/u/.config/Kalmero.conf\" is damaged, and a copy of it could not be kept in "
       "\"/home/u/.config/Kalmero.conf.damaged\"."},
      {withKeptAs(file(FileKind::StoreRewrittenAfterDamage)),
       "\"/home/u/.config/Kalmero.conf\" was damaged, so it was written anew with the values just "
       "saved; the damaged file is kept as \"/home/u/.config/Kalmero.conf.damaged\"."},
      {notStorable(1),
       QString::fromUtf8("The key list was not saved to \"/tmp/a.vrn\": entry 2 (\"\u0100\") holds "
                         "characters that a key-list file cannot store (a line break, or half of a "
                         "UTF-16 surrogate pair).")},
      {notStorable(12),
       QString::fromUtf8("The key list was not saved to \"/tmp/a.vrn\": entries 2 (\"\u0100\"), 4 "
                         "(\"\u0100\"), 6 (\"\u0100\"), 8 (\"\u0100\"), 10 (\"\u0100\"), 12 "
                         "(\"\u0100\"), 14 (\"\u0100\"), 16 (\"\u0100\"), 18 (\"\u0100\"), 20 "
                         "(\"\u0100\") and 2 more hold characters that a key-list file cannot store "
                         "(a line break, or half of a UTF-16 surrogate pair).")},
      {{FileKind::KeyListNotSaved, list, "Permission denied"},
       "Could not save the key list to \"/tmp/a.vrn\": Permission denied"},
      {{FileKind::KeyListNotSavedOldKept, list, "No space left on device"},
       "Could not save the key list to \"/tmp/a.vrn\": No space left on device. The file there was "
       "left as it was."},
      {{FileKind::KeyListNotSavedOldLost, list, "File too large"},
       "Could not save the key list to \"/tmp/a.vrn\": File too large. Its old contents could not "
       "be put back either."},
      {{FileKind::KeyListNotAFile, list}, "Could not open the key list \"/tmp/a.vrn\": it is not a file."},
      {{FileKind::KeyListUnopenable, list, "Permission denied"},
       "Could not open the key list \"/tmp/a.vrn\": Permission denied"},
      {withLimit({FileKind::KeyListTooLarge, list}, 64),
       "The file \"/tmp/a.vrn\" is not a key list: it is larger than 64 MiB."},
      {{FileKind::KeyListUnreadable, list, "Input/output error"},
       "Could not read the key list \"/tmp/a.vrn\": Input/output error"},
      {withWorkingFolder(file(FileKind::StoreNoWorkingCopy, "No space left on device")),
       "Vornic could not make its working copy of \"/home/u/.config/Kalmero.conf\": neither the "
       "temporary folder \"/tmp\" nor the folder of the settings can take it (No space left on "
       "device). Make room there (or set TMPDIR to a folder with room) and try again."},
      {withWorkingFolder(file(FileKind::StoreNoWorkingCopy)),
       "Vornic could not make its working copy of \"/home/u/.config/Kalmero.conf\": neither the "
       "temporary folder \"/tmp\" nor the folder of the settings can take it. Make room there (or "
       "set TMPDIR to a folder with room) and try again."},
      {tooLong({3}),
       "Line 3 of the key list \"/tmp/a.vrn\" was left out: its entry is longer than the 256 KiB "
       "that Vornic can type. The rest of the list was loaded."},
      {tooLong({3, 9}),
       "Lines 3 and 9 of the key list \"/tmp/a.vrn\" were left out: their entries are longer than "
       "the 256 KiB that Vornic can type. The rest of the list was loaded."},
      {tooLong({1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23}),
       "Lines 1, 3, 5, 7, 9, 11, 13, 15, 17, 19 and 2 more of the key list \"/tmp/a.vrn\" were left "
       "out: their entries are longer than the 256 KiB that Vornic can type. The rest of the list "
       "was loaded."},
  };
  for (const auto& [failure, text] : cases) {
    // Both sides are turned into std::string, which gtest prints as readable text when they
    // differ.
    EXPECT_EQ(failureText(failure).toStdString(), text.toStdString());
  }
  // No failure gives no words, so a caller can pass an optional on without testing it first.
  EXPECT_EQ(failureText(std::optional<persistence::FileFailure>()), QString());
}

// Whether the notice begins with what is lost is decided by the failure's kind:
// the words of a detail, a display's name or a platform's, change nothing.
TEST(FailureText, TheNoticeFormFollowsTheKindNotTheWords) {
  // The opening ends in a colon because the reason follows it as a fragment. A reason that is
  // already a full sentence about the pointer and keys would say the loss twice, so it goes
  // without this opening.
  const QString lost = QStringLiteral("Vornic cannot move the pointer, press mouse buttons or type keys: ");
  // Begins with the full stop that closes the reason before it, which is why the reason must come
  // without one.
  const QString still = QStringLiteral(". The joystick test still works.");
  struct Case {
    // Holds one failure or two. The second may be ForcedValueUnknown, which explains why an
    // override was passed over.
    platform::InputFacts why;
    // True when the notice must begin with the sentence about the loss, false when the reason
    // opens it.
    bool toldAfterTheLoss;
  };
  // ForcedValueUnknown decides nothing in either place: beside XDisplayUnreachable the notice has
  // no opening, and beside WaylandWithoutUinput it has one. The details "pointer" and
  // "pointer-shell" would mislead a check that searched the finished text for the word.
  const Case cases[] = {
      {{Failure(InputKind::NoXDisplaySet)}, false},
      {{Failure(InputKind::XDisplayUnreachable, "host:0")}, false},
      {{Failure(InputKind::NoXTestExtension, "host:0")}, false},
      {{Failure(InputKind::XDisplayUnreachable, "host:0"), Failure(InputKind::ForcedValueUnknown, "evdev")}, false},
      // A detail that speaks of the pointer leaves a fragment a fragment.
      {{Failure(InputKind::NotADesktop, "pointer")}, true},
      {{Failure(InputKind::NoWayToInject, "pointer-shell")}, true},
      {{Failure(InputKind::ForcedValueUnknown, "pointer"), Failure(InputKind::WaylandWithoutUinput, kDenied)}, true},
      {{Failure(InputKind::NoX11Support)}, true},
  };
  for (const Case& c : cases) {
    const QString notice = injectionNotice(c.why);
    // The reason is taken from failureText itself, so this test checks just the frame around it;
    // the wording is pinned by the tests above. Its closing full stops are cut off next, otherwise
    // "type keys." followed by the ending would read "type keys.. The joystick test".
    QString reason = failureText(c.why);
    while (reason.endsWith(u'.')) reason.chop(1);
    // For NoX11Support this gives the opening, then "this build of Vornic has no X11 input
    // support", then ". The joystick test still works." For NoXDisplaySet the first part is an
    // empty string. The notice is also streamed as plain text, to be readable on a failure.
    EXPECT_EQ(notice, (c.toldAfterTheLoss ? lost : QString()) + reason + still) << notice.toStdString();
  }
}

// What a copy says on standard error when another copy stands in its way, or when
// it cannot listen for later ones.
TEST(FailureText, EachWordOfTheCopiesReadsAsTheUserIsTold) {
  using SocketKind = platform::InstanceSocketFailure::Kind;
  // The last field is an errno value. A path that is too long is found without a system error, so
  // it is 0 here and the message quotes the path instead.
  const platform::InstanceSocketFailure tooLong{SocketKind::PathTooLong, "/run/user/1000/vornic-x.socket", 0};
  // The reverse case: no path, and the message is the system's own text for EACCES.
  const platform::InstanceSocketFailure refused{SocketKind::SystemRefused, {}, EACCES};
  // The left side already holds the finished text, which lets one table cover functions with
  // different parameters. The socket's failure text has no full stop, so it fits into brackets
  // inside the longer messages. A process number of 0 stands for an unknown one: 4242 is named in
  // brackets, while 0 leaves the brackets out. The flag of the last function tells whether options
  // were handed over or the window was merely brought to the front.
  const std::pair<QString, std::string> cases[] = {
      {failureText(tooLong), "the socket's path is too long: /run/user/1000/vornic-x.socket"},
      {failureText(refused), "Permission denied"},
      {laterCopysArgumentsUnheardText(refused), "Vornic: cannot take a later copy's arguments (Permission denied)."},
      {secondCopyUnwatchedText(tooLong),
       "Vornic: cannot watch for a second copy (the socket's path is too long: /run/user/1000/vornic-x.socket)."},
      {desktopNotAskedText(platform::DesktopClaimFailure::NoXServer),
       "Vornic: cannot ask the X server whether Vornic runs already (no X server answers at DISPLAY)."},
      {desktopNotAskedText(platform::DesktopClaimFailure::BuiltWithoutX11),
       "Vornic: cannot ask the X server whether Vornic runs already (built without X11)."},
      {runningCopySilentText(4242),
       "Vornic is already running on this desktop (process 4242) but does not answer; it may be stopped. "
       "No second copy is started."},
      {runningCopySilentText(0),
       "Vornic is already running on this desktop but does not answer; it may be stopped. No second copy is started."},
      {runningCopyHandedOverText(true), "Vornic is already running on this desktop: it was handed these options."},
      {runningCopyHandedOverText(false),
       "Vornic is already running on this desktop: its window was brought to the front."},
  };
  for (const auto& [said, text] : cases) EXPECT_EQ(said.toStdString(), text);
}

}  // namespace
}  // namespace vornic::app
