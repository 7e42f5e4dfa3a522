// Rendering benchmarks, run under Xvfb's llvmpipe:
// - a 1024 x 768 frame of a lit 100,000-triangle mesh through renderViewport,
//   against a bare loop drawing the same arrays with the same state, on both
//   geometry paths (aim: at most 1.2 x);
// - the shadow-volume build of a 50,000-triangle mesh against a bare loop
//   computing only the facing test over the same triangles (aim: at most 3 x);
// - the player's sphere grid (bench/player/sphere_grid, made by its own
//   script): a 1024 x 768 frame of 4,000 lit meshes sharing one geometry and
//   material, against a bare loop that sets that state once and then only
//   loads each mesh's matrix and draws it (the least a fixed-function
//   pipeline can be sent for them).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/hidden_renderer.h"
#include "bench/ratio_reporter.h"
#include "model/viewport.h"
#include "model/camera.h"
#include "model/lamp.h"
#include "model/material.h"
#include "model/mesh.h"
#include "model/scene.h"
#include "script/engine.h"
#include "script/lmp_binder.h"
#include "support/test_geometry.h"
#include "support/test_package.h"

using namespace testgeometry;

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// One lit mesh of 2 x 224^2 = 100,352 triangles seen from above.
struct LitScene {
  HiddenRenderer renderer{kWidth, kHeight};
  HDC dc = renderer.dc;
  VIEW_OpenGLWin32* view = renderer.view.get();
  std::unique_ptr<MeshData> data{gridData(224, 5)};
  Material material;
  Scene scene;
  Viewport viewport;
  MDL_Mesh* mesh = new MDL_Mesh;
  MDL_Camera* camera = new MDL_Camera;

  LitScene() {
    mesh->meshData = data.get();
    mesh->material = &material;
    scene.registerObject(mesh);
    MDL_Lamp* sun = new MDL_Lamp;
    sun->kind = LAMP_SUN;
    sun->color = {0.6, 0.6, 0.6, 1};
    lookAt(sun, {2, 1, 5}, {0, 0, 0});
    scene.registerObject(sun);
    MDL_Lamp* point = new MDL_Lamp;
    point->color = {0.5, 0.4, 0.3, 1};
    placeAt(point, {-2, 2, 3});
    scene.registerObject(point);
    lookAt(camera, {0, -6, 6}, {0, 0, 0});
    scene.registerObject(camera);
    viewport.camera = camera;
    viewport.background[3] = 1;
  }
  ~LitScene() { mesh->material = nullptr; }
};

LitScene& lit() {
  static LitScene s;
  return s;
}

const double kOrigin[2] = {0, 0};
const double kSize[2] = {kWidth, kHeight};

// The state the renderer's opaque pass draws a lit untextured mesh in,
// whatever an earlier frame left (its overlay pass ends with blending and
// texturing on and depth writes off, which would make a bare loop do more
// than the frame).
void setOpaqueState() {
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_COLOR_MATERIAL);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glEnable(GL_NORMALIZE);
}

void renderThroughViewport(benchmark::State& state, int path) {
  LitScene& s = lit();
  s.view->geometryPath = path;
  s.view->beginFrame(s.dc, false);
  for (auto _ : state) {
    s.view->renderViewport(&s.viewport, kOrigin, kSize, nullptr);
    glFinish();
  }
  s.view->endFrame(s.dc);
  state.SetItemsProcessed(state.iterations() * s.data->triangleCount);
}

// The same picture by hand: one viewport, the view's matrices and lights,
// one material, the same arrays (or the same buffer layout) drawn once.
void renderBare(benchmark::State& state, int path) {
  LitScene& s = lit();
  s.view->geometryPath = path;
  s.view->beginFrame(s.dc, false);
  // Matrices and lights as the renderer sets them, made once up front.
  s.view->setupViewport(s.camera, kOrigin, kSize);
  s.view->setupLights(&s.scene, nullptr);
  double objectMatrix[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, objectMatrix);
  const MeshData& d = *s.data;
  GLuint buffers[2] = {};
  if (path == kGeometryBufferObjects) {
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.vertexCount) * 48, nullptr, GL_DYNAMIC_COPY);
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(d.vertexCount) * 24, d.vertices);
    glBufferSubData(GL_ARRAY_BUFFER, GLsizeiptr(d.vertexCount) * 24, GLsizeiptr(d.vertexCount) * 24, d.normals);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(d.triangleCount) * 12, d.triangles, GL_DYNAMIC_COPY);
    glVertexPointer(3, GL_DOUBLE, 0, nullptr);
    glNormalPointer(GL_DOUBLE, 0, reinterpret_cast<const void*>(size_t(d.vertexCount) * 24));
  } else {
    glVertexPointer(3, GL_DOUBLE, 0, d.vertices);
    glNormalPointer(GL_DOUBLE, 0, d.normals);
  }
  glEnableClientState(GL_NORMAL_ARRAY);
  const GLfloat white[4] = {1, 1, 1, 1}, grey[4] = {0.5, 0.5, 0.5, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, grey);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 60.0f);
  setOpaqueState();
  glClearColor(0, 0, 0, 1);
  const void* indices = path == kGeometryBufferObjects ? nullptr : d.triangles;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(objectMatrix);
    glDrawElements(GL_TRIANGLES, 3 * d.triangleCount, GL_UNSIGNED_INT, indices);
    glFinish();
  }
  glDisableClientState(GL_NORMAL_ARRAY);
  if (path == kGeometryBufferObjects) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
  }
  s.view->endFrame(s.dc);
  state.SetItemsProcessed(state.iterations() * d.triangleCount);
}

