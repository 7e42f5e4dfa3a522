#include "model/object.h"

#include <cstdlib>
#include <cstring>

#include <tinyxml.h>

#include "model/scene.h"
#include "model/xml_values.h"

namespace {

const char* const kTypeNames[OBJECT_TYPE_COUNT] = {
    "None", "Lamp",    "Camera", "Mesh", "RigidBody", "Sound",           "Bone",    "AnimatedMesh",
    "Text", "RtfText", "Image",  "Mike", "Polyline",  "CollisionVolume", "Locator",
};

}  // namespace

const char* MDL_objectTypeName(int type) { return type >= 0 && type < OBJECT_TYPE_COUNT ? kTypeNames[type] : nullptr; }

char* MDL_copyString(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, s, n);
  return copy;
}

MDL_Object::MDL_Object(const MDL_Object& o)
    : MDL_Proxy(),
      type(o.type),
      changed(o.changed),
      worldValid(o.worldValid),
      localValid(o.localValid),
      name(MDL_copyString(o.name)),
      maxMouseMove(o.maxMouseMove),
      state(o.state),
      world(o.world),
      local(o.local) {}

MDL_Object::~MDL_Object() {
  std::free(name);
  name = nullptr;
  proxy.release();
}

bool MDL_Object::hitTest(const Vec2&) { return false; }

bool MDL_Object::acceptsAll(const void*, const void*) { return true; }

// A subclass that forgot its own copy would come back sliced to the base
// with its type code still set, which every cast by type would misread:
// such an object is not copied at all.
MDL_Object* MDL_Object::copyObject() const { return type == OBJECT_NONE ? new MDL_Object(*this) : nullptr; }

void MDL_Object::remapClonedLinks(Scene&, CloneMap*) {}

void MDL_Object::setName(const char* newName) {
  char* copy = MDL_copyString(newName);
  std::free(name);
  name = copy;
}

bool MDL_Object::loadXml(const TiXmlElement* element) {
  if (!element) return true;
  setName(element->Attribute("name"));
  // Column order: X axis, Y axis, Z axis, position, each followed by an
  // ignored fourth number. A matrix with fewer than 16 numbers would leave
  // axes undefined; it is ignored and the object keeps its placement.
  double m[16];
  if (readRealsChild(element, "matrix", m, 16)) {
    RigidTransform& t = editLocal();
    t.basis.axis[0] = Vec3(m[0], m[1], m[2]);
    t.basis.axis[1] = Vec3(m[4], m[5], m[6]);
    t.basis.axis[2] = Vec3(m[8], m[9], m[10]);
    t.position = Vec3(m[12], m[13], m[14]);
    t.inverseStale = 1;
  }
  return true;
}

namespace {

bool diagonal(const Matrix3& m) {
  return m.axis[0].y == 0.0 && m.axis[0].z == 0.0 && m.axis[1].x == 0.0 && m.axis[1].z == 0.0 &&
         m.axis[2].x == 0.0 && m.axis[2].y == 0.0;
}

}  // namespace

// world := parent world o local, straight from the two: the products of
// RigidTransform::compose, without first copying local into world. A local
// placement that only scales (or is the identity), or sits at its parent's
// origin, as a shape under its body does, skips the terms that are
// products with zero: the sums are the same but for the sign of a zero.
void MDL_Object::composeWorld() {
  if (!parent_) {
    world = local;
  } else {
    const RigidTransform& up = parent_->world;
    if (!worldBasisKept_) {
      const Matrix3& l = local.basis;
      if (diagonal(l)) {
        for (int i = 0; i < 3; ++i) world.basis.axis[i] = up.basis.axis[i] * l.axis[i][i];
      } else {
        for (int i = 0; i < 3; ++i) world.basis.axis[i] = up.basis * l.axis[i];
      }
      world.inverseStale = 1;  // left stale by the composition
    }
    // Otherwise only the parent's position moved since the basis was composed.
    world.position = isZero3(local.position) ? up.position : up.basis * local.position + up.position;
    worldBasisKept_ = 0;
  }
  worldValid = 1;
  worldComposed_ = 1;
}

