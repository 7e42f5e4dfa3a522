// The overlay classes (text, image, polyline) and the locator: constructors,
// getters against setters, the layout and aspect ratio behind the centres,
// the point list rules, and the usage errors.
#include <gtest/gtest.h>

#include <memory>

#include "model/font_library.h"
#include "model/image.h"
#include "model/material.h"
#include "model/polyline.h"
#include "model/scene.h"
#include "model/text.h"
#include "script_harness.h"
#include "support/test_media.h"

using scripttest::kSceneAndNear;
using scripttest::Player;

namespace {

// The font library is created before each Player is built, on every call. The text cases need it
// to give new texts a default font and to load serif.ttf.
Player* newPlayer() {
  MDL_createFontLibrary();
  // Static, so the PNG is encoded once and shared by every player this file makes. The image cases
  // expect an aspect ratio of 0.5 from this picture.
  static const std::string wide = testmedia::makePng({200, 100, 6, 8, false, false});
  // The package font is registered under the name serif.ttf, so a script's newFont('serif.ttf')
  // loads these bytes.
  static const std::string font = testmedia::readFile(testmedia::kPackageFontPath);
  // The caller owns the returned Player. runCases and the single tests hold it in a unique_ptr.
  return new Player({{"wide.png", wide}, {"serif.ttf", font}});
}

// Lua helper that is true only when all four channels of colour c are near the given values. It
// calls near, so it has to be appended after kSceneAndNear, which defines near.
const char kColors[] = R"(
  function cnear(c, r, g, b, a) return near(c:r(), r) and near(c:g(), g) and near(c:b(), b) and near(c:a(), a) end
)";

// Each case in a fresh player with the package media, a scene and cnear.
template <size_t N>
void runCases(const LuaCase (&cases)[N]) {
  // Each case gets a fresh player, so objects made or fonts deleted in one case cannot change the
  // outcome of the next.
  for (const LuaCase& c : cases) {
    std::unique_ptr<Player> p(newPlayer());
    // An empty string from run means the prelude raised no error. Because this is an ASSERT inside
    // a void helper, a failure here returns from runCases and skips every remaining case.
    ASSERT_EQ(p->run(std::string(kSceneAndNear) + kColors), "");
    // Cases whose third field is nullptr are meant to run cleanly. The others carry the text
    // expected in the failure.
    expectCase(p->L, c);
    // The case name is streamed so a stray controller failure points to the case that caused it.
    EXPECT_TRUE(p->controller->failures.empty()) << c.name;
  }
}

