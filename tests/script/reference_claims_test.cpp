// The numbers and rules that docs/ gives content authors, held to the
// scripts' view of the player: each test finds its sentence in the
// reference and checks what it says.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "controller/test_seam.h"
#include "lua_files_case.h"
#include "model/polyline.h"
#include "model/scene.h"
#include "platform/testing.h"
#include "script_harness.h"
#include "support/models_xml.h"
#include "support/reference_text.h"
#include "support/test_media.h"
#include "support/test_video.h"
#include "view/sound.h"

using scripttest::kSceneAndNear;
using scripttest::Player;

namespace {

// "fails" when the chunk raises an error or the content reports a failure.
std::string outcome(Player& p, const std::string& chunk) {
  // A chunk counts as working only if it raised no error and the content logged no failure;
  // failures pile up on a Player, which is why callers use a fresh Player for each case they
  // judge.
  const std::string error = p.run(chunk);
  if (!error.empty() || !p.controller->failures.empty()) return "fails";
  return "works";
}

// Wraps the name in a Lua single-quoted literal with no escaping, so a name holding a quote or
// backslash would change the chunk rather than the argument.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Each call that takes a member name, given the member's name in place of
// NAME, and whether a name that begins with "//" reaches the disk for it.
struct MemberCall {
  // Used only as the trace label for failures.
  const char* call;
  // Always begins with "media/", which the loop strips by a fixed count of six characters.
  const char* member;
  // A Lua chunk that must hold NAME once; only the first NAME is replaced, and the chunk asserts
  // on what it read so that a silently wrong read also fails.
  const char* code;
  // The expected outcome for the "//" spelling; each of the other four spellings has the same
  // expected outcome for every call.
  bool disk;
};

// The four calls with disk false are the ones the reference says read package members only; each
// other call must also reach a file on disk.
const MemberCall kMemberCalls[] = {
    {"newModelsSet", "media/set.xml", "assert(newModelsSet(NAME):get('here'))", false},
    {"newTexture", "media/t.png", "assert(newTexture(NAME):getFilter() == 0)", false},
    {"newFont", "media/f.ttf", "local f = newFont(NAME); local t = newText(newScene()); t:setFont(f)", false},
    {"newSample", "media/s.ogg", "newSound(newScene(), newSample(NAME))", false},
    {"newStream", "media/v.ogg", "assert(newStream(NAME):getDuration() > 0)", true},
    {"io.open", "media/data.txt", "assert(io.open(NAME):read('*a') == 'first\\nsecond\\n')", true},
    {"io.lines", "media/data.txt", "for line in io.lines(NAME) do assert(line == 'first') break end", true},
    {"dofile", "media/chunk.lua", "assert(dofile(NAME) == 42)", true},
    {"loadfile", "media/chunk.lua", "assert(loadfile(NAME)() == 42)", true},
};

// A four-frame Theora video whose colour callback returns the same YCbCr value whatever its three
// arguments.
std::string theora() {
  testmedia::TheoraSpec spec;
  spec.frames = 4;
  return testmedia::makeTheora(spec, [](int, int, int) { return testmedia::YCbCr{120, 128, 128}; });
}

// Each call is tried with five spellings of one member, checking the "./" rule and the
// package-only rule quoted from the reference.
TEST(ReferenceClaims, EveryCallReadsAMemberNameByTheOneRule) {
  EXPECT_TRUE(reference::says("packages.md", "a leading `./` is dropped once"));
  EXPECT_TRUE(reference::says("packages.md", "`newModelsSet`, `newTexture`, `newFont` and `newSample` read package "
                                             "members only"));
  // Keyed by bare file name; each content serves both as the package member under "media/" and as
  // the disk copy used by the "//" spelling.
  const std::map<std::string, std::string> media = {
      {"set.xml", "<objects>\n<object type=\"Locator\" name=\"here\"/>\n</objects>\n"},
      {"t.png", testmedia::makePng(testmedia::PngSpec{})},
      {"f.ttf", testmedia::readFile(testmedia::kPackageFontPath)},
      {"s.ogg", testmedia::makeOgg(1, 22050, 2205)},
      {"v.ogg", theora()},
      {"data.txt", "first\nsecond\n"},
      {"chunk.lua", "return 42\n"},
  };
  for (const MemberCall& c : kMemberCalls) {
    SCOPED_TRACE(c.call);
    // For example "media/set.xml" becomes "set.xml", the key into media and the suffix of the disk
    // file's name.
    const std::string file = std::string(c.member).substr(6);  // without "media/"
    // The same bytes as the member, on disk under a unique name, so only a call that reaches the
    // disk can succeed with "//".
    const filecase::DiskFile disk(filecase::uniqueName("vs_member_", file.c_str()), media.at(file));
    // Spellings: the member itself; one "./" that is dropped; "././", which fails because only one
    // is dropped; "Media/", which fails because case counts; and the disk path.
    const struct {
      std::string name;
      bool works;
    } names[] = {
        {c.member, true},
        {std::string("./") + c.member, true},
        {std::string("././") + c.member, false},
        {std::string("Media/") + file, false},
        {"//" + disk.name, c.disk},
    };
    for (const auto& n : names) {
      SCOPED_TRACE(n.name);
      // A fresh Player for each spelling, holding just the one member, so a failure logged for an
      // earlier spelling cannot make a later one fail.
      Player p({{std::string("media/") + file, media.at(file)}});
      std::string code = c.code;
      // Four is the length of "NAME".
      code.replace(code.find("NAME"), 4, quoted(n.name));
      EXPECT_EQ(outcome(p, code), n.works ? "works" : "fails");
    }
  }
}

// A body over a mesh whose vertices reach 2, 4 and 6 along its axes and
// which holds a collision volume ten times that size.
const char kMassXml[] = R"(<meshes>
  <mesh name="block">
    <vertices count="3" size="8">@VERTICES@</vertices>
    <triangles count="1" size="4">000000000100000002000000</triangles>
  </mesh>
</meshes>
<objects>
  <object type="Mesh" name="block"><mesh>block</mesh></object>
  <object type="CollisionVolume" name="volume">
    <volume_type>box</volume_type><parent>block</parent>
    <matrix>10 0 0 0 0 10 0 0 0 0 10 0 0 0 0 1</matrix>
  </object>
</objects>
)";

