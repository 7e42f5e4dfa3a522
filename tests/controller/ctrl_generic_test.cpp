/*
 * Tests the generic controller: construction with an attached script engine, failure handling and
 * its messages, event dispatch through the current viewport and then the engine, deletion of
 * objects and viewports, the scene purge, pick geometry, the performance counter and the default
 * font. Fakes record what reaches them (engine events, sound pause and deletion, cursor shapes),
 * and a test seam sets controller state directly so each case starts where it needs to. The one
 * test that installs global proxy hooks removes them before it ends, so later tests run without
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "controller/ctrl_generic.h"
#include "controller/script_engine.h"
#include "controller/test_seam.h"
#include "model/camera.h"
#include "model/font_library.h"
#include "model/object.h"
#include "model/resource_id.h"
#include "model/scene.h"
#include "model/sound.h"
#include "null_engine.h"
#include "platform/testing.h"
#include "view/sound.h"

// Writes tree links no operation would, to build the broken trees the
// controller must survive.
struct MDL_ObjectTestAccess {
  // Sets the parent link alone, so the parent's child list does not name this object.
  static void claimParent(MDL_Object& o, MDL_Object* parent) { o.parent_ = parent; }
  // Sets the sibling link alone, without making the object part of any parent's chain.
  static void claimSibling(MDL_Object& o, MDL_Object* sibling) { o.nextSibling_ = sibling; }
};

namespace {

// An engine that records what reaches it.
class FakeEngine : public ctrltest::NullEngine {
 public:
  // The controller last passed to setController, so a test can see that construction attached
  // itself.
  CTRL_Generic* attached = nullptr;
  // Points at a flag the destructor sets, so a test can see that the controller deleted its
  // engine.
  bool* destroyed = nullptr;
  int events = 0;
  // What onEvent returns, that is whether the engine consumes the event.
  bool answer = false;
  ~FakeEngine() override {
    if (destroyed) *destroyed = true;
  }
  bool onEvent(const Event&) override {
    ++events;
    return answer;
  }
  void setController(CTRL_Generic* c) override { attached = c; }
};

// Records every shape passed to setCursor, in order.
class CursorController : public CTRL_Generic {
 public:
  using CTRL_Generic::CTRL_Generic;
  std::vector<int32_t> cursors;
  void setCursor(int32_t shape) override { cursors.push_back(shape); }
};

TEST(ControllerCore, ConstructionAttachesTheEngineAndCountsControllers) {
  int32_t before = CTRL_Generic::liveControllers();
  bool engineDeleted = false;
  auto* engine = new FakeEngine;
  engine->destroyed = &engineDeleted;
  {
    // The controller takes ownership of the engine, so leaving this block deletes both and lowers
    // the live count again.
    CTRL_Generic controller{std::unique_ptr<CTRL_ScriptEngine>(engine)};
    EXPECT_EQ(engine->attached, &controller);
    EXPECT_EQ(CTRL_Generic::liveControllers(), before + 1);
    EXPECT_EQ(controller.platform(), 1);
    EXPECT_EQ(controller.contentAspect(), 0.75);
    EXPECT_EQ(controller.acceleration(), Vec3(0, 0, -1));
    EXPECT_EQ(controller.keys().current, controller.keys().a);
    EXPECT_EQ(controller.keys().previous, controller.keys().b);
    EXPECT_EQ(controller.load().state, 0);
    EXPECT_FALSE(controller.load().stopped);
    EXPECT_STREQ(controller.language(), "");
    // The buffer starts non-empty so the test can see getLanguage write the empty string over it.
    char language[8] = "xx";
    controller.getLanguage(language);
    EXPECT_STREQ(language, "");
    EXPECT_EQ(controller.registerDevice(1, 2, 0), 0);
  }
  EXPECT_TRUE(engineDeleted);
  EXPECT_EQ(CTRL_Generic::liveControllers(), before);
}

// Load states 3 and 7 give the same text, so states past 3 use the running-error text.
TEST(ControllerCore, FailKeepsTheTextOfTheLoadStateAndLogsTheReasonOnce) {
  const struct {
    int32_t loadState;
    const char* text;
  } cases[] = {
      {0, "Error opening the file, the file is corrupted.\nPlease check with your content provider."},
      {1, "You are trying to open a file not compatible with your player."},
      {2, "Error loading the file.\nPlease check with your content provider."},
      {3, "Error running the file.\nPlease check with your content provider."},
      {7, "Error running the file.\nPlease check with your content provider."},
  };
  for (const auto& c : cases) {
    vsplat::DebugCapture log;
    CTRL_Generic controller;
    CTRL_TestSeam::setLoadState(controller, c.loadState);
    // The argument "100% wrong" goes in through %s, so its percent sign is printed as it stands.
    controller.fail("script.lua:%d: %s", 12, "100% wrong");
    // A second failure under another load state changes neither the text nor the log: only the
    // first failure counts.
    CTRL_TestSeam::setLoadState(controller, 1);
    controller.fail("second");
    EXPECT_TRUE(controller.load().stopped);
    EXPECT_STREQ(controller.load().failureText.c_str(), c.text);
    EXPECT_EQ(log.text(), "script.lua:12: 100% wrong\n");
  }
}

// Appends each call, deletion included, to the caller's string, which outlives the fake.
class FakeSound : public VIEW_Sound {
 public:
  std::string* calls;
  explicit FakeSound(std::string* c) : calls(c) {}
  ~FakeSound() override { *calls += "deleted;"; }
  int32_t getSampleRate() override { return 44100; }
  int32_t update(const PtrArray<Viewport>&) override { return 0; }
  void pause() override { *calls += "pause;"; }
  void resume() override { *calls += "resume;"; }
};

TEST(ControllerCore, FailStopsAndDropsTheSoundOutput) {
  std::string calls;
  CTRL_Generic controller(nullptr, nullptr, std::make_unique<FakeSound>(&calls));
  controller.fail("stop");
  // Failing pauses the sound output first and then deletes it, leaving the controller with none.
  EXPECT_EQ(calls, "pause;deleted;");
  EXPECT_EQ(controller.soundOutput(), nullptr);
  controller.fail("again");  // nothing left to stop
  EXPECT_EQ(calls, "pause;deleted;");
}

bool g_fireAnswer = false;
int g_fired = 0;
// Stands in for the proxy's fire hook: it checks that it gets an event callback with an Event
// pointer in its arguments, counts the call, and returns g_fireAnswer as the viewport's verdict.
bool fakeFire(LMP_Proxy*, CTRL_ScriptEngine*, int id, va_list args) {
  EXPECT_EQ(id, CB_EVENT);
  const Event* e = va_arg(args, const Event*);
  EXPECT_NE(e, nullptr);
  ++g_fired;
  return g_fireAnswer;
}
void noCount(LMP_Proxy*) {}
// Only the fire hook does anything; the two other entries are null.
const LMP_ProxyHooks kHooks = {noCount, noCount, fakeFire, nullptr, nullptr};

TEST(ControllerCore, EventsGoToTheViewportFirstThenTheEngine) {
  LMP_setProxyHooks(&kHooks);
  auto* engine = new FakeEngine;
  CTRL_Generic controller{std::unique_ptr<CTRL_ScriptEngine>(engine)};
  Event key;
  key.type = EVENT_KEY_DOWN;
  key.code = 65;

  engine->answer = true;
  EXPECT_TRUE(controller.dispatchEvent(key));  // no viewport: the engine decides
  EXPECT_EQ(engine->events, 1);
  // The key table marks a pressed key with 1.
  EXPECT_EQ(controller.keys().current[65], 1);

  auto* viewport = new Viewport;
  viewport->proxy.proxy = reinterpret_cast<LMP_Proxy*>(&controller);  // any non-null proxy
  controller.adopt(viewport);
  controller.setCurrentViewport(viewport);
  g_fireAnswer = true;
  EXPECT_TRUE(controller.dispatchEvent(key));
  EXPECT_EQ(g_fired, 1);
  EXPECT_EQ(engine->events, 1);  // consumed by the viewport
  g_fireAnswer = false;
  engine->answer = false;
  // When the viewport does not consume the event, the engine is offered it, and the engine's false
  // answer becomes the result.
  EXPECT_FALSE(controller.dispatchEvent(key));
  EXPECT_EQ(g_fired, 2);
  EXPECT_EQ(engine->events, 2);

  // After a failure keys still move, but no script hears of them.
  controller.fail("stop");
  key.type = EVENT_KEY_UP;
  EXPECT_FALSE(controller.dispatchEvent(key));
  // After a failure the key table still records the release, although neither the viewport nor the
  // engine is told.
  EXPECT_EQ(controller.keys().current[65], 0);
  EXPECT_EQ(g_fired, 2);
  EXPECT_EQ(engine->events, 2);
  // Codes outside the key table change nothing and do not crash.
  key.code = 300;
  controller.dispatchEvent(key);
  // Clears the borrowed proxy and the global hooks, so teardown finds no proxy and later tests run
  // without these hooks.
  viewport->proxy.proxy = nullptr;
  LMP_setProxyHooks(nullptr);
}

// Root has children a, b and c in that order, and b has one child. All of them live in the struct,
// so the tests check links and flags rather than freeing.
struct Tree {
  MDL_Object root, a, b, c, grandchild;
  Tree() {
    root.addChild(&a);
    root.addChild(&b);
    root.addChild(&c);
    b.addChild(&grandchild);
  }
};

TEST(ControllerCore, DeleteObjectRemovesTheSubtreeFromItsParent) {
  CTRL_Generic controller;
  Tree t;
  // Unlinking b joins a straight to c, and b loses its child link while b and its child are both
  // flagged.
  controller.deleteObject(&t.b);
  EXPECT_EQ(t.root.firstChild(), &t.a);
  EXPECT_EQ(t.a.nextSibling(), &t.c);
  EXPECT_EQ(t.b.firstChild(), nullptr);
  EXPECT_TRUE(t.b.pendingDelete && t.grandchild.pendingDelete);
  EXPECT_FALSE(t.a.pendingDelete || t.c.pendingDelete || t.root.pendingDelete);
  controller.deleteObject(&t.a);  // the first child
  EXPECT_EQ(t.root.firstChild(), &t.c);
  // A null object is ignored.
  controller.deleteObject(nullptr);
}

TEST(ControllerCore, DeleteObjectWithoutAParentOrOutsideItsChainChangesNoTree) {
  CTRL_Generic controller;
  Tree t;
  controller.deleteObject(&t.root);  // a root object has no parent to unlink from
  // Deleting a root flags its whole subtree.
  EXPECT_TRUE(t.root.pendingDelete && t.a.pendingDelete && t.grandchild.pendingDelete);

  Tree u;
  MDL_Object stray;
  MDL_ObjectTestAccess::claimParent(stray, &u.root);  // claims a parent that does not list it
  controller.deleteObject(&stray);
  // The chain of the claimed parent is left unchanged: a, b, c, then nothing.
  EXPECT_EQ(u.root.firstChild(), &u.a);
  EXPECT_EQ(u.a.nextSibling(), &u.b);
  EXPECT_EQ(u.b.nextSibling(), &u.c);
  EXPECT_EQ(u.c.nextSibling(), nullptr);

  MDL_Object lonely;
  MDL_Object childless;
  MDL_ObjectTestAccess::claimParent(lonely, &childless);  // a parent with no children keeps none
  // The false sibling link must not be spliced into the parent that has no children.
  MDL_ObjectTestAccess::claimSibling(lonely, &u.a);
  controller.deleteObject(&lonely);
  EXPECT_EQ(childless.firstChild(), nullptr);
}

TEST(ControllerCore, DeletingThePickedObjectReleasesTheDragAndCamerasLeaveViewports) {
  CursorController controller;
  Tree t;
  CTRL_TestSeam::setPicked(controller, &t.a);
  CTRL_TestSeam::setHovered(controller, &t.a);
  CTRL_TestSeam::setLeftButton(controller, true);
  controller.deleteObject(&t.a);
  EXPECT_EQ(controller.mouse().picked, nullptr);
  EXPECT_FALSE(controller.mouse().leftButton);
  // Releasing the drag sets cursor shape 3, once.
  EXPECT_EQ(controller.cursors, std::vector<int32_t>{3});
  EXPECT_EQ(controller.mouse().hovered, nullptr);  // picked again: nothing under the mouse

  MDL_Camera camera;
  MDL_Mike mike;
  // Both adopted viewports share one camera and one mike, so each delete must clear the pointer in
  // every viewport.
  for (int i = 0; i < 2; ++i) {
    auto* v = new Viewport;
    v->camera = &camera;
    v->mike = &mike;
    controller.adopt(v);
  }
  controller.deleteObject(&camera);
  controller.deleteObject(&mike);
  for (Viewport* v : controller.resources().viewports) {
    EXPECT_EQ(v->camera, nullptr);
    EXPECT_EQ(v->mike, nullptr);
  }
}

// However an object came to be flagged, nothing the controller keeps points
// at it once the scene's purge has freed it.
TEST(ControllerCore, ThePurgeLetsGoOfEveryControllerReferenceToWhatItFrees) {
  CTRL_Generic controller;
  Scene* scene = new Scene();
  controller.adopt(scene);
  auto* camera = new MDL_Camera();
  auto* mike = new MDL_Mike();
  auto* held = new MDL_Object();
  auto* kept = new MDL_Camera();
  for (MDL_Object* o : {static_cast<MDL_Object*>(camera), static_cast<MDL_Object*>(mike), held,
                        static_cast<MDL_Object*>(kept)})
    scene->registerObject(o);
  auto* a = new Viewport;
  auto* b = new Viewport;
  a->camera = camera;
  a->mike = mike;
  b->camera = kept;
  b->mike = mike;
  controller.adopt(a);
  controller.adopt(b);
  CTRL_TestSeam::setPicked(controller, held);
  CTRL_TestSeam::setHovered(controller, held);
  // These three are flagged without calling deleteObject, so only the purge run by update can free
  // them.
  camera->pendingDelete = mike->pendingDelete = held->pendingDelete = 1;
  controller.update();
  // Only kept is still registered.
  EXPECT_EQ(scene->objects.count, 1);
  EXPECT_EQ(a->camera, nullptr);
  EXPECT_EQ(a->mike, nullptr);
  EXPECT_EQ(b->camera, kept);
  // b keeps its own camera but loses the mike it shared with a.
  EXPECT_EQ(b->mike, nullptr);
  EXPECT_EQ(controller.mouse().picked, nullptr);
  EXPECT_EQ(controller.mouse().hovered, nullptr);
}

TEST(ControllerCore, DeletingTheCurrentViewportClearsIt) {
  CTRL_Generic controller;
  auto* first = new Viewport;
  auto* second = new Viewport;
  controller.adopt(first);
  controller.adopt(second);
  controller.setCurrentViewport(second);
  // Deleting a viewport that is not current leaves the current one in place.
  EXPECT_TRUE(controller.deleteViewport(first));
  EXPECT_EQ(controller.currentViewport(), second);
  EXPECT_TRUE(controller.deleteViewport(second));
  EXPECT_EQ(controller.currentViewport(), nullptr);
  EXPECT_EQ(controller.resources().viewports.count, 0);
  Viewport outside;
  // A viewport the controller never adopted is refused.
  EXPECT_FALSE(controller.deleteViewport(&outside));
}

TEST(ControllerCore, SceneOfTheCurrentCameraAndThePickPointInTheWorld) {
  CTRL_Generic controller;
  EXPECT_EQ(controller.getScene(), nullptr);
  auto* scene = new Scene;
  controller.adopt(scene);
  auto* camera = new MDL_Camera;
  ASSERT_TRUE(scene->registerObject(camera));
  auto* v = new Viewport;
  controller.adopt(v);
  controller.setCurrentViewport(v);
  EXPECT_EQ(controller.getScene(), nullptr);  // no camera yet
  v->camera = camera;
  EXPECT_EQ(controller.getScene(), scene);

  MDL_Object object;
  object.editWorld().position = Vec3(1, 2, 3);
  Matrix3::setScale(object.editWorld().basis, Vec3(2, 2, 2));
  CTRL_TestSeam::setPicked(controller, &object);
  // Worked example: the pick position (1, 0, -1) scaled by 2 is (2, 0, -2), and adding the
  // position (1, 2, 3) gives (3, 2, 1).
  controller.setPickPosition(Vec3(1, 0, -1));
  Vec3 out;
  // The result is written into the argument, which is also returned.
  EXPECT_EQ(&controller.getPickPointWorld(out), &out);
  EXPECT_EQ(out, Vec3(3, 2, 1));
}

}  // namespace

#include "controller/perf_counter.h"
#include "platform/win32.h"

namespace {

TEST(PerformanceCounter, SecondsPerCountComeFromTheFrequencyOnFirstUse) {
  LARGE_INTEGER frequency;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  // Exact equality holds because the same division is done with the same frequency.
  EXPECT_EQ(CTRL_secondsPerCount(), 1.0 / static_cast<double>(frequency.QuadPart));
  double a = 0, b = 0;
  ASSERT_TRUE(CTRL_readCounter(&a));
  ASSERT_TRUE(CTRL_readCounter(&b));
  // Successive counter reads never go backwards.
  EXPECT_GE(b, a);
}

}  // namespace

namespace {

TEST(ControllerCore, TheDefaultFontIsTheBuiltInFaceAndTakesTheControllersFirstId) {
  // The font library must exist before the controllers build their default fonts.
  ASSERT_TRUE(MDL_createFontLibrary());
  CTRL_Generic first;
  CTRL_Generic second;
  for (CTRL_Generic* c : {&first, &second}) {
    ASSERT_NE(c->defaultFont(), nullptr);
    EXPECT_STREQ(c->defaultFont()->name, "default");
    EXPECT_EQ(c->defaultFont()->data, vs_default_font);
    // The font uses the built-in data without owning it.
    EXPECT_FALSE(c->defaultFont()->owns);
    EXPECT_NE(c->defaultFont()->face, nullptr);
    EXPECT_EQ(c->resources().fonts.count, 0);  // not one of the scripts' fonts
  }
  // One counter for every controller: ids are never handed out twice.
  EXPECT_EQ(second.defaultFont()->id, first.defaultFont()->id + 1);
  // The next id follows straight after the second font's, so nothing else took an id in between.
  EXPECT_EQ(MDL_nextResourceId(), second.defaultFont()->id + 1);
}

}  // namespace
