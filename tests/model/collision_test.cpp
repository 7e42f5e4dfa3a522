#include "model/collision.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "model/contact_sweep.h"
#include "model/fake_proxy.h"
#include "model/physics_world.h"

namespace {

// A free-standing volume for the shape tests.
std::unique_ptr<MDL_CollisionVolume> volume(int shape, const Vec3& at, const Matrix3& basis) {
  auto v = std::make_unique<MDL_CollisionVolume>(shape);
  v->editWorld().position = at;
  v->editWorld().basis = basis;
  v->editWorld().inverseStale = 1;
  v->updateSize();
  return v;
}

Matrix3 unit(double s = 1.0) { return scaledBasis(Vec3(s, s, s)); }

Matrix3 rotated(double a, double b, double c, const Vec3& scale) {
  Matrix3 m;
  Matrix3::fromAngles(m, a, b, c);
  for (int i = 0; i < 3; ++i) m.axis[i] *= scale[i];
  return m;
}

void expectVec(const Vec3& got, const Vec3& want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

TEST(CollisionVolume, DefaultsAndBoundingRadius) {
  auto s = volume(SHAPE_SPHERE, Vec3(), scaledBasis(Vec3(2, 1, 1)));
  EXPECT_EQ(s->type, OBJECT_COLLISION_VOLUME);
  EXPECT_EQ(s->collisionLayer, 1u);
  EXPECT_EQ(s->collisionMask, 0xFFFFFFFFu);
  EXPECT_EQ(s->boundingRadius, 2.0);
  auto b = volume(SHAPE_BOX, Vec3(), scaledBasis(Vec3(1, 2, 2)));
  EXPECT_EQ(b->boundingRadius, 3.0);
  auto odd = volume(7, Vec3(), unit());
  EXPECT_EQ(odd->boundingRadius, 0.0);  // unknown shapes keep theirs
}

// The lowest and highest points along each world axis, against the extremes
// of points spread over the shape's surface (the box corners; the cylinder's
// two rims, finely sampled).
// The owning body is kept between passes; every way of relinking an object
// above the volume must make it look again. Each step asks first, so that a
// stale answer would be the kept one.
TEST(CollisionVolume, OwningBodyFollowsEveryRelinkAbove) {
  Scene s;
  MDL_RigidBody* first = new MDL_RigidBody;
  MDL_RigidBody* second = new MDL_RigidBody;
  MDL_Object* holder = new MDL_Object;
  MDL_Object* mesh = new MDL_Object;
  MDL_Object* spare = new MDL_Object;
  MDL_CollisionVolume* v = new MDL_CollisionVolume(SHAPE_SPHERE);
  MDL_CollisionVolume* w = new MDL_CollisionVolume(SHAPE_BOX);
  for (MDL_Object* o : std::initializer_list<MDL_Object*>{first, second, holder, mesh, spare, v, w}) s.registerObject(o);
  first->addChild(mesh);
  mesh->addChild(v);
  spare->addChild(w);
  EXPECT_EQ(v->owningBody(), first);
  holder->addChild(first);  // above the owner: nothing changes
  EXPECT_EQ(v->owningBody(), first);
  second->addChild(mesh);
  EXPECT_EQ(v->owningBody(), second);
  mesh->makeRoot();
  EXPECT_EQ(v->owningBody(), nullptr);
  holder->addChild(second);
  second->addChild(mesh);
  first->addChild(second);  // a nearer body wins
  EXPECT_EQ(v->owningBody(), second);
  EXPECT_EQ(w->owningBody(), nullptr);
  spare->makeRoot();
  first->linkChild(spare, nullptr);
  EXPECT_EQ(w->owningBody(), first);
  // The purge leaves the survivors of a deleted body as roots.
  first->pendingDelete = 1;
  s.purgeDeleted();
  EXPECT_EQ(w->owningBody(), nullptr);
  EXPECT_EQ(v->owningBody(), second);
  second->pendingDelete = 1;
  s.purgeDeleted();
  EXPECT_EQ(v->owningBody(), nullptr);
  EXPECT_EQ(mesh->parent(), nullptr);
}

TEST(CollisionVolume, ExtremePointsAlongEachWorldAxis) {
  struct Case {
    const char* name;
    int shape;
    Matrix3 basis;
    double tol;
  } cases[] = {
      {"turned box", SHAPE_BOX, rotated(0.4, -0.9, 0.3, Vec3(0.7, 0.5, 1.6)), 1e-12},
      {"turned cylinder", SHAPE_CYLINDER, rotated(0.4, -0.9, 0.3, Vec3(0.7, 0.7, 1.6)), 1e-5},
      {"standing cylinder", SHAPE_CYLINDER, scaledBasis(Vec3(0.5, 0.5, 2)), 1e-12},
      {"upside-down cylinder", SHAPE_CYLINDER, rotated(M_PI, 0, 0, Vec3(0.5, 0.5, 2)), 1e-5},
  };
  const Vec3 c(1, 2, 3);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto v = volume(k.shape, c, k.basis);
    const Matrix3& m = k.basis;
    std::vector<Vec3> surface;
    if (k.shape == SHAPE_BOX) {
      for (int i = 0; i < 8; ++i)
        surface.push_back(c + m.X() * (i & 1 ? 1 : -1) + m.Y() * (i & 2 ? 1 : -1) + m.Z() * (i & 4 ? 1 : -1));
    } else {
      for (int i = 0; i < 3600; ++i) {
        double a = 2 * M_PI * i / 3600;
        for (double end : {-1.0, 1.0}) surface.push_back(c + m.X() * std::cos(a) + m.Y() * std::sin(a) + m.Z() * end);
      }
    }
    for (int axis = 0; axis < 3; ++axis) {
      double lo = DBL_MAX, hi = -DBL_MAX;
      for (const Vec3& p : surface) {
        lo = std::min(lo, p[axis]);
        hi = std::max(hi, p[axis]);
      }
      Vec3 low, high;
      ASSERT_TRUE(v->extremePoints(axis, low, high));
      EXPECT_NEAR(low[axis], lo, k.tol) << axis;
      EXPECT_NEAR(high[axis], hi, k.tol) << axis;
    }
  }
}

struct PairCase {
  const char* name;
  int shapeA;
  Vec3 atA;
  Matrix3 basisA;
  int shapeB;
  Vec3 atB;
  Matrix3 basisB;
  Vec3 normal, point;
  double depth;
};

TEST(CollideVolumes, ContactOfEveryShapePair) {
  const double r2 = std::sqrt(0.5);
  Matrix3 lying;  // radius 0.5, half length 2 along world x
  lying.X() = Vec3(0, 0, -0.5);
  lying.Y() = Vec3(0, 0.5, 0);
  lying.Z() = Vec3(2, 0, 0);
  PairCase cases[] = {
      {"sphere-sphere",
       SHAPE_SPHERE,
       {0, 0, 0},
       unit(),
       SHAPE_SPHERE,
       {1.5, 0, 0},
       unit(0.75),
       {1, 0, 0},
       {1, 0, 0},
       0.25},
      {"concentric spheres", SHAPE_SPHERE, {2, 2, 2}, unit(), SHAPE_SPHERE, {2, 2, 2}, unit(), {1, 0, 0}, {3, 2, 2}, 2},
      // Aligned boxes: the edge axis A_x x B_y is tested before A's z face and
      // wins the tie, so the point comes from the edge rule.
      {"box on box",
       SHAPE_BOX,
       {0, 0, 0},
       unit(0.5),
       SHAPE_BOX,
       {0.2, 0.1, 0.9},
       unit(0.5),
       {0, 0, 1},
       {0.5, 0.5, 0.5},
       0.1},
      {"box on box, turned",
       SHAPE_BOX,
       {0, 0, 0},
       unit(0.5),
       SHAPE_BOX,
       {0, 0, 0.9},
       rotated(0, 0, 0.3, Vec3(0.5, 0.5, 0.5)),
       {0, 0, 1},
       {0, 0, 0},
       0.0},  // point checked below
      {"box-sphere", SHAPE_BOX, {0, 0, 0}, unit(1), SHAPE_SPHERE, {0, 0, 1.4}, unit(0.5), {0, 0, 1}, {0, 0, 1}, 0.1},
      {"sphere-box", SHAPE_SPHERE, {0, 0, 1.4}, unit(0.5), SHAPE_BOX, {0, 0, 0}, unit(1), {0, 0, -1}, {0, 0, 0.9}, 0.1},
      {"sphere on a box corner",
       SHAPE_SPHERE,
       {1.3, 1.3, 0},
       unit(0.5),
       SHAPE_BOX,
       {0, 0, 0},
       unit(1),
       {-r2, -r2, 0},
       {1.3 - 0.5 * r2, 1.3 - 0.5 * r2, 0},
       0.5 - 0.3 * std::sqrt(2.0)},
      {"box-cylinder",
       SHAPE_BOX,
       {0, 0, 0},
       unit(1),
       SHAPE_CYLINDER,
       {0, 0, 2.5},
       unit(2),
       {0, 0, 1},
       {0, 0, 1},
       0.5},  // a standing cylinder on the box top
      // A lying cylinder: box y x cylinder axis is the z direction and, tested
      // before the box's z face, wins the tie; the point comes from the edge rule.
      {"box-cylinder lying",
       SHAPE_BOX,
       {0, 0, 0},
       unit(1),
       SHAPE_CYLINDER,
       {0, 0, 1.4},
       lying,
       {0, 0, 1},
       {1, 0, 1},
       0.1},
      {"cylinder-box",
       SHAPE_CYLINDER,
       {0, 0, 2.5},
       unit(2),
       SHAPE_BOX,
       {0, 0, 0},
       unit(1),
       {0, 0, -1},
       {0, 0, 0.5},
       0.5},
      {"sphere-cylinder side",
       SHAPE_SPHERE,
       {1.4, 0, 0},
       unit(0.5),
       SHAPE_CYLINDER,
       {0, 0, 0},
       unit(1),
       {-1, 0, 0},
       {0.9, 0, 0},
       0.1},
      {"cylinder-sphere side",
       SHAPE_CYLINDER,
       {0, 0, 0},
       unit(1),
       SHAPE_SPHERE,
       {1.4, 0, 0},
       unit(0.5),
       {1, 0, 0},
       {1, 0, 0},
       0.1},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = volume(c.shapeA, c.atA, c.basisA);
    auto b = volume(c.shapeB, c.atB, c.basisB);
    Contact k;
    ASSERT_TRUE(collideVolumes(a.get(), b.get(), k));
    expectVec(k.normal, c.normal);
    if (c.depth > 0) {
      EXPECT_NEAR(k.depth, c.depth, 1e-9);
      expectVec(k.point, c.point);
    } else {
      // A's face wins: a corner of B, moved onto A's top face.
      EXPECT_NEAR(k.depth, 0.1, 1e-9);
      EXPECT_NEAR(k.point.z, 0.5, 1e-9);
      EXPECT_LE(std::fabs(k.point.x), 0.5 + 1e-9);
      EXPECT_LE(std::fabs(k.point.y), 0.5 + 1e-9);
    }
  }
}

TEST(CollideVolumes, SeparatedPairsAndCylinderPairsNeverTouch) {
  PairCase apart[] = {
      {"spheres", SHAPE_SPHERE, {0, 0, 0}, unit(), SHAPE_SPHERE, {2.01, 0, 0}, unit(), {}, {}, 0},
      {"boxes diagonal gap",
       SHAPE_BOX,
       {0, 0, 0},
       rotated(0, 0, 0.785398, Vec3(1, 1, 1)),
       SHAPE_BOX,
       {1.6, 1.6, 0},
       rotated(0, 0, 0.785398, Vec3(1, 1, 1)),
       {},
       {},
       0},
      {"sphere beyond a box edge", SHAPE_SPHERE, {1.3, 1.3, 0}, unit(0.4), SHAPE_BOX, {0, 0, 0}, unit(1), {}, {}, 0},
      {"cylinders overlapping", SHAPE_CYLINDER, {0, 0, 0}, unit(), SHAPE_CYLINDER, {0.1, 0, 0}, unit(), {}, {}, 0},
      {"unknown shape", 5, {0, 0, 0}, unit(), SHAPE_SPHERE, {0, 0, 0}, unit(), {}, {}, 0},
      {"unknown second shape", SHAPE_SPHERE, {0, 0, 0}, unit(), 5, {0, 0, 0}, unit(), {}, {}, 0},
  };
  for (const PairCase& c : apart) {
    SCOPED_TRACE(c.name);
    auto a = volume(c.shapeA, c.atA, c.basisA);
    auto b = volume(c.shapeB, c.atB, c.basisB);
    Contact k;
    EXPECT_FALSE(collideVolumes(a.get(), b.get(), k));
  }
}

// The quick test that a sphere misses a square box answers yes only where
// the box-sphere test (which does without it) finds no contact: spheres set
// off the box's faces,
// edges and corners by gaps from far below rounding to plain sight, in
// boxes of many turns and sizes, and the cases it must leave to the test.
TEST(CollideVolumes, ASphereApartFromASquareBoxNeverTouchesIt) {
  uint32_t seed = 7;
  auto random = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * ((seed >> 8) / 16777216.0);
  };
  int apartSeen = 0;
  for (int i = 0; i < 4000; ++i) {
    const Vec3 half(random(0.05, 2), random(0.05, 2), random(0.05, 2));
    Matrix3 turn;
    Matrix3::fromAngles(turn, random(-3.2, 3.2), random(-3.2, 3.2), random(-3.2, 3.2));
    const Vec3 centre(random(-50, 50), random(-50, 50), random(-5, 5));
    const double r = random(0.05, 1.5);
    // A point outside the box, in the box's frame; the sphere goes on the
    // line from the box's nearest point through it.
    Vec3 local(random(-4, 4), random(-4, 4), random(-4, 4));
    Vec3 nearest;
    for (int k = 0; k < 3; ++k) nearest[k] = std::max(-half[k], std::min(half[k], local[k]));
    const Vec3 out = local - nearest;
    const double d = length3(out);
    if (!(d > 0)) continue;
    for (double gap : {-1e-3, 0.0, 1e-12, 1e-8, 1e-5, 1e-3, 0.05, 1.0}) {
      const Vec3 at = nearest + out * (r * (1 + gap) / d);
      Matrix3 box = turn;
      for (int k = 0; k < 3; ++k) box.axis[k] *= half[k];
      const Vec3 sphereAt = centre + turn * at;
      const bool apart = sphereApartFromSquareBox(sphereAt - centre, box, r * r);
      // Touching, or too close to tell past rounding: left to the test.
      if (gap <= 1e-8) {
        EXPECT_FALSE(apart) << i << " gap " << gap;
      } else if (gap >= 0.05) {
        EXPECT_TRUE(apart) << i << " gap " << gap;
      }
      if (!apart) continue;
      ++apartSeen;
      auto b = volume(SHAPE_BOX, centre, box);
      auto sph = volume(SHAPE_SPHERE, sphereAt, unit(r));
      Contact k;
      EXPECT_FALSE(collideVolumes(sph.get(), b.get(), k)) << i << " gap " << gap;
      EXPECT_FALSE(collideVolumes(b.get(), sph.get(), k)) << i << " gap " << gap;
    }
  }
  EXPECT_GT(apartSeen, 4000);
  // Left to the full test: corners that are not square, a flat box, and
  // numbers that are not numbers.
  const Vec3 far(10, 0, 0);
  Matrix3 skewed = unit();
  skewed.axis[1] = Vec3(0.1, 1, 0);
  Matrix3 flat = unit();
  flat.axis[2] = Vec3();
  EXPECT_TRUE(sphereApartFromSquareBox(far, unit(), 1.0));
  EXPECT_FALSE(sphereApartFromSquareBox(far, skewed, 1.0));
  EXPECT_FALSE(sphereApartFromSquareBox(far, flat, 1.0));
  EXPECT_FALSE(sphereApartFromSquareBox(Vec3(NAN, 0, 0), unit(), 1.0));
  EXPECT_FALSE(sphereApartFromSquareBox(far, unit(), NAN));
}

