// The opaque pass draws its meshes in one run that sends each only the state
// differing from the mesh before it. Whatever one mesh leaves must not show
// on the next: every scene here is drawn remembering what was sent and again
// sending everything, on both geometry paths, and the pictures must be the
// same to the bit.
#include <GL/glew.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/animated_mesh.h"
#include "model/image_source.h"
#include "support/test_media.h"
#include "tests/view/render_scene.h"

using namespace rendertest;

namespace {

// Declared ahead so that Case can hold a builder function that takes the fixture.
class MeshRun;

// A named scene: build adds the camera, lamps and meshes to the fixture before drawing.
struct Case {
  const char* name;
  void (*build)(MeshRun& run);
};
// gtest calls this to show a parameter by its name in failure output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The using declarations make Frame's helpers public, so that the builder lambdas in kCases, which
// are not members, can call them.
class MeshRun : public Frame, public ::testing::WithParamInterface<Case> {
 public:
  using Frame::camera;
  using Frame::lamp;
  using Frame::material;
  using Frame::mesh;
  using Frame::overMirror;
  using Frame::skinnedMesh;

  // The camera 10 above the origin looking down, y up on the screen.
  void fromAbove() {
    // After aiming the camera, its x and y axes are set outright, so screen x follows world x and
    // screen y follows world y.
    camera({0, 0, 10}, {0, 0, 0});
    cam->editLocal().basis.axis[1] = Vec3(0, 1, 0);
    cam->editLocal().basis.axis[0] = Vec3(1, 0, 0);
  }
  // A 4 x 4 picture of `channels` channels whose texels all differ; with
  // alpha, every other texel is clear.
  ImageSource* picture(int channels) {
    // 16 texels, with channels bytes each.
    std::vector<uint8_t> texels(16 * size_t(channels));
    // Each byte is 40 plus (i * 53) mod 200, which stays in 40 to 239: byte 0 is 40, byte 1 is 93,
    // byte 4 is 40 + 212 % 200 = 52.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(40 + (i * 53) % 200);
    if (channels == 4)
      for (int i = 0; i < 16; ++i) texels[4 * i + 3] = i % 2 ? 255 : 0;
    // Each PNG string is held through a unique_ptr, so the pointer handed to ImageSource keeps
    // pointing at the same bytes when files grows.
    files.push_back(std::make_unique<std::string>(testmedia::makePng(4, 4, channels, texels)));
    std::string& file = *files.back();
    images.push_back(std::make_unique<ImageSource>("picture.png", reinterpret_cast<unsigned char*>(&file[0]),
                                                   int32_t(file.size()), false));
    images.back()->filter = 1;
    return images.back().get();
  }
  // A quad with texture coordinates 0 to 1 over it.
  MeshData* texturedQuad(double half) {
    MeshData* d = quadData(half);
    d->uvCount = 4;
    // One u, v pair for each of the four vertices.
    d->uvs = new double[8]{0, 0, 1, 0, 1, 1, 0, 1};
    return d;
  }
  // A quad whose corners are red, green, blue and white with `alpha`.
  MeshData* colouredQuad(double half, double alpha = 1) {
    MeshData* d = quadData(half);
    d->colorCount = 4;
    d->colors = new ColorRGBA[4]{{1, 0, 0, alpha}, {0, 1, 0, alpha}, {0, 0, 1, alpha}, {1, 1, 1, alpha}};
    if (alpha < 1) d->translucentColorCount = 4;
    return d;
  }
  Material* textured(ImageSource* image, const ColorRGBA& diffuse = {1, 1, 1, 1}, bool shadeless = false) {
    // A material with one layer that shows the given image.
    Material* m = material(diffuse, shadeless);
    m->addLayer()->image = image;
    return m;
  }
  void sunFrom(const Vec3& at, const ColorRGBA& colour = {1, 1, 1, 1}) {
    MDL_Lamp* sun = lamp(LAMP_SUN, {}, colour);
    // The sun is placed at `at` and aimed at the origin.
    lookAt(sun, at, {0, 0, 0});
  }

  std::vector<uint8_t> picturePixels(bool remember) {
    // With remember set, the renderer sends only state that differs from the last mesh's; without
    // it, everything is sent. The flag is set back to true afterwards, so any later draw
    // remembers.
    view->glState.remember = remember;
    draw();
    view->glState.remember = true;
    return pixels;
  }

