// Per-operation costs: one controller read, one tick of each poll with nothing
// matching, a tick scanning a full key list, saving and loading a full key list,
// and one yield with nothing pending. The real window runs on Qt's offscreen
// platform; injection goes to the recording injector, so no tick here pays for
// the X server.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/failure_text.h"
#include "app/main_window.h"
#include "bench_support.h"
#include "persistence/keylist_file.h"
#include "support/fake_joystick.h"
#include "platform/controller/joystick.h"
#include "support/recording_injector.h"

namespace vornic::bench {
namespace {

using platform::FakeJoystick;
using platform::ControllerReading;

constexpr int kLatencySamples = 2000;
constexpr int kUnassignedButton = 8;  // bit 256: none of the five codes, no key-list entry

// The window as the program builds it, with either the scripted joystick or the
// evdev backend reading a stand-in pad.
struct Rig {
  explicit Rig(bool useEvdev) {
    platform::JoystickService* service = &fake;
    if (useEvdev) {
      pad = std::make_unique<VirtualPad>("Bench Pad");
      evdev = platform::makeJoystickService();
      service = evdev.get();
    } else {
      fake.plug(0, "Bench Pad");
    }
    form = std::make_unique<app::MainWindow>(app::MainWindowServices{*service, input, dialogs, settings});
    form->onLoad();
    // Calibrated thresholds, so every direction is compared; the stick rests.
    form->controls().leftThreshold->setText(QStringLiteral("0"));
    form->controls().rightThreshold->setText(QStringLiteral("65535"));
    form->controls().upThreshold->setText(QStringLiteral("0"));
    form->controls().downThreshold->setText(QStringLiteral("65535"));
    form->controls().activateMouse->setChecked(true);  // Activate Mouse
    form->controls().activateKeyboard->setChecked(true);  // Activate Keyboard
    QCoreApplication::processEvents();
  }
  bool evdevOk() const { return pad && pad->ok() && form->controls().deviceList->itemText(0) != QStringLiteral("0 "); }

  // Holds the unassigned button, or lets go of everything.
  void holdUnassigned(bool hold) {
    if (pad) {
      pad->button(kUnassignedButton, hold);
    } else {
      fake.set(0, FakeJoystick::rest(hold ? 1u << kUnassignedButton : 0u));
    }
  }

  std::unique_ptr<VirtualPad> pad;
  std::unique_ptr<platform::JoystickService> evdev;
  FakeJoystick fake;
  platform::RecordingInjector input;
  ScriptedDialogs dialogs;
  MemorySettings settings;
  std::unique_ptr<app::MainWindow> form;
};

std::unique_ptr<Rig> g_fakeRig;
std::unique_ptr<Rig> g_evdevRig;

Rig& rig(bool useEvdev) {
  auto& r = useEvdev ? g_evdevRig : g_fakeRig;
  if (!r) r = std::make_unique<Rig>(useEvdev);
  return *r;
}

// Times single calls after the timed loop, for their spread: the loop gives the
// mean of many calls, this the distribution of one (each sample includes one
// clock read, some 20 ns).
template <typename Op>
void addLatencyCounters(benchmark::State& state, Op op) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> us;
  us.reserve(kLatencySamples);
  for (int i = 0; i < kLatencySamples; ++i) {
    const auto t0 = Clock::now();
    op();
    const auto t1 = Clock::now();
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  state.counters["p50_us"] = percentile(us, 0.50);
  state.counters["p99_us"] = percentile(us, 0.99);
}

void BM_ReadController_Evdev(benchmark::State& state) {
  Rig& r = rig(true);
  if (!r.evdevOk()) {
    state.SkipWithError("stand-in controller not available");
    return;
  }
  const bool moved = state.range(0) != 0;
  r.pad->axis(0, moved ? -32768 : 0);
  r.pad->button(0, moved);
  r.pad->button(3, moved);
  ControllerReading reading;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.evdev->read(0, reading));
    benchmark::ClobberMemory();
  }
  addLatencyCounters(state, [&] { benchmark::DoNotOptimize(r.evdev->read(0, reading)); });
  r.pad->centre();
  r.pad->button(0, false);
  r.pad->button(3, false);
}

void BM_DirectionPollTick(benchmark::State& state, bool useEvdev) {
  Rig& r = rig(useEvdev);
  if (useEvdev && !r.evdevOk()) {
    state.SkipWithError("stand-in controller not available");
    return;
  }
  r.holdUnassigned(false);
  auto& poll = r.form->directionPoll();
  for (auto _ : state) poll.onTimer();
  addLatencyCounters(state, [&] { poll.onTimer(); });
  if (!r.input.transcript().empty()) state.SkipWithError("the tick injected something");
}