TEST(CollideVolumes, CrossedBoxEdgesMeetAtTheirClosestPoints) {
  // An edge of each box: A turned 45 degrees about x, B 45 degrees about y
  // and set above it, so their edges cross at right angles.
  const double s = std::sqrt(2.0);
  auto a = volume(SHAPE_BOX, Vec3(), rotated(0.785398163397448, 0, 0, Vec3(0.5, 0.5, 0.5)));
  auto b = volume(SHAPE_BOX, Vec3(0, 0, s - 0.05), rotated(0, 0.785398163397448, 0, Vec3(0.5, 0.5, 0.5)));
  Contact k;
  ASSERT_TRUE(collideVolumes(a.get(), b.get(), k));
  expectVec(k.normal, Vec3(0, 0, 1), 1e-9);
  EXPECT_NEAR(k.depth, 0.05, 1e-9);
  expectVec(k.point, Vec3(0, 0, s / 2), 1e-9);  // on A's top edge
}

TEST(CollideVolumes, SphereCentredOnACylinderSideGetsARadialNormal) {
  // Distance 0 between the centre and the nearest side point: the normal
  // must still be a unit vector (into the cylinder) and the depth the radius.
  auto y = volume(SHAPE_CYLINDER, Vec3(), unit(1));
  auto onSide = volume(SHAPE_SPHERE, Vec3(0, 1, 0.5), unit(0.25));
  Contact k;
  ASSERT_TRUE(collideVolumes(onSide.get(), y.get(), k));
  expectVec(k.normal, Vec3(0, -1, 0));
  EXPECT_NEAR(k.depth, 0.25, 1e-12);
  auto onAxis = volume(SHAPE_SPHERE, Vec3(0, 0, 1), unit(0.25));  // the cap centre: no radial direction
  ASSERT_TRUE(collideVolumes(onAxis.get(), y.get(), k));
  EXPECT_EQ(k.normal, Vec3(1, 0, 0));
  ASSERT_TRUE(collideVolumes(y.get(), onSide.get(), k));
  expectVec(k.normal, Vec3(0, 1, 0));
  EXPECT_FALSE(std::isnan(k.point.x + k.point.y + k.point.z));
}