// The vertices span x from -1 to 1, y from -2 to 2 and z from -3 to 3, giving a 2 by 4 by 6 box;
// at density 0.5 the mass is 2·4·6·0.5 = 24 and the inertia is (16+36, 4+36, 4+16)·24/12 = (104,
// 80, 40). The volume's scale of ten plays no part.
TEST(ReferenceClaims, MassAndInertiaComeFromTheBoxAroundTheVerticesOfTheVolumesMeshes) {
  EXPECT_TRUE(reference::says("scripting.md", "the volumes' own sizes do not count, and a side with no vertex counts 1"));
  EXPECT_TRUE(reference::says("scripting.md", "the mass is x y z density and the inertia is (y² + z², x² + z², "
                                              "x² + y²) mass / 12; a density of 0 makes the body immovable and "
                                              "unturnable"));
  EXPECT_TRUE(reference::says("scripting.md", "a 0 locks that axis (it then reads as infinite)"));
  std::string xml = kMassXml;
  // Ten is the length of "@VERTICES@"; the nine doubles are the three vertices of the mesh's
  // single triangle.
  xml.replace(xml.find("@VERTICES@"), 10, modelsxml::hexDoubles({-1, -2, -3, 1, 2, 3, 1, -2, 3}));
  Player p({{"mass.xml", xml}});
  // A body with no volume has every side at 1, so density 3 gives mass 3; density 0 then gives
  // math.huge for the mass and each inertia axis.
  EXPECT_EQ(p.run(std::string(kSceneAndNear) + R"(
    local m = newModelsSet('mass.xml')
    local b = newRigidBody(s, m:get('block'))
    b:rotate(v3(1, 1, 0), 30)  -- the body's own axes count, not the world's
    b:computeMassAndInertia(0.5)
    assert(near(b:getMass(), 24))
    local i = b:getInertia()
    assert(near(i:x(), 104) and near(i:y(), 80) and near(i:z(), 40), tostring(i))
    local bare = newRigidBody(s)
    bare:computeMassAndInertia(3)
    assert(near(bare:getMass(), 3))
    bare:computeMassAndInertia(0)
    local huge = math.huge
    assert(bare:getMass() == huge and bare:getInertia() == v3(huge, huge, huge)))"),
            "");
  // The streamed message is evaluated only when the expectation fails, that is when failures is
  // not empty, so reading its first entry stays in range.
  EXPECT_TRUE(p.controller->failures.empty()) << p.controller->failures[0];
}