// The bounding box is read as {minX, minY, maxX, maxY}, as the centre check (d[1] + d[3]) / 2
// shows. A new text has size 1, tab size 8, opaque black text on a fully transparent background,
// and an all-zero box. setText(12) stores the number as the string '12'. Doubling the size doubles
// the box corners. Under a parent, the text reports the parent's global position and a zero local
// centre. The last three cases each expect a report that mentions newFont.
const LuaCase kTextCases[] = {
    {"a new text has the defaults, the default font and an empty box", R"(
      local t = newText(s)
      assert(t:getType() == OBJECT_TEXT and tostring(t):find('^newText %(') and getmetatable(t) == newText)
      assert(t:getText() == nil and t:getSize() == 1 and t:getTabSize() == 8)
      assert(cnear(t:getColor(), 0, 0, 0, 1) and cnear(t:getBackgroundColor(), 0, 0, 0, 0))
      assert(getmetatable(t:getFont()) == newFont and rawequal(t:getFont(), t:getFont()))
      local b = t:getBoundingBox()
      assert(#b == 4 and b[1] == 0 and b[2] == 0 and b[3] == 0 and b[4] == 0)
      assert(vnear(t:getCenter(), 0, 0, 0)))",
     nullptr},
    {"setters store", R"(
      local t = newText(s)
      t:setSize(2); t:setTabSize(4); t:setColor(color(1, 0, 0, 0.5)); t:setBackgroundColor(color(0, 0, 1, 1))
      assert(t:getSize() == 2 and t:getTabSize() == 4)
      assert(cnear(t:getColor(), 1, 0, 0, 0.5) and cnear(t:getBackgroundColor(), 0, 0, 1, 1))
      t:setText(12); assert(t:getText() == '12'))",
     nullptr},
    {"a text is laid out: its box grows with the text and the size", R"(
      local t = newText(s)
      t:setText('Hi')
      local b = t:getBoundingBox()
      assert(b[3] > b[1] and b[4] > b[2])
      t:setText('Hi Hi'); local w = t:getBoundingBox()
      assert(w[3] > b[3])
      t:setSize(2); local d = t:getBoundingBox()
      assert(near(d[3], 2 * w[3]) and near(d[4], 2 * w[4]))
      local c = t:getCenter(REF_SELF)
      assert(vnear(c, (d[1] + d[3]) / 2, (d[2] + d[4]) / 2, 0)))",
     nullptr},
    {"under a parent the text takes its place and joins its children", R"(
      local p = newObject(s); p:setPosition(v3(1, 2, 3))
      local t = newText(p)
      assert(rawequal(t:getParent(), p) and vnear(t:getPosition(), 1, 2, 3) and rawequal(p:getChild(), t))
      assert(vnear(t:getCenter(), 1, 2, 3) and vnear(t:getCenter(REF_LOCAL), 0, 0, 0)))",
     nullptr},
    {"a font argument must be a font", "newText(s):setFont(newObject(s))", "newFont"},
    {"setFont without an argument", "newText(s):setFont()", "newFont"},
    {"a deleted font's proxy is refused", "local f = newFont('serif.ttf'); f:delete(); newText(s):setFont(f)",
     "newFont"},
};

TEST(TextClass, Cases) { runCases(kTextCases); }

// Checks getCenter against a box set by hand, so the numbers do not depend on the font's metrics.
TEST(TextClass, CenterOfAKnownBoxInEachFrame) {
  std::unique_ptr<Player> p(newPlayer());
  ASSERT_EQ(p->run(std::string(kSceneAndNear) + "t = newText(s); t:setPosition(v3(10, 0, 0))"), "");
  // model<T> fetches the native object behind the Lua global t. The ASSERT_NE guards the writes
  // that follow.
  MDL_Text* text = p->model<MDL_Text>("t");
  ASSERT_NE(text, nullptr);
  // The dirty flag is cleared before the extents are written. The getters then read these exact
  // values instead of laying the text out again, which the exact b[3] == 3 check relies on.
  text->extentDirty = false;
  text->extentMinX = 0, text->extentMinY = -0.2, text->extentMaxX = 3, text->extentMaxY = 0.8;
  // Worked numbers: the self-frame centre is ((0 + 3) / 2, (-0.2 + 0.8) / 2) = (1.5, 0.3). The
  // global centre adds the position's x of 10, giving 11.5. getCenter with no argument matches
  // REF_GLOBAL.
  ASSERT_EQ(p->run(R"(
    assert(vnear(t:getCenter(REF_SELF), 1.5, 0.3, 0))
    assert(vnear(t:getCenter(REF_GLOBAL), 11.5, 0.3, 0) and vnear(t:getCenter(), 11.5, 0.3, 0))
    local b = t:getBoundingBox(); assert(b[1] == 0 and near(b[2], -0.2) and b[3] == 3 and near(b[4], 0.8)))"),
            "");
  EXPECT_TRUE(p->controller->failures.empty());
}