// ---- the scene's pass

struct Pair {
  Scene s;
  MDL_RigidBody* a;
  MDL_RigidBody* b;
  Pair() {
    s.gravity = Vec3();
    a = addSphere(s, Vec3(0, 0, 5), 0.5);
    b = addSphere(s, Vec3(0.9, 0, 5), 0.5);
  }
  bool touched() { return a->speed != Vec3() || b->speed != Vec3() || a->getWorld().position.x != 0.0; }
};

TEST(CollisionPass, PairRulesSkipWhatTheyMust) {
  struct Case {
    const char* name;
    uint32_t layerA, maskA, layerB, maskB;
    bool stillA, stillB, expectContact;
  } cases[] = {
      {"defaults", 1, ~0u, 1, ~0u, false, false, true},
      {"no shared bit either way", 1, 1, 2, 2, false, false, false},
      {"A's mask meets B's layer", 1, 2, 2, 0, false, false, true},
      {"B's mask meets A's layer", 1, 0, 2, 1, false, false, true},
      {"both still", 1, ~0u, 1, ~0u, true, true, false},
      {"one still", 1, ~0u, 1, ~0u, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    volumeOf(p.a)->collisionLayer = c.layerA;
    volumeOf(p.a)->collisionMask = c.maskA;
    volumeOf(p.b)->collisionLayer = c.layerB;
    volumeOf(p.b)->collisionMask = c.maskB;
    p.a->still = c.stillA;
    p.b->still = c.stillB;
    p.s.collide(nullptr);
    EXPECT_EQ(p.touched(), c.expectContact);
  }
}

// An object waiting for the purge takes no part in the pass: neither a
// flagged volume nor a volume of a flagged body.
TEST(CollisionPass, ObjectsPendingDeletionAreLeftOut) {
  struct Case {
    const char* name;
    bool volumeA, volumeB, bodyA, bodyB;
  } cases[] = {
      {"first volume", true, false, false, false},
      {"second volume", false, true, false, false},
      {"first body", false, false, true, false},
      {"second body", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    volumeOf(p.a)->pendingDelete = c.volumeA;
    volumeOf(p.b)->pendingDelete = c.volumeB;
    p.a->pendingDelete = c.bodyA;
    p.b->pendingDelete = c.bodyB;
    p.s.collide(nullptr);
    EXPECT_FALSE(p.touched());
    EXPECT_EQ(p.b->getWorld().position, Vec3(0.9, 0, 5));
  }
}

TEST(CollisionPass, VolumesOfOneBodyOrOfNoBodyIgnoreEachOther) {
  Scene s;
  s.gravity = Vec3();
  MDL_RigidBody* body = addSphere(s, Vec3(0, 0, 5), 0.5);
  MDL_CollisionVolume* second = new MDL_CollisionVolume(SHAPE_SPHERE);
  second->editWorld().position = Vec3(0.5, 0, 5);
  body->addChild(second);
  s.registerObject(second);
  addVolume(s, SHAPE_SPHERE, Vec3(10, 0, 0), unit());
  addVolume(s, SHAPE_SPHERE, Vec3(10.5, 0, 0), unit());
  s.collide(nullptr);
  EXPECT_EQ(body->getWorld().position, Vec3(0, 0, 5));
  EXPECT_EQ(body->speed, Vec3());
}

TEST(CollisionPass, HeadOnSpheresExchangeSpeedByTheElasticityRule) {
  struct Case {
    double massA, massB, eA, eB;
  } cases[] = {{1, 1, 0.6, 0.6}, {1, 3, 0.6, 0.6}, {2, 1, 1.0, 0.0}, {1, 1, 0.0, 0.0}};
  for (const Case& c : cases) {
    Scene s;
    s.gravity = Vec3();
    MDL_RigidBody* a = addSphere(s, Vec3(0, 0, 5), 0.5);
    MDL_RigidBody* b = addSphere(s, Vec3(1.2, 0, 5), 0.5);
    for (MDL_RigidBody* x : {a, b}) x->damping = 0;
    a->inverseMass = 1 / c.massA;
    b->inverseMass = 1 / c.massB;
    a->elasticity = c.eA;
    b->elasticity = c.eB;
    a->speed = Vec3(1, 0, 0);
    b->speed = Vec3(-1, 0, 0);
    stepFor(s, 0.2);
    double e = (c.eA + c.eB) / 2;
    double j = (1 + e) * -2 / (1 / c.massA + 1 / c.massB);
    EXPECT_NEAR(a->speed.x, 1 + j / c.massA, 1e-9);
    EXPECT_NEAR(b->speed.x, -1 - j / c.massB, 1e-9);
    EXPECT_NEAR(a->speed.x * c.massA + b->speed.x * c.massB, c.massA - c.massB, 1e-9);  // momentum kept
    EXPECT_EQ(a->getAngularSpeed(), Vec3());
    EXPECT_LE(b->getWorld().position.x - a->getWorld().position.x, 2.0);
  }
}

// A glancing hit between two bodies that cannot turn: B comes in along -x and
// slides along +y. Friction takes the impulse that stops the sliding, at most
// the mean friction times the normal impulse, and pushes the two bodies in
// opposite directions along the slide.
TEST(CollisionPass, GlancingHitFrictionStopsTheSlideUpToTheMeanFrictionLimit) {
  struct Case {
    double massA, massB, frictionA, frictionB;
  } cases[] = {
      {1, 1, 0.8, 0.8},  // limit 0.64 > 0.25: the sliding stops
      {1, 3, 0.8, 0.8},  // the same, with unequal masses
      {1, 1, 0.1, 0.1},  // limited: 0.08
      {1, 1, 0.3, 0.1},  // the mean of the two frictions, not the sum
      {2, 1, 0.0, 0.0},  // no friction: the slide is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.massA << " " << c.massB << " " << c.frictionA << " " << c.frictionB);
    Pair p;
    p.a->inverseMass = 1 / c.massA;
    p.b->inverseMass = 1 / c.massB;
    for (MDL_RigidBody* x : {p.a, p.b}) x->setInertia(Vec3());
    p.a->friction = c.frictionA;
    p.b->friction = c.frictionB;
    const double slide = 0.5;
    p.b->speed = Vec3(-1, slide, 0);
    p.s.collide(nullptr);

    double K = 1 / c.massA + 1 / c.massB;
    double j = -(1 + (p.a->elasticity + p.b->elasticity) / 2) / K;
    double jt = std::min(slide / K, (c.frictionA + c.frictionB) / 2 * -j);
    EXPECT_NEAR(p.a->speed.x, j / c.massA, 1e-12);
    EXPECT_NEAR(p.b->speed.x, -1 - j / c.massB, 1e-12);
    EXPECT_NEAR(p.a->speed.y, jt / c.massA, 1e-12);
    EXPECT_NEAR(p.b->speed.y, slide - jt / c.massB, 1e-12);
    EXPECT_NEAR(p.a->speed.z, 0, 1e-12);
    EXPECT_NEAR(p.b->speed.z, 0, 1e-12);
  }
}

TEST(CollisionPass, VetoedPairPassesThroughWithoutImpulseOrSeparation) {
  FakeProxyHooks hooks;
  FakeProxy proxy;
  proxy.preCollisionAnswer = false;
  Pair p;
  p.s.proxy.assign(&proxy.base());
  p.s.collide(fakeEngine());
  EXPECT_FALSE(p.touched());
  EXPECT_EQ(p.b->getWorld().position, Vec3(0.9, 0, 5));
  // Begin and end entries both test an open pair: asked twice in one pass.
  ASSERT_EQ(proxy.calls.size(), 2u);
  EXPECT_NEAR(proxy.calls[0].value, 0.1, 1e-12);

  proxy.preCollisionAnswer = true;
  proxy.calls.clear();
  p.a->speed = Vec3(1, 0, 0);
  p.s.collide(fakeEngine());
  ASSERT_GE(proxy.calls.size(), 2u);
  EXPECT_EQ(proxy.calls[0].id, CB_PRE_COLLISION);
  EXPECT_EQ(proxy.calls[1].id, CB_POST_COLLISION);
  EXPECT_GT(proxy.calls[1].value, 0);  // the reported impulse is positive
}

// A pre-collision callback that deletes either body or volume of its own
// contact gets no response for it: no impulse, no separation, no report.
TEST(CollisionPass, ContactDeletedByItsOwnPreCollisionCallbackIsSkipped) {
  for (int which = 0; which < 4; ++which) {
    SCOPED_TRACE(which);
    FakeProxyHooks hooks;
    FakeProxy proxy;
    Pair p;
    MDL_Object* doomed[] = {p.a, p.b, p.a->firstChild(), p.b->firstChild()};
    proxy.duringPreCollision = [&] { doomed[which]->pendingDelete = true; };
    p.s.proxy.assign(&proxy.base());
    p.s.collide(fakeEngine());
    EXPECT_FALSE(p.touched());
    EXPECT_EQ(p.b->getWorld().position, Vec3(0.9, 0, 5));
    ASSERT_EQ(proxy.calls.size(), 1u);
    EXPECT_EQ(proxy.calls[0].id, CB_PRE_COLLISION);
  }
}

TEST(CollisionPass, RestingContactIsStillSeparated) {
  Scene s;
  s.gravity = Vec3();
  MDL_RigidBody* a = addSphere(s, Vec3(0, 0, 5), 0.5);
  MDL_RigidBody* b = addSphere(s, Vec3(0, 0, 5.9), 0.5);
  b->speed = Vec3(0, 0, 0.5);  // moving apart already: no impulse
  s.collide(nullptr);
  EXPECT_EQ(a->speed, Vec3());
  EXPECT_EQ(b->speed, Vec3(0, 0, 0.5));
  EXPECT_NEAR(b->getWorld().position.z - a->getWorld().position.z, 1.0, 1e-9);
}

TEST(CollisionPass, BodyAgainstWorldVolumeBouncesOffIt) {
  Scene s;
  s.gravity = Vec3();
  MDL_CollisionVolume* wall = addVolume(s, SHAPE_BOX, Vec3(2, 0, 5), unit(1));
  MDL_RigidBody* ball = addSphere(s, Vec3(0.55, 0, 5), 0.5);
  ball->setInertia(Vec3());
  ball->speed = Vec3(1, 0, 0);
  s.collide(nullptr);
  EXPECT_NEAR(ball->speed.x, -(double)0.6f, 1e-12);  // mean of the body's and the world's elasticity
  EXPECT_NEAR(ball->getWorld().position.x, 0.5, 1e-12);
  EXPECT_EQ(wall->getWorld().position, Vec3(2, 0, 5));
}

TEST(CollisionPass, BoxSlidesToAStopUnderFriction) {
  double slid[2];
  for (int withFriction = 0; withFriction < 2; ++withFriction) {
    Scene s;
    MDL_RigidBody* box = addBox(s, Vec3(0, 0, 0.5), 0.5);
    setCubeInertia(box, 1.0, 0.5);
    if (!withFriction) {
      box->friction = 0;
      s.boundsFriction = 0;
    }
    stepFor(s, 0.2);  // settle
    double x0 = box->getWorld().position.x;
    box->speed = Vec3(2, 0, 0);
    stepFor(s, 1.5);
    slid[withFriction] = box->getWorld().position.x - x0;
    if (withFriction) {
      EXPECT_LT(length3(box->speed), 0.05);
    }
  }
  // Damping alone: x = 2 (1 - e^-0.3) / 0.2. Friction stops it within tenths of a metre.
  EXPECT_NEAR(slid[0], 2 * (1 - std::exp(-(double)0.2f * 1.5)) / (double)0.2f, 0.05);
  EXPECT_GT(slid[1], 0.1);
  EXPECT_LT(slid[1], 0.6);
}

TEST(CollisionPass, StillPairsWithTheWorldAreSkippedAndAStrongHitWakes) {
  Scene s;
  s.gravity = Vec3();
  MDL_RigidBody* sleeper = addSphere(s, Vec3(0, 0, 5), 0.5);
  addVolume(s, SHAPE_BOX, Vec3(0, 0, 4.45), unit(0.1));  // world geometry poking into it
  sleeper->still = 1;
  s.collide(nullptr);
  EXPECT_EQ(sleeper->getWorld().position, Vec3(0, 0, 5));  // a still body and the world: not tested

  MDL_RigidBody* striker = addSphere(s, Vec3(-0.95, 0, 5), 0.5);
  striker->speed = Vec3(3, 0, 0);
  s.collide(nullptr);
  EXPECT_FALSE(sleeper->still);
  EXPECT_EQ(sleeper->stillTimer, 0.0);
  EXPECT_GT(sleeper->speed.x, 1.0);
}

TEST(CollisionPass, ZeroStepSeparatesWithoutIntegrating) {
  Scene s;
  MDL_RigidBody* sunk = addSphere(s, Vec3(0, 0, 0.4), 0.5);
  MDL_RigidBody* flying = addSphere(s, Vec3(5, 0, 3), 0.5);
  flying->speed = Vec3(1, 0, 0);
  s.step(nullptr, 0.0);
  EXPECT_EQ(flying->getWorld().position, Vec3(5, 0, 3));
  EXPECT_EQ(flying->speed, Vec3(1, 0, 0));
  EXPECT_NEAR(sunk->getWorld().position.z, 0.5, 1e-12);  // the floor still pushes it out
}

TEST(CollisionPass, ClonedBodiesAndVolumesKeepTheirPhysics) {
  Scene models, s;
  MDL_RigidBody* body = addBox(models, Vec3(1, 2, 3), 0.5);
  body->inverseMass = 0.25;
  body->friction = 0.1;
  body->setInertia(Vec3(1, 2, 3));
  volumeOf(body)->collisionLayer = 6;
  volumeOf(body)->shape = SHAPE_CYLINDER;
  MDL_Object* copy = s.instantiateByName(body);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->type, OBJECT_RIGID_BODY);
  MDL_RigidBody* b = static_cast<MDL_RigidBody*>(copy);
  EXPECT_EQ(b->inverseMass, 0.25);
  EXPECT_EQ(b->friction, 0.1);
  EXPECT_EQ(b->keepAxis, body->keepAxis);
  ASSERT_NE(b->firstChild(), nullptr);
  ASSERT_EQ(b->firstChild()->type, OBJECT_COLLISION_VOLUME);
  MDL_CollisionVolume* v = volumeOf(b);
  EXPECT_NE(v, volumeOf(body));
  EXPECT_EQ(v->collisionLayer, 6u);
  EXPECT_EQ(v->shape, SHAPE_CYLINDER);
  EXPECT_EQ(s.rigidBodies.count, 1);
  EXPECT_EQ(s.sweepEntries.count, 2);
}

// Many mixed bodies: the same start gives the same result bit for bit.
std::vector<Vec3> runPile() {
  Scene s;
  std::vector<MDL_RigidBody*> bodies;
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return ((seed >> 16) & 0x7fff) / 32768.0;
  };
  for (int i = 0; i < 40; ++i) {
    Vec3 at((i % 4) * 0.9 + next() * 0.2, ((i / 4) % 3) * 0.9, 0.5 + (i / 12) * 1.1 + next() * 0.3);
    MDL_RigidBody* b = i % 2 ? addSphere(s, at, 0.4) : addBox(s, at, 0.4);
    setCubeInertia(b, 1.0, 0.4);
    bodies.push_back(b);
  }
  stepFor(s, 1.0);
  std::vector<Vec3> out;
  for (MDL_RigidBody* b : bodies) {
    out.push_back(b->getWorld().position);
    out.push_back(b->getWorld().basis.X());
  }
  return out;
}

