// The models-set loader on files read from a signed package by the real
// controller: section order, the three object passes, and hostile files.
#include "controller/models_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "controller/ctrl_generic.h"
#include "model/animated_mesh.h"
#include "model/bone.h"
#include "model/collision_volume.h"
#include "model/image_source.h"
#include "model/lamp.h"
#include "model/material.h"
#include "model/mesh.h"
#include "model/mesh_data.h"
#include "model/xml_report.h"
#include "platform/testing.h"
#include "support/memory_cap.h"
#include "support/models_xml.h"
#include "support/test_package.h"

namespace {

using namespace modelsxml;

// The controller of a package holding one models file, sets.xml.
struct Loaded {
  // Owns the controller that read the package, so the set and its objects live as long as this
  // struct.
  std::unique_ptr<testpkg::RecordingController> ctrl;
  // Stays null when loadModelsSet refuses the file; operator[] then returns null for every name.
  ModelsSet* set = nullptr;
  // The content is stored as sets.xml with a trailing newline. The package must be accepted before
  // the set can be loaded from it.
  explicit Loaded(const std::string& xml) {
    ctrl = testpkg::openMembers({{"sets.xml", xml + "\n"}});
    EXPECT_NE(ctrl->package(), nullptr);
    set = ctrl->loadModelsSet("sets.xml");
  }
  // Looks a name up in the loaded set, returning null when there is no set or no object of that
  // name.
  MDL_Object* operator[](const char* name) const { return set ? set->findByName(name) : nullptr; }
};

// Builds one <object> entry with its type and name attributes and any child elements. The strings
// are inserted as they are, with no escaping.
std::string object(const char* type, const char* name, const std::string& inner = "") {
  return std::string("<object type=\"") + type + "\" name=\"" + name + "\">" + inner + "</object>";
}
std::string child(const char* element, const std::string& text) {
  return std::string("<") + element + ">" + text + "</" + element + ">";
}
std::string objects(const std::string& inner) { return "<objects>" + inner + "</objects>"; }

// The sections appear in the reverse of the order their names are used in, so every link below
// only works if names are resolved after all sections are read.
TEST(ModelsSetLoader, EverySectionIsReadWhateverTheOrderOfTheFile) {
  // Objects first, textures last: names are resolved after every section
  // of their kind is read.
  const std::vector<double> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  Loaded l(objects(object("Mesh", "child",
                          child("parent", "root") + child("mesh", "tri") + child("material", "red") +
                              child("matrix", translation(1, 0, 0))) +
                   object("RigidBody", "body") + object("Text", "label") +
                   object("Locator", "root", child("matrix", translation(0, 0, 5))) +
                   object("Lamp", "sun", child("type", "Sun") + child("parent", "root")) +
                   object("Camera", "eye", child("angle", "90")) + object("Bogus", "x") + object("None", "plain")) +
           "<meshes><mesh name=\"tri\">" + section("vertices", 3, 8, hexDoubles(tri)) +
           section("triangles", 1, 4, hexInt32({0, 1, 2})) +
           "</mesh></meshes>"
           "<materials><material name=\"red\"><diffuse>1 0 0</diffuse><alpha>0.5</alpha>"
           "<texture>skin</texture><color>0.5 0.5 0.5 0.25</color></material></materials>"
           "<animations><animation name=\"Walk\"><keys count=\"1\"><key time=\"0.5\"/></keys></animation></animations>"
           "<textures><texture name=\"skin\" size=\"3\" filter=\"linear\">0a0b0c</texture>"
           "<texture name=\"other\" size=\"2\" filter=\"Linear\"></texture></textures>");
  ASSERT_NE(l.set, nullptr);
  EXPECT_STREQ(l.set->name, "sets.xml");
  EXPECT_EQ(l.ctrl->resources().modelsSets.indexOf(l.set), 0);
  // RigidBody, Text and unknown types make nothing; the rest keep file order.
  ASSERT_EQ(l.set->objects.count, 5);
  const char* order[] = {"child", "root", "sun", "eye", "plain"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(l.set->objects[i]->name, order[i]);
  EXPECT_EQ(l["root"]->type, OBJECT_LOCATOR);
  EXPECT_EQ(static_cast<MDL_Lamp*>(l["sun"])->kind, LAMP_SUN);
  EXPECT_EQ(l["plain"]->type, OBJECT_NONE);

  // Children are put at the head of the list: the later entry comes first.
  MDL_Object* root = l["root"];
  // root gets "child" first and "sun" later. Each new child goes to the head of the list, so sun
  // comes first and then child.
  EXPECT_EQ(root->firstChild(), l["sun"]);
  EXPECT_EQ(l["sun"]->nextSibling(), l["child"]);
  EXPECT_EQ(l["child"]->parent(), root);
  // The file's matrix is the placement relative to the parent.
  EXPECT_EQ(l["child"]->getWorld().position, Vec3(1, 0, 5));

  // The child's translation (1,0,0), taken relative to root at (0,0,5), gives the world position
  // (1,0,5) checked above.
  MDL_Mesh* mesh = static_cast<MDL_Mesh*>(l["child"]);
  ASSERT_EQ(l.set->meshes.count, 1);
  EXPECT_EQ(mesh->meshData, l.set->meshes[0]);
  EXPECT_EQ(mesh->vertexCount(), 3);
  ASSERT_EQ(l.set->materials.count, 1);
  Material* red = l.set->materials[0];
  EXPECT_EQ(mesh->material, red);
  // The mesh shares the set's material rather than owning it, so freeing the mesh must not free
  // the material.
  EXPECT_FALSE(mesh->ownsMaterial);
  EXPECT_EQ(red->diffuse.r, 1);
  // <alpha>0.5</alpha> goes into the diffuse colour's alpha, and the fourth number of <color> goes
  // into the layer's tint alpha, 0.25.
  EXPECT_EQ(red->diffuse.a, 0.5);
  ASSERT_EQ(red->layers.count, 1);
  EXPECT_EQ(red->layers[0].color.a, 0.25);

  ASSERT_EQ(l.set->textures.count, 2);
  ImageSource* skin = l.set->textures[0];
  EXPECT_EQ(red->layers[0].image, skin);
  EXPECT_STREQ(skin->name, "skin");
  // size="3" with the hex text 0a0b0c gives the three bytes 0x0a, 0x0b and 0x0c.
  ASSERT_EQ(skin->size, 3);
  EXPECT_EQ(skin->data[0], 0x0a);
  EXPECT_EQ(skin->data[2], 0x0c);
  EXPECT_EQ(skin->filter, 2);
  // A filter name in other letters is no filter; an entry without text is
  // a zero-filled block of its size.
  ImageSource* other = l.set->textures[1];
  EXPECT_EQ(other->filter, 0);
  ASSERT_EQ(other->size, 2);
  EXPECT_EQ(other->data[0] | other->data[1], 0);
  // Textures get ids in file order, so the later entry's id is the larger.
  EXPECT_GT(other->id, skin->id);

  ASSERT_EQ(l.set->animations.count, 1);
  EXPECT_EQ(l.set->animations[0]->keyCount, 1);
  EXPECT_EQ(l["nobody"], nullptr);
}

TEST(ModelsSetLoader, TextureFilterNames) {
  const struct {
    const char* text;
    int32_t code;
  } cases[] = {{"nearest_point", 1}, {"linear", 2}, {"mipmap", 3}, {nullptr, 0}, {"LINEAR", 0}, {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(CTRL_textureFilterCode(c.text), c.code) << (c.text ? c.text : "null");
}

TEST(ModelsSetLoader, EachCollisionShapeAndAnUnknownOneEndsTheObjects) {
  auto volume = [](const char* name, const char* shape) {
    return object("CollisionVolume", name, child("volume_type", shape) + child("parent", "holder"));
  };
  Loaded l(objects(object("None", "holder") + volume("s", "sphere") + volume("b", "box") + volume("c", "cylinder") +
                   volume("bad", "Sphere") + object("Lamp", "after")));
  ASSERT_NE(l.set, nullptr);
  ASSERT_EQ(l.set->objects.count, 4);
  const int32_t shapes[] = {SHAPE_SPHERE, SHAPE_BOX, SHAPE_CYLINDER};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(l.set->objects[i + 1]->type, OBJECT_COLLISION_VOLUME);
    EXPECT_EQ(static_cast<MDL_CollisionVolume*>(l.set->objects[i + 1])->shape, shapes[i]);
    EXPECT_EQ(l.set->objects[i + 1]->parent(), l["holder"]);
  }
  EXPECT_EQ(l["after"], nullptr);
}

TEST(ModelsSetLoader, MissingFileAndBrokenXmlLeaveNoSet) {
  // Holds the log output so the expected errors do not reach the test's output.
  vsplat::DebugCapture quiet;
  // The broken file has an <object> start tag that is never closed.
  auto ctrl = testpkg::openMembers({{"broken.xml", "<objects><object></objects>\n"}});
  EXPECT_EQ(ctrl->loadModelsSet("missing.xml"), nullptr);
  EXPECT_EQ(ctrl->loadModelsSet("broken.xml"), nullptr);
  // A refused file adds no entry to the controller's list of sets.
  EXPECT_EQ(ctrl->resources().modelsSets.count, 0);
}

TEST(ModelsSetLoader, ParentLinksThatWouldCloseALoopAreSkipped) {
  // a -> b -> c is made; c naming a (its ancestor) and d naming itself are
  // refused, so every chain still ends at a root.
  Loaded l(objects(object("None", "a", child("parent", "c")) + object("None", "b", child("parent", "a")) +
                   object("None", "c", child("parent", "b")) + object("None", "d", child("parent", "d")) +
                   object("None", "e", child("parent", "nobody"))));
  ASSERT_NE(l.set, nullptr);
  EXPECT_EQ(l["a"]->parent(), l["c"]);
  EXPECT_EQ(l["b"]->parent(), l["a"]);
  EXPECT_EQ(l["c"]->parent(), nullptr);
  EXPECT_EQ(l["d"]->parent(), nullptr);
  EXPECT_EQ(l["d"]->firstChild(), nullptr);
  EXPECT_EQ(l["e"]->parent(), nullptr);
}

// Where several records share a name, every link goes to the first of them
// in the file, whatever the order of the names.
TEST(ModelsSetLoader, ANameLinksToTheFirstRecordOfThatName) {
  std::string inner;
  // The records land at indexes 0 m, 1 z, 2 a, 3 b, 4 a and 5 m, so the first "a" is index 2 and
  // the first "m" is index 0.
  for (const char* name : {"m", "z", "a", "b", "a", "m"}) inner += object("None", name);
  inner += object("None", "child", child("parent", "a")) + object("None", "other", child("parent", "m")) +
           object("Mesh", "mesh", child("mesh", "shape") + child("material", "look"));
  // The two materials share the name "look" but differ in alpha, so a link to the wrong one can be
  // told apart.
  const std::string materials =
      "<materials><material name=\"look\"><alpha>0.25</alpha></material>"
      "<material name=\"look\"><alpha>0.5</alpha></material></materials>";
  const std::vector<double> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::string mesh = "<mesh name=\"shape\">" + section("vertices", 3, 8, hexDoubles(tri)) +
                           section("triangles", 1, 4, hexInt32({0, 1, 2})) + "</mesh>";
  const std::string meshes = "<meshes>" + mesh + mesh + "</meshes>";
  // Both meshes and both materials are still stored, but links resolve to the first of each name.
  Loaded l(materials + meshes + objects(inner));
  ASSERT_NE(l.set, nullptr);
  ASSERT_EQ(l.set->objects.count, 9);
  EXPECT_EQ(l["child"]->parent(), l.set->objects[2]);  // the first "a"
  EXPECT_EQ(l["other"]->parent(), l.set->objects[0]);  // the first "m"
  EXPECT_EQ(l["a"], l.set->objects[2]);
  const MDL_Mesh* m = static_cast<const MDL_Mesh*>(l["mesh"]);
  ASSERT_EQ(l.set->meshes.count, 2);
  ASSERT_EQ(l.set->materials.count, 2);
  EXPECT_EQ(m->meshData, l.set->meshes[0]);
  EXPECT_EQ(m->material, l.set->materials[0]);
}

TEST(ModelsSetLoader, HostileCountsAndSizesLoadSafely) {
  vsplat::DebugCapture log;
  // neg has a negative size, huge asks for 2000000000 bytes, short holds 1 of its 4 bytes, and
  // junk has a size that is not a number.
  Loaded l(
      "<textures><texture name=\"neg\" size=\"-5\">ffff</texture>"
      "<texture name=\"huge\" size=\"2000000000\">ff</texture>"
      "<texture name=\"short\" size=\"4\">ab</texture>"
      "<texture name=\"junk\" size=\"zz\">ab</texture></textures>"
      "<meshes><mesh name=\"m\">" +
      section("vertices", 2, 8, hexDoubles({1, 2, 3})) + section("triangles", 1, 4, hexInt32({0, 1, 7})) +
      "</mesh></meshes>" + objects(object("Mesh", "m", child("mesh", "m") + child("material", "none"))));
  ASSERT_NE(l.set, nullptr);
  ASSERT_EQ(l.set->textures.count, 4);
  // A negative size and a refused size both leave an empty texture rather than no entry.
  EXPECT_EQ(l.set->textures[0]->size, 0);
  EXPECT_EQ(l.set->textures[1]->size, 0);
  EXPECT_NE(log.text().find("texture huge of 2000000000 bytes refused"), std::string::npos) << log.text();
  ImageSource* shortOne = l.set->textures[2];
  ASSERT_EQ(shortOne->size, 4);
  EXPECT_EQ(shortOne->data[0], 0xab);
  // Only the one byte given is read; the other three of the declared four are zero.
  EXPECT_EQ(shortOne->data[1] | shortOne->data[2] | shortOne->data[3], 0);
  EXPECT_EQ(l.set->textures[3]->size, 0);
  MDL_Mesh* mesh = static_cast<MDL_Mesh*>(l["m"]);
  ASSERT_NE(mesh->meshData, nullptr);
  EXPECT_EQ(mesh->triangleCount(), 0);  // its index 7 names no vertex
  EXPECT_EQ(mesh->material, nullptr);
}

TEST(ModelsSetLoader, ATruncatedFileIsRefusedWhole) {
  std::string full = objects(object("None", "a") + object("None", "b"));
  // Cuts 3 characters before the end, at the middle, and after 7 characters. Each cut leaves the
  // XML unclosed, so the whole file must be refused, not loaded in part.
  for (size_t cut : {full.size() - 3, full.size() / 2, size_t{7}}) {
    vsplat::DebugCapture quiet;
    auto ctrl = testpkg::openMembers({{"cut.xml", full.substr(0, cut) + "\n"}});
    EXPECT_EQ(ctrl->loadModelsSet("cut.xml"), nullptr) << cut;
    EXPECT_EQ(ctrl->resources().modelsSets.count, 0);
  }
}

TEST(ModelsSetLoader, AChainDeeperThanTheTreeBoundIsCut) {
  // Each entry names the one after it as its parent; linked one by one the
  // chain would be 3000 deep, which every recursive tree walk would follow.
  vsplat::DebugCapture log;
  std::string inner;
  // Linked one by one, o0 -> o1 -> ... -> o2999 would be 3000 deep. The checks require the longest
  // chain to stay at or below 1024 but above 500, with a "nested too deep" line logged.
  const int n = 3000;
  for (int i = 0; i < n; ++i)
    inner += object("None", ("o" + std::to_string(i)).c_str(), child("parent", "o" + std::to_string(i + 1)));
  Loaded l(objects(inner));
  ASSERT_NE(l.set, nullptr);
  int deepest = 0;
  for (MDL_Object* o : l.set->objects) {
    int depth = 0;
    // Counts the ancestors of each object by walking parent links up to a root.
    for (MDL_Object* a = o->parent(); a; a = a->parent()) ++depth;
    deepest = std::max(deepest, depth);
  }
  EXPECT_LE(deepest, 1024);
  EXPECT_GT(deepest, 500);
  EXPECT_NE(log.text().find("nested too deep"), std::string::npos);
}

// A skinning group: vertex indices and weights, packed.
std::string group(const char* name, const std::vector<int32_t>& vertices, const std::vector<double>& weights) {
  // Vertex indices are packed as 4-byte integers and weights as 8-byte doubles, each count taken
  // from its own list. This lets a test give the two lists different lengths.
  return std::string("<animated_mesh name=\"") + name + "\">" +
         section("vertices", static_cast<int>(vertices.size()), 4, hexInt32(vertices)) +
         section("weights", static_cast<int>(weights.size()), 8, hexDoubles(weights)) + "</animated_mesh>";
}

// Two vertices on the x axis, with normals along z.
const char kLine[] = "line";
// Vertices (1,0,0) and (2,0,0), each with the normal (0,0,1).
std::string lineMesh() {
  return std::string("<meshes><mesh name=\"") + kLine + "\">" +
         section("vertices", 2, 8, hexDoubles({1, 0, 0, 2, 0, 0})) +
         section("normals", 2, 8, hexDoubles({0, 0, 1, 0, 0, 1})) + "</mesh></meshes>";
}

TEST(ModelsSetLoader, SkinningBindsGroupsToBonesInTheirRestPose) {
  // Bone a rests at z = 1 and is placed at z = 3 by the file; b rests at
  // x = 1 turned a quarter about z. Vertex 0 is held 0.2 by a and 0.6 by b.
  const std::string quarter = "0 1 0 0 -1 0 0 0 0 0 1 0 1 0 0 1";
  // Vertex 0 is weighted 0.2 by ga and 0.6 by gb. gb also names vertex 5, which the two-vertex
  // mesh lacks. gshort has two indices but one weight.
  Loaded l(lineMesh() + "<animated_meshes>" + group("ga", {0, 1}, {0.2, 1.0}) + group("gb", {0, 5}, {0.6, 0.5}) +
           group("gshort", {1, 0}, {0.5}) + "</animated_meshes>" +
           objects(object("Bone", "a",
                          child("matrix", translation(0, 0, 3)) + child("original_matrix", translation(0, 0, 1))) +
                   object("Bone", "b", child("matrix", quarter) + child("original_matrix", quarter)) +
                   object("AnimatedMesh", "skin",
                          child("mesh", kLine) + "<animated_meshes><animated_mesh>ga</animated_mesh><bone>a</bone>"
                                                 "<animated_mesh>gb</animated_mesh><bone>b</bone>"
                                                 "<animated_mesh>nothing</animated_mesh><bone>a</bone>"
                                                 "<animated_mesh>gshort</animated_mesh><bone>skin</bone>"
                                                 "</animated_meshes>") +
                   object("AnimatedMesh", "bare") +
                   object("Mesh", "plain",
                          child("mesh", kLine) + "<animated_meshes><animated_mesh>gshort</animated_mesh><bone>a</bone>"
                                                 "</animated_meshes>")));
  ASSERT_NE(l.set, nullptr);
  MDL_Bone* a = static_cast<MDL_Bone*>(l["a"]);
  MDL_Bone* b = static_cast<MDL_Bone*>(l["b"]);
  // After loading a bone stands where "matrix" puts it and rests at
  // "original_matrix".
  EXPECT_EQ(a->getWorld().position, Vec3(0, 0, 3));
  EXPECT_EQ(a->restTransform.position, Vec3(0, 0, 1));
  EXPECT_EQ(b->restTransform.basis.axis[0], Vec3(0, 1, 0));

  MDL_AnimatedMesh* skin = static_cast<MDL_AnimatedMesh*>(l["skin"]);
  // All four pairs keep a slot, even those whose group or bone cannot be found.
  ASSERT_EQ(skin->boneCount, 4);
  EXPECT_EQ(skin->bones[0], a);
  EXPECT_EQ(skin->bones[1], b);
  EXPECT_EQ(skin->boneData[2], nullptr);  // no group of that name: the slot stays, empty
  EXPECT_EQ(skin->bones[3], nullptr);     // "skin" is no bone
  AnimatedMeshData* ga = skin->boneData[0];
  AnimatedMeshData* gb = skin->boneData[1];
  // Weights of vertex 0 sum to 1 over its bones; vertex 1 has only a.
  EXPECT_DOUBLE_EQ(ga->weights[0], 0.25);
  EXPECT_DOUBLE_EQ(gb->weights[0], 0.75);
  EXPECT_DOUBLE_EQ(ga->weights[1], 1.0);
  // A weight for a missing vertex is left as given, 0.5.
  EXPECT_DOUBLE_EQ(gb->weights[1], 0.5);  // its vertex 5 does not exist
  // Rest positions are the vertices in each bone's rest frame.
  ASSERT_NE(ga->restPositions, nullptr);
  // In a's rest frame at z = 1, the vertex (1,0,0) is at (1,0,-1). In b's frame, at x = 1 turned a
  // quarter about z, the same vertex is at the origin.
  EXPECT_EQ(ga->restPositions[0], Vec3(1, 0, -1));
  EXPECT_EQ(ga->restPositions[1], Vec3(2, 0, -1));
  EXPECT_EQ(ga->restNormals[0], Vec3(0, 0, 1));
  EXPECT_EQ(gb->restPositions[0], Vec3(0, 0, 0));
  // A group paired with no bone, or only with a plain mesh, is never bound.
  AnimatedMeshData* gshort = skin->boneData[3];
  ASSERT_NE(gshort, nullptr);
  // gshort is paired with "skin", which is no bone, and with the plain mesh, so it gets no rest
  // positions.
  EXPECT_EQ(gshort->restPositions, nullptr);
  EXPECT_EQ(static_cast<MDL_Mesh*>(l["plain"])->type, OBJECT_MESH);

  // Skinned arrays start from the rest shape; a mesh without geometry has none.
  ASSERT_NE(skin->skinnedVertices, nullptr);
  // Before any update the skinned array is a copy of the rest shape, so vertex 1 is (2,0,0).
  EXPECT_EQ(skin->skinnedVertices[1], Vec3(2, 0, 0));
  ASSERT_NE(skin->skinnedNormals, nullptr);
  MDL_AnimatedMesh* bare = static_cast<MDL_AnimatedMesh*>(l["bare"]);
  EXPECT_EQ(bare->skinnedVertices, nullptr);
  EXPECT_EQ(bare->vertex(0), nullptr);

  // Skinned where the file placed the bones: a is 2 higher than at rest,
  // b unmoved, so vertex 0 rises by 0.25 x 2 and vertex 1 by 2.
  skin->update(true);
  EXPECT_NEAR(skin->vertex(0)->z, 0.5, 1e-12);
  EXPECT_NEAR(skin->vertex(0)->x, 1.0, 1e-12);
  EXPECT_NEAR(skin->vertex(1)->z, 2.0, 1e-12);
}

}  // namespace

namespace {

TEST(ModelsSetLoaderDeathTest, UnderAMemoryCapWhatDoesNotFitIsDroppedWithALogLine) {
  // Under a sanitizer the address space cap cannot force the allocation failures, so the test is
  // skipped.
  if (!testsupport::kCanCapMemory) GTEST_SKIP() << "the sanitizer's reservations pass any cap";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A 64 MiB texture and a section of 16 M vertices (384 MiB), with 32 MiB
  // left to the loader: both are dropped, each with its own line, and the
  // set loads the rest.
  const std::string xml =
      "<textures><texture name=\"big\" size=\"67108000\">ff</texture></textures>"
      "<meshes><mesh name=\"m\"><vertices count=\"16000000\" size=\"8\"></vertices></mesh>"
      "<mesh name=\"small\">" +
      section("vertices", 3, 8, hexDoubles({0, 0, 0, 1, 0, 0, 0, 1, 0})) + "</mesh></meshes>" +
      objects(object("Mesh", "m", child("mesh", "small")));
  // In the child process, the package is opened before the 32 MiB cap is set. It exits with 2 if
  // either step fails. It exits with 0 only if both drop lines were logged and the set still
  // loaded: object m exists and the one texture has size 0.
  EXPECT_EXIT(
      {
        vsplat::DebugCapture log;
        auto ctrl = testpkg::openMembers({{"sets.xml", xml + "\n"}});
        if (!ctrl->package() || !testsupport::capAddressSpace(32 << 20)) std::_Exit(2);
        ModelsSet* set = ctrl->loadModelsSet("sets.xml");
        const std::string text = log.text();
        std::fprintf(stderr, "%s", text.c_str());
        const bool texture = text.find(
                                 "Models set sets.xml: texture big of 67108000 bytes does not fit in memory: "
                                 "dropped") != std::string::npos;
        const bool vertices = text.find("Section \"vertices\" of 16000000 elements does not fit in memory: dropped.") !=
                              std::string::npos;
        const bool rest = set && set->findByName("m") && set->textures.count == 1 && set->textures[0]->size == 0;
        std::_Exit(texture && vertices && rest ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// The log lines a models-set load writes, one string each.
std::vector<std::string> loadLines(const std::string& xml, bool* loaded = nullptr) {
  // Captures everything the load logs. Each entry of the capture is one call to the log.
  vsplat::DebugCapture log;
  // Members end in a newline, so one is added when the file text lacks it.
  auto ctrl = testpkg::openMembers({{"sets.xml", xml.back() == '\n' ? xml : xml + "\n"}});
  EXPECT_NE(ctrl->package(), nullptr);
  ModelsSet* set = ctrl->loadModelsSet("sets.xml");
  if (loaded) *loaded = set != nullptr;
  std::vector<std::string> lines;
  // Calls that write only a newline are skipped, so each remaining entry is one whole message as
  // the test cases spell it.
  for (size_t i = 0; i < log.calls(); ++i)
    if (log.call(i) != "\n") lines.push_back(log.call(i));
  return lines;
}

// Joins the lines, one per line, for failure messages.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// A broken file says what is wrong with it: the file, the line, the entry
// and what was expected, one line per problem. Every file here loaded
// silently before (or, malformed, only failed), so each line is new.
TEST(ModelsSetReport, EachBrokenFileSaysWhatIsWrongWithIt) {
  const std::vector<double> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::string triangle =
      section("vertices", 3, 8, hexDoubles(tri)) + section("triangles", 1, 4, hexInt32({0, 1, 2}));
  auto mesh = [](const char* name, const std::string& inner) {
    return "<meshes><mesh name=\"" + std::string(name) + "\">" + inner + "</mesh></meshes>\n";
  };
  // The hex digits of packed floats are changed to upper case, which the reader does not take, so
  // only some vertices can be read.
  std::string upper = hexFloats(tri);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string flood = "<meshes><mesh name=\"m\">";
  // A thousand unknown elements give far more problems than the log takes, so only the closing
  // summary line is checked.
  for (int i = 0; i < 1000; ++i) flood += "<extra/>";
  flood += "</mesh></meshes>\n";
  const struct {
    const char* name;
    std::string xml;
    bool loads;
    const char* line;  // a whole line of the log, as written
    // When set, this must be the very line after the one in line, not just any later line.
    const char* next = nullptr;  // and the one after it, when there are two
  } cases[] = {
      {"an end tag that does not match", "<meshes>\n<mesh name=\"a\"></mseh>\n</meshes>\n", false,
       "Models set sets.xml is not well-formed XML: line 2, column 16: Error reading end tag."},
      {"an unclosed tag", "<objects>\n  <object type=\"None\" name=\"a\">\n</objects>\n", false,
       "Models set sets.xml is not well-formed XML: line 3, column 9: Error reading end tag."},
      {"a misspelt element", mesh("box", "\n<vertice count=\"3\">00</vertice>"), true,
       "Models set sets.xml line 2: in mesh \"box\", <vertice> is not read here: a mesh holds min, max, double_sided, "
       "vertices, normals, uvs, colors, triangles, neighbours"},
      {"upper-case hex", mesh("box", section("vertices", 3, 4, upper)), true,
       "Models set sets.xml line 1: in mesh \"box\", <vertices> holds 'F', which is not a lowercase hex digit (0-9, "
       "a-f): it is skipped",
       "Models set sets.xml line 1: in mesh \"box\", <vertices> holds 2 of its 3 vertices: the rest read as 0"},
      {"a misspelt material", mesh("m", triangle) + objects(object("Mesh", "ball", child("mesh", "m") +
                                                                                    child("material", "rde"))),
       true,
       "Models set sets.xml line 4: in object \"ball\", <material> names \"rde\", which is no material of the set: "
       "it is drawn white"},
      {"a misspelt section", "<objets>" + object("Mesh", "ball") + "</objets>\n", true,
       "Models set sets.xml line 1: <objets> is not a section, so nothing in it is read (the sections are textures, "
       "materials, meshes, animated_meshes, animations and objects, each at the top of the file)"},
      {"a root element around the sections", "<scene>\n" + mesh("m", triangle) + "</scene>\n", true,
       "Models set sets.xml line 1: <scene> is not a section, so nothing in it is read (the sections are textures, "
       "materials, meshes, animated_meshes, animations and objects, each at the top of the file)"},
      {"a count past the bound", mesh("big", "\n<vertices count=\"100000000\"/>"), true,
       "Models set sets.xml line 2: in mesh \"big\", Section \"vertices\" count asks for 100000000 elements, more "
       "than 67108864: ignored."},
      {"a misspelt count", mesh("box", "<vertices cuont=\"3\" size=\"8\">" + hexDoubles(tri) + "</vertices>"), true,
       "Models set sets.xml line 1: in mesh \"box\", <vertices> has an attribute cuont, which is not read",
       "Models set sets.xml line 1: in mesh \"box\", <vertices> has no count: nothing in it is read"},
      {"a size of neither kind", mesh("box", section("vertices", 3, 3, hexDoubles(tri))), true,
       "Models set sets.xml line 1: in mesh \"box\", <vertices> has size=\"3\", which is neither 4 nor 8: nothing in "
       "it is read"},
      {"digits past the count", mesh("box", section("vertices", 2, 8, hexDoubles(tri))), true,
       "Models set sets.xml line 1: in mesh \"box\", <vertices> holds more than its 2 vertices: the rest is not read"},
      {"fewer normals than vertices", mesh("box", triangle + section("normals", 2, 8, hexDoubles({0, 0, 1, 0, 0, 1}))),
       true, "Models set sets.xml line 3: in mesh \"box\", <normals> has 2 for 3 <vertices>: the normals are not used"},
      {"a triangle past the vertices",
       mesh("box", section("vertices", 3, 8, hexDoubles(tri)) + section("triangles", 2, 4, hexInt32({0, 1, 2, 0, 9, 1}))),
       true,
       "Models set sets.xml line 3: in mesh \"box\", <triangles>: 1 of its 2 triangles name a vertex outside its 3 "
       "<vertices> (the first, triangle 1, names vertex 9): they are left out"},
      {"weights and indices that disagree",
       "<animated_meshes><animated_mesh name=\"g\">" + section("vertices", 2, 4, hexInt32({0, 1})) +
           section("weights", 1, 8, hexDoubles({1})) + "</animated_mesh></animated_meshes>\n",
       true,
       "Models set sets.xml line 1: in animated_mesh \"g\", it has 2 <vertices> but 1 <weights>: only the first 1 of "
       "them are used"},
      {"fewer keys than the count",
       "<animations><animation name=\"spin\"><keys count=\"3\"><key time=\"0\"/><key time=\"1\"/></keys></animation>"
       "</animations>\n",
       true,
       "Models set sets.xml line 1: in animation \"spin\", <keys> has count=\"3\" but 2 <key> elements: the other "
       "keys are zero"},
      {"a key without its time",
       "<animations><animation name=\"spin\"><keys count=\"1\"><key tmie=\"2\"/></keys></animation></animations>\n",
       true, "Models set sets.xml line 1: in animation \"spin\", <key> has no time: it reads as 0"},
      {"an unknown type", objects(object("Meshh", "ball")) + "\n", true,
       "Models set sets.xml line 1: in object \"ball\", type=\"Meshh\" is not a type: no object is made (a type is one "
       "of None, Mesh, AnimatedMesh, Lamp, Camera, Bone, CollisionVolume, Sound, Locator)"},
      {"a type the set does not make", objects(object("RigidBody", "body")) + "\n", true,
       "Models set sets.xml line 1: in object \"body\", type=\"RigidBody\" makes no object here: scripts make those"},
      {"a volume without a known shape",
       objects(object("CollisionVolume", "v", child("volume_type", "Sphere")) + object("None", "a") +
               object("None", "b")) +
           "\n",
       true,
       "Models set sets.xml line 1: in object \"v\", <volume_type> \"Sphere\" is not sphere, box or cylinder: no "
       "object is made here, nor for the 2 objects after it"},
      {"a parent that is not there", objects(object("None", "a", child("parent", "rot"))) + "\n", true,
       "Models set sets.xml line 1: in object \"a\", <parent> names \"rot\", which is no object of the set: it is not "
       "linked"},
      {"a parent that closes a loop", objects(object("None", "a", child("parent", "a"))) + "\n", true,
       "Models set sets.xml line 1: in object \"a\", <parent> \"a\" would make the object its own ancestor: it is not "
       "linked"},
      {"a mesh that is not there", objects(object("Mesh", "ball", child("mesh", "bal"))) + "\n", true,
       "Models set sets.xml line 1: in object \"ball\", <mesh> names \"bal\", which is no mesh of the set: it shows "
       "nothing"},
      {"a texture that is not there",
       "<materials><material name=\"red\"><texture>skn</texture></material></materials>\n", true,
       "Models set sets.xml line 1: in material \"red\", <texture> names \"skn\", which is no texture of the set: the "
       "layer has no picture"},
      {"a texture shorter than its size", "<textures><texture name=\"t\" size=\"4\">abcd</texture></textures>\n", true,
       "Models set sets.xml line 1: in texture \"t\", <texture> holds 2 of its 4 bytes: the rest read as 0"},
      {"a filter that is no filter", "<textures><texture name=\"t\" size=\"1\" filter=\"Linear\">ab</texture></textures>\n",
       true,
       "Models set sets.xml line 1: in texture \"t\", filter=\"Linear\" is not nearest_point, linear or mipmap: the "
       "default filter is used"},
      {"too few numbers", "<materials><material name=\"red\"><diffuse>1 0</diffuse></material></materials>\n", true,
       "Models set sets.xml line 1: in material \"red\", <diffuse> holds 2 numbers where 3 are needed: it is not read"},
      {"a word for a number", "<materials><material name=\"red\"><diffuse>1 O.5 0</diffuse></material></materials>\n",
       true,
       "Models set sets.xml line 1: in material \"red\", <diffuse> holds \"O.5\", which is not a number: it reads as 0"},
      {"a word for a flag", "<materials><material name=\"red\"><mirror>yes</mirror></material></materials>\n", true,
       "Models set sets.xml line 1: in material \"red\", <mirror> holds \"yes\", which is not a whole number: it reads "
       "as 0"},
      {"a second value of a kind",
       "<materials><material name=\"red\"><diffuse>1 0 0</diffuse><diffuse>0 1 0</diffuse></material></materials>\n",
       true, "Models set sets.xml line 1: in material \"red\", a second <diffuse> is not read: only the first counts"},
      {"a tint without a layer", "<materials><material name=\"red\"><color>1 0 0</color></material></materials>\n",
       true,
       "Models set sets.xml line 1: in material \"red\", <color> tints a texture layer, and this material has no "
       "<texture>: it is not read"},
      {"a second section", mesh("a", triangle) + mesh("b", triangle), true,
       "Models set sets.xml line 4: a second <meshes> is not read: only the first section of each name is"},
      {"a stray entry", "<meshes><mseh name=\"a\"/></meshes>\n", true,
       "Models set sets.xml line 1: <mseh> is not read: <meshes> holds <mesh> entries"},
      {"an unknown lamp type", objects(object("Lamp", "sun", child("type", "Sunn"))) + "\n", true,
       "Models set sets.xml line 1: in object \"sun\", <type> \"Sunn\" is not a lamp type (Lamp, Sun, Spot, None, "
       "Hemi, Area, Photon): it lights as None"},
      {"an element of another lamp kind",
       objects(object("Lamp", "sun", child("type", "Sun") + child("spot_size", "30"))) + "\n", true,
       "Models set sets.xml line 1: in object \"sun\", <spot_size> is not read here: a Sun lamp holds matrix, parent, "
       "type, color, energy, no_diffuse, no_specular, shadows"},
      {"a bone that is no bone",
       mesh("m", triangle) + "<animated_meshes><animated_mesh name=\"g\">" + section("vertices", 1, 4, hexInt32({0})) +
           section("weights", 1, 8, hexDoubles({1})) + "</animated_mesh></animated_meshes>" +
           objects(object("None", "plain") +
                   object("AnimatedMesh", "skin",
                          child("mesh", "m") +
                              "<animated_meshes><animated_mesh>g</animated_mesh><bone>plain</bone></animated_meshes>")) +
           "\n",
       true,
       "Models set sets.xml line 4: in object \"skin\", <bone> names \"plain\", which is a None, not a Bone: its pair "
       "binds nothing"},
      {"a flood of unknown elements", flood, true,
       "Models set sets.xml: 980 more problems of this file are not logged."},
  };
  // Each case must load or be refused as given and must contain its line exactly. The total number
  // of lines may not pass the report's limit plus one summary line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool loaded = false;
    const std::vector<std::string> lines = loadLines(c.xml, &loaded);
    EXPECT_EQ(loaded, c.loads);
    // Matches a whole line, so a message that only contains the text does not count.
    const auto at = std::find(lines.begin(), lines.end(), c.line);
    ASSERT_NE(at, lines.end()) << joined(lines);
    if (c.next) {
      ASSERT_NE(at + 1, lines.end()) << joined(lines);
      EXPECT_EQ(at[1], c.next);
    }
    EXPECT_LE(lines.size(), size_t{XmlReport::kMaxLines} + 1) << joined(lines);
  }
}

// Files that use the format as documented say nothing: the demo's sets, the
// reference's example and a set of every kind of entry.
TEST(ModelsSetReport, FilesAsDocumentedLoadWithoutAWord) {
  // Reads a file under VS_SOURCE_DIR into a string. A path that cannot be opened gives an empty
  // string, which the check below rejects.
  auto file = [](const std::string& path) {
    std::ifstream in(std::string(VS_SOURCE_DIR) + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  for (const char* path : {"content/demo/scene.xml", "content/demo/gem.xml", "docs/example/shapes.xml"}) {
    SCOPED_TRACE(path);
    const std::string xml = file(path);
    ASSERT_FALSE(xml.empty());
    bool loaded = false;
    const std::vector<std::string> lines = loadLines(xml, &loaded);
    EXPECT_TRUE(loaded);
    // A file that follows the format must load and log nothing, so any line at all is a failure.
    EXPECT_TRUE(lines.empty()) << joined(lines);
  }
}

}  // namespace
