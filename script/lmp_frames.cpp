/*
 * Reads and writes a body's stored vectors either as stored (local) or in world terms, converting
 * through the body's world transform. A direction goes through the basis alone, and a point also
 * takes the position. With no body, the global frame reads and writes the stored value unchanged,
 * and any other frame id is reported.
 */
#include "script/lmp_frames.h"

#include "model/rigid_body.h"
#include "script/lmp_args.h"
#include "script/lmp_values.h"

void LMP_storeInFrame(lua_State* L, MDL_RigidBody* body, int frame, const double* v, bool axis, Vec3& stored) {
  const Vec3 given = LMP_toVec3(v);
  if (frame == LMP_REF_LOCAL) {
    stored = given;
  } else if (frame == LMP_REF_GLOBAL) {
    if (!body) {
      stored = given;
      return;
    }
    const RigidTransform& w = body->getWorld();
    if (axis)
      w.toLocalDirection(given, stored);
    else
      w.toLocalPoint(given, stored);
  } else {
    LMP_reportError(L, "Invalid reference ID");
  }
}

int LMP_setInFrame(lua_State* L, MDL_RigidBody* body, bool axis, Vec3& stored) {
  double* v = nullptr;
  int frame = LMP_REF_GLOBAL;
  // The frame defaults to global when the script gives only the vector.
  if (LMP_getArgs(L, "V|I", &v, &frame)) LMP_storeInFrame(L, body, frame, v, axis, stored);
  return 0;
}

int LMP_getInFrame(lua_State* L, MDL_RigidBody* body, bool axis, const Vec3& stored) {
  int frame = LMP_REF_GLOBAL;
  if (lua_gettop(L) > 0 && !LMP_getArgs(L, "I", &frame)) return 0;
  if (frame == LMP_REF_LOCAL || (frame == LMP_REF_GLOBAL && !body)) {
    LMP_pushV3(L, stored);
  } else if (frame == LMP_REF_GLOBAL) {
    const RigidTransform& w = body->getWorld();
    LMP_pushV3(L, axis ? w.basis * stored : w.toWorldPoint(stored));
  } else {
    LMP_reportError(L, "Invalid reference ID");
    return 0;
  }
  return 1;
}

// Answers the one scene shared by two bodies, either of which may be null; the caller supplies the
// message used when the scenes differ.
Scene* LMP_sceneOfBodies(lua_State* L, MDL_RigidBody* a, MDL_RigidBody* b, const char* differentScenes) {
  if (!a && !b) {
    LMP_reportError(L, "At least one rigid body expected");
    return nullptr;
  }
  if (a && b && a->scene() != b->scene()) {
    LMP_reportError(L, "%s", differentScenes);
    return nullptr;
  }
  return a ? a->scene() : b->scene();
}
