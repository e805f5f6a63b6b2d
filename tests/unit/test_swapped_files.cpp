// A key list or a settings store swapped for a pipe while it is loaded, as a
// hostile or careless program can do: thousands of loads while another thread
// keeps renaming a plain file and a pipe onto the path. A load must never wait
// on the pipe, and must give the file's contents, "not a file" or "missing",
// never an empty list in place of the file's.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/failure_text.h"
#include "persistence/keylist_file.h"
#include "persistence/settings.h"

namespace vornic::testing {
namespace {

using namespace std::chrono_literals;
using persistence::FileFailure;

constexpr int kLoads = 3000;
// A load of a few bytes that takes this long is waiting on the pipe.
constexpr auto kStuck = 2s;

// Puts a plain file and a pipe at one path in turn until stopped. Should a
// load get stuck on the pipe, the swaps stop and the pipe gets a writer, so
// that the load ends and the test can fail rather than hang.
class Swapper {
 public:
  Swapper(const QString& folder, const QString& target, const QByteArray& contents)
      : file_(QFile::encodeName(QDir(folder).filePath("plain"))),
        pipe_(QFile::encodeName(QDir(folder).filePath("pipe"))),
        target_(QFile::encodeName(target)) {
    QFile f(QString::fromLocal8Bit(file_));
    ok_ = f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size();
    f.close();
    ok_ = ok_ && ::mkfifo(pipe_.constData(), 0600) == 0;
  }
  ~Swapper() { stop(); }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  bool ok() const { return ok_; }

  void start() {
    swaps_ = std::thread([this] {
      // A new link renamed over the path: the path always names one or the other.
      const QByteArray link = target_ + ".swap";
      while (swapping_) {
        for (const QByteArray* name : {&file_, &pipe_}) {
          ::link(name->constData(), link.constData());
          std::rename(link.constData(), target_.constData());
        }
      }
    });
    // Loads begin once the path is there.
    while (::access(target_.constData(), F_OK) != 0) std::this_thread::yield();
    watch_ = std::thread([this] {
      int seen = loads_;
      auto since = std::chrono::steady_clock::now();
      while (!done_) {
        std::this_thread::yield();
        if (loads_ != seen) {
          seen = loads_;
          since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > kStuck) {
          stuck_ = true;
          swapping_ = false;
          // The pipe is under one of its two names: a writer lets the load go on.
          for (const QByteArray* name : {&pipe_, &target_}) {
            const int fd = ::open(name->constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
          }
        }
      }
    });
  }
  // After each load.
  void loaded() { ++loads_; }
  bool stuck() const { return stuck_; }
  void stop() {
    swapping_ = false;
    if (swaps_.joinable()) swaps_.join();
    done_ = true;
    if (watch_.joinable()) watch_.join();
  }

 private:
  QByteArray file_;
  QByteArray pipe_;
  QByteArray target_;
  bool ok_ = false;
  std::atomic<bool> swapping_{true};
  std::atomic<bool> done_{false};
  std::atomic<bool> stuck_{false};
  std::atomic<int> loads_{0};
  std::thread swaps_;
  std::thread watch_;
};

TEST(SwappedForAPipe, AKeyListLoadNeverWaitsAndNeverGivesAnEmptyList) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("keys.vrn");
  const std::vector<persistence::KeyEntry> entries{{"a", 1}, {"{LEFT}", 12}};
  Swapper swapper(dir.path(), path, "a\r\n 1 \r\n{LEFT}\r\n 12 \r\n");
  ASSERT_TRUE(swapper.ok());
  swapper.start();
  int asFile = 0;
  int notAFile = 0;
  int missing = 0;
  for (int i = 0; i < kLoads && !swapper.stuck(); ++i) {
    const persistence::LoadResult loaded = persistence::loadKeyListFile(path);
    swapper.loaded();
    if (!loaded.failure) {
      ASSERT_EQ(loaded.list.entries, entries) << "load " << i << " gave another list";
      ++asFile;
    } else if (loaded.failure->kind == FileFailure::Kind::KeyListNotAFile) {
      ++notAFile;
    } else {
      ASSERT_EQ(loaded.failure->kind, FileFailure::Kind::KeyListUnopenable) << app::failureText(loaded.failure).toStdString();
      ++missing;
    }
  }
  swapper.stop();
  EXPECT_FALSE(swapper.stuck()) << "a load waited on the pipe";
  std::cout << "[ MEASURED ] " << kLoads << " loads: " << asFile << " the file, " << notAFile << " not a file, "
            << missing << " missing\n";
}

TEST(SwappedForAPipe, ASettingsLoadNeverWaitsAndNeverGivesEmptyValues) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("Kalmero.conf");
  Swapper swapper(dir.path(), path, "[Directions]\nLeft=0\n");
  ASSERT_TRUE(swapper.ok());
  swapper.start();
  for (int i = 0; i < kLoads && !swapper.stuck(); ++i) {
    persistence::QSettingsStore store(path);
    const std::optional<FileFailure> problem = store.readProblem();
    swapper.loaded();
    if (!problem) {
      // Read, or absent at that moment (then every key gives its default).
      const QString left = store.read("Directions", "Left", "<absent>");
      ASSERT_TRUE(left == "0" || left == "<absent>") << "load " << i << " read \"" << left.toStdString() << '"';
    } else {
      ASSERT_EQ(problem->kind, FileFailure::Kind::StoreNotAFile) << app::failureText(problem).toStdString();
    }
  }
  swapper.stop();
  EXPECT_FALSE(swapper.stuck()) << "a load waited on the pipe";
}

}  // namespace
}  // namespace vornic::testing
