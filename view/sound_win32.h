// The sound output over DirectSound: a looping 16384-byte ring refilled each
// frame up to the device's play cursor.
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "view/sound.h"

class VIEW_SoundWin32 : public VIEW_Sound {
 public:
  static constexpr int32_t kRingBytes = 16384;
  static constexpr int32_t kSilentFrames = 2147483647;

  // Opens the default device for the window. Any failure leaves a silent
  // output (no message): update then reports kSilentFrames.
  explicit VIEW_SoundWin32(HWND window);
  ~VIEW_SoundWin32() override;
  VIEW_SoundWin32(const VIEW_SoundWin32&) = delete;
  VIEW_SoundWin32& operator=(const VIEW_SoundWin32&) = delete;

  int32_t getSampleRate() override;
  int32_t update(const PtrArray<Viewport>& viewports) override;
  void pause() override;
  void resume() override;
  void setClock(double seconds) override;
  int32_t skippedFrames() const override { return skipped_; }

  bool hasBuffer() const { return secondary_ != nullptr; }
  int32_t writeOffset() const { return writeOffset_; }

 private:
  LPDIRECTSOUND device_ = nullptr;
  DSCAPS caps_;
  LPDIRECTSOUNDBUFFER primary_ = nullptr;
  LPDIRECTSOUNDBUFFER secondary_ = nullptr;
  int32_t ringBytes_ = kRingBytes;
  DSBUFFERDESC primaryDesc_;
  DSBUFFERDESC secondaryDesc_;
  WAVEFORMATEX readBack_;
  WAVEFORMATEX wanted_;
  int32_t writeOffset_ = 0;

  // The cursors tell the device's place only within the ring; the frame
  // clock tells how many whole laps a late frame let it run besides, at the
  // pace the device keeps against that clock (learnt as it plays).
  double clock_ = 0;  // given for the coming update
  bool clockGiven_ = false;
  double lastClock_ = 0;  // at the last update, when known
  bool lastClockKnown_ = false;
  bool paused_ = false;
  DWORD lastPlay_ = 0;  // the play cursor at the last update
  double paceFrames_ = 0, paceSeconds_ = 0;
  int32_t skipped_ = 0;

  bool open(HWND window);
  void dropSecondary();
  // Whole laps the device ran besides `moved` frames in `elapsed` seconds:
  // 0 unless the pace is known and the count is plain.
  int64_t missedLaps(double elapsed, int64_t moved);
  int32_t fill(const PtrArray<Viewport>& viewports, DWORD offset, DWORD bytes, int32_t skipped);
};