// setSize, setTabSize and setFont must mark the layout dirty and zero the extent. setColor and
// setBackgroundColor must leave it alone.
TEST(TextClass, SettersOtherThanColoursClearTheLayout) {
  std::unique_ptr<Player> p(newPlayer());
  ASSERT_EQ(p->run(std::string(kSceneAndNear) + "t = newText(s); t:setText('Hello')"), "");
  MDL_Text* text = p->model<MDL_Text>("t");
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->extentDirty);  // setText lays out at once
  EXPECT_GT(text->extentMaxX, 0);
  const char* setters[] = {"t:setSize(3)", "t:setTabSize(2)", "t:setFont(newFont('serif.ttf'))"};
  for (const char* setter : setters) {
    // The layout is recomputed before each setter. Without this, the flag would already be true
    // after the first setter, and the later checks would prove nothing about their own setter.
    text->computeExtent();
    ASSERT_EQ(p->run(setter), "");
    EXPECT_TRUE(text->extentDirty) << setter;
    EXPECT_EQ(text->extentMaxX, 0) << setter;
  }
  // A fresh layout before the colour setters lets EXPECT_FALSE show that they do not dirty it.
  text->computeExtent();
  ASSERT_EQ(p->run("t:setColor(color(1, 1, 1, 1)); t:setBackgroundColor(color(1, 1, 1, 1))"), "");
  EXPECT_FALSE(text->extentDirty);
  EXPECT_TRUE(p->controller->failures.empty());
}

TEST(TextClass, ADeletedFontFallsBackToTheDefaultFont) {
  std::unique_ptr<Player> p(newPlayer());
  // t uses the loaded font f, while u keeps the default font, so the two can be compared after f
  // is deleted.
  ASSERT_EQ(
      p->run(std::string(kSceneAndNear) + "f = newFont('serif.ttf'); t = newText(s); t:setFont(f); u = newText(s)\n"
                                          "t:setText('Hi'); u:setText('Hi')"),
      "");
  MDL_Text* text = p->model<MDL_Text>("t");
  ASSERT_NE(text, nullptr);
  // The text's font pointer is the same record that the global f wraps.
  ASSERT_EQ(text->font, p->model<FontRecord>("f"));
  // After the delete, t hands out the very proxy u returns for the default font.
  ASSERT_EQ(p->run("f:delete(); assert(t:getFont() and rawequal(t:getFont(), u:getFont()))"), "");
  // The text is moved onto the controller's default font and marked for a new layout.
  EXPECT_EQ(text->font, p->controller->defaultFont());
  EXPECT_TRUE(text->extentDirty);
  // u never used f, and it still points at the default font.
  EXPECT_EQ(p->model<MDL_Text>("u")->font, p->controller->defaultFont());
  // Deleting the default font's proxy leaves the texts on it.
  ASSERT_EQ(p->run("t:getFont():delete(); assert(t:getFont() and u:getFont())"), "");
  // Deleting the default font's proxy does not move t off the default font.
  EXPECT_EQ(text->font, p->controller->defaultFont());
  EXPECT_TRUE(p->controller->failures.empty());
}

TEST(TextClass, UsageErrorsAreReported) {
  // Each pair holds a script and the report it should produce. The scripts keep running after the
  // report, so the asserts show that methods on a text that failed to build return nil. A
  // reference id of 4 is rejected as invalid.
  const scripttest::UsageCase cases[] = {
      {"t = newText(); assert(t:getText() == nil and t:getSize() == nil)", "Too many arguments creating a newText"},
      {"t = newText(s, s); assert(t:getSize() == nil)", "Too many arguments creating a newText"},
      {"assert(newText(s):getCenter(4) == nil)", "Invalid reference ID"},
      {"newText(s):setSize('x')", "Invalid type (string) for argument #1, <N> type argument(s) expected"},
  };
  scripttest::expectUsageReports(cases, kSceneAndNear);
  // A separate player with no media checks that the failed construction adds nothing to the
  // scene's overlays.
  Player p({});
  // pcall catches the error, so run still returns an empty string.
  ASSERT_EQ(p.run(std::string(kSceneAndNear) + "pcall(newText, s, s)"), "");
  EXPECT_EQ(p.model<Scene>("s")->overlays.count, 0);  // no text made
}