// A wavy 2 x 158^2 = 49,928-triangle sheet: lamp-facing and turned-away
// faces alternate in bands, so silhouettes run all over it.
struct ShadowCaster {
  std::unique_ptr<MeshData> data{gridData(158, 5)};
  Material material;
  MDL_Mesh mesh;
  MDL_Lamp lamp;

  ShadowCaster() {
    for (int32_t i = 0; i < data->vertexCount; ++i) {
      Vec3& v = data->vertices[i];
      v.z = 0.4 * std::sin(3 * v.x) * std::cos(2 * v.y);
    }
    data->computeTriangleNormals();
    mesh.meshData = data.get();
    mesh.material = &material;
    placeAt(&lamp, {1, 2, 1.5});
    lamp.shadows = true;
  }
  ~ShadowCaster() { mesh.material = nullptr; }
};

ShadowCaster& caster() {
  static ShadowCaster c;
  return c;
}

void shadowBuild(benchmark::State& state, int shadowType) {
  ShadowCaster& c = caster();
  c.lamp.shadowType = shadowType;
  for (auto _ : state) {
    c.lamp.changed = 1;
    c.mesh.updateShadowVolume(&c.lamp);
    benchmark::DoNotOptimize(c.mesh.shadowSides.data);
  }
  state.SetItemsProcessed(state.iterations() * c.data->triangleCount);
}