// A ball thrown at the edge of a fixed box: the box stays where it is but
// turns, unless its inertia is 0 as well.
TEST(ReferenceClaims, AFixedBodyStillTurnsWhenHitUnlessItsInertiaIsZero) {
  EXPECT_TRUE(reference::says("scripting.md", "Hits still turn it: for a fixed body that must not turn, also "
                                              "`setInertia(v3(0, 0, 0))`."));
  // Runs the same collision twice, without and then with the inertia set to zero.
  for (bool locked : {false, true}) {
    SCOPED_TRACE(locked);
    Player p({{"box.xml", "<objects>\n<object type=\"CollisionVolume\" name=\"box\">"
                          "<volume_type>box</volume_type></object>\n</objects>\n"}});
    // Gravity is off so only the hit moves anything; the ball starts 0.9 off the box's centre line
    // and moves along x toward the box at 20, so it strikes the box off-centre.
    std::string code = std::string(kSceneAndNear) + R"(
      s:setGravity(v3(0, 0, 0))
      fixed = newRigidBody(s); newCollisionVolume(fixed, newModelsSet('box.xml'):get('box'))
      fixed:setPosition(v3(0, 0, 5)); fixed:setMass(0)
      if LOCKED then fixed:setInertia(v3(0, 0, 0)) end
      ball = newRigidBody(s); newCollisionVolume(ball)
      ball:setPosition(v3(-3, 0.9, 5)); ball:setSpeed(v3(20, 0, 0)))";
    // Six is the length of "LOCKED".
    code.replace(code.find("LOCKED"), 6, locked ? "true" : "false");
    ASSERT_EQ(p.run(code), "");
    // The scene is stepped directly, 200 times at its own integration step, without going through
    // a controller frame.
    Scene* scene = p.model<MDL_Object>("fixed")->scene();
    for (int i = 0; i < 200; ++i) scene->step(p.engine, scene->integrationStep);
    // The angular speed is left in a global so the C++ side can read it as a string; only the
    // locked case must read exactly "0".
    EXPECT_EQ(p.run(R"(
      assert(fixed:getPosition() == v3(0, 0, 5))
      assert(ball:getSpeed():x() < 20, 'the ball hit the box')
      turning = fixed:getAngularSpeed():norm())"),
              "");
    if (locked)
      EXPECT_EQ(p.global("turning"), "0");
    else
      EXPECT_NE(p.global("turning"), "0");
    EXPECT_TRUE(p.controller->failures.empty()) << p.controller->failures[0];
  }
}

// With points (0,0) and (1,0) and thickness 0.1, the point (0.5, 0.3) is 0.3 from the line and so
// at distance 0.3 − 0.1 = 0.2, and (0.5, 0) on the line gives −0.1.
TEST(ReferenceClaims, APolylinesThicknessIsHalfItsWidth) {
  EXPECT_TRUE(reference::says("scripting.md", "the line covers every point within `n` of it, so the default 0.01 "
                                              "draws a line 0.02 wide"));
  EXPECT_TRUE(reference::says("scripting.md", "its distance to the line less the thickness, below 0 inside the line "
                                              "(`INFINITE_PLUS` for a polyline without points)"));
  Player p({});
  EXPECT_EQ(p.run(std::string(kSceneAndNear) + R"(
    line = newPolyline(s)
    assert(near(line:getThickness(), 0.01) and line:getClosed() == true)
    assert(line:distanceToPoint(v2(0, 0)) == INFINITE_PLUS)
    line:setPoints({v2(0, 0), v2(1, 0)})
    line:setThickness(0.1)
    assert(near(line:distanceToPoint(v2(0.5, 0.3)), 0.2) and near(line:distanceToPoint(v2(0.5, 0)), -0.1)))"),
            "");
  // The model behind the Lua global, used to check that hit testing agrees with the distance: y
  // 0.09 is inside the thickness of 0.1 and y 0.11 is outside.
  MDL_Polyline* line = p.model<MDL_Polyline>("line");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->hitTest(Vec2(0.5, 0.09)));
  EXPECT_FALSE(line->hitTest(Vec2(0.5, 0.11)));
}

