// The frame loop against a sound device whose clock runs fast or slow
// against the frame clock, and frames that come later than the ring: a
// stream's sound stays on its picture and the stream loops, and a late
// frame neither replays the ring nor leaves the sounds behind the clock.
//
// The test moves the device and the performance counter itself (the
// platform's sound clock), so nothing hangs on how the machine schedules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "controller/ctrl_generic.h"
#include "controller/test_seam.h"
#include "controller/video_stream.h"
#include "model/sample.h"
#include "model/scene.h"
#include "model/sound.h"
#include "model/viewport.h"
#include "platform/dsound_testing.h"
#include "support/test_package.h"
#include "support/test_video.h"
#include "view/sound_win32.h"

namespace {

constexpr int kRate = 44100;
constexpr int kRingFrames = VIEW_SoundWin32::kRingBytes / 4;
constexpr double kFrame = 1.0 / 60;
// The longest packet of the test media's Vorbis tracks: at 44.1 kHz the
// encoder's long blocks give 1024 new samples each.
constexpr double kPacket = 1024.0 / kRate;

// The player's frame loop with its sound output on a device the test's
// clock moves, and one mike at the origin heard through a viewport.
struct PacedPlayer {
  explicit PacedPlayer(double pace, const std::map<std::string, std::string>& members = {})
      : pace(pace), clock(pace), controller(testpkg::openMembers(members)) {
    output = new VIEW_SoundWin32(reinterpret_cast<HWND>(static_cast<uintptr_t>(1)));
    controller->setSoundOutput(std::unique_ptr<VIEW_Sound>(output));
    scene = new Scene;
    controller->adopt(scene);
    auto* mike = new MDL_Mike;
    EXPECT_TRUE(scene->registerObject(mike));
    viewport = new Viewport;
    viewport->mike = mike;
    controller->adopt(viewport);
    // The frame clock runs from the device's start.
    CTRL_TestSeam::elapse(*controller, 0);
  }
  ~PacedPlayer() { controller->setSoundOutput(nullptr); }

  bool ready() const { return output->hasBuffer(); }
  // A sound on the mike playing the record.
  MDL_Sound* addSound(SoundRecord* sample) {
    auto* sound = new MDL_Sound;
    sound->sample = sample;
    EXPECT_TRUE(scene->registerObject(sound));
    return sound;
  }
  // The device plays for `seconds` of the frame clock, then a frame runs.
  void frame(double seconds) {
    const std::vector<int16_t> played = clock.run(seconds);
    for (size_t i = 0; i < played.size(); i += 2) left.push_back(played[i]);
    controller->frame(nullptr, nullptr);
  }
  // When the device plays its frame j, on the frame clock.
  double heardAt(int64_t j) const { return static_cast<double>(j) / (kRate * (1 + pace)); }
  // What the output adds to every sound: a ring at the device's pace.
  double lap() const { return kRingFrames / (kRate * (1 + pace)); }

