/*
 * Tests that loading an Ogg Vorbis member through the controller gives a SoundRecord held in the
 * controller's resources, with one float array per channel that matches the tones signal the test
 * encoder wrote. The cases cover a missing member against bytes that do not decode, streams cut
 * short or overwritten, chained streams whose links differ in channel count or rate, the ceiling
 * on how many samples a sound holds and its log line, the MemoryStream read and seek callbacks,
 * and destroy being safe to call twice. rmsError measures each decoded channel against the
 * expected signal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "controller/ctrl_generic.h"
#include "controller/sound_source.h"
#include "model/object.h"
#include "platform/testing.h"
#include "support/test_media.h"
#include "support/test_package.h"

namespace {

// Root-mean-square difference between the decoded channel and the signal
// that was encoded.
double rmsError(const FloatArray& decoded, int channel, int rate) {
  // The expected signal is rebuilt at the record's rate, so the channel index and the sample index
  // pick the same value the encoder was given.
  testmedia::Signal signal = testmedia::tones(rate);
  double sum = 0;
  for (int32_t i = 0; i < decoded.count; ++i) {
    const double d = decoded[i] - signal(channel, i);
    sum += d * d;
  }
  // An empty channel scores 1.0 instead of dividing by zero, so it fails every check below that
  // asks for less than 0.03.
  return decoded.count ? std::sqrt(sum / decoded.count) : 1.0;
}

TEST(SoundSource, MonoAndStereoAtTwoRatesDecodeToTheirChannels) {
  struct Case {
    int channels, rate;
    int64_t frames;
  } cases[] = {{1, 22050, 11025}, {2, 44100, 30000}, {2, 22050, 5000}, {1, 44100, 44100}};
  for (const Case& c : cases) {
    // Each case is packed both ways openMembers offers through its store flag, so decoding is
    // checked on either member layout.
    for (bool store : {false, true}) {
      auto ctrl = testpkg::openMembers({{"s.ogg", testmedia::makeOgg(c.channels, c.rate, c.frames)}}, store);
      ASSERT_NE(ctrl->package(), nullptr);
      SoundRecord* sound = ctrl->loadSound("s.ogg");
      ASSERT_NE(sound, nullptr);
      ASSERT_EQ(ctrl->resources().soundRecords.count, 1);
      EXPECT_EQ(ctrl->resources().soundRecords[0], sound);
      EXPECT_STREQ(sound->name, "s.ogg");
      EXPECT_EQ(sound->sampleRate, c.rate);
      ASSERT_EQ(sound->channels.count, c.channels);
      // A sound loaded from a package member is decoded in full up front, so it is neither
      // streaming nor paused.
      EXPECT_FALSE(sound->streaming || sound->paused);
      for (int ch = 0; ch < c.channels; ++ch) {
        EXPECT_EQ(sound->channels[ch].count, c.frames) << c.channels << " " << c.rate << " ch " << ch;
        EXPECT_LT(rmsError(sound->channels[ch], ch, c.rate), 0.03) << c.channels << " " << c.rate << " ch " << ch;
      }
      // A good file must leave the controller's failure list empty.
      EXPECT_TRUE(ctrl->failures.empty());
    }
  }
}

TEST(SoundSource, AMissingFileIsNullAndBytesThatAreNoOggAreASilentRecord) {
  const std::string ogg = testmedia::makeOgg(2, 44100, 20000);
  // Four members that are not usable Ogg: one byte repeated, nothing at all, only the first 100
  // bytes of a real file, and a font file.
  auto ctrl = testpkg::openMembers({{"noise.ogg", std::string(5000, '\x5A')},
                                    {"empty.ogg", ""},
                                    {"headers-cut.ogg", ogg.substr(0, 100)},
                                    {"font.ogg", testmedia::readFile(testmedia::kPackageFontPath)}});
  ASSERT_NE(ctrl->package(), nullptr);
  // A name the package lacks gives null and registers no record, as the count of 0 on the next
  // line shows.
  EXPECT_EQ(ctrl->loadSound("missing.ogg"), nullptr);
  EXPECT_EQ(ctrl->resources().soundRecords.count, 0);
  for (const char* name : {"noise.ogg", "empty.ogg", "headers-cut.ogg", "font.ogg"}) {
    SoundRecord* sound = ctrl->loadSound(name);
    ASSERT_NE(sound, nullptr) << name;
    EXPECT_EQ(sound->sampleRate, 0) << name;
    EXPECT_EQ(sound->channels.count, 0) << name;
    EXPECT_EQ(sound->frameCount(), 0) << name;
  }
  // Each undecodable member still got a silent record of its own, hence 4.
  EXPECT_EQ(ctrl->resources().soundRecords.count, 4);
}

TEST(SoundSource, DamagedStreamsDecodeWhatTheyCanWithChannelsOfOneLength) {
  const int64_t frames = 5 * 44100;  // long enough to span many pages
  const std::string ogg = testmedia::makeOgg(2, 44100, frames);
  std::string damaged = ogg;  // bytes of the audio overwritten
  // 300 bytes from the middle of the file are overwritten with the low byte of i * 131.
  for (size_t i = ogg.size() / 2; i < ogg.size() / 2 + 300; ++i) damaged[i] = static_cast<char>(i * 131);
  std::string lyingPage = ogg;  // a page header claiming more segments than follow
  // The search for the capture pattern starts at the midpoint, so the page altered below lies in
  // the audio and not in the headers.
  const size_t page = ogg.find("OggS", ogg.size() / 2);
  ASSERT_NE(page, std::string::npos);
  // Byte 26 of an Ogg page header is its segment count; 0xFF claims 255 segments, more than the
  // page holds.
  lyingPage[page + 26] = '\xFF';
  auto ctrl = testpkg::openMembers(
      {{"half.ogg", ogg.substr(0, ogg.size() * 3 / 4)}, {"damaged.ogg", damaged}, {"lying.ogg", lyingPage}});
  for (const char* name : {"half.ogg", "damaged.ogg", "lying.ogg"}) {
    SoundRecord* sound = ctrl->loadSound(name);
    ASSERT_NE(sound, nullptr) << name;
    EXPECT_EQ(sound->sampleRate, 44100) << name;
    ASSERT_EQ(sound->channels.count, 2) << name;
    EXPECT_EQ(sound->channels[0].count, sound->channels[1].count) << name;
    EXPECT_GT(sound->channels[0].count, 0) << name;
    // Decoding may run a little past the frames encoded, so up to 4096 extra frames are allowed;
    // the two channels must still match in length.
    EXPECT_LE(sound->channels[0].count, frames + 4096) << name;
  }
}

TEST(SoundSource, AChainedStreamNeverFillsChannelsTheRecordLacks) {
  // However vorbisfile presents the links, the record keeps the channel
  // count it opened with and leaves out a link with another: a stereo block
  // is never written into a mono record.
  const std::string mono = testmedia::makeOgg(1, 22050, 8000);
  const std::string stereo = testmedia::makeOgg(2, 22050, 9000);
  auto ctrl = testpkg::openMembers({{"chain.ogg", mono + stereo}, {"reverse.ogg", stereo + mono}});
  for (const char* name : {"chain.ogg", "reverse.ogg"}) {
    SoundRecord* chain = ctrl->loadSound(name);
    ASSERT_NE(chain, nullptr);
    for (int32_t c = 0; c < chain->channels.count; ++c) {
      EXPECT_EQ(chain->channels[c].count, chain->channels[0].count) << name;
      // Neither link is longer than 9000 frames, so a record that held both links would fail this
      // bound.
      EXPECT_LE(chain->channels[c].count, 9000) << name;
    }
  }
}

TEST(SoundSource, MemoryStreamReadsAndSeeksStayInsideTheBytes) {
  static const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  MemoryStream m;
  m.bytes = bytes;
  m.size = 10;
  uint8_t out[16] = {};
  // memRead returns bytes, not items: 2 bytes times 3 gives 6, and the position moves to 6.
  EXPECT_EQ(memRead(out, 2, 3, &m), 6u);
  EXPECT_EQ(memTell(&m), 6);
  // Only 4 of the 10 bytes remain, so 4 come back, and out[3] holds the last byte, 9.
  EXPECT_EQ(memRead(out, 1, 100, &m), 4u);
  EXPECT_EQ(out[3], 9);
  EXPECT_EQ(memRead(out, 1, 1, &m), 0u);
  memSeek(&m, 0, 0);
  EXPECT_EQ(memRead(out, SIZE_MAX / 2, 4, &m), 10u);  // a product past size_t reads what is left
  struct Seek {
    int64_t offset;
    int whence;
    int64_t at;
  } seeks[] = {{3, 0, 3},   {2, 1, 5},          {-1, 2, 9},        {-50, 1, 0},
               {50, 0, 10}, {INT64_MAX, 1, 10}, {INT64_MIN, 2, 0}, {INT64_MIN, 1, 0}};
  for (const Seek& s : seeks) {
    // Positions clamp to [0, 10] and memSeek still returns 0; for example INT64_MAX from position
    // 10 stays at 10 without overflowing.
    EXPECT_EQ(memSeek(&m, s.offset, s.whence), 0);
    EXPECT_EQ(memTell(&m), s.at) << s.offset << " " << s.whence;
  }
  EXPECT_EQ(memClose(&m), 1);
}

TEST(SoundSource, DestroyEmptiesTheRecordOnce) {
  auto ctrl = testpkg::openMembers({{"s.ogg", testmedia::makeOgg(2, 22050, 3000)}});
  SoundRecord* sound = ctrl->loadSound("s.ogg");
  ASSERT_EQ(sound->channels.count, 2);
  // destroy frees the name and the channels and leaves them null and zero, which lets a second
  // call do nothing.
  sound->destroy();
  EXPECT_EQ(sound->name, nullptr);
  EXPECT_EQ(sound->channels.count, 0);
  sound->destroy();  // and again when the controller frees it
}

}  // namespace

namespace {

TEST(SoundSource, AChainedLinkAtAnotherRateIsLeftOutAndSaysSo) {
  // 22050 Hz, then 44100 Hz, then 22050 Hz again: the record plays at the
  // first link's rate, so the middle link is left out (it would play at
  // twice its speed) and the last one follows the first.
  const std::string first = testmedia::makeOgg(1, 22050, 8000);
  const std::string other = testmedia::makeOgg(1, 44100, 30000);
  const std::string last = testmedia::makeOgg(1, 22050, 6000);
  // DebugCapture collects the debug log lines written while it exists, for the checks against
  // log.text().
  vsplat::DebugCapture log;
  auto ctrl = testpkg::openMembers({{"chain.ogg", first + other + last}, {"same.ogg", first + last}});
  SoundRecord* chain = ctrl->loadSound("chain.ogg");
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->sampleRate, 22050);
  ASSERT_EQ(chain->channels.count, 1);
  // 8000 frames from the first link plus 6000 from the last; the 30000 frames at 44100 Hz are
  // dropped.
  ASSERT_EQ(chain->frameCount(), 8000 + 6000) << log.text();
  // The tone runs on from each link's own start.
  const testmedia::Signal tone = testmedia::tones(22050);
  for (int i = 100; i < 1000; ++i) {
    ASSERT_NEAR(chain->channels[0][i], tone(0, i), 0.05) << i;
    // The second kept link is compared with the tone from its own sample 0, because each link was
    // encoded from the start of the signal.
    ASSERT_NEAR(chain->channels[0][8000 + i], tone(0, i), 0.05) << 8000 + i;
  }
  EXPECT_NE(log.text().find("Sound chain.ogg: link 1 of the chain (44100 Hz, 1 channels) left out: the sound plays at "
                            "22050 Hz with 1 channels"),
            std::string::npos)
      << log.text();
  // Links at one rate play on one after the other, sized once.
  log.clear();
  SoundRecord* same = ctrl->loadSound("same.ogg");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->frameCount(), 14000);
  // The capacity is exactly 14000, so the arrays were sized for both links together and not grown
  // link by link.
  EXPECT_EQ(same->channels[0].capacity, 14000);
  EXPECT_EQ(log.text(), "");
}

}  // namespace

namespace {

TEST(SoundSource, ASoundLongerThanASoundHoldsIsCutAndSaysHowMuchWasKept) {
  // The ceiling lowered to 30000 samples: 15000 frames of stereo.
  struct Case {
    const char* name;
    int64_t frames;
    const char* line;  // "" for none
  } cases[] = {
      {"long.ogg", 44100, "Sound long.ogg: only its first 0.34 s of 1.00 s kept (15000 frames of 2 channels): a sound "
                          "holds at most 30000 samples"},
      {"exact.ogg", 15000, ""},
      {"short.ogg", 9000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ogg = testmedia::makeOgg(2, 44100, c.frames);
    vsplat::DebugCapture log;
    SoundRecord record;
    // The name is set by hand because the truncation message quotes it.
    record.name = MDL_copyString(c.name);
    // The fourth argument lowers the sample ceiling to 30000, which for two channels allows 15000
    // frames: 15000 / 44100 is 0.34 s of a 1.00 s sound.
    CTRL_decodeVorbis(&record, reinterpret_cast<const uint8_t*>(ogg.data()), static_cast<int32_t>(ogg.size()), 30000);
    ASSERT_EQ(record.channels.count, 2);
    EXPECT_EQ(record.frameCount(), std::min<int64_t>(c.frames, 15000));
    EXPECT_EQ(record.channels[1].count, record.frameCount());
    EXPECT_LT(rmsError(record.channels[0], 0, 44100), 0.03);
    // A message ends with a newline; exact.ogg fills the ceiling exactly and short.ogg stays under
    // it, so neither logs anything.
    EXPECT_EQ(log.text(), *c.line ? std::string(c.line) + "\n" : "");
  }
}

}  // namespace