// The lamp's XML gives only its type, so both values read back are the starting ones the reference
// quotes.
TEST(ReferenceClaims, ASpotStartsWithAHalfAngleOf45AndAnExponentOf42) {
  EXPECT_TRUE(reference::says("scripting.md", "The default, 45, makes a cone 90 degrees across."));
  EXPECT_TRUE(reference::says("scripting.md", "The default, 42, leaves little light away from the axis"));
  EXPECT_TRUE(reference::says("models-format.md", "a spot's exponent starts at 42"));
  Player p({{"spot.xml", "<objects>\n<object type=\"Lamp\" name=\"spot\"><type>Spot</type></object>\n</objects>\n"}});
  EXPECT_EQ(p.run(std::string(kSceneAndNear) + R"(
    local spot = newLamp(s, newModelsSet('spot.xml'):get('spot'))
    assert(spot:getSpotSize() == 45 and spot:getSpotExponent() == 42))"),
            "");
}

// Handles of everything that can be deleted answer nothing afterwards, not
// even nil.
TEST(ReferenceClaims, ADeletedThingsMethodsAnswerNothing) {
  // Every method call on a deleted handle must return zero values, counted with select('#'); for
  // the deleted font, using it in setFont must raise an error.
  EXPECT_TRUE(reference::says("scripting.md", "not even nil (`select(\"#\", o:getPosition())` is 0"));
  EXPECT_TRUE(reference::says("scripting.md", "The same holds for a deleted viewport, texture, font, sample, models "
                                              "set or stream."));
  Player p({{"t.png", testmedia::makePng(testmedia::PngSpec{})},
            {"f.ttf", testmedia::readFile(testmedia::kPackageFontPath)},
            {"s.ogg", testmedia::makeOgg(1, 22050, 2205)},
            {"v.ogg", theora()},
            {"set.xml", "<objects>\n<object type=\"Locator\" name=\"here\"/>\n</objects>\n"}});
  EXPECT_EQ(p.run(std::string(kSceneAndNear) + R"(
    local function none(...) return select('#', ...) == 0 end
    local o = newObject(s); o:delete()
    assert(o:exist() == false and none(o:getPosition()) and none(o:getName()) and none(o:getType()))
    local view = newViewport(0, 0, 1, 1); view:delete(); assert(none(view:getWidth()))
    local t = newTexture('t.png'); t:delete(); assert(none(t:getFilter()))
    local f = newFont('f.ttf'); f:delete()
    local ok = pcall(function() newText(s):setFont(f) end); assert(not ok)
    local a = newSample('s.ogg'); a:delete()
    local m = newModelsSet('set.xml'); m:delete(); assert(none(m:get('here')) and none(m:getNames(OBJECT_LOCATOR)))
    local v = newStream('v.ogg'); v:delete(); assert(none(v:getTime()) and none(v:getDuration())))"),
            "");
  EXPECT_TRUE(p.controller->failures.empty()) << p.controller->failures[0];
}

