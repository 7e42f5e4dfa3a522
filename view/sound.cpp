#include "view/sound.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "model/constants.h"
#include "model/sample.h"
#include "model/scene.h"
#include "model/sound.h"
#include "model/viewport.h"

namespace {

// Gain for one side: the pan share times the distance gain, kept within
// [0, 1] (NaN from degenerate positions counts as 0), then the volume.
float sideGain(double share, float g, double volume) {
  float v = static_cast<float>(share) * g;
  if (!(v > 0.0f)) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  return static_cast<float>(v * volume);
}

// Clipped, NaN as 0, else truncated toward zero; without branches, so that
// a run of them is computed four at a time.
int16_t toSample(float acc) {
  float v = acc * 32767.0f;
  v = v > 32767.0f ? 32767.0f : v;
  v = v < -32768.0f ? -32768.0f : v;
  v = v == v ? v : 0.0f;
  return static_cast<int16_t>(v);
}

// toSample over a run of count values. With SSE2, eight at a time: NaN
// made 0 first (min and max would keep a NaN's other operand), then
// clipped, truncated and packed; the same values as toSample's.
void toSamples(const float* acc, int32_t count, int16_t* out) {
  int32_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
  const __m128 scale = _mm_set1_ps(32767.0f), high = _mm_set1_ps(32767.0f), low = _mm_set1_ps(-32768.0f);
  for (; i + 8 <= count; i += 8) {
    __m128 a = _mm_mul_ps(_mm_loadu_ps(acc + i), scale);
    __m128 b = _mm_mul_ps(_mm_loadu_ps(acc + i + 4), scale);
    a = _mm_max_ps(_mm_min_ps(_mm_and_ps(a, _mm_cmpord_ps(a, a)), high), low);
    b = _mm_max_ps(_mm_min_ps(_mm_and_ps(b, _mm_cmpord_ps(b, b)), high), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b)));
  }
#endif
  for (; i < count; ++i) out[i] = toSample(acc[i]);
}

// One chunk's accumulator (left and right of each frame side by side) into
// 16-bit samples. When the two outputs are side by side too, as every
// output has them, the whole chunk is one straight run.
void convert(const float* acc, int32_t n, int16_t* left, int16_t* right) {
  if (right == left + 1) {
    toSamples(acc, 2 * n, left);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    left[2 * i] = toSample(acc[2 * i]);
    right[2 * i] = toSample(acc[2 * i + 1]);
  }
}

// The chunk's first voice stores into the accumulator instead of adding to
// it (0 + x is x): no pass to clear it first. Such a voice writes every
// frame of the chunk, 0 where it is silent, or none.
template <bool kFirst>
void put(float* acc, int32_t i, float s, float gl, float gr) {
  if (kFirst) {
    acc[2 * i] = s * gl;
    acc[2 * i + 1] = s * gr;
  } else {
    acc[2 * i] += s * gl;
    acc[2 * i + 1] += s * gr;
  }
}

// Gains times samples [from, from + n) of one channel.
template <bool kFirst>
void addRun(const float* src, int32_t n, float gl, float gr, float* acc) {
  for (int32_t i = 0; i < n; ++i) put<kFirst>(acc, i, src[i], gl, gr);
}

void silence(float* acc, int32_t n) { std::fill(acc, acc + 2 * n, 0.0f); }

// The fraction of a frame the play point lies past its whole position (the
// sound's own, or a stream's queue front), in 1 / outRate of a frame.
int64_t playRemainder(const MDL_Sound& sound, int64_t outRate) {
  const int64_t r = sound.sample->streaming ? sound.sample->playRemainder : sound.playRemainder;
  return r >= 0 && r < outRate ? r : 0;
}

// An ordinary sample read one channel at a time can be read straight from
// its channel array, with sampleAt's rules (wrapping when looping, 0 outside
// the channel). Streamed or paused records and summed channels are left to
// sampleAt: false. Otherwise *channel is the channel, or null when silent.
bool directChannel(const MDL_Sound& sound, const FloatArray** channel) {
  const SoundRecord& sample = *sound.sample;
  if (sample.streaming || sample.paused || sound.channel < 0) return false;
  *channel = nullptr;
  if (sound.channel < sample.channels.count && sample.channels[sound.channel].count > 0)
    *channel = &sample.channels[sound.channel];
  return true;
}

// At the output rate: whole runs of the channel. False when the chunk lies
// wholly outside a sound that does not loop (nothing written).
template <bool kFirst>
bool addRuns(const MDL_Sound& sound, const FloatArray& channel, int64_t first, int32_t frames, float gl, float gr,
             float* acc) {
  const int64_t length = channel.count;
  int64_t index = static_cast<int64_t>(sound.position) + first;
  int32_t done = 0;
  if (sound.looping) {
    index %= length;
    if (index < 0) index += length;
    while (done < frames) {
      int32_t run = static_cast<int32_t>(std::min<int64_t>(frames - done, length - index));
      addRun<kFirst>(channel.data + index, run, gl, gr, acc + 2 * done);
      done += run;
      index = 0;
    }
    return true;
  }
  if (index < 0) {
    if (-index >= frames) return false;
    done = static_cast<int32_t>(-index);  // silence before the start
    index = 0;
  }
  if (index >= length) return false;
  const int32_t run = static_cast<int32_t>(std::min<int64_t>(frames - done, length - index));
  if (kFirst) silence(acc, done);
  addRun<kFirst>(channel.data + index, run, gl, gr, acc + 2 * done);
  if (kFirst) silence(acc + 2 * (done + run), frames - done - run);
  return true;
}

