// The test backend of the DirectSound stand-in: held device pulls and
// failing calls (see platform/dsound_testing.h).
#ifndef _WIN32
#include <cmath>
#include <cstring>

#include "platform/dsound_seam.h"
#include "platform/dsound_testing.h"
#include "platform/seams.h"
#include "platform/win32.h"

namespace vsplat {

namespace {

class TestSeam final : public SoundDeviceHooks {
 public:
  bool fails(const char* call) const override { return failing && std::strcmp(failing, call) == 0; }
  DWORD cursorShift() const override { return skew; }
  bool holdsDevice() const override { return held; }

  bool held = false;
  const char* failing = nullptr;
  DWORD skew = 0;
};

// Changed only under the device lock, which the device thread holds while it
// asks the seam.
TestSeam g_seam;

}  // namespace

SoundDeviceHold::SoundDeviceHold() {
  SoundDeviceLock lock;
  g_seam.held = true;
  setSoundDeviceHooks(&g_seam);
}

SoundDeviceHold::~SoundDeviceHold() {
  SoundDeviceLock lock;
  g_seam.held = false;
}

std::vector<int16_t> SoundDeviceHold::pull(size_t bytes) {
  std::vector<int16_t> out((bytes - bytes % 4) / 2, 0);
  SoundDeviceLock lock;
  mixSoundDevice(reinterpret_cast<uint8_t*>(out.data()), out.size() * 2);
  return out;
}

SoundDeviceClock::SoundDeviceClock(double pace) : pace_(pace) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  start_ = now.QuadPart;
  pinPerformanceCounter(start_);
}

SoundDeviceClock::~SoundDeviceClock() { unpinPerformanceCounter(); }

std::vector<int16_t> SoundDeviceClock::run(double seconds) {
  std::vector<int16_t> played;
  const int64_t chunk = static_cast<int64_t>(soundDeviceChunkBytes() / 4);
  seconds_ += seconds;
  // The device plays 44100 frames a second of its own clock, and takes a
  // chunk once the one before has been played.
  const int64_t due = static_cast<int64_t>(std::floor(seconds_ * 44100.0 * (1.0 + pace_)));
  while (chunk > 0 && frames_ + chunk <= due) {
    std::vector<int16_t> out = hold_.pull(static_cast<size_t>(chunk) * 4);
    played.insert(played.end(), out.begin(), out.end());
    frames_ += chunk;
  }
  pinPerformanceCounter(start_ + static_cast<int64_t>(std::llround(seconds_ * 1e9)));
  return played;
}

SoundDeviceFault::SoundDeviceFault(const char* call, uint32_t skew) {
  SoundDeviceLock lock;
  g_seam.failing = skew ? nullptr : call;
  g_seam.skew = skew;
  setSoundDeviceHooks(&g_seam);
}

SoundDeviceFault::~SoundDeviceFault() {
  SoundDeviceLock lock;
  g_seam.failing = nullptr;
  g_seam.skew = 0;
}

}  // namespace vsplat
#endif
