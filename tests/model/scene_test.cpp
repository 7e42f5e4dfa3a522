/*
 * Tests Scene by checking several behaviours. Registration sorts objects into per-kind lists. A
 * step runs its phases in a fixed order and fires script callbacks through a proxy. Other tests
 * cover skinning, purging of flagged objects, subtree cloning and stable depth sorting of
 * overlays. Probe can take any type code, counts destructions in one shared static, and carries a
 * single link that cloning must remap. PhaseTrace replaces the step's phases and writes its codes
 * into the same event log the proxy callbacks use, so one vector shows how phases and callbacks
 * interleave; each test clears that log before the call it checks.
 */
#include "model/scene.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/fake_proxy.h"
#include "model/qsort_bm.h"

namespace {

// An object of any type code that counts its deaths and can point at another
// object (like an animated mesh at its bones).
struct Probe : MDL_Object {
  // Shared by every test, so the tests that read it set it to zero first.
  static int deaths;
  MDL_Object* link = nullptr;
  explicit Probe(int t, const char* n = nullptr) {
    type = t;
    setName(n);
  }
  Probe(const Probe& o) = default;
  ~Probe() override { ++deaths; }
  MDL_Object* copyObject() const override { return new Probe(*this); }
  // Goes through the scene's clone map, so a target already cloned in the same pass gives back
  // that clone rather than a second copy, even when the target comes later in the subtree.
  void remapClonedLinks(Scene& scene, CloneMap* map) override {
    if (link) link = scene.cloneObject(link, map);
  }
};
int Probe::deaths = 0;

// Unnamed objects show as "?", so lists of nameless objects still compare.
std::vector<std::string> names(const PtrArray<MDL_Object>& list) {
  std::vector<std::string> out;
  for (MDL_Object* o : list) out.push_back(o->name ? o->name : "?");
  return out;
}

// The codes start at 100 and run in declaration order, so BOUNDS_X + axis gives BOUNDS_Y for axis
// 1 and BOUNDS_Z for axis 2.
enum Phase { SPRINGS = 100, INTEGRATE, JOINTS, COLLIDE, BOUNDS_X, BOUNDS_Y, BOUNDS_Z, SKIN };

// Stands in for every phase of the step and for the skinning of one mesh,
// recording the calls in order.
struct PhaseTrace {
  // A reference to the shared log, so phase codes land between the callback ids the proxy records.
  std::vector<int>& log = fakeEventLog();
  std::vector<double> boundsSeen;
  void applySprings(double) { log.push_back(SPRINGS); }
  void integrateBodies(double) { log.push_back(INTEGRATE); }
  void solveJoints() { log.push_back(JOINTS); }
  void collide(CTRL_ScriptEngine*) { log.push_back(COLLIDE); }
  // Records which axis was tested and the two walls it was given, and reports no contact.
  bool collideBodyWithBounds(MDL_Object*, CTRL_ScriptEngine*, int axis, double lower, double upper) {
    log.push_back(BOUNDS_X + axis);
    boundsSeen.push_back(lower);
    boundsSeen.push_back(upper);
    return false;
  }
  void skinMesh(MDL_Object* mesh) { skinned.push_back(mesh); }
  std::vector<MDL_Object*> skinned;
};

TEST(SceneDefaults, SinglePrecisionConstantsAndFloor) {
  Scene s("main");
  EXPECT_STREQ(s.name, "main");
  // The defaults are single-precision values widened to double, so they are compared against
  // widened floats, not decimal doubles.
  EXPECT_EQ(s.gravity, Vec3(0, 0, (double)-9.81f));
  EXPECT_EQ(s.integrationStep, (double)0.002f);
  EXPECT_EQ(s.boundsFriction, (double)0.8f);
  EXPECT_EQ(s.boundsElasticity, (double)0.6f);
  EXPECT_EQ(s.active, 1);
  // The largest finite double marks an open side; bounds holds a lower and an upper wall for x, y
  // and z in turn, and only the z lower wall, at 0, is finite by default.
  const double inf = 1.7976931348623157e308;
  double floorOnly[6] = {-inf, inf, -inf, inf, 0.0, inf};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s.bounds[i], floorOnly[i]) << i;
  EXPECT_TRUE(s.objects.owns);
  EXPECT_FALSE(s.sweepOpen.owns);
  Scene unnamed(nullptr);
  EXPECT_EQ(unnamed.name, nullptr);
}