// The whole tick, its 1000 closing yields included.
void BM_ButtonPollTick(benchmark::State& state, bool useEvdev) {
  Rig& r = rig(useEvdev);
  if (useEvdev && !r.evdevOk()) {
    state.SkipWithError("stand-in controller not available");
    return;
  }
  r.holdUnassigned(state.range(0) != 0);
  auto& poll = r.form->buttonPoll();
  for (auto _ : state) poll.onTimer();
  addLatencyCounters(state, [&] { poll.onTimer(); });
  r.holdUnassigned(false);
  if (!r.input.transcript().empty()) state.SkipWithError("the tick injected something");
}

void BM_ButtonPollTick_FullKeyList(benchmark::State& state, bool useEvdev) {
  Rig& r = rig(useEvdev);
  if (useEvdev && !r.evdevOk()) {
    state.SkipWithError("stand-in controller not available");
    return;
  }
  // A button held whose code no entry has: the whole list is looked through on
  // every tick (a resting pad's code 0 is never looked up at all).
  r.holdUnassigned(true);
  r.form->keyList().replaceAll(fullKeyList((1 << kUnassignedButton) + 1));
  auto& poll = r.form->buttonPoll();
  for (auto _ : state) poll.onTimer();
  addLatencyCounters(state, [&] { poll.onTimer(); });
  r.holdUnassigned(false);
  r.form->keyList().clear();
  if (!r.input.transcript().empty()) state.SkipWithError("the tick injected something");
}

// A tick of the direction poll with every pointer option off (0) or on (1), the
// stick at rest or held at the right threshold with "One click" off, so that
// every tick moves: the cost of a move with the options beside the designed one.
void BM_DirectionPollTick_Options(benchmark::State& state) {
  static Rig r(false);
  const bool optionsOn = state.range(0) != 0, held = state.range(1) != 0;
  static bool switchedOn = false;
  if (optionsOn && !switchedOn) {
    switchOnEveryPointerOption(*r.form);
    switchedOn = true;
  }
  if (!optionsOn && switchedOn) {
    state.SkipWithError("the options cannot be switched off again in this rig: run the off rows first");
    return;
  }
  r.form->controls().oneClick->setChecked(!held);
  r.fake.set(0, held ? FakeJoystick::at(65535, platform::kAxisCentre) : FakeJoystick::rest());
  auto& poll = r.form->directionPoll();
  const std::int32_t startX = r.input.pointer.x;
  std::size_t ticks = 0;
  for (auto _ : state) {
    poll.onTimer();
    // The recording injector keeps every call: forget them now and then.
    if ((++ticks & 4095) == 0) r.input.clear();
  }
  addLatencyCounters(state, [&] { poll.onTimer(); });
  // With the options the pointer goes by time, not a step a tick: look at how far.
  const bool moved = r.input.pointer.x != startX;
  r.input.clear();
  r.fake.set(0, FakeJoystick::rest());
  poll.onTimer();
  if (moved != held) state.SkipWithError(held ? "the held stick did not move the pointer" : "the tick injected something");
}

void BM_DoEvents_NothingPending(benchmark::State& state) {
  Rig& r = rig(false);
  while (r.form->yieldToWindow()) {
  }
  for (auto _ : state) benchmark::DoNotOptimize(r.form->yieldToWindow());
  addLatencyCounters(state, [&] { benchmark::DoNotOptimize(r.form->yieldToWindow()); });
}

// A closing yield after a pass found nothing: it does not look.
void BM_DoEvents_Skipped(benchmark::State& state) {
  Rig& r = rig(false);
  for (auto _ : state) benchmark::DoNotOptimize(r.form->yieldToWindow(false));
}

struct KeyListFiles {
  QTemporaryDir dir;
  QString path() const { return dir.filePath(QStringLiteral("full.vrn")); }
};

void BM_SaveKeyList(benchmark::State& state) {
  Rig& r = rig(false);
  KeyListFiles files;
  const auto entries = fullKeyList();
  for (auto _ : state) {
    const auto failure =
        persistence::saveKeyListFile(files.path(), entries, [&] { r.form->yieldToWindow(); });
    if (failure) state.SkipWithError(qPrintable(app::failureText(failure)));
  }
}

