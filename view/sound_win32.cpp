#include "view/sound_win32.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A count of laps is taken when the clock's estimate lies within a quarter
// of a lap of it; otherwise the cursors alone are believed.
constexpr double kSureLaps = 0.25;
// The device's pace is used once learnt over this much of the clock; past
// twice this span, older intervals count for half.
constexpr double kPaceLearnt = 0.25;
constexpr double kPaceSpan = 4.0;
// Longer intervals teach nothing of the pace (a device held up, a machine
// asleep); paces beyond 4 times the rate or below a quarter are not taken.
constexpr double kLongestLesson = 1.0;
constexpr double kPaceRange = 4.0;
// The most frames one update moves the sounds on by.
constexpr int64_t kMostTaken = int64_t{1} << 30;

}  // namespace

VIEW_SoundWin32::VIEW_SoundWin32(HWND window) {
  std::memset(&caps_, 0, sizeof caps_);
  caps_.dwSize = sizeof caps_;
  std::memset(&primaryDesc_, 0, sizeof primaryDesc_);
  std::memset(&secondaryDesc_, 0, sizeof secondaryDesc_);
  std::memset(&readBack_, 0, sizeof readBack_);
  std::memset(&wanted_, 0, sizeof wanted_);
  wanted_.wFormatTag = WAVE_FORMAT_PCM;
  wanted_.nChannels = 2;
  wanted_.nSamplesPerSec = 44100;
  wanted_.nAvgBytesPerSec = 176400;
  wanted_.nBlockAlign = 4;
  wanted_.wBitsPerSample = 16;
  if (!open(window)) dropSecondary();
}

// Each step runs only when the previous one succeeded.
bool VIEW_SoundWin32::open(HWND window) {
  if (FAILED(DirectSoundCreate(nullptr, &device_, nullptr))) {
    device_ = nullptr;
    return false;
  }
  if (FAILED(device_->GetCaps(&caps_))) return false;
  if (FAILED(device_->SetCooperativeLevel(window, DSSCL_PRIORITY))) return false;

  primaryDesc_.dwSize = sizeof primaryDesc_;
  primaryDesc_.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_GETCURRENTPOSITION2;
  if (FAILED(device_->CreateSoundBuffer(&primaryDesc_, &primary_, nullptr))) {
    primary_ = nullptr;
    return false;
  }
  if (FAILED(primary_->SetFormat(&wanted_))) return false;
  if (FAILED(primary_->GetFormat(&readBack_, sizeof readBack_, nullptr))) return false;

  secondaryDesc_.dwSize = sizeof secondaryDesc_;
  secondaryDesc_.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;
  secondaryDesc_.dwBufferBytes = static_cast<DWORD>(ringBytes_);
  secondaryDesc_.lpwfxFormat = &wanted_;
  if (FAILED(device_->CreateSoundBuffer(&secondaryDesc_, &secondary_, nullptr))) {
    secondary_ = nullptr;
    return false;
  }

  LPVOID p1 = nullptr, p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (FAILED(secondary_->Lock(0, static_cast<DWORD>(ringBytes_), &p1, &n1, &p2, &n2, 0))) return false;
  if (p1) std::memset(p1, 0, n1);
  if (p2) std::memset(p2, 0, n2);
  secondary_->Unlock(p1, n1, p2, n2);
  return SUCCEEDED(secondary_->Play(0, 0, DSBPLAY_LOOPING));
}

// A ring that is not playing would answer 0 frames forever and hold every
// sound still; without it update reports the silent answer instead.
void VIEW_SoundWin32::dropSecondary() {
  if (!secondary_) return;
  secondary_->Stop();
  secondary_->Release();
  secondary_ = nullptr;
}

VIEW_SoundWin32::~VIEW_SoundWin32() {
  dropSecondary();
  if (primary_) primary_->Release();
  if (device_) device_->Release();
}

int32_t VIEW_SoundWin32::getSampleRate() { return static_cast<int32_t>(wanted_.nSamplesPerSec); }

// While stopped the device does not move: the time spent so is no lap,
// and tells nothing of its pace.
void VIEW_SoundWin32::pause() {
  if (secondary_) secondary_->Stop();
  paused_ = true;
}

void VIEW_SoundWin32::resume() {
  if (secondary_) secondary_->Play(0, 0, DSBPLAY_LOOPING);
  paused_ = false;
  lastClockKnown_ = false;
}

void VIEW_SoundWin32::setClock(double seconds) {
  clock_ = seconds;
  clockGiven_ = true;
}