TEST(SceneRegister, EachKindGoesToItsList) {
  Scene s;
  // Code 9 is skipped. Codes 0, 2, 11 and 14 end up only in objects, while 8, 10 and 12 all go to
  // overlays.
  const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14};
  for (int t : kinds) s.registerObject(new Probe(t, std::to_string(t).c_str()));
  EXPECT_EQ(s.objects.count, 14);
  EXPECT_EQ(names(s.lamps), std::vector<std::string>({"1"}));
  EXPECT_EQ(names(s.meshes), std::vector<std::string>({"3", "7"}));
  EXPECT_EQ(names(s.rigidBodies), std::vector<std::string>({"4"}));
  EXPECT_EQ(names(s.sounds), std::vector<std::string>({"5"}));
  EXPECT_EQ(names(s.bones), std::vector<std::string>({"6"}));
  EXPECT_EQ(names(s.overlays), std::vector<std::string>({"8", "10", "12"}));
  EXPECT_EQ(names(s.collisionVolumes), std::vector<std::string>({"13"}));
  // The one collision volume gives two sweep entries, the first with begin 1 and the second with
  // begin 0, and both point at that volume.
  ASSERT_EQ(s.sweepEntries.count, 2);
  EXPECT_EQ(s.sweepEntries[0]->begin, 1);
  EXPECT_EQ(s.sweepEntries[1]->begin, 0);
  EXPECT_EQ(s.sweepEntries[0]->volume, s.collisionVolumes[0]);
  EXPECT_EQ(s.sweepEntries[1]->volume, s.collisionVolumes[0]);
  for (MDL_Object* o : s.objects) EXPECT_EQ(o->scene(), &s);
  // Registering twice would delete twice.
  EXPECT_FALSE(s.registerObject(s.objects[0]));
  EXPECT_FALSE(s.registerObject(nullptr));
  EXPECT_EQ(s.objects.count, 14);
}

TEST(SceneRegister, LocalPlacementBecomesAuthoritative) {
  Scene s;
  MDL_Object* parent = new MDL_Object;
  MDL_Object* child = new MDL_Object;
  parent->addChild(child);
  // Editing the world leaves only the world placement valid; registering must turn it into a local
  // one, or the child would not follow its parent.
  child->editWorld().position = Vec3(1, 0, 0);  // only the world is valid now
  s.registerObject(child);
  EXPECT_TRUE(child->localValid);
  EXPECT_FALSE(child->worldValid);
  parent->editLocal().position = Vec3(0, 5, 0);
  // Registration made the local (1,0,0) authoritative, so moving the parent to (0,5,0) gives a
  // world of (1,5,0).
  EXPECT_EQ(child->getWorld().position, Vec3(1, 5, 0));
  // Registered so that the scene also deletes the parent.
  s.registerObject(parent);
}

TEST(SceneStep, PhasesRunInOrderAndZeroStepSkipsIntegration) {
  FakeProxyHooks hooks;
  FakeProxy proxy;
  Scene s;
  PhaseTrace trace;
  s.proxy.assign(&proxy.base());
  s.registerObject(new Probe(OBJECT_RIGID_BODY));
  fakeEventLog().clear();
  s.stepWith(fakeEngine(), 0.01, trace);
  // Only z has a finite wall by default, so BOUNDS_Z runs once for the one body. Both proxy calls,
  // post-integration and mecha, carry the step size 0.01.
  EXPECT_EQ(fakeEventLog(),
            std::vector<int>({SPRINGS, INTEGRATE, CB_POST_INTEGRATION, JOINTS, COLLIDE, BOUNDS_Z, CB_MECHA}));
  ASSERT_EQ(proxy.calls.size(), 2u);
  EXPECT_EQ(proxy.calls[0].value, 0.01);
  EXPECT_EQ(proxy.calls[1].value, 0.01);

  fakeEventLog().clear();
  s.stepWith(fakeEngine(), 0.0, trace);
  // A zero step drops INTEGRATE only; the post-integration callback and every later phase still
  // run.
  EXPECT_EQ(fakeEventLog(), std::vector<int>({SPRINGS, CB_POST_INTEGRATION, JOINTS, COLLIDE, BOUNDS_Z, CB_MECHA}));
}

