#pragma once
// Stand-ins for what the window asks of the user and of the settings store:
// answers from a script, values in memory. Shared by the tests and the benchmarks.
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/dialogs.h"
#include "persistence/settings.h"

namespace vornic::testing {

class ScriptedDialogs final : public app::Dialogs {
 public:
  std::deque<std::optional<QString>> answers;  // for input boxes, in order; nullopt cancels
  std::deque<QString> fileNames;  // for file dialogs; "" is a cancelled dialog
  std::vector<QString> prompts;
  std::vector<QString> messages;
  std::vector<QString> filters;
  std::vector<QUrl> urls;
  std::vector<QString> unanswered;  // prompts that found no scripted answer
  // Runs when an input box finds no scripted answer (ends the prompt loop).
  std::function<void()> outOfAnswers;

  QString inputBox(const QString& prompt) override {
    bool cancelled = false;
    return next(prompt, cancelled);  // a cancelled box gives the empty text
  }
  std::optional<QString> inputBoxOrCancel(const QString& prompt) override {
    bool cancelled = false;
    QString text = next(prompt, cancelled);
    if (cancelled) return std::nullopt;
    return text;
  }
  void messageBox(const QString& text) override { messages.push_back(text); }
  QString saveFileName(const QString& filter) override { return nextFile(filter); }
  QString openFileName(const QString& filter) override { return nextFile(filter); }
  bool openUrl(const QUrl& url) override {
    urls.push_back(url);
    return browserStarts;
  }
  bool browserStarts = true;  // false: as on a system without xdg-open

 private:
  QString next(const QString& prompt, bool& cancelled) {
    prompts.push_back(prompt);
    if (answers.empty()) {
      unanswered.push_back(prompt);
      if (outOfAnswers) outOfAnswers();
      cancelled = true;
      return {};
    }
    cancelled = !answers.front().has_value();
    QString text = answers.front().value_or(QString());
    answers.pop_front();
    return text;
  }
  QString nextFile(const QString& filter) {
    filters.push_back(filter);
    if (fileNames.empty()) return {};
    QString f = fileNames.front();
    fileNames.pop_front();
    return f;
  }
};

class MemorySettings final : public persistence::SettingsStore {
 public:
  std::map<std::pair<QString, QString>, QString> values;
  std::optional<persistence::FileFailure> writeProblem;  // returned by commit() when set
  std::optional<persistence::FileFailure> readFailure;
  std::optional<persistence::FileFailure> readProblem() override { return readFailure; }
  QString read(const QString& section, const QString& key, const QString& defaultValue) override {
    auto it = values.find({section, key});
    return it == values.end() ? defaultValue : it->second;
  }
  void write(const QString& section, const QString& key, const QString& value) override {
    values[{section, key}] = value;
  }
  persistence::SaveResult commit() override { return {writeProblem, {}}; }
};

}  // namespace vornic::testing