// A new image has no colour, material or texture, an aspect ratio of 1, and a self-frame centre of
// (0.5, 0.5). With wide.png the aspect ratio is 0.5, so the centre becomes (0.5, 0.25). Moving the
// image to (1, 1) moves its global centre to (1.5, 1.25). A texture, setColor or setOwnMaterial
// gives the image a material, and the texture cases default the colour to white. Under a parent,
// an image reports the parent's position. The parent's getChild returns the image only in the
// textured case, which is the only one that checks it.
const LuaCase kImageCases[] = {
    {"a new image has no looks and spans a unit square", R"(
      local i = newImage(s)
      assert(i:getType() == OBJECT_IMAGE and tostring(i):find('^newImage %(') and getmetatable(i) == newImage)
      assert(i:getColor() == nil and i:getMaterial() == nil and i:getTexture() == nil)
      assert(i:getAspectRatio() == 1 and vnear(i:getCenter(REF_SELF), 0.5, 0.5, 0)))",
     nullptr},
    {"a textured image takes its picture's aspect ratio", R"(
      local tex = newTexture('wide.png')
      local i = newImage(s, tex)
      assert(rawequal(i:getTexture(), tex) and cnear(i:getColor(), 1, 1, 1, 1))
      assert(i:getAspectRatio() == 0.5 and vnear(i:getCenter(REF_SELF), 0.5, 0.25, 0))
      i:setPosition(v3(1, 1, 0)); assert(vnear(i:getCenter(), 1.5, 1.25, 0)))",
     nullptr},
    {"setTexture and setColor give the image its own material", R"(
      local i = newImage(s); i:setTexture(newTexture('wide.png'))
      assert(i:getAspectRatio() == 0.5 and getmetatable(i:getMaterial()) == newMaterial)
      local j = newImage(s); j:setColor(color(0, 1, 0, 0.5))
      assert(cnear(j:getColor(), 0, 1, 0, 0.5) and j:getTexture() == nil)
      local k = newImage(s); k:setOwnMaterial(); assert(k:getMaterial() and cnear(k:getColor(), 1, 1, 1, 1)))",
     nullptr},
    {"setTexture replaces the last layer's texture", R"(
      local a, b = newTexture('wide.png'), newTexture('wide.png')
      local i = newImage(s, a); i:setTexture(b)
      assert(rawequal(i:getTexture(), b)))",
     nullptr},
    {"under a parent without a texture the image takes its place", R"(
      local p = newObject(s); p:setPosition(v3(1, 2, 3))
      local i = newImage(p)
      assert(rawequal(i:getParent(), p) and vnear(i:getPosition(), 1, 2, 3)))",
     nullptr},
    {"under a parent with a texture the image joins its children", R"(
      local p = newObject(s)
      local i = newImage(p, newTexture('wide.png'))
      assert(rawequal(i:getParent(), p) and rawequal(p:getChild(), i)))",
     nullptr},
    {"a texture argument must be a texture", "newImage(s, newObject(s))", "newTexture"},
    {"setTexture needs a texture", "newImage(s):setTexture(nil)", "newTexture"},
};

TEST(ImageClass, Cases) { runCases(kImageCases); }

// A number where a texture belongs makes newImage fail without leaving an overlay in the scene.
TEST(ImageClass, AWrongTextureLeavesNoImage) {
  Player p({});
  ASSERT_EQ(p.run(std::string(kSceneAndNear) + "ok = pcall(newImage, s, 3)"), "");
  // global returns the Lua value as text, so the false that pcall returns arrives as the string
  // "false".
  ASSERT_EQ(p.global("ok"), "false");
  EXPECT_EQ(p.model<Scene>("s")->overlays.count, 0);
}

