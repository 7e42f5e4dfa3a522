// Real content through the scene API: a models set written as XML
// (tests/fixtures/models/figure.xml) with a PNG made here, loaded from a
// signed package by the real controller, instantiated into a scene and
// checked from Lua; and the mesh, material, models-set and bone classes.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/animated_mesh.h"
#include "model/image_source.h"
#include "model/material.h"
#include "model/mesh.h"
#include "script/lua_case.h"
#include "script_harness.h"
#include "support/models_xml.h"

using scripttest::kSceneAndNear;
using scripttest::Player;

namespace {

// A 2 x 2 RGB checker encoded by libpng.
std::vector<unsigned char> checkerPng() {
  // The write callback below appends every chunk libpng emits to out, so the encoding stays in
  // memory and nothing is written to disk.
  std::vector<unsigned char> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // On any libpng error, control jumps back here, the structs are freed and an empty vector is
  // returned, so callers would then fill in zero bytes and a size of 0.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // The io pointer is &out, which the lambda reads back with png_get_io_ptr; the lambda captures
  // nothing so that it converts to the plain function pointer libpng takes, and the flush function
  // is left null.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  // Two by two pixels, eight bits per channel, three channels: each row handed to png_write_row is
  // therefore 2 × 3 = 6 bytes.
  png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Row one is white then black, row two black then white, which makes the checker.
  unsigned char rows[2][6] = {{255, 255, 255, 0, 0, 0}, {0, 0, 0, 255, 255, 255}};
  for (auto& row : rows) png_write_row(png, row);
  // Writes the closing chunk that completes the PNG stream.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Only the first occurrence of what is replaced. ASSERT_NE in a void helper returns from this
// helper alone, so a missing placeholder marks the test failed while the caller carries on with
// the text unchanged.
void replace(std::string& text, const std::string& what, const std::string& with) {
  size_t at = text.find(what);
  ASSERT_NE(at, std::string::npos) << what;
  text.replace(at, what.size(), with);
}

// The fixture with the checker's bytes in place.
std::string figureXml() {
  // The fixture is read from the source tree through the VS_SOURCE_DIR definition, not from the
  // working directory.
  std::ifstream in(std::string(VS_SOURCE_DIR) + "/tests/fixtures/models/figure.xml");
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = text.str();
  std::vector<unsigned char> png = checkerPng();
  // Both placeholders are filled from the same encoding, so the size written into the XML matches
  // the number of bytes in the hex text.
  replace(xml, "@CHECKER_SIZE@", std::to_string(png.size()));
  replace(xml, "@CHECKER_HEX@", modelsxml::hexBytes(png.data(), png.size(), 32));
  return xml;
}

// The same checker as raw bytes, served in the package as checker.png, which the texture test
// opens with newTexture.
std::string checkerFile() {
  std::vector<unsigned char> png = checkerPng();
  return std::string(png.begin(), png.end());
}

// Each Figure is a fresh Player whose package holds the filled fixture and the PNG; its
// constructor leaves the loaded set in the Lua global m for the test's scripts.
struct Figure : Player {
  Figure() : Player({{"figure.xml", figureXml()}, {"checker.png", checkerFile()}}) {
    // kSceneAndNear runs first so the scripts can use the scene s and the vnear helper; an empty
    // string from run means the chunk raised no error.
    EXPECT_EQ(run(std::string(kSceneAndNear) + "m = newModelsSet('figure.xml')"), "");
  }
  // A chunk passes only if it raises no error and leaves controller->failures empty; failures[0]
  // in the message is read only when the expectation fails, that is, when there is a first
  // failure.
  void expectOk(const char* code) {
    EXPECT_EQ(run(code), "") << code;
    EXPECT_TRUE(controller->failures.empty()) << controller->failures[0];
  }
};

TEST(ModelsSetContent, NamesTreePlacementsAndDefaultsFromTheFile) {
  Figure f;
  // getNames lists only objects without a parent, which is why floor is the one mesh and holder
  // the one root; a type with no such object gives nil rather than an empty table, and animation
  // names match whatever their case.
  f.expectOk(R"(
    local meshes = m:getNames(OBJECT_MESH)
    assert(#meshes == 1 and meshes[1] == 'floor')           -- the tile has a parent
    local roots = m:getNames(OBJECT_NONE)
    assert(#roots == 1 and roots[1] == 'holder')
    assert(m:getNames(OBJECT_TEXT) == nil)
    assert(m:get('nobody') == nil)
    assert(m:get('elbow'):getType() == OBJECT_BONE)
    r = newLocator(s, m:get('rig'))
    -- rig holds, last linked first: arm, shoulder, light, tile
    assert(r:getChildrenCount() == 4 and r:getChild():getName() == 'arm')
    local tile = r:getChild('tile')
    assert(getmetatable(tile) == getmetatable(newMesh(s)))
    assert(vnear(tile:getPosition(), 2, 0, 1) and vnear(r:getPosition(), 0, 0, 1))
    assert(vnear(r:getChild('light'):getPosition(), 0, 0, 5))
    assert(r:getDescendant('elbow'):getParent():getName() == 'shoulder')
    assert(vnear(r:getDescendant('elbow'):getPosition(), 1.5, 0, 1))
    assert(tile:getNumVertices() == 4 and vnear(tile:getVertexPosition(3), 1, 1, 0))
    assert(tile:getColor() == color(1, 1, 1, 1))
    local h = newObject(s, m:get('holder'))
    assert(h:getChildrenCount() == 3 and vnear(h:getChild('crate'):getPosition(), 3, 5, 0))
    for _, name in ipairs({'ball', 'crate', 'can'}) do
      assert(h:getChild(name):getType() == OBJECT_COLLISION_VOLUME)
    end
    local wave = m:getAnimationData('wave')
    assert(wave ~= nil and rawequal(wave, m:getAnimationData('WAVE')) and m:getAnimationData('run') == nil)
    assert(m:get('eye'):getType() == OBJECT_CAMERA and m:get('light'):getType() == OBJECT_LAMP)
  )");
  // The set loaded in the constructor is the first in the controller's list; findByName returns
  // the base model type, cast here to a mesh.
  MDL_Mesh* tile = static_cast<MDL_Mesh*>(f.controller->resources().modelsSets[0]->findByName("tile"));
  ASSERT_NE(tile->material, nullptr);
  ASSERT_EQ(tile->material->layers.count, 1);
  ImageSource* checker = tile->material->layers[0].image;
  ASSERT_NE(checker, nullptr);
  EXPECT_EQ(checker->filter, 2);
  EXPECT_EQ(checker->width, 2);  // sniffed once the bytes were decoded
  EXPECT_EQ(checker->height, 2);
  // data still holds the encoded file, so bytes 1 to 3 are the letters of the PNG signature.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(checker->data) + 1, 3), "PNG");
  EXPECT_FALSE(tile->material->castShadows);
  // This alpha of 0.5 is the one the material cases read back with getColor(0).
  EXPECT_EQ(tile->material->layers[0].color.a, 0.5);
}

TEST(ModelsSetContent, CopiesShareGeometryAndKeepLooksUntilOneChanges) {
  Figure f;
  // The two copies share vertex data, so a write through a is seen through b; setColor is what
  // gives a its own material, after which the two getMaterial results differ. Vertex indices run
  // from 1 to 4: 0 and 5 answer nil, and setting index 9 is ignored without a failure.
  f.expectOk(R"(
    a = newMesh(s, m:get('floor')); b = newMesh(s, m:get('floor'))
    assert(rawequal(a:getMaterial(), b:getMaterial()))
    a:setVertexPosition(2, v3(5, 6, 7))
    assert(vnear(b:getVertexPosition(2), 5, 6, 7))
    b:resetVertexPosition()
    assert(vnear(a:getVertexPosition(2), 1, 0, 0))
    a:setColor(color(0, 0, 1, 1))
    assert(a:getColor() == color(0, 0, 1, 1) and b:getColor() == color(0, 0.5, 0, 1))
    assert(not rawequal(a:getMaterial(), b:getMaterial()))
    a:setReceiveShadow(false)
    -- vertex colours: alpha 0.5 makes one vertex translucent, reset recounts
    a:setVertexColor(1, color(1, 1, 1, 0.5))
    assert(b:getVertexColor(1) == color(1, 1, 1, 0.5))
    assert(a:getVertexPosition(0) == nil and a:getVertexPosition(5) == nil and a:getVertexColor(5) == nil)
    a:setVertexPosition(9, v3(1, 1, 1))
  )");
  MDL_Mesh* a = f.model<MDL_Mesh>("a");
  MDL_Mesh* b = f.model<MDL_Mesh>("b");
  ASSERT_TRUE(a && b);
  // The same mesh data object, not two equal copies.
  EXPECT_EQ(a->meshData, b->meshData);
  // Only the mesh that changed its looks owns a material; b still points at the shared one.
  EXPECT_TRUE(a->ownsMaterial);
  EXPECT_FALSE(b->ownsMaterial);
  // setReceiveShadow(false) shows up as shadeless on a's own material.
  EXPECT_TRUE(a->material->shadeless);
  // The one vertex given alpha 0.5 is counted as translucent, and the count lives in the shared
  // mesh data.
  EXPECT_EQ(a->meshData->translucentColorCount, 1);
  // Resetting restores the file's colours, all opaque white, so the count drops back to 0 and the
  // first alpha to 1.
  f.expectOk("a:resetVertexColor()");
  EXPECT_EQ(a->meshData->translucentColorCount, 0);
  EXPECT_EQ(a->meshData->colors[0].a, 1.0);
}

TEST(ModelsSetContent, ColoursFewerThanTheVerticesAreReadAndChangedButNotDrawn) {
  // The replaced text must match the fixture's colour row exactly, or replace fails the test.
  std::string xml = figureXml();
  // Each colour is four hex bytes read as red, green, blue and alpha over 255: ff000080 gives red
  // 1 and alpha 128 / 255, and 00ff00ff gives opaque green.
  replace(xml, "<colors count=\"4\">ffffffff ffffffff ffffffff ffffffff</colors>",
          "<colors count=\"2\">ff000080 00ff00ff</colors>");
  Player p({{"figure.xml", xml}, {"checker.png", checkerFile()}});
  ASSERT_EQ(p.run(std::string(kSceneAndNear) + "m = newModelsSet('figure.xml')"), "");
  // With two colours for four vertices, indices 1 and 2 answer and 3 answers nil; writing index 3
  // changes nothing and records no failure.
  EXPECT_EQ(p.run(R"(
    a = newMesh(s, m:get('floor'))
    assert(a:getVertexColor(1) ~= nil and a:getVertexColor(1) ~= color(0, 0, 0, 0))
    assert(a:getVertexColor(2) == color(0, 1, 0, 1) and a:getVertexColor(3) == nil)
    a:setVertexColor(2, color(0, 0, 1, 0.5))
    assert(a:getVertexColor(2) == color(0, 0, 1, 0.5))
    a:setVertexColor(3, color(1, 1, 1, 1))
    assert(a:getVertexColor(3) == nil)
  )"), "");
  EXPECT_TRUE(p.controller->failures.empty()) << p.controller->failures[0];
  MDL_Mesh* a = p.model<MDL_Mesh>("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->meshData->colors[0].r, 1.0);
  // 0x80 is 128, so the first alpha is 128 / 255, about 0.502, not 0.5.
  EXPECT_NEAR(a->meshData->colors[0].a, 128 / 255.0, 1e-12);
  // Not drawn, so the mesh stays with the opaque ones.
  EXPECT_EQ(a->meshData->colorCount, 0);
  // The translucent count also stays 0, although vertex 1 has alpha 128 / 255 and vertex 2 was set
  // to alpha 0.5.
  EXPECT_EQ(a->meshData->translucentColorCount, 0);
  EXPECT_EQ(p.run("a:resetVertexColor()"), "");
  // Resetting rereads the file's colours, so vertex 2 is the file's opaque green again, not the
  // blue set from Lua.
  EXPECT_EQ(a->meshData->colors[1].g, 1.0);
  EXPECT_EQ(a->meshData->translucentColorCount, 0);
}

TEST(ModelsSetContent, TheArmFollowsItsElbow) {
  Figure f;
  // The arm's vertices (1, 0, 0) and (2, 0, 0) hang from the shoulder at the
  // arm's origin; the second is held half by the elbow at (1.5, 0, 0). A
  // quarter turn of the elbow about z carries its half from (2, 0, 0) to
  // (1.5, 0.5, 0): the vertex ends at 0.5 (2, 0, 0) + 0.5 (1.5, 0.5, 0).
  f.expectOk(R"(
    r = newLocator(s, m:get('rig'))
    arm = r:getChild('arm')
    assert(getmetatable(arm) == getmetatable(newAnimatedMesh(s)))
    r:getDescendant('elbow'):rotateAxis(AXIS_Z, 90)
    arm:update()
  )");
  MDL_AnimatedMesh* arm = f.model<MDL_AnimatedMesh>("arm");
  ASSERT_NE(arm, nullptr);
  // The two bones holding the arm are the shoulder and the elbow.
  ASSERT_EQ(arm->boneCount, 2);
  // Vertex 0 hangs from the shoulder only, so the turned elbow leaves it at (1, 0, 0).
  EXPECT_NEAR(arm->vertex(0)->x, 1.0, 1e-12);
  EXPECT_NEAR(arm->vertex(0)->y, 0.0, 1e-12);
  // 0.5 × 2 + 0.5 × 1.5 = 1.75 and 0.5 × 0 + 0.5 × 0.5 = 0.25, the blend traced in the comment
  // above.
  EXPECT_NEAR(arm->vertex(1)->x, 1.75, 1e-12);
  EXPECT_NEAR(arm->vertex(1)->y, 0.25, 1e-12);
  EXPECT_NEAR(arm->vertex(1)->z, 0.0, 1e-12);
  // A locked arm is left alone by the scene, but not by update.
  f.expectOk("arm:setLocked(true); r:getDescendant('elbow'):rotateAxis(AXIS_Z, -90)");
  // Called from C++ with false, update leaves the locked arm's vertices as they were, so y stays
  // at 0.25 though the elbow is back at rest.
  arm->update(false);
  EXPECT_NEAR(arm->vertex(1)->y, 0.25, 1e-12);
  // update from Lua recomputes despite the lock, putting the vertex back at (2, 0, 0).
  f.expectOk("arm:update()");
  EXPECT_NEAR(arm->vertex(1)->y, 0.0, 1e-12);
}

// A skinned mesh changes its looks through the rows newMesh shares with it,
// and has none of newMesh's vertex rows.
TEST(ModelsSetContent, TheArmHasTheMeshLooksButNotTheVertexRows) {
  Figure f;
  f.expectOk(R"(
    arm = newLocator(s, m:get('rig')):getChild('arm')
    for _, name in ipairs({'getNumVertices', 'getVertexPosition', 'setVertexPosition', 'resetVertexPosition',
                           'getVertexColor', 'setVertexColor', 'resetVertexColor'}) do
      assert(arm[name] == nil, name)
    end
    arm:setColor(color(0.5, 0.25, 0, 1)); assert(arm:getColor() == color(0.5, 0.25, 0, 1))
    arm:setDisplayMode(DISPLAY_MODE_SPRITE); assert(arm:getDisplayMode() == DISPLAY_MODE_SPRITE)
    arm:setCastShadow(false); arm:setReceiveShadow(false)
  )");
  MDL_AnimatedMesh* arm = f.model<MDL_AnimatedMesh>("arm");
  ASSERT_NE(arm, nullptr);
  // setColor gives the skinned mesh its own material, just as it does a plain mesh.
  ASSERT_TRUE(arm->ownsMaterial);
  // setColor writes the diffuse colour: green 0.25 from color(0.5, 0.25, 0, 1).
  EXPECT_EQ(arm->material->diffuse.g, 0.25);
  EXPECT_FALSE(arm->material->castShadows);
  // As with the plain mesh, refusing received shadows sets shadeless.
  EXPECT_TRUE(arm->material->shadeless);
}

// Each case is a label, a Lua chunk and a null third field; MaterialMethods runs them in order in
// one Figure, so the first case's changes to the tile's material are still in place for the chunks
// that follow.
const LuaCase kMaterialCases[] = {
    {"layers count from 0; deleting moves the later ones down", R"(
      local mt = newLocator(s, m:get('rig')):getChild('tile'):getMaterial()
      assert(mt:getColor(0) == color(1, 1, 1, 0.5))
      mt:setColor(0, color(0.25, 0.5, 0.75, 1)); assert(mt:getColor(0) == color(0.25, 0.5, 0.75, 1))
      mt:setDiffuse(color(0, 0, 0, 1)); assert(mt:getDiffuse() == color(0, 0, 0, 1))
      mt:setAmbient(color(0.1, 0.2, 0.3, 1)); assert(mt:getAmbient() == color(0.1, 0.2, 0.3, 1))
      mt:setSpecular(color(1, 0, 0, 1)); assert(mt:getSpecular() == color(1, 0, 0, 1)))",
     nullptr},
    {"a material proxy without a material answers nothing", R"(
      local mt = newMaterial()
      assert(mt:getDiffuse() == nil and mt:getColor(0) == nil); mt:setColor(0, color()))",
     nullptr},
};

TEST(ModelsSetContent, MaterialMethods) {
  Figure f;
  for (const LuaCase& c : kMaterialCases) f.expectOk(c.code);
  // Texture-layer moves, worked out by hand: dilate by 2 about (0.5, 0.5)
  // takes the offset from (0, 0) to (-0.5, -0.5); a quarter turn about the
  // origin then takes it to (0.5, -0.5).
  f.expectOk(R"(
    mt = newLocator(s, m:get('rig')):getChild('tile'):getMaterial()
    mt:dilate(0, v2(0.5, 0.5), 2)
    mt:rotate(0, v2(0, 0), 90)
    mt:translate(0, v2(1, 1))
  )");
  // model<Material> reads the material behind the global mt set in the chunk above.
  Material* mt = f.model<Material>("mt");
  ASSERT_NE(mt, nullptr);
  const MaterialLayer& layer = mt->layers[0];
  // The offset (0.5, -0.5) plus the translation (1, 1) gives (1.5, 0.5).
  EXPECT_NEAR(layer.textureTransform.position.x, 1.5, 1e-12);
  EXPECT_NEAR(layer.textureTransform.position.y, 0.5, 1e-12);
  // The first axis starts at (1, 0, 0), is doubled to (2, 0, 0) and turned a quarter to (0, 2, 0).
  EXPECT_NEAR(layer.textureTransform.basis.axis[0].x, 0.0, 1e-12);
  EXPECT_NEAR(layer.textureTransform.basis.axis[0].y, 2.0, 1e-12);
  // The moves mark the layer as changed.
  EXPECT_TRUE(layer.changed);
  f.expectOk("mt:reset(0)");
  // reset(0) puts the layer's transform back to identity: zero offset and a unit first axis.
  EXPECT_EQ(layer.textureTransform.position, Vec3());
  EXPECT_EQ(layer.textureTransform.basis.axis[0], Vec3(1, 0, 0));
}

TEST(ModelsSetContent, TexturesOfMeshesAndMaterialLayers) {
  Figure f;
  // getTexture hands back the same proxy each time, and the layer's texture is that same object.
  // The layer setTexture adds belongs to this floor copy only, since a second copy still has none.
  // Wrong argument types raise Lua errors, caught here by pcall, instead of entering
  // controller->failures, which expectOk requires to stay empty.
  f.expectOk(R"(
    local tile = newLocator(s, m:get('rig')):getChild('tile')
    local t = tile:getTexture()
    assert(getmetatable(t) == getmetatable(newTexture('checker.png')) and rawequal(t, tile:getTexture()))
    local mt = tile:getMaterial()
    assert(rawequal(mt:getTexture(0), t))
    -- a mesh whose material has no layer gets one from setTexture
    local floor = newMesh(s, m:get('floor'))
    assert(floor:getTexture() == nil)
    local own = newTexture('checker.png')
    floor:setTexture(own)
    assert(rawequal(floor:getTexture(), own) and newMesh(s, m:get('floor')):getTexture() == nil)
    -- layers: add, set, delete
    mt:addLayer(nil); mt:addLayer(own)
    assert(mt:getColor(1) == color(1, 1, 1, 1) and mt:getTexture(1) == nil and rawequal(mt:getTexture(2), own))
    mt:setTexture(1, own); assert(rawequal(mt:getTexture(1), own))
    mt:deleteLayer(0); assert(rawequal(mt:getTexture(0), own) and rawequal(mt:getTexture(1), own))
    assert(not pcall(floor.setTexture, floor, nil))
    assert(not pcall(mt.setTexture, mt, 'one', own))
    assert(not pcall(mt.addLayer, mt, 5))
  )");
}

TEST(ModelsSetContent, UsageErrors) {
  // Each call is a misuse that records a failure without stopping the chunk: run still returns an
  // empty string, and the first failure must contain the expected report.
  const scripttest::UsageCase cases[] = {
      {"newModelsSet('absent.xml')", "File absent.xml not found"},
      {"newBone()", "Unsupported usage of a Lua constructor LMP_Bone"},
      {"newLocator(s, m:get('rig')):getChild('tile'):getMaterial():getColor(1)", "Material layer 1 does not exist"},
      {"newLocator(s, m:get('rig')):getChild('tile'):getMaterial():deleteLayer(-1)",
       "Material layer -1 does not exist"},
      {"newMesh(s, newMesh(s), 1)", "Too much arguments for newMesh"},
      {"newMesh(s, m:get('floor')):setOwnMaterial(true)", "Too much arguments, <> argument(s) expected"},
      {"newMesh(s, m:get('floor')):resetVertexPosition(1)", "Too much arguments, <> argument(s) expected"},
      {"newMesh(s, m:get('floor')):resetVertexColor(1)", "Too much arguments, <> argument(s) expected"},
  };
  std::string setup = "m = newModelsSet('figure.xml')";
  for (const auto& c : cases) {
    // A fresh Player per case, so failures[0] belongs to that case alone.
    Player p({{"figure.xml", figureXml()}});
    ASSERT_EQ(p.run(std::string(kSceneAndNear) + setup), "");
    EXPECT_EQ(p.run(c.code), "") << c.code;
    ASSERT_FALSE(p.controller->failures.empty()) << c.code;
    EXPECT_NE(p.controller->failures[0].find(c.report), std::string::npos) << p.controller->failures[0];
  }
}

TEST(ModelsSetContent, ADeletedSetLeavesItsClonesWorking) {
  Figure f;
  // A second delete of the same set does nothing harmful; after deletion the set's lookups answer
  // nil, while the clone a keeps its vertices and colour.
  f.expectOk(R"(
    a = newMesh(s, m:get('floor'))
    m:delete(); m:delete()
    assert(m:get('floor') == nil and m:getNames(OBJECT_MESH) == nil)
    assert(vnear(a:getVertexPosition(3), 1, 1, 0) and a:getColor() == color(0, 0.5, 0, 1))
  )");
  // The Lua proxy survives with a null model.
  EXPECT_EQ(f.proxy("m")->model, nullptr);
  EXPECT_EQ(f.controller->resources().modelsSets.count, 0);
  // The set leaves modelsSets and is counted once among the retired resources.
  EXPECT_EQ(f.controller->resources().retired.count(), 1);
}

TEST(ModelsSetContent, DeleteTakesNoArgumentsButDeletesAllTheSame) {
  Player p({{"figure.xml", figureXml()}});
  // delete with an argument reports a usage failure but still deletes, as the checks below show.
  ASSERT_EQ(p.run("m = newModelsSet('figure.xml'); m:delete(1)"), "");
  ASSERT_EQ(p.controller->failures.size(), 1u);
  const std::string& f = p.controller->failures[0];
  // The report begins with a chunk-name and line prefix ending in "]:1: ", and the text after it
  // is the bare message.
  EXPECT_EQ(f.substr(f.find("]:1: ") + 5), "Too much arguments, <> argument(s) expected");
  EXPECT_EQ(p.proxy("m")->model, nullptr);
  EXPECT_EQ(p.controller->resources().modelsSets.count, 0);
}

}  // namespace

// A file that is there but is not XML still reports "not found", as ever:
// the log's line before it says where the parser stopped and why.
TEST(ModelsSetContent, AFileThatIsNotXmlSaysWhyBeforeItIsNotFound) {
  vsplat::DebugCapture log;
  Player p({{"broken.xml", "<meshes>\n<mesh name=\"a\"></mseh>\n</meshes>\n"}});
  EXPECT_EQ(p.run("newModelsSet('broken.xml')"), "");
  ASSERT_FALSE(p.controller->failures.empty());
  EXPECT_NE(p.controller->failures[0].find("File broken.xml not found"), std::string::npos);
  const std::string text = log.text();
  // The parser's reason, with its line and column, must be logged before the not-found report.
  const size_t cause = text.find("Models set broken.xml is not well-formed XML: line 2, column 16: Error reading end tag.");
  ASSERT_NE(cause, std::string::npos) << text;
  EXPECT_LT(cause, text.find("File broken.xml not found")) << text;
}
