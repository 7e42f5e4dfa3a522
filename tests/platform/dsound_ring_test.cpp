// The DirectSound stand-in: creation, formats and the looping ring's cursors.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/dsound_testing.h"
#include "platform/win32.h"

namespace {

// A non-null window handle: SetCooperativeLevel refuses a null one, as the device test checks.
HWND fakeWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234)); }

// Keeps the derived fields consistent with the arguments. For the defaults, nBlockAlign = 2 * 16 /
// 8 = 4 bytes per frame and nAvgBytesPerSec = 44100 * 4 = 176400. The creation cases vary one
// argument at a time to see which formats are refused.
WAVEFORMATEX pcm(DWORD rate = 44100, WORD channels = 2, WORD bits = 16) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// 16384 bytes are 4096 stereo 16-bit frames of 4 bytes, which is why the playback test wraps frame
// numbers modulo 4096.
const DWORD kRing = 16384;

// A device at priority level with one secondary ring of kRing bytes.
struct Ring {
  // Both stay null when creation fails. Tests check buf with ASSERT_NE before use, and the
  // destructor releases only what was obtained.
  LPDIRECTSOUND ds = nullptr;
  LPDIRECTSOUNDBUFFER buf = nullptr;

  // The results of SetCooperativeLevel and CreateSoundBuffer are left to the callers' check on
  // buf, since a refused creation writes null into it. Ring(4096) gives a ring of 1024 frames.
  explicit Ring(DWORD bytes = kRing) {
    if (FAILED(DirectSoundCreate(nullptr, &ds, nullptr))) return;
    ds->SetCooperativeLevel(fakeWindow(), DSSCL_PRIORITY);
    WAVEFORMATEX f = pcm();
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = &f;
    ds->CreateSoundBuffer(&d, &buf, nullptr);
  }
  ~Ring() {
    if (buf) buf->Release();
    if (ds) ds->Release();
  }
  // An ASSERT inside a void helper returns only from the helper, so on failure the calling test
  // goes on with p and w as they were.
  void cursors(DWORD& p, DWORD& w) const { ASSERT_EQ(DS_OK, buf->GetCurrentPosition(&p, &w)); }
  // Fills the whole ring with frame numbers: left = index, right = -index.
  void fillWithFrameNumbers() {
    LPVOID p1, p2;
    DWORD n1, n2;
    // DSBLOCK_ENTIREBUFFER ignores the offset and size and hands out the whole ring as the first
    // span. Only p1 and n1 are filled.
    ASSERT_EQ(DS_OK, buf->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER));
    int16_t* s = static_cast<int16_t*>(p1);
    // n1 / 4 frames: 4096 for kRing, so every index up to 4095 and its negation fit in int16_t.
    for (DWORD i = 0; i < n1 / 4; ++i) {
      s[2 * i] = static_cast<int16_t>(i);
      s[2 * i + 1] = static_cast<int16_t>(-static_cast<int>(i));
    }
    ASSERT_EQ(DS_OK, buf->Unlock(p1, n1, p2, n2));
  }
};