TEST(CollisionPass, SteppingIsDeterministic) {
  std::vector<Vec3> first = runPile(), second = runPile();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << i;
  for (size_t i = 0; i < first.size(); i += 2) EXPECT_GT(first[i].z, 0.3);  // nothing fell through the floor
}

TEST(CollisionPass, StackOfBoxesStaysStacked) {
  Scene s;
  std::vector<MDL_RigidBody*> boxes;
  for (int i = 0; i < 5; ++i) {
    boxes.push_back(addBox(s, Vec3(0, 0, 0.5 + i), 0.5));
    setCubeInertia(boxes.back(), 1.0, 0.5);
  }
  stepFor(s, 3.0);
  for (int i = 0; i < 5; ++i) {
    Vec3 p = boxes[i]->getWorld().position;
    EXPECT_NEAR(p.x, 0, 0.1) << i;
    EXPECT_NEAR(p.y, 0, 0.1) << i;
    EXPECT_NEAR(p.z, 0.5 + i, 0.1) << i;
  }
}

// Placements are counted per scene: a contact callback that moves an object
// of another scene leaves this scene's pass trusting what it copied, so it
// meets the pairs it meets without the callback, while a move in its own
// scene makes it look again.
TEST(CollisionPass, AMoveInAnotherSceneLeavesThisScenesPassAlone) {
  enum Mover { NOTHING, OTHER_SCENE, OWN_SCENE };
  struct Outcome {
    uint64_t changes, pairs;
    std::vector<Vec3> places;
  };
  auto run = [](Mover mover) {
    FakeProxyHooks hooks;
    FakeProxy proxy;
    Scene here, elsewhere;
    std::vector<MDL_RigidBody*> bodies;
    // A block of spheres sunk a little into each other: the pass indexes it.
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 3; ++k) bodies.push_back(addSphere(here, Vec3(i * 0.95, j * 0.95, 0.5 + k * 0.95), 0.5));
    MDL_Object* far = new MDL_Object;
    elsewhere.registerObject(far);
    MDL_Object* near = new MDL_Object;
    here.registerObject(near);
    MDL_Object* moved = mover == OTHER_SCENE ? far : (mover == OWN_SCENE ? near : nullptr);
    uint64_t moves = 0;
    proxy.duringPreCollision = [moved, &moves] {
      if (!moved) return;
      moved->editWorldPosition().position.x += 1.0;
      ++moves;
    };
    here.proxy.assign(&proxy.base());
    const uint64_t elsewhereBefore = elsewhere.placementEpoch;
    for (int n = 0; n < 3; ++n) here.step(fakeEngine(), here.integrationStep);
    here.proxy.release();
    // Each move counts where it happened.
    EXPECT_EQ(elsewhere.placementEpoch - elsewhereBefore, mover == OTHER_SCENE ? moves : 0u);
    Outcome out{here.placementChangesInCallbacks, here.sweepState->pairsMet, {}};
    for (MDL_RigidBody* b : bodies) out.places.push_back(b->getWorld().position);
    return out;
  };
  const Outcome quiet = run(NOTHING), other = run(OTHER_SCENE), own = run(OWN_SCENE);
  EXPECT_EQ(quiet.changes, 0u);
  EXPECT_EQ(other.changes, 0u);
  EXPECT_EQ(other.pairs, quiet.pairs);
  EXPECT_TRUE(other.places == quiet.places);
  // The same callback moving an object of its own scene is seen.
  EXPECT_GT(own.changes, 0u);
  EXPECT_GT(own.pairs, quiet.pairs);
}

}  // namespace
