// The sound output: an abstract device fed once per frame, and the software
// mixer that renders every viewport's listener into 16-bit stereo.
#pragma once

#include <cstdint>

#include "model/ptr_array.h"

struct Viewport;

class VIEW_Sound {
 public:
  // The longest run mixed with one pair of accumulators.
  static constexpr int32_t kChunkFrames = 4800;

  virtual ~VIEW_Sound() = default;
  // Output frames per second.
  virtual int32_t getSampleRate() = 0;
  // Mixes up to the device's play position; the number of frames the sounds
  // move on by (those written, and those skipped after a late frame, see
  // skippedFrames), 0 when the device cannot be read, 2147483647 when there
  // is no device.
  virtual int32_t update(const PtrArray<Viewport>& viewports) = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  // The frame clock's reading in seconds, just before an update: an output
  // whose device tells its place only within its ring counts from it the
  // laps a late frame missed. Without it none are counted.
  virtual void setClock(double seconds) { (void)seconds; }
  // Of the frames the last update answered, those the device played from
  // what its ring already held (a frame later than the ring): ordinary
  // sounds were mixed that much further on; streams, which keep to their
  // pictures, were not.
  virtual int32_t skippedFrames() const { return 0; }

  // Renders frames output frames, the first of which is frame `first` of this
  // fill, for each viewport's mike; ordinary sounds are read `skipped` frames
  // further on (see skippedFrames). left and right address 16-bit samples 4
  // bytes apart (interleaved stereo).
  void mixSounds(const PtrArray<Viewport>& viewports, int32_t frames, int32_t first, int16_t* left, int16_t* right,
                 int32_t skipped = 0);
};