// A new polyline has a thickness within 1e-8 of 0.01, is closed, and has no points or colours.
// addPoints drops only a point equal to the current last one. (0,0),(0,0),(1,0) keeps 2 points,
// and then (1,0),(1,1) adds only (1,1), for 3. getPoint counts from 1 and gives nil outside
// 1..count. Worked distanceToPoint with thickness 0.5 on the segment (0,0)-(2,0): the point (1,2)
// gives 2 - 0.5 = 1.5, (1,0) gives 0 - 0.5 = -0.5, and (3,0) gives 1 - 0.5 = 0.5. setColor() with
// no argument leaves the stored colour readable. Passing a source polyline gives back a proxy with
// no model.
const LuaCase kPolylineCases[] = {
    {"a new polyline has the defaults", R"(
      local l = newPolyline(s)
      assert(l:getType() == OBJECT_POLYLINE and tostring(l):find('^newPolyline %(') and getmetatable(l) == newPolyline)
      assert(math.abs(l:getThickness() - 0.01) < 1e-8 and l:getClosed() == true)
      assert(l:getPointsCount() == 0 and l:getFillColor() == nil and l:getColor() == nil and l:getMaterial() == nil))",
     nullptr},
    {"addPoints skips a point equal to the last one", R"(
      local l = newPolyline(s)
      l:addPoints({v2(0, 0), v2(0, 0), v2(1, 0)})
      assert(l:getPointsCount() == 2)
      local q = l:getPoint(2); assert(q:x() == 1 and q:y() == 0)
      l:addPoints({v2(1, 0), v2(1, 1)}); assert(l:getPointsCount() == 3)
      assert(l:getPoint(0) == nil and l:getPoint(4) == nil))",
     nullptr},
    {"setPoints replaces, an empty table leaves none, clear drops them", R"(
      local l = newPolyline(s)
      l:addPoints({v2(0, 0), v2(1, 0)})
      l:setPoints({v2(5, 5)}); assert(l:getPointsCount() == 1 and l:getPoint(1):x() == 5)
      l:setPoints({}); assert(l:getPointsCount() == 0)
      l:addPoints({v2(0, 0), v2(1, 0)}); l:clear(); assert(l:getPointsCount() == 0))",
     nullptr},
    {"fill colour on and off", R"(
      local l = newPolyline(s)
      l:setFillColor(color(1, 0, 0, 1)); assert(cnear(l:getFillColor(), 1, 0, 0, 1))
      l:setFillColor(); assert(l:getFillColor() == nil))",
     nullptr},
    {"outline colour, texture and material", R"(
      local l = newPolyline(s)
      l:setColor(color(0, 0, 1, 1)); assert(cnear(l:getColor(), 0, 0, 1, 1) and getmetatable(l:getMaterial()) == newMaterial)
      l:setColor(); assert(cnear(l:getColor(), 0, 0, 1, 1))
      local m = newPolyline(s); m:setTexture(newTexture('wide.png')); assert(cnear(m:getColor(), 1, 1, 1, 1)))",
     nullptr},
    {"thickness, closed and the distance to a point", R"(
      local l = newPolyline(s)
      l:setThickness(0.5); l:setClosed(false)
      assert(l:getThickness() == 0.5 and l:getClosed() == false)
      l:addPoints({v2(0, 0), v2(2, 0)})
      assert(near(l:distanceToPoint(v2(1, 2)), 1.5) and near(l:distanceToPoint(v2(1, 0)), -0.5))
      assert(near(l:distanceToPoint(v2(3, 0)), 0.5)))",
     nullptr},
    {"polylines are not copied: the proxy has no model", R"(
      local l = newPolyline(s); l:addPoints({v2(0, 0), v2(1, 1)})
      local c = newPolyline(s, l)
      assert(getmetatable(c) == newPolyline and c:getPointsCount() == nil and l:getPointsCount() == 2))",
     nullptr},
    {"a source must be a polyline", "newPolyline(s, newObject(s))", "newPolyline"},
    {"distanceToPoint needs a v2", "newPolyline(s):distanceToPoint(v3(0, 0, 0))", "v2"},
};

TEST(PolylineClass, Cases) { runCases(kPolylineCases); }