void MDL_Object::refreshWorld() {
  // Every stale ancestor is refreshed first, top down. A short stale chain
  // (a volume under a mesh under a moved body) is held on the stack; a
  // longer one turns each parent link round on the way up to point at the
  // child below it, and back on the way down, so any depth needs no stack.
  constexpr int kShort = 8;
  MDL_Object* chain[kShort];
  int n = 0;
  MDL_Object* o = this;
  while (o->parent_ && !o->parent_->worldValid) {
    if (n == kShort) return refreshLongChain();
    chain[n++] = o;
    o = o->parent_;
  }
  o->composeWorld();
  while (n > 0) chain[--n]->composeWorld();
}

void MDL_Object::refreshLongChain() {
  MDL_Object* below = nullptr;
  MDL_Object* o = this;
  while (o->parent_ && !o->parent_->worldValid) {
    MDL_Object* up = o->parent_;
    o->parent_ = below;
    below = o;
    o = up;
  }
  for (;;) {
    o->composeWorld();
    if (!below) break;
    MDL_Object* next = below;
    below = next->parent_;
    next->parent_ = o;
    o = next;
  }
}

void MDL_Object::recomputeLocal() {
  if (!localValid) {
    local = world;
    if (parent_) parent_->getWorld().makeRelative(local);
    localValid = 1;
  }
}

RigidTransform& MDL_Object::editLocal() {
  changed = 1;
  recomputeLocal();
  invalidateDescendants();
  markWorldStale();
  // The caller is about to write it; never hand out a cache that may lie.
  local.inverseStale = 1;
  return local;
}

RigidTransform& MDL_Object::editWorld() {
  editWorldWith(false);
  world.inverseStale = 1;
  return world;
}

RigidTransform& MDL_Object::editWorldPosition() { return editWorldWith(true); }

void MDL_Object::setWorldPosition(const Vec3& p) {
  // Each descendant then keeps its basis, and a refresh would compose only
  // its position, from its parent's and its local one: composed now, they
  // are the same numbers.
  bool follow = true;
  walkDescendants([&follow](MDL_Object* c) { return !(follow = c->worldValid && c->localValid && c->worldComposed_); },
                  [](MDL_Object*) {});
  if (!follow) {
    editWorldPosition().position = p;
    return;
  }
  changed = 1;
  getWorld();
  world.position = p;
  localValid = 0;
  worldComposed_ = 0;
  Scene* own = scene_;
  if (own) ++own->placementEpoch;
  forEachDescendant([own](MDL_Object* c) {
    const RigidTransform& up = c->parent_->world;
    const Vec3& at = c->local.position;
    c->world.position = isZero3(at) ? up.position : up.basis * at + up.position;
    c->changed = 1;
    if (c->scene_ != own && c->scene_) ++c->scene_->placementEpoch;
  });
}

RigidTransform& MDL_Object::editWorldWith(bool basisKept) {
  changed = 1;
  getWorld();
  invalidateDescendants(basisKept);
  localValid = 0;
  worldComposed_ = 0;  // written from now on, the local placement made from it
  return world;
}

void MDL_Object::invalidateDescendants(bool basisKept) {
  Scene* own = scene_;
  if (own) ++own->placementEpoch;
  walkDescendants(
      [this, basisKept](MDL_Object* c) {
        // A world basis stays only where every basis above it does and it
        // was composed from a local placement that still stands: a world
        // written, or a local placement made from it, would compose back
        // to other last bits.
        const bool kept = basisKept && c->localValid && c->worldComposed_ && (c->worldValid || c->worldBasisKept_) &&
                          (c->parent_ == this || c->parent_->worldBasisKept_);
        // Against the parent's world, still the pre-edit one: a parent's
        // world is only marked stale once its whole subtree is done.
        c->recomputeLocal();
        c->worldBasisKept_ = kept;
      },
      [own](MDL_Object* c) {
        c->worldValid = 0;
        c->changed = 1;
        // A descendant registered elsewhere moves in its own scene too.
        if (c->scene_ != own && c->scene_) ++c->scene_->placementEpoch;
      });
}