TEST(DirectSoundDevice, CreatesThePlayersBuffersAndRefusesWhatItCannotPlay) {
  LPDIRECTSOUND ds = nullptr;
  ASSERT_EQ(DS_OK, DirectSoundCreate(nullptr, &ds, nullptr));
  ASSERT_NE(nullptr, ds);
  // These are the Win32 layouts. 18 bytes is also the count GetFormat reports as written.
  EXPECT_EQ(96u, sizeof(DSCAPS));
  EXPECT_EQ(18u, sizeof(WAVEFORMATEX));

  DSCAPS caps{};
  // GetCaps checks dwSize before anything else, so a zeroed structure is refused.
  EXPECT_EQ(DSERR_INVALIDPARAM, ds->GetCaps(&caps)) << "size field not set";
  caps.dwSize = sizeof caps;
  EXPECT_EQ(DS_OK, ds->GetCaps(&caps));

  EXPECT_TRUE(FAILED(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY)));
  EXPECT_EQ(DS_OK, ds->SetCooperativeLevel(fakeWindow(), DSSCL_PRIORITY));

  DSBUFFERDESC pd{};
  pd.dwSize = sizeof pd;
  pd.dwFlags = 0x10001;
  LPDIRECTSOUNDBUFFER primary = nullptr;
  ASSERT_EQ(DS_OK, ds->CreateSoundBuffer(&pd, &primary, nullptr));
  WAVEFORMATEX want = pcm();
  EXPECT_EQ(DS_OK, primary->SetFormat(&want));
  WAVEFORMATEX got{};
  DWORD written = 0;
  EXPECT_EQ(DS_OK, primary->GetFormat(&got, sizeof got, &written));
  EXPECT_EQ(18u, written);
  EXPECT_EQ(0, std::memcmp(&want, &got, sizeof got));
  WAVEFORMATEX mono = pcm(44100, 1);
  // A mono format is refused with DSERR_BADFORMAT rather than converted.
  EXPECT_EQ(DSERR_BADFORMAT, primary->SetFormat(&mono));

  // Every accepted case must give a 16384-byte ring. 16386 bytes round down to 4096 whole 4-byte
  // frames. 0 and 2 bytes hold no whole frame, so creation is refused, as are 22050 Hz, mono and
  // 8-bit formats.
  struct Case {
    DWORD flags, bytes;
    WAVEFORMATEX format;
    bool ok;
  } cases[] = {
      {0x18080, 16384, pcm(), true},
      {0x18080, 16386, pcm(), true},  // rounded down to whole frames
      {0x18080, 16384, pcm(22050), false},
      {0x18080, 16384, pcm(44100, 1), false},
      {0x18080, 16384, pcm(44100, 2, 8), false},
      {0x18080, 0, pcm(), false},
      {0x18080, 2, pcm(), false},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX f = c.format;
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = c.flags;
    d.dwBufferBytes = c.bytes;
    d.lpwfxFormat = &f;
    // b starts non-null so that the failure branch proves creation writes null, rather than
    // leaving the out parameter untouched.
    LPDIRECTSOUNDBUFFER b = reinterpret_cast<LPDIRECTSOUNDBUFFER>(1);
    HRESULT hr = ds->CreateSoundBuffer(&d, &b, nullptr);
    EXPECT_EQ(c.ok, SUCCEEDED(hr)) << c.bytes << " bytes, " << f.nSamplesPerSec << " Hz, " << f.nChannels << " ch, "
                                   << f.wBitsPerSample << " bits";
    if (SUCCEEDED(hr)) {
      LPVOID p1, p2;
      DWORD n1, n2;
      ASSERT_EQ(DS_OK, b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER));
      // For the 16386-byte case this shows the ring really holds 16384 bytes.
      EXPECT_EQ(16384u, n1);
      b->Unlock(p1, n1, p2, n2);
      b->Release();
    } else {
      EXPECT_EQ(nullptr, b);
    }
  }
  primary->Release();
  // The device object lives on while a buffer holds it.
  EXPECT_TRUE(vsplat::soundDeviceOpen());
  ds->Release();
  // Releasing the device object is what closes the output.
  EXPECT_FALSE(vsplat::soundDeviceOpen());
}