void BM_LoadKeyList(benchmark::State& state) {
  Rig& r = rig(false);
  KeyListFiles files;
  persistence::saveKeyListFile(files.path(), fullKeyList());
  for (auto _ : state) {
    const auto result = persistence::loadKeyListFile(files.path(), [&] { r.form->yieldToWindow(); });
    if (result.failure || result.list.entries.size() != persistence::KeyListModel::kMaxEntries) {
      state.SkipWithError("the key list did not load whole");
    }
    benchmark::DoNotOptimize(result.list.entries.data());
  }
}

// The window's own save and load buttons: the file work plus the list's refill.
void BM_SaveKeyList_Button(benchmark::State& state) {
  Rig& r = rig(false);
  KeyListFiles files;
  r.form->keyList().replaceAll(fullKeyList());
  for (auto _ : state) {
    r.dialogs.fileNames.push_back(files.path());
    r.form->controls().saveKeyListButton->click();
  }
  r.form->keyList().clear();
  if (!r.dialogs.messages.empty()) state.SkipWithError(qPrintable(r.dialogs.messages.back()));
}

void BM_LoadKeyList_Button(benchmark::State& state) {
  Rig& r = rig(false);
  KeyListFiles files;
  persistence::saveKeyListFile(files.path(), fullKeyList());
  for (auto _ : state) {
    r.dialogs.fileNames.push_back(files.path());
    r.form->controls().loadKeyListButton->click();
    state.PauseTiming();
    if (r.form->keyList().count() != persistence::KeyListModel::kMaxEntries) {
      state.SkipWithError("the key list did not load whole");
    }
    r.form->keyList().clear();
    state.ResumeTiming();
  }
  if (!r.dialogs.messages.empty()) state.SkipWithError(qPrintable(r.dialogs.messages.back()));
}

void perOperation(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMicrosecond)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics(
          "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

void wholeFile(benchmark::internal::Benchmark* b) {
  perOperation(b);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ReadController_Evdev)->ArgName("moved")->Arg(0)->Arg(1)->Apply(perOperation);
BENCHMARK_CAPTURE(BM_DirectionPollTick, fake, false)->Apply(perOperation);
BENCHMARK_CAPTURE(BM_DirectionPollTick, evdev, true)->Apply(perOperation);
BENCHMARK_CAPTURE(BM_ButtonPollTick, fake, false)->ArgName("held")->Arg(0)->Arg(1)->Apply(perOperation);
BENCHMARK_CAPTURE(BM_ButtonPollTick, evdev, true)->ArgName("held")->Arg(0)->Arg(1)->Apply(perOperation);
BENCHMARK_CAPTURE(BM_ButtonPollTick_FullKeyList, fake, false)->Apply(perOperation);
BENCHMARK_CAPTURE(BM_ButtonPollTick_FullKeyList, evdev, true)->Apply(perOperation);
BENCHMARK(BM_DirectionPollTick_Options)
    ->ArgNames({"options", "held"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Apply(perOperation);
BENCHMARK(BM_DoEvents_NothingPending)->Apply(perOperation);
BENCHMARK(BM_DoEvents_Skipped)->Apply(perOperation)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SaveKeyList)->Apply(wholeFile);
BENCHMARK(BM_LoadKeyList)->Apply(wholeFile);
BENCHMARK(BM_SaveKeyList_Button)->Apply(wholeFile);
BENCHMARK(BM_LoadKeyList_Button)->Apply(wholeFile);

bool hasFlag(int argc, char** argv, const char* prefix) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

}  // namespace
}  // namespace vornic::bench

int main(int argc, char** argv) {
  using vornic::bench::hasFlag;
  // Always offscreen: the figures must not depend on which display happens to be set.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // Medians over repetitions unless told otherwise; a short run (CI passes a
  // small --benchmark_min_time) repeats less.
  std::vector<char*> args(argv, argv + argc);
  static char manyRepetitions[] = "--benchmark_repetitions=10";
  static char fewRepetitions[] = "--benchmark_repetitions=2";
  static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
  if (!hasFlag(argc, argv, "--benchmark_repetitions")) {
    bool shortRun = false;
    for (int i = 1; i < argc; ++i) {
      constexpr const char* kMinTime = "--benchmark_min_time=";
      if (std::strncmp(argv[i], kMinTime, std::strlen(kMinTime)) == 0) {
        shortRun = std::atof(argv[i] + std::strlen(kMinTime)) < 0.1;
      }
    }
    args.push_back(shortRun ? fewRepetitions : manyRepetitions);
  }
  if (!hasFlag(argc, argv, "--benchmark_report_aggregates_only")) args.push_back(aggregatesOnly);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  QApplication app(count, args.data());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The windows go before the application object.
  vornic::bench::g_fakeRig.reset();
  vornic::bench::g_evdevRig.reset();
  return 0;
}