TEST(SceneStep, AxesWithAnyFiniteBoundAreTested) {
  Scene s;
  PhaseTrace trace;
  s.registerObject(new Probe(OBJECT_RIGID_BODY));
  s.registerObject(new Probe(OBJECT_RIGID_BODY));
  // Now x has one finite wall and z none, so each of the two bodies is tested on x alone.
  s.bounds[1] = 50.0;                // x: upper wall only
  s.bounds[4] = -Scene::kUnbounded;  // z: open again
  fakeEventLog().clear();
  s.stepWith(nullptr, 0.01, trace);  // no engine: callbacks stay silent
  EXPECT_EQ(fakeEventLog(), std::vector<int>({SPRINGS, INTEGRATE, JOINTS, COLLIDE, BOUNDS_X, BOUNDS_X}));
  // The open lower side reaches the collision test as -kUnbounded.
  EXPECT_EQ(trace.boundsSeen[0], -Scene::kUnbounded);
  EXPECT_EQ(trace.boundsSeen[1], 50.0);
}

TEST(SceneCallbacks, PreCollisionKeepsContactsWhenNobodyAsks) {
  Scene s;
  Vec3 p, n(0, 0, 1);
  // With no proxy attached, a pre-collision keeps its contact.
  EXPECT_TRUE(s.firePreCollision(fakeEngine(), p, n, 0.1, nullptr, nullptr, nullptr, nullptr));
  FakeProxyHooks hooks;
  FakeProxy proxy;
  proxy.preCollisionAnswer = false;
  s.proxy.assign(&proxy.base());
  // Without an engine nothing reaches the proxy, so its false answer is not heard and the contact
  // stays.
  EXPECT_TRUE(s.firePreCollision(nullptr, p, n, 0.1, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(s.firePreCollision(fakeEngine(), p, n, 0.25, nullptr, nullptr, nullptr, nullptr));
  s.firePostCollision(fakeEngine(), p, n, 2.5, nullptr, nullptr, nullptr, nullptr);
  // Only the two calls made with an engine reached the proxy.
  ASSERT_EQ(proxy.calls.size(), 2u);
  EXPECT_EQ(proxy.calls[0].value, 0.25);
  EXPECT_EQ(proxy.calls[1].id, CB_POST_COLLISION);
  EXPECT_EQ(proxy.calls[1].value, 2.5);
  s.proxy.release();
}

// Callbacks the script has nothing for are not fired: a pre-collision then
// keeps its contact, and the contact does not count as a callback.
TEST(SceneCallbacks, CallbacksTheProxyHasNothingForAreNotFired) {
  FakeProxyHooks hooks;
  FakeProxy proxy;
  proxy.preCollisionAnswer = false;
  // One bit per callback id; both pre-collision and mecha go unfired.
  proxy.unheard = 1u << CB_PRE_COLLISION | 1u << CB_MECHA;
  Scene s;
  PhaseTrace trace;
  s.proxy.assign(&proxy.base());
  Vec3 p, n(0, 0, 1);
  EXPECT_FALSE(LMP_mayFire(s.proxy, fakeEngine(), CB_PRE_COLLISION));
  EXPECT_TRUE(LMP_mayFire(s.proxy, fakeEngine(), CB_POST_COLLISION));
  EXPECT_TRUE(s.firePreCollision(fakeEngine(), p, n, 0.25, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(s.contactCallbacks, 0u);
  EXPECT_EQ(s.contactsOffered, 1u);  // counted all the same
  s.firePostCollision(fakeEngine(), p, n, 2.5, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(s.contactCallbacks, 1u);
  // The mecha callback is unheard, so the step adds only post-integration to the proxy's calls.
  s.stepWith(fakeEngine(), 0.01, trace);
  ASSERT_EQ(proxy.calls.size(), 2u);
  EXPECT_EQ(proxy.calls[0].id, CB_POST_COLLISION);
  EXPECT_EQ(proxy.calls[1].id, CB_POST_INTEGRATION);
  // Unheard, an id answers as a proxy without it would.
  EXPECT_TRUE(
      LMP_fireCallback(s.proxy, fakeEngine(), CB_PRE_COLLISION, &p, &n, &p.x, nullptr, nullptr, nullptr, nullptr));
  // An unheard mecha answers false, while an unheard pre-collision above answers true.
  EXPECT_FALSE(LMP_fireCallback(s.proxy, fakeEngine(), CB_MECHA, &p.x));
  EXPECT_EQ(proxy.calls.size(), 2u);
  s.proxy.release();
}

TEST(SceneSkinning, OnlyAnimatedMeshesAreSkinnedAndBonesSettle) {
  Scene s;
  PhaseTrace trace;
  MDL_Object* mesh = new Probe(OBJECT_MESH);
  MDL_Object* animated = new Probe(OBJECT_ANIMATED_MESH);
  MDL_Object* bone = new Probe(OBJECT_BONE);
  s.registerObject(mesh);
  s.registerObject(animated);
  s.registerObject(bone);
  // updateSkinningWith clears the changed flag of bones after skinning.
  bone->changed = 1;
  s.updateSkinningWith(trace);
  EXPECT_EQ(trace.skinned, std::vector<MDL_Object*>({animated}));
  EXPECT_EQ(bone->changed, 0);
}

TEST(ScenePurge, KeepsOrderInEveryListAndFreesTheFlagged) {
  Probe::deaths = 0;
  {
    Scene s;
    // Three rounds of seven kinds make 21 objects, each named by its code and a round letter.
    const int kinds[] = {3, 4, 13, 5, 1, 8, 6};
    for (int round = 0; round < 3; ++round)
      for (int t : kinds) s.registerObject(new Probe(t, (std::to_string(t) + char('a' + round)).c_str()));
    for (MDL_Object* o : s.objects)
      if (o->name[strlen(o->name) - 1] == 'b') o->pendingDelete = 1;
    // Three collision volumes with two sweep entries each.
    ASSERT_EQ(s.sweepEntries.count, 6);
    s.purgeDeleted();
    EXPECT_EQ(Probe::deaths, 7);
    EXPECT_EQ(s.objects.count, 14);
    EXPECT_EQ(names(s.meshes), std::vector<std::string>({"3a", "3c"}));
    EXPECT_EQ(names(s.rigidBodies), std::vector<std::string>({"4a", "4c"}));
    EXPECT_EQ(names(s.collisionVolumes), std::vector<std::string>({"13a", "13c"}));
    EXPECT_EQ(names(s.sounds), std::vector<std::string>({"5a", "5c"}));
    EXPECT_EQ(names(s.lamps), std::vector<std::string>({"1a", "1c"}));
    EXPECT_EQ(names(s.overlays), std::vector<std::string>({"8a", "8c"}));
    EXPECT_EQ(names(s.bones), std::vector<std::string>({"6a", "6c"}));
    ASSERT_EQ(s.sweepEntries.count, 4);
    for (SweepEntry* e : s.sweepEntries) EXPECT_NE(e->volume->name[strlen(e->volume->name) - 1], 'b');
    EXPECT_EQ(s.objects[0]->name, std::string("3a"));
    // Survivors keep registration order: after the seven round-a objects, 3c comes first among
    // round c.
    EXPECT_EQ(s.objects[7]->name, std::string("3c"));
    // Purging everything leaves empty lists with no storage.
    for (MDL_Object* o : s.objects) o->pendingDelete = 1;
    s.purgeDeleted();
    // Once everything is purged, every list drops its storage rather than keeping an empty buffer.
    EXPECT_EQ(s.objects.data, nullptr);
    EXPECT_EQ(s.meshes.data, nullptr);
    EXPECT_EQ(s.sweepEntries.data, nullptr);
  }
  // 7 from the first purge plus 14 from the second; the scene's destructor has nothing left to
  // free.
  EXPECT_EQ(Probe::deaths, 21);
}

TEST(ScenePurge, SurvivorsKeepNoPointerToTheDeleted) {
  Scene s;
  MDL_Object* root = new MDL_Object;
  MDL_Object* doomed = new MDL_Object;
  MDL_Object* orphan = new MDL_Object;
  MDL_Object* sibling = new MDL_Object;
  root->addChild(doomed);
  root->addChild(sibling);
  doomed->addChild(orphan);
  for (MDL_Object* o : {root, doomed, orphan, sibling}) s.registerObject(o);
  doomed->editLocal().position = Vec3(0, 0, 4);
  orphan->editLocal().position = Vec3(1, 0, 0);
  // The purge itself must unlink doomed from root and from its child.
  doomed->pendingDelete = 1;  // flagged without unlinking first
  s.purgeDeleted();
  EXPECT_EQ(root->firstChild(), sibling);
  EXPECT_EQ(sibling->nextSibling(), nullptr);
  EXPECT_EQ(orphan->parent(), nullptr);
  // The orphan's world was (0,0,4)+(1,0,0); on losing its parent, that becomes its local
  // placement.
  EXPECT_EQ(orphan->getWorld().position, Vec3(1, 0, 4));  // stays where it was
}

TEST(SceneDestroy, DeletesObjectsAndReleasesProxies) {
  FakeProxyHooks hooks;
  FakeProxy sceneProxy, objectProxy;
  Probe::deaths = 0;
  {
    Scene s;
    s.proxy.assign(&sceneProxy.base());
    Probe* p = new Probe(OBJECT_MESH);
    p->proxy.assign(&objectProxy.base());
    s.registerObject(p);
    s.registerObject(new Probe(OBJECT_COLLISION_VOLUME));
  }
  EXPECT_EQ(Probe::deaths, 2);
  // Both proxy counts drop back to 0, so destroying the scene released the scene's proxy and the
  // registered object's proxy.
  EXPECT_EQ(sceneProxy.count, 0);
  EXPECT_EQ(objectProxy.count, 0);
}

TEST(SceneClone, SubtreeIsCopiedInOrderWithSharedClones) {
  Scene models, s;
  Probe* root = new Probe(OBJECT_NONE, "root");
  Probe* skin = new Probe(OBJECT_ANIMATED_MESH, "skin");
  Probe* bone = new Probe(OBJECT_BONE, "bone");
  Probe* text = new Probe(OBJECT_TEXT, "text");
  Probe* under = new Probe(OBJECT_NONE, "underText");
  Probe* last = new Probe(OBJECT_LOCATOR, "last");
  root->addChild(skin);
  root->addChild(text);
  root->addChild(bone);
  root->addChild(last);
  text->addChild(under);
  // The bone comes after skin among root's children, so the clone of skin must not copy this link
  // as it is.
  skin->link = bone;  // the mesh uses a bone later in the same subtree
  for (MDL_Object* o : {(MDL_Object*)root, (MDL_Object*)skin, (MDL_Object*)bone, (MDL_Object*)text, (MDL_Object*)under,
                        (MDL_Object*)last})
    models.registerObject(o);
  // The source sits somewhere in its own world, below another object.
  MDL_Object* parentOfRoot = new MDL_Object;
  models.registerObject(parentOfRoot);
  parentOfRoot->editLocal().position = Vec3(100, 0, 0);
  parentOfRoot->addChild(root);
  root->editLocal().position = Vec3(7, 0, 0);
  bone->editLocal().position = Vec3(0, 1, 0);
  // 100 from the parent plus 7 from root.
  ASSERT_EQ(root->getWorld().position, Vec3(107, 0, 0));

  MDL_Object* clone = s.instantiateByName(root);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, root);
  EXPECT_EQ(clone->parent(), nullptr);
  EXPECT_EQ(clone->scene(), &s);
  // The root clone stands at the source's local placement.
  EXPECT_EQ(clone->getWorld().position, Vec3(7, 0, 0));
  std::vector<std::string> kids;
  for (MDL_Object* c = clone->firstChild(); c; c = c->nextSibling()) {
    kids.push_back(c->name);
    EXPECT_EQ(c->parent(), clone);
    EXPECT_EQ(c->scene(), &s);
  }
  // The text object is dropped together with its child underText.
  EXPECT_EQ(kids, std::vector<std::string>({"skin", "bone", "last"}));  // the text is not cloned
  Probe* skinClone = static_cast<Probe*>(clone->firstChild());
  MDL_Object* boneClone = skinClone->nextSibling();
  EXPECT_EQ(skinClone->link, boneClone);  // not the source bone
  // (7,0,0) from the root clone plus the bone's local (0,1,0).
  EXPECT_EQ(boneClone->getWorld().position, Vec3(7, 1, 0));
  // Clones of root, skin, bone and last.
  EXPECT_EQ(s.objects.count, 4);
  EXPECT_EQ(names(s.bones), std::vector<std::string>({"bone"}));
  EXPECT_EQ(names(s.meshes), std::vector<std::string>({"skin"}));
}

TEST(SceneClone, ABoneOutsideTheSubtreeIsOwnedByTheScene) {
  Probe::deaths = 0;
  {
    Scene s;
    // Both sources live on the stack, so their destructors also count toward deaths at scope end.
    Probe bone(OBJECT_BONE, "outside");
    Probe skin(OBJECT_ANIMATED_MESH, "skin");
    skin.link = &bone;
    MDL_Object* clone = s.instantiateByName(&skin);
    Probe* c = static_cast<Probe*>(clone);
    ASSERT_NE(c->link, nullptr);
    EXPECT_NE(c->link, &bone);
    EXPECT_EQ(c->link->scene(), &s);  // registered, so the scene frees it
    // The skin clone plus the clone of the outside bone that its link pulled in.
    EXPECT_EQ(s.objects.count, 2);
  }
  EXPECT_EQ(Probe::deaths, 4);  // two clones and the two sources
}

TEST(SceneClone, CloneObjectByType) {
  Scene s;
  CloneMap map;
  for (int t = 0; t <= 14; ++t) {
    Probe src(t);
    MDL_Object* c = s.cloneObject(&src, &map);
    // Codes 8 to 12 give no clone; every other code from 0 to 14 does.
    bool cloned = t <= 7 || t == 13 || t == 14;
    EXPECT_EQ(c != nullptr, cloned) << t;
    if (c) {
      EXPECT_EQ(c->type, t);
      EXPECT_EQ(s.cloneObject(&src, &map), c);  // the map answers the second time
      // Each iteration's src may reuse the same stack address, so the pair is removed from the map
      // before c is freed; otherwise the next type would be answered with a freed clone.
      map.sources.removeFirst(&src);
      map.clones.removeFirst(c);
      delete c;
    }
  }
  EXPECT_EQ(s.cloneObject(nullptr, &map), nullptr);
}

TEST(SceneSort, OverlaysOfEqualZKeepTheOrderTheyWereRegisteredInWhateverMoved) {
  Scene s;
  std::vector<MDL_Object*> made;
  for (int i = 0; i < 7; ++i) {
    MDL_Object* o = new MDL_Object;
    o->type = OBJECT_IMAGE;
    s.registerObject(o);
    made.push_back(o);
  }
  MDL_Object* mesh = new MDL_Object;  // not an overlay: stays out of the list
  mesh->type = OBJECT_MESH;
  s.registerObject(mesh);
  // Snapshot of the overlay list in its current order.
  const auto order = [&s] { return std::vector<MDL_Object*>(s.overlays.data, s.overlays.data + s.overlays.count); };
  // One z: the same order at every sort.
  for (int frame = 0; frame < 3; ++frame) {
    s.sortOverlays();
    EXPECT_EQ(order(), made) << frame;
  }
  // The second rises above the rest, then comes back down among them.
  made[1]->editLocal().position.z = 5;
  s.sortOverlays();
  // Raised to z=5, made[1] sorts last.
  EXPECT_EQ(s.overlays[6], made[1]);
  made[1]->editLocal().position.z = 0;
  s.sortOverlays();
  // Back at z=0, made[1] returns to its registration slot. Ties follow registration order, not the
  // list's current order.
  EXPECT_EQ(order(), made);
  // A z that is not a number counts as the lowest.
  made[4]->editLocal().position.z = std::nan("");
  made[2]->editLocal().position.z = -1;
  s.sortOverlays();
  // NaN sorts lowest, -1 comes next, and the five at 0 keep registration order.
  EXPECT_EQ(order(), (std::vector<MDL_Object*>{made[4], made[2], made[0], made[1], made[3], made[5], made[6]}));
  // Deleted ones leave the rest in order.
  made[0]->pendingDelete = 1;
  made[4]->editLocal().position.z = 0;
  s.purgeDeleted();
  s.sortOverlays();
  // made[0] is gone. made[4], back at 0, returns between made[3] and made[5], and made[2] stays
  // first at -1.
  EXPECT_EQ(order(), (std::vector<MDL_Object*>{made[2], made[1], made[3], made[4], made[5], made[6]}));
}

TEST(SceneSort, CompareDepthOrdersByWorldZ) {
  MDL_Object a, b, c;
  a.editLocal().position = Vec3(0, 0, 3);
  b.editLocal().position = Vec3(5, 0, -1);
  c.editLocal().position = Vec3(0, 9, 3);
  MDL_Object* list[] = {&a, &b, &c};
  // Returns 1 when the first has the greater world z. Equal z gives 0 whatever x and y are, as for
  // a and c.
  EXPECT_EQ(compareDepth(&list[0], &list[1]), 1);
  EXPECT_EQ(compareDepth(&list[1], &list[0]), -1);
  EXPECT_EQ(compareDepth(&list[0], &list[2]), 0);
  // compareDepth takes pointers to list elements, as qsort comparators do, so b with z=-1 comes
  // first.
  qsortBM(list, 3, sizeof list[0], compareDepth);
  EXPECT_EQ(list[0], &b);
}

}  // namespace