  // These own the PNG bytes and image sources for as long as the fixture lives, since meshes and
  // materials only point at them.
  std::vector<std::unique_ptr<std::string>> files;
  std::vector<std::unique_ptr<ImageSource>> images;
};

const Case kCases[] = {
    {"lit materials of every kind in turn",
     [](MeshRun& r) {
       r.fromAbove();
       r.sunFrom({2, 3, 5});
       r.lamp(LAMP_LAMP, {-2, 1, 2}, {0.4, 0.5, 0.6, 1});
       Material* shiny = r.material({0.9, 0.2, 0.1, 1});
       shiny->specular = {1, 1, 1, 1};
       shiny->shininess = 80;
       Material* dull = r.material({0.1, 0.8, 0.3, 1});
       dull->ambient = {0.3, 0.3, 0.3, 1};
       dull->shininess = 5;
       // Alike but in one channel of each colour.
       Material* warm = r.material({0.9, 0.6, 0.1, 1});
       warm->specular = {1, 0.3, 1, 1};
       warm->ambient = {0, 0.2, 0, 1};
       warm->shininess = 80;
       // Lit, untextured and shadeless materials appear in turn, with no material at all in two
       // slots, so each mesh's lighting state follows a different one.
       Material* row[] = {shiny, warm, nullptr, dull, r.material({0, 0, 1, 1}, true),
                          shiny, nullptr, shiny, warm, dull};
       // Five to a row, 1.6 apart: i = 7 lands at x = -3.2 + 1.6 * 2 = 0 and y = -1.2.
       for (int i = 0; i < 10; ++i) r.mesh(cubeData(0.6), row[i], {-3.2 + 1.6 * (i % 5), i < 5 ? 1 : -1.2, 0});
     }},
    {"textures come and go",
     [](MeshRun& r) {
       r.fromAbove();
       r.sunFrom({1, 2, 5});
       ImageSource* rgb = r.picture(3);
       ImageSource* rgba = r.picture(4);
       rgba->binaryAlpha = true;
       Material* turned = r.textured(rgb, {0.8, 0.9, 1, 1});
       // The layer's texture transform swaps the two texture axes and scales them by 2, one of
       // them negated.
       turned->layers[0].textureTransform.basis.axis[0] = Vec3(0, 2, 0);
       turned->layers[0].textureTransform.basis.axis[1] = Vec3(-2, 0, 0);
       Material* twoLayers = r.textured(rgb, {1, 1, 1, 1}, true);
       twoLayers->addLayer()->image = rgba;
       twoLayers->layers[1].color = {0.5, 1, 0.5, 1};
       // Texture-free, textured, transformed, alpha and two-layer materials alternate, so each
       // texture setup is followed by a different one.
       const std::tuple<MeshData*, Material*> row[] = {
           {quadData(0.6), r.material({0.7, 0.7, 0.2, 1})},
           {r.texturedQuad(0.6), r.textured(rgb)},
           {r.texturedQuad(0.6), turned},
           {quadData(0.6), r.material({0.2, 0.3, 0.9, 1}, true)},
           {quadData(0.6), r.textured(rgb)},  // no coordinates: one texel all over
           {r.texturedQuad(0.6), r.textured(rgba, {1, 1, 1, 1}, true)},
           {r.texturedQuad(0.6), twoLayers},
           {quadData(0.6), r.material({0.9, 0.9, 0.9, 1})},
           {r.texturedQuad(0.6), r.textured(rgb)}};
       for (int i = 0; i < 9; ++i)
         r.mesh(std::get<0>(row[i]), std::get<1>(row[i]), {-3.2 + 1.6 * (i % 5), i < 5 ? 1 : -1.2, 0});
     }},
    {"vertex colours come and go",
     [](MeshRun& r) {
       r.fromAbove();
       r.sunFrom({0, 2, 5});
       Material* lit = r.material({0.6, 0.6, 0.6, 1});
       Material* flat = r.material({0.2, 0.9, 0.9, 1}, true);
       // Quads with and without vertex colours alternate under lit, shadeless, no and textured
       // materials, so the colour array is switched on and off between meshes.
       const std::tuple<MeshData*, Material*> row[] = {
           {r.colouredQuad(0.6), lit},         {quadData(0.6), lit},  {r.colouredQuad(0.6), flat},
           {quadData(0.6), flat},              {quadData(0.6), lit},  {r.colouredQuad(0.6), nullptr},
           {quadData(0.6), nullptr},           {r.colouredQuad(0.6), r.textured(r.picture(3))},
           {r.texturedQuad(0.6), r.textured(r.picture(3))}};
       for (int i = 0; i < 9; ++i)
         r.mesh(std::get<0>(row[i]), std::get<1>(row[i]), {-3.2 + 1.6 * (i % 5), i < 5 ? 1 : -1.2, 0});
     }},
    {"sides, normals and where the arrays come from",
     [](MeshRun& r) {
       r.fromAbove();
       r.sunFrom({0, -2, 5});
       Material* lit = r.material({0.8, 0.5, 0.2, 1});
       // Turned over, so only a double-sided one shows.
       auto flipped = [&r](MeshData* d, Material* m, const Vec3& at) {
         MDL_Mesh* mesh = r.mesh(d, m, at);
         // Negating the y and z axes turns the quad half a turn about x, so it faces away from the
         // camera at +z.
         mesh->editLocal().basis.axis[2] = Vec3(0, 0, -1);
         mesh->editLocal().basis.axis[1] = Vec3(0, -1, 0);
         mesh->editLocal().inverseStale = 1;
       };
       // The two flipped quads differ only in quadData's second argument.
       flipped(quadData(0.6, true), lit, {-3.2, 1, 0});
       flipped(quadData(0.6), lit, {-1.6, 1, 0});
       MeshData* bare = quadData(0.6);
       bare->normalCount = 0;  // no normals: the last normal given
       r.mesh(bare, lit, {0, 1, 0});
       // The same data is drawn once as a plain mesh and once skinned; the skinned copy has its x
       // halved, so the two look different.
       MeshData* shared = r.texturedQuad(0.6);
       r.mesh(shared, r.textured(r.picture(3)), {1.6, 1, 0});
       MDL_AnimatedMesh* skinned = r.skinnedMesh(shared, lit, {3.2, 1, 0});
       // The loop is skipped when skinnedMesh returns null.
       for (int32_t i = 0; skinned && i < shared->vertexCount; ++i) skinned->skinnedVertices[i].x *= 0.5;
       MDL_Mesh* sprite = r.mesh(r.colouredQuad(0.5), nullptr, {-3.2, -1.2, 0});
       sprite->displayMode = DISPLAY_MODE_SPRITE;
       r.mesh(cubeData(0.6), lit, {-1.6, -1.2, 0});
       // bare is drawn a second time, with another material.
       r.mesh(bare, r.material({0.3, 0.9, 0.3, 1}), {0, -1.2, 0});
       flipped(quadData(0.6, true), r.material({0.9, 0.9, 0.3, 1}, true), {1.6, -1.2, 0});
       r.mesh(cubeData(0.6), lit, {3.2, -1.2, 0});
     }},
    {"a mirror reflects a row of looks",
     [](MeshRun& r) {
       r.overMirror();
       r.sunFrom({2, -3, 6});
       r.mesh(cubeData(0.5), r.material({0.9, 0.2, 0.2, 1}), {-2, 2, 1});
       r.mesh(r.texturedQuad(0.5), r.textured(r.picture(3)), {0, 2, 1.5});
       r.mesh(r.colouredQuad(0.5), r.material({1, 1, 1, 1}), {2, 2, 1.5});
       r.mesh(cubeData(0.5), r.material({0.2, 0.9, 0.2, 1}, true), {0, 0, 2});
     }},
    {"shadows drawn again without the lamp, then darkened",
     [](MeshRun& r) {
       r.fromAbove();
       // Two suns: an unshadowed one from straight above at half strength, and a shadow-casting
       // one from the side.
       r.lamp(LAMP_SUN, {0, 0, 8}, {0.5, 0.5, 0.5, 1});
       MDL_Lamp* sun = r.lamp(LAMP_SUN, {});
       lookAt(sun, {4, 2, 5}, {0, 0, 0});
       sun->shadows = true;
       sun->shadowType = SHADOW_3D;
       // A floor quad, 10 across at z = 0, catches the shadows; the quads are lifted a little
       // above it, at z = 0.01 and 0.02.
       r.mesh(quadData(5), r.material({0.9, 0.9, 0.9, 1}));
       r.mesh(r.texturedQuad(1), r.textured(r.picture(3)), {-2, 1, 0.01});
       r.mesh(cubeData(0.5), r.material({0.2, 0.2, 1, 1}), {-1.5, 0, 1});
       r.mesh(cubeData(0.4), r.material({1, 0.5, 0, 1}, true), {1, -1, 0.8});
       r.mesh(r.colouredQuad(0.7), r.material({1, 1, 1, 1}), {2, 1, 0.02});
     }},
    {"translucent after opaque",
     [](MeshRun& r) {
       r.fromAbove();
       r.sunFrom({1, 1, 5});
       r.mesh(cubeData(0.8), r.material({0.8, 0.2, 0.2, 1}), {-1, 0, 0});
       r.mesh(r.texturedQuad(0.8), r.textured(r.picture(3)), {1, 0, 0});
       // The alpha-0.5 material, the translucent vertex colours and the picture with clear texels
       // are all drawn after the opaque meshes.
       r.mesh(quadData(1.5), r.material({0.2, 0.4, 1, 0.5}), {0, 0, 1});
       r.mesh(r.colouredQuad(0.6, 0.5), r.material({1, 1, 1, 1}), {0, 1.5, 1.2});
       r.mesh(r.texturedQuad(0.6), r.textured(r.picture(4)), {-2, -1.5, 1.2});
       r.mesh(cubeData(0.5), r.material({0.2, 0.8, 0.2, 1}), {2, -1.5, 0});
     }},
};

TEST_P(MeshRun, NothingOneMeshSendsShowsOnTheNext) {
  // Two geometry paths and two shadow modes give four drawings of each scene.
  for (int path : {kGeometryClientArrays, kGeometryBufferObjects}) {
    for (int shadowMode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "geometry path " << path << ", shadow mode " << shadowMode);
      // The frame is reopened on each pass and the scene built again, so no pass inherits
      // another's objects.
      open(96, 72);
      GetParam().build(*this);
      viewport.shadowMode = shadowMode;
      view->geometryPath = path;
      // First remembering while the textures are made, then with them.
      const std::vector<uint8_t> remembered = picturePixels(true);
      const std::vector<uint8_t> sent = picturePixels(false);
      // Remembering again after a full send must still give the same picture.
      const std::vector<uint8_t> again = picturePixels(true);
      ASSERT_EQ(remembered.size(), sent.size());
      EXPECT_TRUE(remembered == sent);
      EXPECT_TRUE(again == sent);
      // The scene drew its meshes: many colours, not a blank window.
      std::set<uint32_t> colours;
      // Each RGB triple is packed into one 24-bit value for counting.
      for (size_t i = 0; i + 2 < remembered.size(); i += 3)
        colours.insert(uint32_t(remembered[i]) << 16 | uint32_t(remembered[i + 1]) << 8 | remembered[i + 2]);
      EXPECT_GE(colours.size(), 8u);
      // Textures are dropped, when the context can be made current, so the next pass creates them
      // anew during its first draw.
      if (view->makeCurrent(dc)) view->flushTextureCache();
    }
  }
}

// gtest names may contain only letters, digits and underscores, so the generator builds a
// CamelCase name from the case text.
INSTANTIATE_TEST_SUITE_P(Scenes, MeshRun, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<Case>& info) {
  // "a mirror reflects" becomes AMirrorReflects.
  std::string name;
  bool capital = true;
  for (const char* c = info.param.name; *c; ++c) {
    const unsigned char ch = static_cast<unsigned char>(*c);
    // Any other character is dropped and starts a new word: "sides, normals and where the arrays
    // come from" becomes SidesNormalsAndWhereTheArraysComeFrom.
    if (!std::isalnum(ch)) {
      capital = true;
      continue;
    }
    // Only a word's first letter is capitalised; the rest are kept as written.
    name += capital ? char(std::toupper(ch)) : char(ch);
    capital = false;
  }
  return name;
});

}  // namespace
