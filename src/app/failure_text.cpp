#include "app/failure_text.h"

#include <QStringList>
#include <cstring>

namespace vornic::app {

namespace {

using InputKind = platform::InputFailure::Kind;
using FileKind = persistence::FileFailure::Kind;
using UinputState = platform::UinputAccess::State;

// The bytes are read as UTF-8, which is what `fromStdString` expects.
QString text(const std::string& s) { return QString::fromStdString(s); }

QString quoted(const QString& s) { return u'"' + s + u'"'; }

// "ж" (U+0436)
QString characterText(char32_t character) {
  const QString hex = QString::number(static_cast<uint>(character), 16).toUpper();
  // QString::fromUcs4 would drop a U+FEFF as a byte-order mark.
  return quoted(QStringView(QChar::fromUcs4(character)).toString()) + QStringLiteral(" (U+") +
         hex.rightJustified(4, u'0') + u')';
}

// Whole division rounds down: 1572864 bytes, one and a half MiB, give "1".
QString mebibytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// Rows from 1, each with its text; at most ten named.
QString entriesText(const std::vector<std::pair<int, QString>>& entries) {
  // With twelve entries the first ten are named and " and 2 more" follows.
  constexpr std::size_t kNamed = 10;
  QStringList named;
  for (std::size_t i = 0; i < entries.size() && i < kNamed; ++i) {
    // Rows are stored from 0, so row 0 is shown as 1. Both values go into one `arg` call: in two
    // chained calls, a "%1" inside the first value would be taken for a place to fill.
    named << QStringLiteral("%1 (\"%2\")").arg(QString::number(entries[i].first + 1), entries[i].second);
  }
  QString list = named.join(QStringLiteral(", "));
  if (entries.size() > kNamed) list += QStringLiteral(" and %1 more").arg(entries.size() - kNamed);
  // The verb is part of the result because it depends on the number of entries; the caller's
  // sentence goes on with "characters that ...". A single entry in row 2 gives: entry 3 ("...")
  // holds.
  return entries.size() == 1 ? QStringLiteral("entry %1 holds").arg(list)
                             : QStringLiteral("entries %1 hold").arg(list);
}

// "Line 3", "Lines 3 and 9", "Lines 3, 7, 9 and 4 more"; at most ten named.
QString linesText(const std::vector<int>& lines) {
  constexpr std::size_t kNamed = 10;
  QStringList named;
  for (std::size_t i = 0; i < lines.size() && i < kNamed; ++i) named << QString::number(lines[i]);
  if (lines.size() == 1) return QStringLiteral("Line ") + named.front();
  if (lines.size() > kNamed) {
    return QStringLiteral("Lines %1 and %2 more").arg(named.join(QStringLiteral(", ")))
        .arg(lines.size() - kNamed);
  }
  const QString last = named.takeLast();
  return QStringLiteral("Lines %1 and %2").arg(named.join(QStringLiteral(", ")), last);
}

}  // namespace

QString keyNeedsUtf8Notice(const QString& keyText) {
  return QStringLiteral("\"%1\" was added. It has characters that Windows-1252 lacks, so this key "
                        "list is now saved as UTF-8; earlier versions of Vornic read such a file "
                        "with other characters in place of those.")
      .arg(keyText);
}

QString keyListSavedAsUtf8Notice(const QString& path) {
  return QStringLiteral("The key list was saved to \"%1\" as UTF-8, because some of its entries have "
                        "characters that Windows-1252 lacks; earlier versions of Vornic read such a "
                        "file with other characters in place of those.")
      .arg(path);
}

QString unreadableControllersText(const std::vector<std::string>& nodes) {
  QStringList paths;
  for (const std::string& node : nodes) paths << QString::fromStdString(node);
  return QStringLiteral(
             "A controller is connected, but this user may not read it (%1), so it is not in the list. "
             "Controllers are opened for the user of the active local session: log in at the machine "
             "itself. Otherwise add the user to the group \"input\" (\"sudo adduser $USER input\", then "
             "log in again); that group can also read every keyboard.")
      .arg(paths.join(QStringLiteral(", ")));
}

QString uinputProblemText(const platform::UinputAccess& access) {
  const QString path = QString::fromUtf8(platform::kUinputPath.data(),
                                         static_cast<qsizetype>(platform::kUinputPath.size()));
  const QString cannot = path + QStringLiteral(" cannot be used");
  switch (access.state) {
    case UinputState::Writable:
      return {};
    case UinputState::Missing:
      // A Debian installed with a root password has no sudo; "su -" also gives
      // root's PATH, where modprobe lives.
      return path + QStringLiteral(
                        " does not exist: load the kernel module with \"sudo modprobe uinput\" (or "
                        "\"su - -c 'modprobe uinput'\" where there is no sudo), and put the line "
                        "\"uinput\" into /etc/modules-load.d/uinput.conf to load it at every start.");
    case UinputState::Denied:
      return path + QStringLiteral(
                        " exists but you may not write to it: install the udev rule "
                        "70-vornic-uinput.rules that comes with Vornic into /etc/udev/rules.d (or "
                        "/usr/lib/udev/rules.d), run \"sudo udevadm control --reload\" and "
                        "\"sudo udevadm trigger --sysname-match=uinput\" (where there is no "
                        "sudo: \"su -c 'udevadm control --reload && udevadm trigger "
                        "--sysname-match=uinput'\"), then log out and in again.");
    case UinputState::Failed:
      return cannot + (access.detail.empty() ? QString() : QStringLiteral(": ") + text(access.detail)) + u'.';
    case UinputState::CreateRefused:
      return cannot + QStringLiteral(": the kernel refused to create the virtual input device (") +
             text(access.detail) + QStringLiteral(").");
    case UinputState::OutOfMemory:
      return cannot + QStringLiteral(": out of memory.");
    case UinputState::NoKeyboardLayout:
      return cannot + QStringLiteral(": no keyboard layout could be read.");
  }
  return cannot + u'.';
}

QString failureText(const platform::InputFailure& failure) {
  const QString detail = text(failure.detail);
  switch (failure.kind) {
    case InputKind::NoXDisplaySet:
      return QStringLiteral("No X display is set (DISPLAY is empty), so Vornic cannot move the "
                            "pointer or type keys.");
    case InputKind::XDisplayUnreachable:
      return QStringLiteral("Vornic cannot connect to the X display %1, so it cannot move the "
                            "pointer or type keys.")
          .arg(quoted(detail));
    case InputKind::NoXTestExtension:
      return QStringLiteral("The X server on display %1 does not offer the XTEST extension, which "
                            "Vornic needs to move the pointer and type keys.")
          .arg(quoted(detail));
    case InputKind::NoX11Support:
      return QStringLiteral("this build of Vornic has no X11 input support");
    case InputKind::ForcedXTestWithoutDisplay:
      return QStringLiteral("VORNIC_INPUT=xtest asks for the X server, but DISPLAY is not set");
    case InputKind::ForcedUinputUnusable:
      return QStringLiteral("VORNIC_INPUT=uinput asks for the virtual input device, but ") +
             uinputProblemText(failure.uinput);
    case InputKind::NotADesktop:
      return QStringLiteral("this display (%1) is not a desktop, so there is nothing to inject input into")
          .arg(detail);
    case InputKind::WaylandWithoutUinput:
      return QStringLiteral("in this Wayland session without XWayland only the virtual input device "
                            "can inject input, and ") +
             uinputProblemText(failure.uinput);
    case InputKind::NoWayToInject:
      return QStringLiteral("this display (%1) offers no way to inject input; Vornic can do so in an "
                            "X11 session, or in a Wayland session through the virtual input device %2")
          .arg(detail, text(std::string(platform::kUinputPath)));
    case InputKind::ForcedValueUnknown:
      return QStringLiteral("VORNIC_INPUT=%1 is not understood (it takes xtest or uinput); Vornic "
                            "chose by itself.")
          .arg(detail);
    case InputKind::XwaylandSession:
      // XTest moves XWayland's own pointer, which the compositor does not show:
      // the user must learn that the visible one stays put, and what fixes it.
      return QStringLiteral("Only X11 windows receive Vornic's pointer and keys in this Wayland "
                            "session, because Vornic can reach the desktop only through XWayland "
                            "here: the pointer you see on the screen will not move, and Wayland "
                            "windows get no keys, until Vornic can use the virtual input device. To "
                            "let it: ") +
             uinputProblemText(failure.uinput) + QStringLiteral(" Vornic uses the device from its next start.");
    case InputKind::XwaylandServer:
      return QStringLiteral("Only X11 windows receive Vornic's pointer and keys in this session: the "
                            "X server is XWayland, and native Wayland windows do not get what Vornic "
                            "sends through it. The pointer you see on the screen will not move until "
                            "Vornic uses the virtual input device %1 instead: once the udev rule "
                            "70-vornic-uinput.rules that comes with Vornic lets you use the device, "
                            "start Vornic with VORNIC_INPUT=uinput.")
          .arg(text(std::string(platform::kUinputPath)));
    case InputKind::KeyStringInvalid:
    case InputKind::TypingRefused:
      return detail;
    case InputKind::TypingTargetStalled:
      return QStringLiteral("a window that received the keys has not handled them for %1 seconds, so the "
                            "rest of the string was not typed (rather than typed wrong)")
          .arg(detail);
    case InputKind::TypingTargetStopped:
      return QStringLiteral("a window that received the keys has not handled them for %1 seconds (its program "
                            "is stopped), so the rest of the string was not typed (rather than typed wrong)")
          .arg(detail);
    case InputKind::TypingServerRefused:
      return QStringLiteral("the X server refused a request while the string was typed, so the rest of it "
                            "was not typed");
    case InputKind::NoKeyForCharacter:
      return QStringLiteral("the keyboard layout in use, from %1, has no key for %2")
          .arg(detail, characterText(failure.character));
    case InputKind::DeviceStopped:
      return QStringLiteral("the virtual input device stopped taking events: ") + detail;
    case InputKind::NoLayoutData:
      return QStringLiteral("the keyboard layouts cannot be read (libxkbcommon found no XKB data)");
    case InputKind::UnknownLayout:
      return QStringLiteral("the keyboard layout %1 is not known").arg(quoted(detail));
  }
  return detail;
}

// Keeps the order of the facts; no facts give an empty string, which `injectionNotice` relies on.
QString failureText(const platform::InputFacts& facts) {
  QStringList said;
  for (const platform::InputFailure& fact : facts) said << failureText(fact);
  return said.join(u' ');
}

QString failureText(const std::optional<platform::InputFailure>& failure) {
  return failure ? failureText(*failure) : QString();
}

QString lateTypingFailureText(const platform::InputFailure& failure) {
  QString reason = failureText(failure).trimmed();
  while (reason.endsWith(u'.')) reason.chop(1);
  return QStringLiteral("A key list entry was not typed in full: %1.").arg(reason);
}

// True for the kinds whose sentence in `failureText` itself mentions moving the pointer and typing
// keys, so the notice need not say it first. Keep this list in step with that wording; a kind not
// listed gets the general lead-in.
bool saysWhatIsLost(platform::InputFailure::Kind kind) {
  switch (kind) {
    case InputKind::NoXDisplaySet:
    case InputKind::XDisplayUnreachable:
    case InputKind::NoXTestExtension:
      return true;
    default:
      return false;
  }
}

// Said once: what is lost, why, and that the joystick test is not.
QString injectionNotice(const platform::InputFacts& why) {
  const QString lost = QStringLiteral("Vornic cannot move the pointer, press mouse buttons or type keys");
  const QString still = QStringLiteral(" The joystick test still works.");
  // Some reasons end with a full stop and some do not. Stripping it here lets each return below
  // add exactly one.
  QString reason = failureText(why).trimmed();
  while (reason.endsWith(u'.')) reason.chop(1);
  if (reason.isEmpty()) return lost + QStringLiteral(" on this display.") + still;
  // `front()` needs the check above: an empty `why` gives an empty reason and has already
  // returned. With several facts, the first one's kind decides for the whole text.
  if (saysWhatIsLost(why.front().kind)) return reason + u'.' + still;
  // For NoLayoutData this reads: Vornic cannot move the pointer, press mouse buttons or type keys:
  // the keyboard layouts cannot be read (libxkbcommon found no XKB data). The joystick test still
  // works.
  return lost + QStringLiteral(": ") + reason + u'.' + still;
}

QString failureText(const persistence::FileFailure& failure) {
  const QString path = quoted(failure.path);
  const QString reason = failure.systemReason;
  const QString notSaved = QStringLiteral("Could not save the key list to %1: %2").arg(path, reason);
  switch (failure.kind) {
    case FileKind::StoreWithoutHome:
      return QStringLiteral(
          "there is no home folder (HOME is not set), so there is no place for the settings.");
    case FileKind::StoreNotAFile:
      return QStringLiteral("%1 is not a file.").arg(path);
    case FileKind::StoreTooLarge:
      return QStringLiteral("%1 is larger than %2 MiB, far more than a settings store holds, and "
                            "was left unread.")
          .arg(path, mebibytes(failure.limitBytes));
    case FileKind::StoreUnreadable:
      return QStringLiteral("%1 cannot be read.").arg(path);
    case FileKind::StoreDamaged:
      return QStringLiteral("%1 is damaged.").arg(path);
    case FileKind::StoreUnwritable:
      return QStringLiteral("%1 cannot be written.").arg(path);
    case FileKind::StoreDamagedCopyNotKept:
      return QStringLiteral("%1 is damaged, and a copy of it could not be kept in %2.")
          .arg(path, quoted(failure.keptAs));
    case FileKind::StoreNoWorkingCopy:
      return QStringLiteral("Vornic could not make its working copy of %1: neither the temporary "
                            "folder %2 nor the folder of the settings can take it%3. Make room "
                            "there (or set TMPDIR to a folder with room) and try again.")
          .arg(path, quoted(failure.workingFolder),
               reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
    case FileKind::StoreRewrittenAfterDamage:
      return QStringLiteral("%1 was damaged, so it was written anew with the values just saved; the "
                            "damaged file is kept as %2.")
          .arg(path, quoted(failure.keptAs));
    case FileKind::KeysNotStorable:
      return QStringLiteral("The key list was not saved to %1: %2 characters that a key-list file "
                            "cannot store (a line break, or half of a UTF-16 surrogate pair).")
          .arg(path, entriesText(failure.unstorable));
    case FileKind::KeyListNotSaved:
      return notSaved;
    case FileKind::KeyListNotSavedOldKept:
      return notSaved + QStringLiteral(". The file there was left as it was.");
    case FileKind::KeyListNotSavedOldLost:
      return notSaved + QStringLiteral(". Its old contents could not be put back either.");
    case FileKind::KeyListNotAFile:
      return QStringLiteral("Could not open the key list %1: it is not a file.").arg(path);
    case FileKind::KeyListUnopenable:
      return QStringLiteral("Could not open the key list %1: %2").arg(path, reason);
    case FileKind::KeyListTooLarge:
      return QStringLiteral("The file %1 is not a key list: it is larger than %2 MiB.")
          .arg(path, mebibytes(failure.limitBytes));
    case FileKind::KeyListUnreadable:
      return QStringLiteral("Could not read the key list %1: %2").arg(path, reason);
    case FileKind::KeyListEntriesTooLong:
      return QStringLiteral("%1 of the key list %2 %3 left out: %4 longer than the %5 KiB that "
                            "Vornic can type. The rest of the list was loaded.")
          .arg(linesText(failure.lines), path,
               failure.lines.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
               failure.lines.size() == 1 ? QStringLiteral("its entry is") : QStringLiteral("their entries are"),
               QString::number(failure.limitBytes / 1024));
    case FileKind::AutostartNotWritten:
      return QStringLiteral("Vornic cannot start at log-in: its start entry %1 could not be written "
                            "(%2).")
          .arg(path, reason);
    case FileKind::AutostartNotRemoved:
      return QStringLiteral("Vornic still starts at log-in: its start entry %1 could not be removed "
                            "(%2).")
          .arg(path, reason);
  }
  return reason;
}

QString failureText(const std::optional<persistence::FileFailure>& failure) {
  return failure ? failureText(*failure) : QString();
}

QString failureText(const platform::InstanceSocketFailure& failure) {
  switch (failure.kind) {
    case platform::InstanceSocketFailure::Kind::PathTooLong:
      return QStringLiteral("the socket's path is too long: ") + text(failure.path);
    case platform::InstanceSocketFailure::Kind::SystemRefused:
      return QString::fromLocal8Bit(std::strerror(failure.error));
  }
  return {};
}

QString runningCopySilentText(long pid) {
  const QString process = pid > 0 ? QStringLiteral(" (process %1)").arg(pid) : QString();
  return QStringLiteral("Vornic is already running on this desktop%1 but does not answer; it may be stopped. "
                        "No second copy is started.")
      .arg(process);
}

QString runningCopyHandedOverText(bool withOptions) {
  return withOptions ? QStringLiteral("Vornic is already running on this desktop: it was handed these options.")
                     : QStringLiteral("Vornic is already running on this desktop: its window was brought to the front.");
}

QString desktopNotAskedText(platform::DesktopClaimFailure failure) {
  const QString why = failure == platform::DesktopClaimFailure::NoXServer ? QStringLiteral("no X server answers at DISPLAY")
                                                                           : QStringLiteral("built without X11");
  return QStringLiteral("Vornic: cannot ask the X server whether Vornic runs already (%1).").arg(why);
}

QString laterCopysArgumentsUnheardText(const platform::InstanceSocketFailure& failure) {
  return QStringLiteral("Vornic: cannot take a later copy's arguments (%1).").arg(failureText(failure));
}

QString secondCopyUnwatchedText(const platform::InstanceSocketFailure& failure) {
  return QStringLiteral("Vornic: cannot watch for a second copy (%1).").arg(failureText(failure));
}

}  // namespace vornic::app
