// The uinput injector's own cost: one move, and one 300-character string, written
// into the stand-in for /dev/uinput (which counts the events and decodes nothing).
// With the pacing the program uses (a pause after every 64 events, so that the
// compositor's queue does not overflow), and without it, for the work alone; the
// string is typed from the event loop, and each run waits until it is all sent.
// And how long asking for a long string holds the caller (the window's thread).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <memory>
#include <string>

#include "app/failure_text.h"
#include "platform/input/uinput/evdev_keymap.h"
#include "platform/input/uinput/input_uinput.h"
#include "platform/input/uinput/keyboard_layout.h"
#include "support/uinput_standin.h"

namespace vornic::bench {
namespace {

struct Rig {
  testing::UinputStandIn device;
  std::unique_ptr<platform::InputInjector> input;
  Rig(const char* layout, platform::UinputPacing pacing) {
    device.keepTranscript(false);
    auto keymap = platform::compileKeymap({"", "pc105", layout, "", ""});
    if (!keymap) return;
    auto made = platform::makeUinputInjector(device.open().fd,
                                             std::make_unique<platform::EvdevKeymap>(std::move(*keymap)),
                                             layout, pacing);
    if (made) input = std::move(*made);
  }
};

// The first 300 characters (code points) of the text repeated.
std::string first300(const std::string& text) {
  std::string out;
  int count = 0;
  for (std::size_t i = 0; count < 300; i = (i + 1) % text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) ++count;
    if (count <= 300) out += text[i];
  }
  while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0xC0) out.pop_back();
  return out;
}

const std::string kAscii = first300("The quick brown fox jumps over the lazy dog, 12 times! ");
const std::string kRussian = first300("Съешь же ещё этих мягких французских булок, да выпей чаю. ");

void BM_UinputMove(benchmark::State& state) {
  Rig rig("us", {});
  for (auto _ : state) {
    benchmark::DoNotOptimize(rig.input->move(1, 0));
  }
  state.counters["events/op"] = benchmark::Counter(
      static_cast<double>(rig.device.eventsWritten()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UinputMove);

void send300(benchmark::State& state, const char* layout, const std::string& text, bool paced) {
  platform::UinputPacing pacing;
  if (!paced) pacing.pause = std::chrono::microseconds(0);
  Rig rig(layout, pacing);
  for (auto _ : state) {
    if (!rig.input->typeKeys(text)) {
      state.SkipWithError(qPrintable(app::failureText(rig.input->typingFailure())));
    }
    while (rig.input->typing()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  state.counters["events/op"] = benchmark::Counter(
      static_cast<double>(rig.device.eventsWritten()) / static_cast<double>(state.iterations()));
}

void BM_Uinput300Ascii_us_Paced(benchmark::State& s) { send300(s, "us", kAscii, true); }
void BM_Uinput300Ascii_us_Unpaced(benchmark::State& s) { send300(s, "us", kAscii, false); }
void BM_Uinput300Russian_ru_Paced(benchmark::State& s) { send300(s, "ru", kRussian, true); }
void BM_Uinput300Russian_ru_Unpaced(benchmark::State& s) { send300(s, "ru", kRussian, false); }
BENCHMARK(BM_Uinput300Ascii_us_Paced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uinput300Ascii_us_Unpaced)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Uinput300Russian_ru_Paced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Uinput300Russian_ru_Unpaced)->Unit(benchmark::kMicrosecond);

// 16,000 characters asked for, as the program paces them: the call returns after
// the first slice, and the rest is dropped before the next run.
void BM_UinputLongStringHoldsTheCaller(benchmark::State& state) {
  Rig rig("us", {});
  const std::string text(16000, 'x');
  for (auto _ : state) {
    if (!rig.input->typeKeys(text)) state.SkipWithError("not typed");
    state.PauseTiming();
    rig.input->cancelTyping();
    state.ResumeTiming();
  }
  state.counters["events/op"] = benchmark::Counter(
      static_cast<double>(rig.device.eventsWritten()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UinputLongStringHoldsTheCaller)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vornic::bench

int main(int argc, char** argv) {
  // The typing's slices and pauses are the event loop's timers.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