int64_t VIEW_SoundWin32::missedLaps(double elapsed, int64_t moved) {
  if (!(elapsed > 0)) return 0;
  const double nominal = getSampleRate();
  const double lap = ringBytes_ / 4;
  const bool learnt = paceSeconds_ >= kPaceLearnt;
  const double pace =
      learnt ? std::min(std::max(paceFrames_ / paceSeconds_, nominal / kPaceRange), nominal * kPaceRange) : nominal;
  const double predicted = elapsed * pace;
  const double laps = std::max(0.0, std::floor((predicted - static_cast<double>(moved)) / lap + 0.5));
  const double taken = static_cast<double>(moved) + laps * lap;
  if (!(std::fabs(predicted - taken) < kSureLaps * lap)) return 0;
  if (elapsed <= kLongestLesson) {
    paceFrames_ += taken;
    paceSeconds_ += elapsed;
    if (paceSeconds_ > 2 * kPaceSpan) {
      paceFrames_ /= 2;
      paceSeconds_ /= 2;
    }
  }
  return learnt ? static_cast<int64_t>(std::min(laps, static_cast<double>(kMostTaken))) : 0;
}

int32_t VIEW_SoundWin32::fill(const PtrArray<Viewport>& viewports, DWORD offset, DWORD bytes, int32_t skipped) {
  LPVOID p1 = nullptr, p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (FAILED(secondary_->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0))) return 0;
  const int32_t frames1 = p1 ? static_cast<int32_t>(n1 / 4) : 0;
  const int32_t frames2 = p2 ? static_cast<int32_t>(n2 / 4) : 0;
  if (frames1 > 0) {
    int16_t* out = static_cast<int16_t*>(p1);
    mixSounds(viewports, frames1, 0, out, out + 1, skipped);
  }
  if (frames2 > 0) {
    int16_t* out = static_cast<int16_t*>(p2);
    mixSounds(viewports, frames2, frames1, out, out + 1, skipped);
  }
  const int32_t frames = frames1 + frames2;
  const DWORD ring = static_cast<DWORD>(ringBytes_);
  writeOffset_ = static_cast<int32_t>((offset + static_cast<DWORD>(frames) * 4) % ring);
  secondary_->Unlock(p1, static_cast<DWORD>(frames1) * 4, p2, static_cast<DWORD>(frames2) * 4);
  return frames;
}

int32_t VIEW_SoundWin32::update(const PtrArray<Viewport>& viewports) {
  skipped_ = 0;
  const bool timed = clockGiven_;
  clockGiven_ = false;
  if (!secondary_) return kSilentFrames;
  DWORD play = 0, write = 0;
  const DWORD ring = static_cast<DWORD>(ringBytes_);
  if (FAILED(secondary_->GetCurrentPosition(&play, &write)) || play >= ring || write >= ring) {
    lastClockKnown_ = false;
    return 0;
  }
  // Whole frames only: a cursor inside a frame would shift the channels.
  play -= play % 4;
  write -= write % 4;
  const int64_t moved = ((play + ring - lastPlay_) % ring) / 4;
  const int64_t laps = timed && lastClockKnown_ && !paused_ ? missedLaps(clock_ - lastClock_, moved) : 0;
  lastPlay_ = play;
  lastClock_ = clock_;
  lastClockKnown_ = timed && !paused_;
  if (laps > 0 && write != play) {
    // A frame later than the ring: the device played all that was written
    // and ran on over what it had played before. Everything but the span it
    // owns now is stale, so all of it is written again, with the sounds
    // where the device's time has brought them.
    const int64_t taken = std::min(moved + laps * (ring / 4), kMostTaken);
    const DWORD bytes = (play + ring - write) % ring;
    const int32_t written = fill(viewports, write, bytes, static_cast<int32_t>(taken - bytes / 4));
    if (written == 0) return 0;
    skipped_ = static_cast<int32_t>(taken - written);
    return static_cast<int32_t>(taken);
  }
  DWORD offset = static_cast<DWORD>(writeOffset_);
  // The device has not moved since the last fill: nothing to write.
  if (offset == play) return 0;
  // The device has run past the offset into the span it owns: what lay
  // there is already playing, so continue at the write cursor.
  DWORD owned = (write + ring - play) % ring;
  DWORD ahead = (offset + ring - play) % ring;
  if (ahead > 0 && ahead < owned) offset = write;
  DWORD bytes = (play + ring - offset) % ring;
  if (bytes == 0) return 0;
  return fill(viewports, offset, bytes, 0);
}