TEST(DirectSoundRing, LockHandsOutTwoSpansWhenTheRangeWraps) {
  Ring r;
  ASSERT_NE(nullptr, r.buf);
  struct Case {
    DWORD offset, bytes, n1, n2;
  } cases[] = {
      {0, 16384, 16384, 0},
      {16000, 1000, 384, 616},
      {16380, 8, 4, 4},
      {100, 16284, 16284, 0},
  };
  LPVOID base, unused;
  DWORD all, none;
  // An entire-buffer lock records the ring's base address, against which each span's pointers are
  // checked.
  ASSERT_EQ(DS_OK, r.buf->Lock(0, 0, &base, &all, &unused, &none, DSBLOCK_ENTIREBUFFER));
  r.buf->Unlock(base, all, unused, none);
  for (const Case& c : cases) {
    LPVOID p1, p2;
    DWORD n1, n2;
    ASSERT_EQ(DS_OK, r.buf->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, 0));
    EXPECT_EQ(static_cast<uint8_t*>(base) + c.offset, p1);
    EXPECT_EQ(c.n1, n1);
    EXPECT_EQ(c.n2, n2);
    EXPECT_EQ(c.n2 ? base : nullptr, p2);
    EXPECT_EQ(DS_OK, r.buf->Unlock(p1, n1, p2, n2));
  }
  LPVOID p1, p2;
  DWORD n1, n2;
  // Offset 16384 is one past the last byte, and 16388 bytes exceed the ring's size.
  EXPECT_EQ(DSERR_INVALIDPARAM, r.buf->Lock(16384, 4, &p1, &n1, &p2, &n2, 0));
  EXPECT_EQ(DSERR_INVALIDPARAM, r.buf->Lock(0, 16388, &p1, &n1, &p2, &n2, 0));
  // 16000 + 1000 runs past 16384, so Unlock refuses the span as given, even though Lock would
  // split it.
  EXPECT_EQ(DSERR_INVALIDPARAM, r.buf->Unlock(static_cast<uint8_t*>(base) + 16000, 1000, 0, 0))
      << "a span running past the ring's end";
}

TEST(DirectSoundRing, TheDeviceOwnsTheSpanFromPlayToWriteCursorAndPlaysItInOrder) {
  Ring r;
  ASSERT_NE(nullptr, r.buf);
  r.fillWithFrameNumbers();
  vsplat::SoundDeviceHold hold;
  // pull's argument is in bytes: 2048 bytes come back as 1024 int16_t samples, or 512 frames.
  const DWORD chunk = 2048;

  DWORD p, w;
  r.cursors(p, w);
  EXPECT_EQ(0u, p);
  EXPECT_EQ(0u, w) << "a stopped buffer has no span of the device's";

  ASSERT_EQ(DS_OK, r.buf->Play(0, 0, DSBPLAY_LOOPING));
  DWORD status = 0;
  r.buf->GetStatus(&status);
  EXPECT_EQ(static_cast<DWORD>(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), status);
  r.cursors(p, w);
  EXPECT_EQ(0u, p);
  EXPECT_GT(w, p) << "the write cursor is strictly ahead while playing";
  EXPECT_EQ(0u, w % 4);

  // Pull past the ring's end: the output is the ring in order, wrapping.
  int expected = 0;
  // Ten pulls of 2048 bytes are 20480 bytes, more than the 16384-byte ring. After pull k the play
  // cursor is (k + 1) * 2048 mod 16384: 0 after k = 7 and 4096 after k = 9. The write cursor stays
  // one chunk ahead.
  for (int k = 0; k < 10; ++k) {
    std::vector<int16_t> out = hold.pull(chunk);
    ASSERT_EQ(chunk / 2, out.size());
    for (size_t i = 0; i < out.size() / 2; ++i, ++expected) {
      int frame = expected % 4096;
      ASSERT_EQ(frame, out[2 * i]) << "pull " << k;
      ASSERT_EQ(-frame, out[2 * i + 1]) << "pull " << k;
    }
    r.cursors(p, w);
    EXPECT_EQ((k + 1) * chunk % kRing, p);
    EXPECT_EQ((p + chunk) % kRing, w) << "the next pull is claimed";
  }

  // Stop keeps the position; playing again resumes from it.
  ASSERT_EQ(DS_OK, r.buf->Stop());
  // A stopped buffer contributes nothing, so the device pulls silence and both cursors stay at the
  // stop position.
  std::vector<int16_t> silent = hold.pull(chunk);
  EXPECT_EQ(std::vector<int16_t>(chunk / 2, 0), silent);
  DWORD p2, w2;
  r.cursors(p2, w2);
  EXPECT_EQ(p, p2);
  EXPECT_EQ(p, w2);
  r.buf->Play(0, 0, DSBPLAY_LOOPING);
  std::vector<int16_t> out = hold.pull(4);
  // The cursor is in bytes and the left sample holds the frame number. With p = 4096 after ten
  // pulls, the first frame heard is 4096 / 4 = 1024.
  EXPECT_EQ(static_cast<int>(p / 4), out[0]);
}