// At another rate: frame i reads sample position + (remainder + (first +
// i) * rate) / outRate, the quotient kept as a running whole part and
// remainder instead of a division per frame (first and rate not negative).
template <bool kFirst>
void addResampled(const MDL_Sound& sound, const FloatArray& channel, int64_t first, int32_t frames, int64_t rate,
                  int64_t outRate, float gl, float gr, float* acc) {
  const int64_t length = channel.count;
  const float* data = channel.data;
  const int64_t step = rate / outRate, carry = rate % outRate;
  const int64_t start = first * rate + playRemainder(sound, outRate);
  int64_t remainder = start % outRate;
  int64_t index = static_cast<int64_t>(sound.position) + start / outRate;
  if (sound.looping) {
    index %= length;
    if (index < 0) index += length;
  }
  for (int32_t i = 0; i < frames; ++i) {
    float s = (index >= 0 && index < length) ? data[index] : 0.0f;
    put<kFirst>(acc, i, s, gl, gr);
    index += step;
    remainder += carry;
    if (remainder >= outRate) {
      remainder -= outRate;
      ++index;
    }
    if (sound.looping && index >= length) index %= length;
  }
}

// Adds one sound as heard by one mike into the chunk's accumulator (the
// first stores); an ordinary sound from `skipped` frames further on. False
// when nothing was written.
template <bool kFirst>
bool mixVoice(MDL_Sound& sound, const MDL_Mike& mike, const Vec3& mikePos, const Vec3& mikeX, int32_t first,
              int32_t skipped, int32_t frames, int32_t outRate, float* acc) {
  const SoundRecord* sample = sound.sample;
  if (!sample) return false;  // sampleAt gives 0 for every frame
  Vec3 d = sound.getWorld().position - mikePos;
  double d2 = dot3(d, d);
  double att = 1.0 + widen(0.1f) * d2;
  double dist = std::sqrt(d2);
  if (dist > 0.0) d = Vec3(d.x / dist, d.y / dist, d.z / dist);
  double p = dot3(d, mikeX);
  float g = static_cast<float>(mike.gain / att);
  float gl = sideGain(0.5 * (1.0 - p), g, sound.volume);
  float gr = sideGain(0.5 * (1.0 + p), g, sound.volume);

  const int64_t rate = sample->playRate();
  const int64_t at = sample->streaming ? first : int64_t{first} + skipped;
  const FloatArray* channel = nullptr;
  if (directChannel(sound, &channel)) {
    if (!channel) return false;
    if (rate == outRate) return addRuns<kFirst>(sound, *channel, at, frames, gl, gr, acc);
    if (rate > 0 && at >= 0 && outRate > 0) {
      addResampled<kFirst>(sound, *channel, at, frames, rate, outRate, gl, gr, acc);
      return true;
    }
  }
  // The general case, a sampleAt call per frame: the nearest earlier sample
  // frame, no interpolation; 64-bit so that a late first frame times a high
  // rate cannot overflow.
  const int64_t remainder = playRemainder(sound, outRate);
  for (int32_t i = 0; i < frames; ++i) {
    const int64_t frame = at + i;
    float s = sound.sampleAt(rate == outRate || rate <= 0 ? frame : (remainder + frame * rate) / outRate);
    put<kFirst>(acc, i, s, gl, gr);
  }
  return true;
}

}  // namespace

void VIEW_Sound::mixSounds(const PtrArray<Viewport>& viewports, int32_t frames, int32_t first, int16_t* left,
                           int16_t* right, int32_t skipped) {
  const int32_t outRate = getSampleRate();
  float acc[2 * kChunkFrames];
  while (frames > 0) {
    const int32_t n = frames < kChunkFrames ? frames : kChunkFrames;
    bool empty = true;
    for (const Viewport* vp : viewports) {
      MDL_Mike* mike = vp ? vp->mike : nullptr;
      if (!mike || !mike->scene() || !mike->on) continue;
      const RigidTransform& at = mike->getWorld();
      const Vec3 mikePos = at.position;
      const Vec3 mikeX = at.basis.X();
      for (MDL_Object* object : mike->scene()->sounds) {
        MDL_Sound* sound = static_cast<MDL_Sound*>(object);
        if (!sound || !(sound->volume > 0.0)) continue;
        if (empty)
          empty = !mixVoice<true>(*sound, *mike, mikePos, mikeX, first, skipped, n, outRate, acc);
        else
          mixVoice<false>(*sound, *mike, mikePos, mikeX, first, skipped, n, outRate, acc);
      }
    }
    if (empty) silence(acc, n);
    convert(acc, n, left, right);
    left += 2 * n;
    right += 2 * n;
    first += n;
    frames -= n;
  }
}