void MDL_Object::forgetAncestors() {
  ancestorsChanged();
  forEachDescendant([](MDL_Object* c) { c->ancestorsChanged(); });
}

bool MDL_Object::addChild(MDL_Object* child) {
  if (!child || child == this) return false;
  // Only an object with children can be an ancestor: a new leaf, the usual
  // case, is linked without a walk to the root.
  if (child->firstChild_)
    for (MDL_Object* a = parent_; a; a = a->parent_)
      if (a == child) return false;  // would make a cycle
  child->unlinkFromParent();
  if (!firstChild_) {
    firstChild_ = child;
  } else {
    MDL_Object* last = firstChild_;
    while (last->nextSibling_) last = last->nextSibling_;
    last->nextSibling_ = child;
  }
  child->changed = 1;
  child->getWorld();  // against the former parent
  child->invalidateDescendants();
  child->localValid = 0;
  child->parent_ = this;
  child->forgetAncestors();
  return true;
}

void MDL_Object::linkChild(MDL_Object* child, MDL_Object* after) {
  VS_ASSERT(child && !child->parent_ && !child->nextSibling_ && child != this);
  VS_ASSERT(!after || after->parent_ == this);
  child->recomputeLocal();  // as a root, its world
  // Descendants follow the new world; a leaf, the usual case, has none.
  if (child->firstChild_) child->invalidateDescendants();
  if (after) {
    child->nextSibling_ = after->nextSibling_;
    after->nextSibling_ = child;
  } else {
    child->nextSibling_ = firstChild_;
    firstChild_ = child;
  }
  child->parent_ = this;
  child->markWorldStale();
  child->forgetAncestors();
}

void MDL_Object::makeRoot() {
  recomputeLocal();
  invalidateDescendants();  // children keep their place relative to this one
  unlinkFromParent();
  parent_ = nullptr;
  markWorldStale();  // a root's world is its local placement
  changed = 1;
  forgetAncestors();
}

void MDL_Object::makeRootInPlace() {
  getWorld();
  unlinkFromParent();
  parent_ = nullptr;
  localValid = 0;  // a root's local placement is its world
  forgetAncestors();
}

void MDL_Object::unlinkFromParent() {
  if (parent_) {
    if (parent_->firstChild_ == this) {
      parent_->firstChild_ = nextSibling_;
    } else {
      for (MDL_Object* c = parent_->firstChild_; c; c = c->nextSibling_) {
        if (c->nextSibling_ == this) {
          c->nextSibling_ = nextSibling_;
          break;
        }
      }
    }
  }
  nextSibling_ = nullptr;
}

namespace {

MDL_Object* childNamed(MDL_Object* o, const char* wanted) {
  for (MDL_Object* c = o->firstChild(); c; c = c->nextSibling())
    if (c->name && std::strcmp(c->name, wanted) == 0) return c;
  return nullptr;
}

}  // namespace

MDL_Object* MDL_Object::getDescendant(const char* wanted) {
  if (!wanted) return nullptr;
  // Each object's children are searched by name before any of their
  // subtrees, objects taken in depth-first order: this one first.
  if (MDL_Object* hit = childNamed(this, wanted)) return hit;
  MDL_Object* found = nullptr;
  walkDescendants([&](MDL_Object* o) { return (found = childNamed(o, wanted)) != nullptr; }, [](MDL_Object*) {});
  return found;
}

void MDL_Object::setState(uint32_t mask) {
  forEachDescendant([mask](MDL_Object* c) { c->state = mask; });
}

void MDL_Object::enableState(uint32_t mask) {
  forEachDescendant([mask](MDL_Object* c) { c->state |= mask; });
}

void MDL_Object::disableState(uint32_t mask) {
  forEachDescendant([mask](MDL_Object* c) { c->state &= ~mask; });
}

void MDL_Object::toggleState(uint32_t mask) {
  forEachDescendant([mask](MDL_Object* c) { c->state ^= mask; });
}

void MDL_Object::setMaxMouseMove(double d) {
  forEachDescendant([d](MDL_Object* c) { c->maxMouseMove = d; });
}