void facingLoop(benchmark::State& state) {
  ShadowCaster& c = caster();
  const MeshData& d = *c.data;
  const Vec3 lampAt = c.lamp.getWorld().position;
  for (auto _ : state) {
    for (int32_t t = 0; t < d.triangleCount; ++t) {
      const Vec3 toCorner = d.vertices[d.triangles[3 * t]] - lampAt;
      d.triangleInfos[t].facesLight = dot3(d.triangleInfos[t].normal, toCorner) < 0;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * d.triangleCount);
}

std::string sourceFile(const std::string& name) {
  std::ifstream in(std::string(VS_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The player's sphere grid as its script makes it, run once on an engine
// and a controller of its own; the script leaves its viewport in `view`.
struct SphereGrid {
  HiddenRenderer renderer{kWidth, kHeight};
  HDC dc = renderer.dc;
  VIEW_OpenGLWin32* view = renderer.view.get();
  LMP_Engine* engine = new LMP_Engine;  // owned by the controller
  testpkg::RecordingController controller{std::unique_ptr<CTRL_ScriptEngine>(engine)};
  Viewport* viewport = nullptr;
  Scene* scene = nullptr;

  SphereGrid() {
    const std::map<std::string, std::string> members = {
        {"config.xml", testpkg::kConfigXml},
        {"init.lua", sourceFile("bench/player/sphere_grid/init.lua")},
        {"scene.xml", sourceFile("content/demo/scene.xml")}};
    controller.openPackage(testpkg::toBuffer(testpkg::makePackage(members)));
    if (!engine->start()) return;
    lua_getglobal(engine->L, "view");
    auto* ud = static_cast<LMP_UserData*>(lua_touserdata(engine->L, -1));
    lua_pop(engine->L, 1);
    viewport = ud && ud->proxy ? static_cast<Viewport*>(ud->proxy->model) : nullptr;
    scene = viewport && viewport->camera ? viewport->camera->scene() : nullptr;
  }
};

SphereGrid& sphereGrid() {
  static SphereGrid g;
  return g;
}

// The same meshes by hand: the view's matrices and lights, the state of a
// lit untextured mesh set once, then per mesh its matrix and its draw (with
// its geometry's buffers and its material when they change). The buffers are
// the ones the renderer uploaded.
void drawSphereGridBare(SphereGrid& g) {
  g.view->setupViewport(g.viewport->camera, kOrigin, kSize);
  g.view->setupLights(g.scene, nullptr);
  glEnableClientState(GL_NORMAL_ARRAY);
  setOpaqueState();
  const double* bg = g.viewport->background;
  glClearColor(float(bg[0]), float(bg[1]), float(bg[2]), float(bg[3]));
  // Cleared as a viewport is, within its rectangle.
  glEnable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glMatrixMode(GL_MODELVIEW);
  const MeshData* bound = nullptr;
  const Material* material = nullptr;
  for (int32_t i = 0; i < g.scene->meshes.count; ++i) {
    MDL_Mesh* mesh = listItem<MDL_Mesh>(g.scene->meshes, i);
    const MeshData* d = mesh->meshData;
    if (d != bound) {
      MeshBuffers* const* buffers = g.view->meshBuffers.find(d);
      if (!buffers) continue;
      bound = d;
      glBindBuffer(GL_ARRAY_BUFFER, (*buffers)->vertexBuffer);
      glVertexPointer(3, GL_DOUBLE, 0, nullptr);
      glNormalPointer(GL_DOUBLE, 0, reinterpret_cast<const void*>(size_t(d->vertexCount) * 24));
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, (*buffers)->indexBuffer);
    }
    if (mesh->material != material && (material = mesh->material)) {
      const auto send = [](GLenum name, const ColorRGBA& c) {
        const GLfloat v[4] = {float(c.r), float(c.g), float(c.b), float(c.a)};
        glMaterialfv(GL_FRONT_AND_BACK, name, v);
      };
      send(GL_DIFFUSE, material->diffuse);
      send(GL_AMBIENT, material->ambient);
      send(GL_SPECULAR, material->specular);
      glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, float(std::min(material->shininess * 1.2, 128.0)));
    }
    double m[16];
    g.view->objectMatrix(mesh, m);
    glLoadMatrixd(m);
    glDrawElements(GL_TRIANGLES, 3 * d->triangleCount, GL_UNSIGNED_INT, nullptr);
  }
  glDisableClientState(GL_NORMAL_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Frame and bare loop take turns, each timed to its glFinish, so that both
// see the same load on a shared machine; the ratio is the median of the
// rounds' ratios.
void sphereGridPaired(benchmark::State& state) {
  SphereGrid& g = sphereGrid();
  if (!g.scene) return state.SkipWithError("the sphere grid's script did not start");
  g.view->geometryPath = kGeometryBufferObjects;
  g.view->beginFrame(g.dc, false);
  g.view->renderViewport(g.viewport, kOrigin, kSize, nullptr);  // uploads the buffers
  glFinish();
  std::vector<double> frame, bare, ratio;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    g.view->renderViewport(g.viewport, kOrigin, kSize, nullptr);
    glFinish();
    const auto t1 = Clock::now();
    drawSphereGridBare(g);
    glFinish();
    const auto t2 = Clock::now();
    frame.push_back(std::chrono::duration<double>(t1 - t0).count());
    bare.push_back(std::chrono::duration<double>(t2 - t1).count());
    ratio.push_back(frame.back() / bare.back());
  }
  g.view->endFrame(g.dc);
  state.counters["meshes"] = g.scene->meshes.count;
  state.counters["frame_ms"] = median(frame) * 1e3;
  state.counters["bare_ms"] = median(bare) * 1e3;
  state.counters["ratio"] = median(ratio);
}

void printRatio(const RatioReporter& r, const char* what, const char* ours, const char* bare, double aim) {
  const double a = r.of(ours), b = r.of(bare);
  if (a <= 0 || b <= 0) return;
  std::printf("%-28s %9.3f ms, bare %9.3f ms, ratio %.2f (aim: at most %.1f)\n", what, a * 1e3, b * 1e3, a / b, aim);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("frame_100k_arrays", renderThroughViewport, kGeometryClientArrays)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("bare_100k_arrays", renderBare, kGeometryClientArrays)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("frame_100k_buffers", renderThroughViewport, kGeometryBufferObjects)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("bare_100k_buffers", renderBare, kGeometryBufferObjects)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("shadow_build_50k_sides", shadowBuild, SHADOW_2D)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("shadow_build_50k_caps", shadowBuild, SHADOW_3D)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("facing_loop_50k", facingLoop)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("sphere_grid_4000_paired", sphereGridPaired)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(3);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  printRatio(reporter, "frame, client arrays", "frame_100k_arrays", "bare_100k_arrays", 1.2);
  printRatio(reporter, "frame, buffer objects", "frame_100k_buffers", "bare_100k_buffers", 1.2);
  printRatio(reporter, "shadow volume, sides", "shadow_build_50k_sides", "facing_loop_50k", 3.0);
  printRatio(reporter, "shadow volume, with caps", "shadow_build_50k_caps", "facing_loop_50k", 3.0);
  if (const double ratio = reporter.counter("sphere_grid_4000_paired", "ratio"))
    std::printf("%-28s %9.3f ms, bare %9.3f ms, ratio %.2f (aim: at most 1.2; medians of paired rounds)\n",
                "sphere grid, 4,000 meshes", reporter.counter("sphere_grid_4000_paired", "frame_ms"),
                reporter.counter("sphere_grid_4000_paired", "bare_ms"), ratio);
  benchmark::Shutdown();
  return 0;
}
