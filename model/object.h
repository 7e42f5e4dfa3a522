// MDL_Object: the base of every scene object, with its place in the object
// tree and its two placements (world and local), one of which is always
// valid while the other is recomputed on demand.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/assert.h"
#include "model/callbacks.h"
#include "model/constants.h"
#include "model/vec3.h"

class TiXmlElement;
class Scene;
struct CloneMap;

// Subclasses written elsewhere; each derives from MDL_Object (MDL_AnimatedMesh
// from MDL_Mesh) and writes its type code in its constructor.
class MDL_Lamp;
class MDL_Camera;
class MDL_Mesh;
class MDL_RigidBody;
class MDL_Sound;
class MDL_Bone;
class MDL_AnimatedMesh;
class MDL_Text;
class MDL_Image;
class MDL_Mike;
class MDL_Polyline;
class MDL_CollisionVolume;

enum ObjectType {
  OBJECT_NONE = 0,
  OBJECT_LAMP = 1,
  OBJECT_CAMERA = 2,
  OBJECT_MESH = 3,
  OBJECT_RIGID_BODY = 4,
  OBJECT_SOUND = 5,
  OBJECT_BONE = 6,
  OBJECT_ANIMATED_MESH = 7,
  OBJECT_TEXT = 8,
  OBJECT_RTF_TEXT = 9,  // a name in the type table only; no object has it
  OBJECT_IMAGE = 10,
  OBJECT_MIKE = 11,
  OBJECT_POLYLINE = 12,
  OBJECT_COLLISION_VOLUME = 13,
  OBJECT_LOCATOR = 14,
  OBJECT_TYPE_COUNT = 15,
};

// The models-set type names ("None", "Lamp", ... "Locator"); null outside 0-14.
const char* MDL_objectTypeName(int type);

enum StateBits : uint32_t {
  STATE_ACTIVE = 1,
  STATE_MOVABLE = 2,
  STATE_VISIBLE = 4,
  STATE_CONSTRAIN_MOUSE = 8,
  STATE_BACKGROUND = 16,
  STATE_ALL = 31,
};

// The first base of every scene object: the link to its script proxy.
struct MDL_Proxy {
  LMP_ProxyRef proxy;
};

// What only a scene may hand an object: its place in that scene.
class SceneKey {
  friend class Scene;
  SceneKey() {}
};

class MDL_Object : public MDL_Proxy {
 public:
  // The tree links and the flags that every move and tree walk reads come
  // first, side by side: the physics step walks thousands of small subtrees
  // a step and touches little else of most objects.
  int32_t type = OBJECT_NONE;
  uint8_t changed = 1;  // set on every placement change; consumers clear it
  uint8_t pendingDelete = 0;
  uint8_t worldValid = 1;
  uint8_t localValid = 1;

 private:
  // Changed only through the operations below, which keep every cache that
  // rests on them right (placements, owning bodies, the scene's counts).
  MDL_Object* firstChild_ = nullptr;
  MDL_Object* nextSibling_ = nullptr;
  MDL_Object* parent_ = nullptr;
  Scene* scene_ = nullptr;

 public:
  char* name = nullptr;  // owned, may be null
  double maxMouseMove = kDoubleMax;
  uint32_t state = STATE_VISIBLE;

 private:
  // While the world is stale: only its position is; its basis (with the
  // basis's inverse) still follows from the parent's and the local one.
  uint8_t worldBasisKept_ = 0;
  // The world was last composed from the parent's and the local placement,
  // not written: only then is its basis what composing again would give.
  uint8_t worldComposed_ = 0;

 public:
  RigidTransform world;
  RigidTransform local;  // relative to the parent; equal to world for a root

  MDL_Object() = default;
  // Copies type, name, both placements with their valid flags, state,
  // changed and maxMouseMove; the copy has no proxy, tree links or scene.
  MDL_Object(const MDL_Object& other);
  MDL_Object& operator=(const MDL_Object&) = delete;
  // Frees the name and releases the proxy. Does not unlink from the tree
  // or the scene: the scene does that.
  virtual ~MDL_Object();

  // Whether a point in overlay coordinates lies on the object.
  virtual bool hitTest(const Vec2& point);
  // Reads name and "matrix" from a models-set element.
  virtual bool loadXml(const TiXmlElement* element);
  virtual bool acceptsAll(const void* a, const void* b);
  // A new object of the same class copied from this one (the copy
  // constructor of the most derived class). Every class that the scene
  // clones (types 1-7, 13, 14) overrides it; the base copies only plain
  // objects (type 0) and answers null for any other type.
  virtual MDL_Object* copyObject() const;
  // Called on a fresh clone while a subtree is instantiated, so that
  // pointers to other objects (an animated mesh's bones) can be replaced
  // by their clones through scene.cloneObject(old, map).
  virtual void remapClonedLinks(Scene& scene, CloneMap* map);

  void setName(const char* newName);