  double pace;
  vsplat::SoundDeviceClock clock;  // before the output: the device stays put
  std::unique_ptr<testpkg::RecordingController> controller;
  VIEW_SoundWin32* output = nullptr;
  Scene* scene = nullptr;
  Viewport* viewport = nullptr;
  std::vector<int16_t> left;  // what the device played, left channel
};

// Onsets of loud sound in the capture: a frame above the level after a
// tenth of a second below it.
std::vector<int64_t> onsets(const std::vector<int16_t>& left, int level) {
  std::vector<int64_t> at;
  int64_t quietSince = -kRate;
  for (int64_t j = 0; j < static_cast<int64_t>(left.size()); ++j) {
    if (std::abs(left[j]) <= level) continue;
    if (j - quietSince >= kRate / 10) at.push_back(j);
    quietSince = j + 1;
  }
  return at;
}

// A clip of `seconds` at 25 pictures a second whose picture and sound mark
// each whole second: a bright picture, and a short loud tone over a quiet
// one (which keeps the sound's pages short, as a steady track's are).
std::string markedClip(int seconds) {
  testmedia::TheoraSpec spec;
  spec.frames = 25 * seconds;
  spec.audioChannels = 1;
  spec.audioRate = kRate;
  spec.audioPageBytes = 1000;
  spec.audioSignal = [](int, int64_t i) {
    const int64_t into = i % kRate;
    const double t = static_cast<double>(i) / kRate;
    return static_cast<float>(into < kRate / 100 ? 0.9 * std::sin(2 * M_PI * 2000.0 * into / kRate)
                                                 : 0.03 * std::sin(2 * M_PI * 300.0 * t));
  };
  return testmedia::makeTheora(spec, [](int f, int, int) {
    return testmedia::YCbCr{static_cast<uint8_t>(f % 25 == 0 ? 220 : 40), 128, 128};
  });
}

struct MarkerRun {
  std::vector<double> shown;   // when each marked picture was due, on the frame clock
  std::vector<double> heard;   // when each marker sound was heard
  std::vector<double> loops;   // when the stream started again
  double worst = 0;            // the largest gap between a picture and its sound, less the ring
  int unheard = 0;             // marked pictures without their sound
  int extra = 0;               // marker sounds beyond one per marked picture
};

// Plays the clip for `seconds` of the frame clock at 60 frames a second;
// every `lateEvery` frames (0: never) one comes `late` seconds after the
// last instead.
MarkerRun playMarked(double pace, int clipSeconds, double seconds, int lateEvery = 0, double late = 0) {
  MarkerRun run;
  PacedPlayer p(pace, {{"m.ogg", markedClip(clipSeconds)}});
  EXPECT_TRUE(p.ready()) << "no SDL audio device";
  if (!p.ready()) return run;
  VideoStream* stream = VideoStream::open("m.ogg", p.controller.get());
  EXPECT_TRUE(stream && stream->frameCount == 25 * clipSeconds);
  if (!stream) return run;
  p.controller->adopt(stream);
  MDL_Sound* sound = p.addSound(&stream->sound);
  int32_t lastFrame = -1;
  double lastTime = 0;
  for (int k = 0; p.clock.seconds() < seconds; ++k) {
    p.frame(lateEvery > 0 && k % lateEvery == lateEvery - 1 ? late : kFrame);
    const double now = p.clock.seconds();
    if (stream->time < lastTime) run.loops.push_back(now);
    if (stream->currentFrame != lastFrame && stream->currentFrame % 25 == 0)
      run.shown.push_back(now - (stream->time - stream->frameTime(stream->currentFrame)));
    lastFrame = stream->currentFrame;
    lastTime = stream->time;
  }
  for (int64_t j : onsets(p.left, 7000)) run.heard.push_back(p.heardAt(j));
  // Pictures whose sound would come after the capture's end are left out.
  const double end = p.heardAt(static_cast<int64_t>(p.left.size())) - p.lap() - 0.1;
  while (!run.shown.empty() && run.shown.back() > end) run.shown.pop_back();
  for (double h : run.heard) run.extra += h <= end + p.lap() + 0.05;
  run.extra -= static_cast<int>(run.shown.size());
  // Each marked picture with the nearest marker sound after the ring.
  for (double t : run.shown) {
    double best = 1e9;
    for (double h : run.heard)
      if (std::fabs(h - t - p.lap()) < std::fabs(best)) best = h - t - p.lap();
    if (std::fabs(best) > 0.5) {
      ++run.unheard;
      continue;
    }
    if (std::fabs(best) > std::fabs(run.worst)) run.worst = best;
  }
  sound->sample = nullptr;
  return run;
}

TEST(SoundPace, AStreamKeepsItsSoundOnItsPictureAndLoopsWhateverTheDevicesPace) {
  for (double pace : {0.0, 0.01, 0.1, -0.1}) {
    SCOPED_TRACE("device pace " + std::to_string(pace));
    const MarkerRun run = playMarked(pace, 3, 61);
    // Every marked picture of a minute, its sound heard with it.
    EXPECT_GE(run.shown.size(), 60u);
    EXPECT_EQ(run.unheard, 0);
    EXPECT_EQ(run.extra, 0);
    EXPECT_LE(std::fabs(run.worst), kPacket) << "the worst gap, less the ring";
    // The clip starts again each time its 3 s have run, within a frame.
    ASSERT_GE(run.loops.size(), 4u);
    EXPECT_LE(run.loops[3], 12 + 4 * kFrame + 1e-9);
    for (size_t i = 0; i < run.loops.size(); ++i) {
      const double since = run.loops[i] - (i > 0 ? run.loops[i - 1] : 0);
      EXPECT_GE(since, 3 - 1e-9) << "loop " << i;
      EXPECT_LE(since, 3 + kFrame + 1e-9) << "loop " << i;
    }
  }
}

TEST(SoundPace, AStreamWhoseSoundEndsFirstPlaysOnSilentAndLoopsAtItsLastPicture) {
  testmedia::TheoraSpec spec;
  spec.frames = 75;  // 3 s of pictures, 1 s of sound
  spec.audioChannels = 1;
  spec.audioRate = kRate;
  spec.audioSeconds = 1.0;
  PacedPlayer p(0, {{"s.ogg", testmedia::makeTheora(spec, [](int, int, int) {
                       return testmedia::YCbCr{90, 128, 128};
                     })}});
  ASSERT_TRUE(p.ready()) << "no SDL audio device";
  VideoStream* stream = VideoStream::open("s.ogg", p.controller.get());
  ASSERT_TRUE(stream && stream->frameCount == 75);
  p.controller->adopt(stream);
  MDL_Sound* sound = p.addSound(&stream->sound);
  std::vector<double> loops;
  double lastTime = 0;
  while (p.clock.seconds() < 7) {
    p.frame(kFrame);
    if (stream->time < lastTime) loops.push_back(p.clock.seconds());
    lastTime = stream->time;
  }
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_NEAR(loops[0], 3, kFrame + 1e-9);
  EXPECT_NEAR(loops[1], 6, 2 * kFrame + 1e-9);
  // The tone of its first second each time round, silence after it.
  const auto loudness = [&](double from, double to) {
    double most = 0;
    for (int64_t j = static_cast<int64_t>((from + p.lap()) * kRate); j < (to + p.lap()) * kRate; ++j)
      most = std::max(most, std::fabs(static_cast<double>(p.left[j])));
    return most;
  };
  EXPECT_GT(loudness(0.1, 0.9), 5000);
  EXPECT_EQ(loudness(1.1, 2.9), 0);
  EXPECT_GT(loudness(3.2, 3.9), 5000);
  sound->sample = nullptr;
}

TEST(SoundPace, LateFramesLeaveAStreamsSoundOnItsPicture) {
  // Ten minutes with a frame a lap and a half late every 20 s.
  const MarkerRun run = playMarked(0.0, 3, 600, 1200, 1.5 * kRingFrames / kRate);
  EXPECT_GE(run.shown.size(), 590u);
  EXPECT_EQ(run.unheard, 0);
  EXPECT_EQ(run.extra, 0);
  EXPECT_LE(std::fabs(run.worst), kPacket) << "the worst gap, less the ring";
}

// A sound no stretch of which repeats: every captured frame tells which
// sample it came from.
struct NoiseSample {
  explicit NoiseSample(int32_t length) {
    record.sampleRate = kRate;
    EXPECT_TRUE(record.channels.setSize(1));
    EXPECT_TRUE(record.channels[0].resize(length));
    uint32_t seed = 4321;
    for (int32_t i = 0; i < length; ++i) {
      seed = seed * 1664525u + 1013904223u;
      record.channels[0][i] = 0.05f + 0.9f * static_cast<float>(seed >> 8) / 16777216.0f;
    }
  }
  // The frame the mixer writes for sample i of a sound on the mike.
  int16_t heard(int64_t i) const { return static_cast<int16_t>(record.channels[0][i] * 0.5f * 32767.0f); }
  SoundRecord record;
};

// A player with such a sound of `seconds` on its mike.
struct NoisePlayer : PacedPlayer {
  NoisePlayer(double pace, int32_t seconds) : PacedPlayer(pace), noise(seconds * kRate) {
    sound = addSound(&noise.record);
  }
  ~NoisePlayer() { sound->sample = nullptr; }
  NoiseSample noise;
  MDL_Sound* sound = nullptr;
};

TEST(SoundPace, AFrameLaterThanTheRingReplaysNoneOfItAndTheSoundKeepsTheClock) {
  struct Case {
    double pace;
    double laps;  // how late the late frame is
  };
  for (const Case& c : {Case{0, 1.2}, Case{0, 1.8}, Case{0.1, 1.5}, Case{-0.1, 1.5}, Case{0, 1.0}, Case{-0.5, 1.3}}) {
    SCOPED_TRACE("pace " + std::to_string(c.pace) + ", " + std::to_string(c.laps) + " laps late");
    NoisePlayer p(c.pace, 20);
    ASSERT_TRUE(p.ready()) << "no SDL audio device";
    MDL_Sound* sound = p.sound;
    sound->autoDelete = false;
    // A second of frames, one late frame, another second.
    for (int k = 0; k < 60; ++k) p.frame(kFrame);
    const int64_t lateFrom = static_cast<int64_t>(p.left.size());
    p.frame(c.laps * kRingFrames / (kRate * (1 + c.pace)));
    const int64_t lateTo = static_cast<int64_t>(p.left.size());
    for (int k = 0; k < 60; ++k) p.frame(kFrame);
    // The sound has moved on by every frame the device took.
    EXPECT_EQ(sound->position, p.clock.frames());
    // Heard a ring after it was mixed, from its first sample on: all but
    // what the device played over from its ring before the late frame's
    // fill, and the span it held meanwhile.
    const int64_t chunk = static_cast<int64_t>(vsplat::soundDeviceChunkBytes() / 4);
    int64_t wrong = 0, firstWrong = -1, lastWrong = -1;
    for (int64_t j = kRingFrames; j < static_cast<int64_t>(p.left.size()); ++j) {
      if (p.left[j] == p.noise.heard(j - kRingFrames)) continue;
      ++wrong;
      if (firstWrong < 0) firstWrong = j;
      lastWrong = j;
    }
    EXPECT_LE(wrong, lateTo - lateFrom - kRingFrames + chunk);
    if (wrong > 0) {
      EXPECT_GE(firstWrong, lateFrom + kRingFrames) << "before the late frame";
      EXPECT_LT(lastWrong, lateTo + chunk) << "after the late frame's fill";
    }
    // Nothing the device played repeats a whole ring.
    int64_t run = 0, longest = 0;
    for (int64_t j = kRingFrames; j < static_cast<int64_t>(p.left.size()); ++j) {
      run = p.left[j] == p.left[j - kRingFrames] ? run + 1 : 0;
      if (run > longest) longest = run;
    }
    EXPECT_LT(longest, kRingFrames);
  }
}

TEST(SoundPace, TimeWhileTheOutputIsPausedIsNoLap) {
  // The menu loop pauses the output and holds the frames: the ring stands
  // still for a second of the clock, and the sound goes on from where it
  // stopped.
  NoisePlayer p(0, 10);
  ASSERT_TRUE(p.ready()) << "no SDL audio device";
  const MDL_Sound* sound = p.sound;
  for (int k = 0; k < 60; ++k) p.frame(kFrame);
  const int32_t before = sound->position;
  p.output->pause();
  const int64_t pausedFrom = p.clock.frames();
  p.clock.run(1.0);
  const int64_t paused = p.clock.frames() - pausedFrom;
  p.output->resume();
  p.frame(0);
  EXPECT_EQ(sound->position, before);
  for (int k = 0; k < 60; ++k) p.frame(kFrame);
  EXPECT_EQ(sound->position, p.clock.frames() - paused) << "the frames the device played";
}

TEST(SoundPace, ASoundPlaysForItsLengthOfTheDevicesTimeThroughLateFrames) {
  // A minute of sound, with a frame one and a half laps late every 2 s: it
  // ends when the device has played a minute of frames (and the ring before
  // it), not a lap later for each late frame.
  NoisePlayer p(0, 60);
  ASSERT_TRUE(p.ready()) << "no SDL audio device";
  int64_t endedAt = -1;
  for (int k = 0; endedAt < 0 && k < 100000; ++k) {
    p.frame(k % 120 == 119 ? 1.5 * kRingFrames / kRate : kFrame);
    if (p.sound->pendingDelete) endedAt = p.clock.frames();
  }
  ASSERT_GE(endedAt, 0);
  EXPECT_GE(endedAt, 60 * kRate);
  EXPECT_LT(endedAt, 60 * kRate + 2 * kRingFrames);
}

}  // namespace