// Each step lists which of the two cached shapes the call should dirty. Thickness and closedness
// touch only the outline, while any change to the points touches both the fill and the outline.
TEST(PolylineClass, SettersMarkTheShapesDirtyAndSetColorNilHidesTheOutline) {
  Player p({});
  ASSERT_EQ(p.run(std::string(kSceneAndNear) + "l = newPolyline(s)"), "");
  MDL_Polyline* line = p.model<MDL_Polyline>("l");
  ASSERT_NE(line, nullptr);
  struct Step {
    const char* code;
    bool fill, outline;
  } steps[] = {
      {"l:setThickness(0.1)", false, true},
      {"l:setClosed(false)", false, true},
      {"l:addPoints({v2(0, 0), v2(1, 0)})", true, true},
      {"l:setPoints({v2(0, 0)})", true, true},
      {"l:clear()", true, true},
  };
  for (const Step& s : steps) {
    // Both flags are cleared before each step, so the expectations reflect only that step's call.
    line->fillDirty = line->outlineDirty = false;
    ASSERT_EQ(p.run(s.code), "");
    EXPECT_EQ(line->fillDirty, s.fill) << s.code;
    EXPECT_EQ(line->outlineDirty, s.outline) << s.code;
  }
  // setColor(nil) turns the outline off without creating a material for the polyline.
  ASSERT_EQ(p.run("l:setColor(nil)"), "");
  EXPECT_FALSE(line->outlined);
  EXPECT_EQ(line->material, nullptr);  // nothing else changes
  // A real colour creates the material and stores the red channel as its diffuse red.
  ASSERT_EQ(p.run("l:setColor(color(1, 0, 0, 1))"), "");
  ASSERT_NE(line->material, nullptr);
  EXPECT_EQ(line->material->diffuse.r, 1);
  EXPECT_TRUE(p.controller->failures.empty());
}

TEST(PolylineClass, UsageErrorsAreReported) {
  // The two calls with {} as the first argument show what is rejected: a bare v2, an extra table
  // and a missing table. In the mixed table, both 5 and the v3 are reported and skipped. Only
  // (0,0) and (1,1) are kept, which gives the count of 2. A string where getPoint expects an
  // integer is reported as a type error.
  const scripttest::UsageCase cases[] = {
      {"newPolyline(s):addPoints(v2(1, 1))", "Wrong argument, Table of 2D vector argument expected"},
      {"newPolyline(s):addPoints({}, {})", "Wrong argument, Table of 2D vector argument expected"},
      {"newPolyline(s):setPoints()", "Wrong argument, Table of 2D vector argument expected"},
      // A wrong element is reported and skipped; the later ones are taken.
      {"l = newPolyline(s); l:addPoints({v2(0, 0), 5, v3(1, 1, 1), v2(1, 1)}); assert(l:getPointsCount() == 2)",
       "Wrong element in table, 2D vector element expected", 2},
      {"newPolyline(s):getPoint('x')", "Invalid type (string) for argument #1, <I> type argument(s) expected"},
  };
  scripttest::expectUsageReports(cases, kSceneAndNear);
}

// A new locator reports its type and stores a position. newLocator(p, l) makes a new object under
// p instead of returning l. Under a parent, a locator takes the parent's position and becomes its
// child. Passing a non-locator source is expected to report newLocator.
const LuaCase kLocatorCases[] = {
    {"a locator is a plain placement marker", R"(
      local l = newLocator(s)
      assert(l:getType() == OBJECT_LOCATOR and tostring(l):find('^newLocator %(') and getmetatable(l) == newLocator)
      assert(l:getName() == nil or l:getName() == '')
      l:setPosition(v3(1, 2, 3)); assert(vnear(l:getPosition(), 1, 2, 3)))",
     nullptr},
    {"a locator copies another", R"(
      local p = newObject(s)
      local l = newLocator(s); l:setPosition(v3(4, 5, 6))
      local c = newLocator(p, l)
      assert(c:getType() == OBJECT_LOCATOR and not rawequal(c, l) and rawequal(c:getParent(), p)))",
     nullptr},
    {"under a parent the locator takes its place", R"(
      local p = newObject(s); p:setPosition(v3(1, 2, 3))
      local l = newLocator(p); assert(vnear(l:getPosition(), 1, 2, 3) and rawequal(p:getChild(), l)))",
     nullptr},
    {"a source must be a locator", "newLocator(s, newObject(s))", "newLocator"},
};

// These cases use neither cnear nor the package media, so the shared fresh-player helper runs them
// with only kSceneAndNear.
TEST(LocatorClass, Cases) { scripttest::expectCasesInFreshPlayers(kLocatorCases, kSceneAndNear); }

}  // namespace