  // World placement, recomputed first when stale.
  RigidTransform& getWorld() {
    if (!worldValid) refreshWorld();
    return world;
  }
  void ensureWorld() { getWorld(); }
  // Writable placements: whoever moves an object writes through one of
  // these. The descendants keep their local placement and follow.
  RigidTransform& editLocal();
  RigidTransform& editWorld();
  // editWorld for a caller that writes the position only: the cached
  // inverse of the basis stays good, and so do the descendants' bases.
  RigidTransform& editWorldPosition();
  // Moves the object to world position p without turning it, as
  // editWorldPosition().position = p does. Where every descendant's world
  // stands, composed from a local placement that stands, they follow at
  // once instead of being refreshed when next read: a body moved many times
  // a step by its contacts keeps its shapes placed.
  void setWorldPosition(const Vec3& p);
  // Each descendant takes its placement relative to its parent as
  // authoritative and marks its world stale. Every move, link and
  // registration passes through here, and counts as a placement change of
  // the object's scene (and of any other scene a descendant is in).
  // basisKept: the object's own world basis stays as it is, so that a
  // descendant whose local placement stands keeps its world basis too.
  void invalidateDescendants(bool basisKept = false);
  // The world is to be recomputed from the local placement.
  void markWorldStale() {
    worldValid = 0;
    worldBasisKept_ = 0;
  }

  MDL_Object* parent() const { return parent_; }
  MDL_Object* firstChild() const { return firstChild_; }
  MDL_Object* nextSibling() const { return nextSibling_; }
  // The scene that registered the object, or null.
  Scene* scene() const { return scene_; }
  void joinScene(Scene* s, SceneKey) { scene_ = s; }

  // Makes child the last child, keeping its world placement; it leaves its
  // former parent's child list first. Refuses (false) a null child, the
  // object itself and any of its ancestors.
  bool addChild(MDL_Object* child);
  // Links child, a root, as the child after `after` (one of this object's
  // children), or as the first child when `after` is null. Its local
  // placement, now taken relative to this object, stays authoritative and
  // its world goes stale; its changed flag is the caller's to set.
  void linkChild(MDL_Object* child, MDL_Object* after);
  // Makes the object a root placed where its local placement says; its
  // descendants keep their places relative to it.
  void makeRoot();
  // Makes the object a root that stays where it is in the world.
  void makeRootInPlace();
  // Removes the object from its parent's child list and clears its
  // nextSibling, but keeps naming the parent: an object on its way to
  // deletion keeps its place until the scene purges it.
  void unlinkFromParent();
  // A direct child by name first, then each child's subtree in order.
  MDL_Object* getDescendant(const char* wanted);

  // Visits every descendant in depth-first order, children in sibling
  // order: pre(o) before o's subtree, post(o) after it. Neither may relink
  // the tree. A pre that answers a bool ends the walk by answering true.
  // No stack: the way back up follows the parent links, so a chain of any
  // depth costs time linear in its length.
  template <class Pre, class Post>
  void walkDescendants(Pre pre, Post post);
  template <class Visit>
  void forEachDescendant(Visit visit) {
    walkDescendants(visit, [](MDL_Object*) {});
  }

  // Applied to every descendant, never to the object itself.
  void setState(uint32_t mask);
  void enableState(uint32_t mask);
  void disableState(uint32_t mask);
  void toggleState(uint32_t mask);
  void setMaxMouseMove(double d);

  // world := parent world o local (the stale path of getWorld).
  void refreshWorld();
  // Placement helpers of the recompute rules.
  void recomputeLocal();
  void recomputeWorld() { getWorld(); }

 protected:
  // Called on every object of a subtree whose links above it changed: what
  // an object keeps about its ancestors is to be looked up again.
  virtual void ancestorsChanged() {}

 private:
  friend struct MDL_ObjectTestAccess;  // tests build broken trees through it
  // world from the parent's (valid) world and local.
  void composeWorld();
  // refreshWorld for a stale chain of any length.
  void refreshLongChain();
  // editWorld, or editWorldPosition when the basis is kept.
  RigidTransform& editWorldWith(bool basisKept);
  // ancestorsChanged on the object and every descendant.
  void forgetAncestors();
};

template <class Pre, class Post>
void MDL_Object::walkDescendants(Pre pre, Post post) {
  MDL_Object* o = firstChild_;
  while (o) {
    if constexpr (std::is_same_v<decltype(pre(o)), bool>) {
      if (pre(o)) return;
    } else {
      pre(o);
    }
    if (o->firstChild_) {
      VS_ASSERT(o->firstChild_->parent_ == o);
      o = o->firstChild_;
      continue;
    }
    // A leaf: finish it and every ancestor whose last child it ends.
    for (;;) {
      post(o);
      if (o->nextSibling_) {
        o = o->nextSibling_;
        break;
      }
      o = o->parent_;
      if (!o || o == this) {
        o = nullptr;
        break;
      }
    }
  }
}

// Locator objects add nothing to the base.
class MDL_Locator : public MDL_Object {
 public:
  MDL_Locator() { type = OBJECT_LOCATOR; }
  MDL_Locator(const MDL_Locator& other) = default;
  MDL_Object* copyObject() const override { return new MDL_Locator(*this); }
};

// A fresh malloc copy of s (null for null), freed with free().
char* MDL_copyString(const char* s);
