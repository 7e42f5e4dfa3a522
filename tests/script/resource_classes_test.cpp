// The texture, font and sample classes: construction from package files,
// their methods, and deletion while objects still use the records.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "model/font_library.h"
#include "model/sound.h"
#include "script/lmp_font.h"
#include "script/lmp_sample.h"
#include "script/lmp_texture.h"
#include "script_harness.h"
#include "support/test_media.h"

using scripttest::kSceneAndNear;
using scripttest::Player;

namespace {

// Builds each package file once per process, on first use, through a function-local static: index
// 0 is the PNG, index 1 the stereo 22050 Hz Ogg and index 2 the packaged font's bytes. The tests
// below expect the PNG to read as 20 by 10 with alpha.
const std::string& media(int which) {
  static const std::string files[] = {
      testmedia::makePng({20, 10, 6, 8, false, false}),
      testmedia::makeOgg(2, 22050, 4000),
      testmedia::readFile(testmedia::kPackageFontPath),
  };
  return files[which];
}

// The font library is created before the player is made. "noise.ogg" is 3000 bytes of 'x' that
// cannot be decoded, and "empty.ttf" has zero length; the tests expect the first to give a silent
// sample and the second to be reported as not found.
Player* newPlayer() {
  MDL_createFontLibrary();
  return new Player({{"a.png", media(0)},
                     {"s.ogg", media(1)},
                     {"serif.ttf", media(2)},
                     {"Default.ttf", media(2)},
                     {"noise.ogg", std::string(3000, 'x')},
                     {"empty.ttf", ""}});
}

// setFilter stores 7 as given and reads it back unchanged, and FILTER_MIPMAP reads back as 3.
TEST(ResourceClasses, TexturesAreSniffedImageSourcesWithFilterAndAlphaFlags) {
  std::unique_ptr<Player> p(newPlayer());
  ASSERT_EQ(p->run(R"(
    t = newTexture('a.png')
    assert(tostring(t):find('^newTexture %(') and getmetatable(t) == newTexture)
    assert(t:getFilter() == FILTER_DEFAULT and t:getBinaryAlpha() == false)
    t:setFilter(7); t:setBinaryAlpha(true)  -- no range test on the filter
    assert(t:getFilter() == 7 and t:getBinaryAlpha() == true)
    m = newTexture('a.png', FILTER_MIPMAP); assert(m:getFilter() == 3))"),
            "");
  ImageSource* t = p->model<ImageSource>("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 20);
  EXPECT_EQ(t->height, 10);
  EXPECT_TRUE(t->hasAlpha);
  EXPECT_STREQ(t->name, "a.png");
  // Both textures are listed in the order they were made, t first and then m.
  ASSERT_EQ(p->controller->resources().imageSources.count, 2);
  EXPECT_EQ(p->controller->resources().imageSources[0], t);
  // Image-source ids go up by one with each texture: m was made right after t, so its id is t's id
  // plus one.
  EXPECT_EQ(p->model<ImageSource>("m")->id, t->id + 1);
  EXPECT_TRUE(p->controller->failures.empty());
}

TEST(ResourceClasses, SamplesDecodeAndFontsMakeFaces) {
  std::unique_ptr<Player> p(newPlayer());
  ASSERT_EQ(p->run("a = newSample('s.ogg'); n = newSample('noise.ogg'); f = newFont('serif.ttf'); "
                   "d = newFont('Default.ttf'); assert(getmetatable(a) == newSample and getmetatable(f) == newFont)"),
            "");
  SoundRecord* a = p->model<SoundRecord>("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->sampleRate, 22050);
  EXPECT_EQ(a->channels.count, 2);
  SoundRecord* n = p->model<SoundRecord>("n");  // undecodable: a silent sample
  ASSERT_NE(n, nullptr);
  // An undecodable file still gives a record, but it has a zero rate and no channels.
  EXPECT_EQ(n->sampleRate, 0);
  EXPECT_EQ(n->channels.count, 0);
  FontRecord* f = p->model<FontRecord>("f");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->face, nullptr);
  EXPECT_TRUE(f->owns);  // deflated in the package: a block of its own
  FontRecord* d = p->model<FontRecord>("d");
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->owns);  // the built-in face, whatever the file held
  EXPECT_STREQ(static_cast<FT_FaceRec_*>(d->face)->family_name, "DejaVu Sans");
  // Both fonts are listed, even though d does not own its face.
  EXPECT_EQ(p->controller->resources().fonts.count, 2);
  EXPECT_EQ(p->controller->resources().soundRecords.count, 2);
  EXPECT_TRUE(p->controller->failures.empty());
}

// Each case runs in a fresh player. The missing or empty file is reported once, the script keeps
// running, and calling delete or getFilter on the empty proxy raises nothing.
TEST(ResourceClasses, MissingFilesAreReportedAndStillGiveAProxy) {
  const scripttest::UsageCase cases[] = {
      {"t = newTexture('none.png'); assert(t:getFilter() == nil)", "File none.png not found"},
      {"f = newFont('none.ttf'); f:delete()", "File none.ttf not found"},
      {"f = newFont('empty.ttf')", "File empty.ttf not found"},
      {"a = newSample('none.ogg'); a:delete()", "File none.ogg not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::unique_ptr<Player> p(newPlayer());
    ASSERT_EQ(p->run(c.code), "");
    ASSERT_EQ(p->controller->failures.size(), 1u);
    const std::string& f = p->controller->failures[0];
    // The report starts with a chunk location that ends in "]:1: ", so the text after those five
    // characters is compared.
    EXPECT_EQ(f.substr(f.find("]:1: ") + 5), c.report);
  }
}

// Any extra argument to delete is reported once, yet the record is deleted anyway: the proxy loses
// its model and no record stays listed.
TEST(ResourceClasses, DeleteTakesNoArgumentsButDeletesAllTheSame) {
  const char* const cases[] = {"t = newTexture('a.png'); t:delete(1)", "t = newSample('s.ogg'); t:delete(t)",
                               "t = newFont('serif.ttf'); t:delete('x')"};
  for (const char* code : cases) {
    SCOPED_TRACE(code);
    std::unique_ptr<Player> p(newPlayer());
    ASSERT_EQ(p->run(code), "");
    ASSERT_EQ(p->controller->failures.size(), 1u);
    const std::string& f = p->controller->failures[0];
    EXPECT_EQ(f.substr(f.find("]:1: ") + 5), "Too much arguments, <> argument(s) expected");
    EXPECT_EQ(p->proxy("t")->model, nullptr);
    // Both lists are checked in every case; the kinds not made in a case leave their list at zero
    // anyway.
    EXPECT_EQ(p->controller->resources().soundRecords.count, 0);
    EXPECT_EQ(p->controller->resources().fonts.count, 0);
  }
}

TEST(ResourceClasses, DeletedRecordsLeaveTheirProxyAndWaitUntilTheControllerGoes) {
  std::unique_ptr<Player> p(newPlayer());
  ASSERT_EQ(p->run(std::string(kSceneAndNear) +
                   "a = newSample('s.ogg'); o = newSound(s, a); o2 = newSound(s, a); o2:setLooping(true)\n"
                   "t = newTexture('a.png'); f = newFont('serif.ttf')"),
            "");
  SoundRecord* sample = p->model<SoundRecord>("a");
  ImageSource* texture = p->model<ImageSource>("t");
  FontRecord* font = p->model<FontRecord>("f");
  MDL_Sound* sound = p->model<MDL_Sound>("o2");
  ASSERT_TRUE(sample && texture && font && sound);
  ASSERT_EQ(sound->sample, sample);
  ASSERT_EQ(p->run("a:delete(); t:delete(); f:delete(); a:delete(); f:delete(); t:delete()"), "");
  EXPECT_EQ(p->proxy("a")->model, nullptr);
  EXPECT_EQ(p->proxy("t")->model, nullptr);
  EXPECT_EQ(p->proxy("f")->model, nullptr);
  // Deleting clears the link in both directions: the proxy drops the record and the record drops
  // its proxy.
  EXPECT_FALSE(sample->proxy || texture->proxy || font->proxy);
  // Sounds lose the sample; the records themselves stay valid.
  EXPECT_EQ(sound->sample, nullptr);
  EXPECT_EQ(p->model<MDL_Sound>("o")->sample, nullptr);
  const CTRL_ResourceLists& r = p->controller->resources();
  EXPECT_EQ(r.soundRecords.count, 0);
  EXPECT_EQ(r.fonts.count, 0);
  // The sample and the font move to the retired set with their contents (face, channels) intact,
  // so pointers that sounds held before the delete still point at valid memory.
  EXPECT_TRUE(r.retired.holds(sample));
  EXPECT_TRUE(r.retired.holds(font));
  EXPECT_NE(font->face, nullptr);
  EXPECT_EQ(sample->channels.count, 2);
  // The texture goes when the renderer has dropped it (next drawn frame).
  EXPECT_TRUE(texture->releasePending);
  // The texture stays on its list, marked for release, until a frame is drawn.
  EXPECT_EQ(r.imageSources.count, 1);
  // Methods of a deleted record answer nothing and change nothing.
  ASSERT_EQ(p->run("assert(t:getFilter() == nil); t:setBinaryAlpha(true); assert(newSound(s, a):getTime() == 0)"), "");
  EXPECT_FALSE(texture->binaryAlpha);
  EXPECT_TRUE(p->controller->failures.empty());
}

// A proxy of the wrong class raises an error that names the class it expected; kSceneAndNear
// supplies the scene s.
TEST(ResourceClasses, ArgumentsOfOtherClassesRaise) {
  const LuaCase cases[] = {
      {"a texture method on a sample", "newTexture.getFilter(newSample('s.ogg'))", "newTexture"},
      {"a sample where a sound wants one", "newSound(s, newTexture('a.png'))", "newSample"},
  };
  for (const LuaCase& c : cases) {
    std::unique_ptr<Player> p(newPlayer());
    ASSERT_EQ(p->run(kSceneAndNear), "");
    expectCase(p->L, c);
  }
}

}  // namespace
