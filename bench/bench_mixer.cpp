// Mixing many sounds: cost per voice (one sound heard by one listener) per
// output frame, and a check that refilling the ring allocates nothing.
//
//   build/bench_mixer
// Scenes: mix/voices:V/listeners:L/looping:P/rate:R mixes one ring (4096
// frames) of V sounds sampled at R Hz for L listeners; ns_per_voice_frame
// is the figure to compare, and of_aim its ratio to the aim of 2 ns.
// bare_voice is the anchor: the least any mixer does for one voice, each
// frame of the sample times two gains, clipped to 16 bits and stored as
// interleaved stereo, in a plain loop. update/allocations must stay 0. The
// end of the run prints the one-voice, one-listener figure beside the
// anchor, in processor time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/alloc_counter.h"
#include "model/viewport.h"
#include "model/sample.h"
#include "model/scene.h"
#include "model/sound.h"
#include "platform/dsound_testing.h"
#include "view/sound_win32.h"

namespace {

// V sounds spread around L listeners of one scene, each sound a second of
// noise at the output rate.
struct Stage {
  Scene scene;
  SoundRecord sample;
  std::vector<std::unique_ptr<Viewport>> viewportRecords;
  PtrArray<Viewport> viewports;
  std::vector<MDL_Sound*> sounds;

  Stage(int voices, int listeners, bool looping, int32_t rate = 44100) {
    sample.sampleRate = rate;
    sample.channels.setSize(1);
    sample.channels[0].resize(44100);
    uint32_t seed = 7;
    for (int32_t i = 0; i < 44100; ++i) {
      seed = seed * 1664525u + 1013904223u;
      sample.channels[0][i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    for (int v = 0; v < voices; ++v) {
      MDL_Sound* s = new MDL_Sound();
      s->sample = &sample;
      s->looping = looping;
      s->position = (v * 977) % 30000;
      s->editWorld().position = Vec3((v % 7) - 3.0, (v % 5) - 2.0, v % 3);
      scene.registerObject(s);
      sounds.push_back(s);
    }
    for (int l = 0; l < listeners; ++l) {
      MDL_Mike* m = new MDL_Mike();
      m->editWorld().position = Vec3(l, 0, 0);
      scene.registerObject(m);
      auto vp = std::make_unique<Viewport>();
      vp->mike = m;
      viewports.append(vp.get());
      viewportRecords.push_back(std::move(vp));
    }
  }
  ~Stage() {
    for (auto& vp : viewportRecords) vp->mike = nullptr;
  }
};

void mix(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const int listeners = static_cast<int>(state.range(1));
  Stage stage(voices, listeners, state.range(2) != 0, static_cast<int32_t>(state.range(3)));
  VIEW_SoundWin32 mixer(nullptr);  // no window: a silent output, the mixer alone
  const int32_t frames = VIEW_SoundWin32::kRingBytes / 4;
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  for (auto _ : state) {
    mixer.mixSounds(stage.viewports, frames, 0, out.data(), out.data() + 1);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const double voiceFrames = static_cast<double>(voices) * listeners * frames;
  const auto perUnit = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
  state.counters["ns_per_voice_frame"] = benchmark::Counter(voiceFrames / 1e9, perUnit);
  // The same as a share of the 2 ns aim: below 1 meets it.
  state.counters["of_aim"] = benchmark::Counter(voiceFrames * 2.0 / 1e9, perUnit);
}
BENCHMARK(mix)
    ->Name("mix")
    ->ArgNames({"voices", "listeners", "looping", "rate"})
    ->ArgsProduct({{1, 16, 128}, {1, 2}, {0, 1}, {44100}})
    // Another rate takes the resampling path (nearest earlier sample frame).
    ->Args({16, 1, 1, 22050})
    ->Args({128, 2, 1, 22050})
    ->Unit(benchmark::kMicrosecond);

int16_t clip16(float v) {
  v = v > 32767.0f ? 32767.0f : v;
  v = v < -32768.0f ? -32768.0f : v;
  return static_cast<int16_t>(v);
}

void bareVoice(benchmark::State& state) {
  Stage stage(1, 1, false);
  const float* sample = stage.sample.channels[0].data;
  const int32_t frames = VIEW_SoundWin32::kRingBytes / 4;
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  float gains[2] = {0.3f, 0.2f};
  for (auto _ : state) {
    benchmark::DoNotOptimize(gains);
    const float gl = gains[0] * 32767.0f, gr = gains[1] * 32767.0f;
    for (int32_t i = 0; i < frames; ++i) {
      out[2 * i] = clip16(sample[i] * gl);
      out[2 * i + 1] = clip16(sample[i] * gr);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const auto perUnit = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
  state.counters["ns_per_voice_frame"] = benchmark::Counter(frames / 1e9, perUnit);
}
BENCHMARK(bareVoice)->Name("bare_voice")->Unit(benchmark::kMicrosecond);

// The frame loop's path: one device pull, then update fills what it played.
void update(benchmark::State& state) {
  if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
  Stage stage(16, 2, true);
  vsplat::SoundDeviceHold hold;
  VIEW_SoundWin32 out(reinterpret_cast<HWND>(static_cast<uintptr_t>(1)));
  if (!out.hasBuffer()) {
    state.SkipWithError("no SDL audio device");
    return;
  }
  long allocations = 0;
  long frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hold.pull(2048);
    state.ResumeTiming();
    g_allocations = 0;
    g_counting = true;
    frames += out.update(stage.viewports);
    g_counting = false;
    allocations += g_allocations;
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["frames"] = static_cast<double>(frames);
  if (allocations != 0) state.SkipWithError("update allocated");
}
BENCHMARK(update)->Name("update/voices:16/listeners:2")->Unit(benchmark::kMicrosecond);

// Keeps each run's processor time per iteration by its full name: the
// figures below are per voice-frame of processor time, as the counters are.
class CpuTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds[run.benchmark_name()] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CpuTimes reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double frames = VIEW_SoundWin32::kRingBytes / 4;
  const double bare = reporter.seconds["bare_voice"] / frames * 1e9;
  for (const char* looping : {"0", "1"}) {
    const std::string name = std::string("mix/voices:1/listeners:1/looping:") + looping + "/rate:44100";
    const double ours = reporter.seconds[name] / frames * 1e9;
    if (ours > 0 && bare > 0)
      printf("\n%s: %.2f ns per voice-frame (aim: at most 2), bare loop %.2f ns, ratio %.2f", name.c_str(), ours, bare,
             ours / bare);
  }
  printf("\n");
  benchmark::Shutdown();
  return 0;
}