TEST(DirectSoundRing, ANonLoopingBufferStopsAtItsEnd) {
  Ring r(4096);
  ASSERT_NE(nullptr, r.buf);
  r.fillWithFrameNumbers();
  vsplat::SoundDeviceHold hold;
  r.buf->Play(0, 0, 0);
  // 6000 bytes are 1500 frames, but the 4096-byte ring holds only frames 0 to 1023. Frames 1024 to
  // 1499, including the last at index 2 * 1499, are silence.
  std::vector<int16_t> out = hold.pull(6000);
  EXPECT_EQ(1023, out[2 * 1023]);
  EXPECT_EQ(0, out[2 * 1024]) << "nothing after the end";
  EXPECT_EQ(0, out[2 * 1499]);
  DWORD status = 1;
  r.buf->GetStatus(&status);
  // Reaching the end clears both the playing and looping bits. The status starts at 1 so that a
  // zero proves GetStatus wrote it.
  EXPECT_EQ(0u, status);
}

TEST(DirectSoundRing, TwoDeviceObjectsShareTheOutputAndSaturate) {
  // The language switch opens a second player before the first is gone.
  Ring a, b;
  ASSERT_NE(nullptr, a.buf);
  ASSERT_NE(nullptr, b.buf);
  for (Ring* r : {&a, &b}) {
    LPVOID p1, p2;
    DWORD n1, n2;
    ASSERT_EQ(DS_OK, r->buf->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER));
    int16_t* s = static_cast<int16_t*>(p1);
    // n1 / 2 samples, alternating left 20000 and right -30000.
    for (DWORD i = 0; i < n1 / 2; ++i) s[i] = (i % 2) ? -30000 : 20000;
    r->buf->Unlock(p1, n1, p2, n2);
  }
  vsplat::SoundDeviceHold hold;
  a.buf->Play(0, 0, DSBPLAY_LOOPING);
  b.buf->Play(0, 0, DSBPLAY_LOOPING);
  std::vector<int16_t> out = hold.pull(8);
  // The two rings are summed and clamped: 20000 + 20000 = 40000 saturates to 32767, and -30000 * 2
  // = -60000 to -32768.
  EXPECT_EQ(32767, out[0]);
  EXPECT_EQ(-32768, out[1]);
  b.buf->Stop();
  out = hold.pull(8);
  // With b stopped, only a's samples reach the output, unchanged.
  EXPECT_EQ(20000, out[0]);
  EXPECT_EQ(-30000, out[1]);
}

TEST(DirectSoundRing, TheDeviceThreadMovesTheCursorsInWholeFrames) {
  Ring r;
  ASSERT_NE(nullptr, r.buf);
  ASSERT_EQ(DS_OK, r.buf->Play(0, 0, DSBPLAY_LOOPING));
  DWORD p0, w0;
  r.cursors(p0, w0);
  DWORD p = p0;
  EXPECT_NE(p0, w0);
  // A minute at the most: a busy machine may keep the device thread waiting.
  auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int moves = 0;
  // Nothing here pulls, so only the device's own thread can move the play cursor. Each sample of
  // the cursors must be frame-aligned, with the write cursor distinct. The loop ends after three
  // observed moves or at the deadline.
  while (moves < 3 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    DWORD np, nw;
    r.cursors(np, nw);
    ASSERT_EQ(0u, np % 4);
    ASSERT_EQ(0u, nw % 4);
    ASSERT_NE(np, nw) << "write cursor ahead while playing";
    if (np != p) ++moves;
    p = np;
  }
  EXPECT_EQ(3, moves) << "the SDL device never pulled from the ring";
}

}  // namespace
