#pragma once
// What went wrong with a file of the settings store or a key list: a kind and the
// details the words need. The words are chosen where the user is told.
#include <QString>
#include <utility>
#include <vector>

namespace vornic::persistence {

struct FileFailure {
  enum class Kind {
    // The settings store.
    StoreWithoutHome,          // no home folder, so no place for the store
    StoreNotAFile,             // path: a folder, a device, a pipe
    StoreTooLarge,             // path; limitBytes
    StoreUnreadable,           // path
    StoreDamaged,              // path
    StoreUnwritable,           // path
    StoreDamagedCopyNotKept,   // path; keptAs: where its copy was to go
    StoreRewrittenAfterDamage, // saved after all; path; keptAs: the damaged file
    StoreNoWorkingCopy,        // path: the store; workingFolder: the temporary folder that
                               // could not take the working copy, nor could the store's own
                               // folder; systemReason, when known
    // Key-list files.
    KeysNotStorable,           // path; unstorable: the entries a file cannot hold
    KeyListNotSaved,           // path; systemReason
    KeyListNotSavedOldKept,    // path; systemReason; the old file is as it was
    KeyListNotSavedOldLost,    // path; systemReason; the old contents are gone too
    KeyListNotAFile,           // path
    KeyListUnopenable,         // path; systemReason
    KeyListTooLarge,           // path; limitBytes
    KeyListUnreadable,         // path; systemReason
    // Loaded all the same:
    KeyListEntriesTooLong,     // path; lines: the key lines left out; limitBytes: the longest kept
    // The log-in start entry.
    AutostartNotWritten,       // path; systemReason
    AutostartNotRemoved,       // path; systemReason
  };
  FileFailure(Kind k, QString p = {}, QString reason = {})
      : kind(k), path(std::move(p)), systemReason(std::move(reason)) {}

  Kind kind;
  QString path;          // as the system names it, separators native
  QString systemReason;  // the system's words
  QString keptAs;
  qint64 limitBytes = 0;
  std::vector<std::pair<int, QString>> unstorable;  // row (from 0) and key text
  QString workingFolder;
  std::vector<int> lines;  // line numbers, from 1
};

}  // namespace vornic::persistence