// Three wrong second arguments (the nil from a misspelt name, a lamp, and a locator model) must
// each give the same error naming newMesh; the chunk name in the message is the chunk's own text.
TEST(ReferenceClaims, AnObjectOfTheWrongClassIsNamedByTheClassWanted) {
  EXPECT_TRUE(reference::says("scripting.md", "`bad argument #2 to 'newMesh' (newMesh)`"));
  Player p({{"set.xml", "<objects>\n<object type=\"Locator\" name=\"here\"/>\n</objects>\n"}});
  ASSERT_EQ(p.run(std::string(kSceneAndNear) + "m = newModelsSet('set.xml')"), "");
  for (const char* source : {"m:get('typo')", "newLamp(s)", "m:get('here')"}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(p.run(std::string("newMesh(s, ") + source + ")"),
              "[string \"newMesh(s, " + std::string(source) + ")\"]:1: bad argument #2 to 'newMesh' (newMesh)");
  }
}

// An output that plays a tenth of a second a frame.
class TenthOfASecond : public VIEW_Sound {
 public:
  // At 44100 samples a second, the 4410 samples returned by each update amount to a tenth of a
  // second.
  int32_t getSampleRate() override { return 44100; }
  int32_t update(const PtrArray<Viewport>&) override { return 4410; }
  void pause() override {}
  void resume() override {}
};

// The plain sample holds 44100 samples at 44100 Hz, one second, so after 0.6 s it is still playing
// and its time must be 0.6; the stream, 0.4 s long, must have wrapped to about 0.2.
TEST(ReferenceClaims, AStreamLoopsByItselfAndItsSoundsTimeStaysZero) {
  EXPECT_TRUE(reference::says("scripting.md", "A stream loops by itself: at its end it starts again from the "
                                              "beginning, picture and sound"));
  EXPECT_TRUE(reference::says("scripting.md", "always 0 for a sound playing a stream's sample"));
  testmedia::TheoraSpec spec;
  spec.frames = 10;  // 0.4 s
  spec.audioChannels = 1;
  Player p({{"v.ogg", testmedia::makeTheora(spec, [](int, int, int) { return testmedia::YCbCr{120, 128, 128}; })},
            {"s.ogg", testmedia::makeOgg(1, 44100, 44100)}});
  // The fixed output makes each pump advance sound by exactly a tenth of a second.
  p.controller->setSoundOutput(std::make_unique<TenthOfASecond>());
  ASSERT_EQ(p.run(std::string(kSceneAndNear) + R"(
    v = newStream('v.ogg')
    streamed = newSound(s, v:getSample()); streamed:setLooping(true)
    plain = newSound(s, newSample('s.ogg')))"),
            "");
  // Six rounds of a 0.1 s time step, in the order streams then sound, give the 0.6 s the
  // assertions below expect.
  for (int i = 0; i < 6; ++i) {
    CTRL_TestSeam::setTimeStep(*p.controller, 0.1);
    p.controller->updateStreams();
    p.controller->pumpSound();
  }
  // 0.6 s into a stream of 0.4 s: playing its second round.
  EXPECT_EQ(p.run(R"(
    assert(v:isPlaying() and v:getTime() < 0.35 and v:getCurrentFrame() < 9, v:getTime())
    assert(streamed:getTime() == 0)
    assert(math.abs(plain:getTime() - 0.6) < 1e-9, plain:getTime()))"),
            "");
  EXPECT_TRUE(p.controller->failures.empty()) << p.controller->failures[0];
}

// A models set's faults reach the log: the parser's reason for a file that
// is not XML, and a bounded number of lines for what the loader skips.
TEST(ReferenceClaims, AModelsSetSaysWhatIsWrongWithItInABoundedNumberOfLines) {
  EXPECT_TRUE(reference::says("models-format.md", "`Models set scene.xml is not well-formed XML: line 4, column 1: "
                                                  "Error reading end tag.`"));
  EXPECT_TRUE(reference::says("models-format.md", "A file logs at most 20 such lines, then one that says how many "
                                                  "more problems it has."));
  std::string typos = "<objects>\n";
  for (int i = 0; i < 23; ++i)
    typos += "<object type=\"Lamp\" name=\"l" + std::to_string(i) + "\"><type>Lamp</type><colour>1 1 1</colour>"
             "</object>\n";
  typos += "</objects>\n";
  Player p({{"scene.xml", "<meshes>\n<mesh name=\"a\">\n</mesh>\n</mesh>\n"}, {"typos.xml", typos}});
  // Collects log calls from here on; it is cleared before the second file so the parse error is
  // the first call.
  vsplat::DebugCapture log;
  EXPECT_EQ(p.run("newModelsSet('typos.xml')"), "");
  EXPECT_TRUE(p.controller->failures.empty()) << p.controller->failures[0];
  size_t lines = 0;
  // Counts only per-problem lines; the closing summary reads "typos.xml:" rather than "typos.xml
  // line ", so it is not counted.
  for (size_t i = 0; i < log.calls(); ++i) lines += log.call(i).find("Models set typos.xml line ") == 0;
  EXPECT_EQ(lines, 20u) << log.text();
  EXPECT_NE(log.text().find("Models set typos.xml line 2: in object \"l0\", <colour> is not read here"),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("Models set typos.xml: 3 more problems of this file are not logged."), std::string::npos)
      << log.text();
  log.clear();
  // The malformed file raises no script error; its only trace for the content is one failure
  // saying the file was not found.
  EXPECT_EQ(p.run("newModelsSet('scene.xml')"), "");
  EXPECT_EQ(log.call(0), "Models set scene.xml is not well-formed XML: line 4, column 1: Error reading end tag.");
  ASSERT_EQ(p.controller->failures.size(), 1u);
  EXPECT_NE(p.controller->failures[0].find("File scene.xml not found"), std::string::npos);
}

// The window's fixed texts, as the player has them, are the ones the
// reference quotes; the log gives the cause.
TEST(ReferenceClaims, TheWindowShowsFixedTextsAndTheLogTheCause) {
  // Surrounding the text with double quotes makes the reference match only where it quotes the
  // whole text.
  auto quotedIn = [](const char* file, const std::string& text) { return reference::says(file, "\"" + text + "\""); };
  {
    vsplat::DebugCapture log;
    // A package whose config claims version 1.7 is refused, so no package is opened.
    auto newer = testpkg::openMembers({{"config.xml", "<trelm><version major=\"1\" minor=\"7\"/></trelm>\n"}});
    ASSERT_EQ(newer->package(), nullptr);
    EXPECT_TRUE(quotedIn("packages.md", newer->load().failureText));
    EXPECT_TRUE(reference::says("packages.md", "`Package refused: its version 1.7.0 is newer than 1.6.4.`, followed "
                                               "by `Problem reading package.` and `Check with your content "
                                               "provider.`"));
    EXPECT_NE(log.text().find("Package refused: its version 1.7.0 is newer than 1.6.4."), std::string::npos);
    EXPECT_NE(log.text().find("Problem reading package.\nCheck with your content provider."), std::string::npos);
  }
  // The trailing underscore keeps the name clear of the keyword.
  auto unsigned_ = std::make_unique<testpkg::RecordingController>();
  std::vector<uint8_t> bytes = testpkg::makePackage({{"init.lua", "x = 1\n"}});
  bytes[bytes.size() - 1] ^= 1;  // the signature no longer matches
  unsigned_->openPackage(testpkg::toBuffer(bytes));
  ASSERT_EQ(unsigned_->package(), nullptr);
  EXPECT_TRUE(quotedIn("packages.md", unsigned_->load().failureText));

  // A startup that raises an error stops the player during loading.
  Player loading({{"init.lua", "function startup() error('no') end\n"}});
  loading.controller->frame(nullptr, nullptr);
  EXPECT_TRUE(loading.controller->load().stopped);
  EXPECT_TRUE(quotedIn("scripting.md", loading.controller->load().failureText));
  // This startup succeeds, reaching load state 3, so the bad setGravity call stops a running
  // player; the two failure texts must differ.
  Player running({{"init.lua", "function startup() end\n"}});
  running.controller->frame(nullptr, nullptr);
  ASSERT_EQ(running.controller->load().state, 3);
  running.run("newScene():setGravity()");
  EXPECT_TRUE(running.controller->load().stopped);
  EXPECT_TRUE(quotedIn("scripting.md", running.controller->load().failureText));
  EXPECT_NE(loading.controller->load().failureText, running.controller->load().failureText);
}

}  // namespace
