// The global functions of the script API, in registration order.
#include <cstring>

#include "model/vec3.h"

#include "controller/ctrl_generic.h"
#include "script/engine.h"
#include "script/lmp_args.h"
#include "script/lmp_object.h"
#include "script/lmp_values.h"
#include "script/scene_api.h"
#include "view/view_generic.h"

namespace {

int trace(lua_State*) { return 0; }

int tracePoint(lua_State* L) {
  double* v = nullptr;
  LMP_getArgs(L, "V", &v);
  return 0;
}

// Stores a new reference in the engine's slot (which releases the one it
// replaces); an id without a slot keeps nothing.
int setCallback(lua_State* L) {
  // The function argument arrives as a registry reference. When there is no engine, or it has no
  // slot for the id, the reference is released here so the registry keeps nothing.
  int id = 0, ref = 0;
  if (!LMP_getArgs(L, "IF", &id, &ref)) return 0;
  LMP_Engine* engine = LMP_getEngine(L);
  if (!engine || !engine->setCallbackRef(id, ref)) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  return 0;
}

int registerDevice(lua_State* L) {
  int vendor = 0, product = 0, index = 0;
  CTRL_Generic* ctrl = LMP_getController(L);
  // All three ids are required integers, and the controller's answer for the device is returned as
  // a number.
  if (!ctrl || !LMP_getArgs(L, "III", &vendor, &product, &index)) return 0;
  lua_pushnumber(L, ctrl->registerDevice(vendor, product, index));
  return 1;
}

// The string's length counts embedded zero bytes.
int sendToDevice(lua_State* L) {
  int device = 0;
  const char* bytes = nullptr;
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl || !LMP_getArgs(L, "IS", &device, &bytes)) return 0;
  size_t length = 0;
  // The parser answers only a C string, so the length is read again from argument 2; this way
  // bytes after an embedded zero are sent too.
  lua_tolstring(L, 2, &length);
  lua_pushnumber(L, ctrl->sendToDevice(device, reinterpret_cast<const uint8_t*>(bytes), static_cast<int32_t>(length)));
  return 1;
}

int openURL(lua_State* L) {
  const char* text = nullptr;
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl || !LMP_getArgs(L, "S", &text)) return 0;
  ctrl->openURL(text);
  return 0;
}

int getLanguage(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl) return 0;
  // The buffer starts all zero and its last byte is set back to zero after the controller writes,
  // so the pushed string always ends within the 64 bytes.
  char text[64] = {};
  ctrl->getLanguage(text);
  text[sizeof text - 1] = '\0';
  lua_pushstring(L, text);
  return 1;
}

// The key tests read the current and previous frame's key states; a code
// outside the 256 entries is never down.
enum KeyTest { PRESSED, JUST_PRESSED, JUST_RELEASED };

// One function per test, chosen at compile time. With now and before as the key's state this frame
// and last frame: PRESSED is now, JUST_PRESSED is now and not before, and JUST_RELEASED is before
// and not now. For example, current 1 and previous 0 answer true for PRESSED and JUST_PRESSED
// only.
template <KeyTest test>
int keyTest(lua_State* L) {
  int code = 0;
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl || !LMP_getArgs(L, "I", &code)) return 0;
  bool answer = false;
  // Negative codes and codes of 256 or more answer false without reading the key arrays.
  if (code >= 0 && code < 256) {
    bool now = ctrl->keys().current[code] != 0, before = ctrl->keys().previous[code] != 0;
    answer = test == PRESSED ? now : test == JUST_PRESSED ? now && !before : !now && before;
  }
  lua_pushboolean(L, answer);
  return 1;
}

int setAspectRatio(lua_State* L) {
  double aspect = 0;
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl || !LMP_getArgs(L, "N", &aspect)) return 0;
  // The aspect is stored as given, and getAspectRatio answers that same stored value.
  ctrl->setContentAspect(aspect);
  return 0;
}

int getAspectRatio(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl) return 0;
  lua_pushnumber(L, ctrl->contentAspect());
  return 1;
}

int getViewAspectRatio(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl) return 0;
  lua_pushnumber(L, ctrl->clientHeight() / ctrl->clientWidth());
  return 1;
}

int getResolution(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl) return 0;
  // Pushed as a two-component vector, width first, then height.
  LMP_pushV2(L, ctrl->clientWidth(), ctrl->clientHeight());
  return 1;
}

int getHiDPI(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl) return 0;
  lua_pushboolean(L, ctrl->hiDPI());
  return 1;
}

int setBackgroundColor(lua_State* L) {
  double* c = nullptr;
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl || !LMP_getArgs(L, "C", &c)) return 0;
  ctrl->setBackgroundColor(c);
  return 0;
}

int getAcceleration(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl) return 0;
  LMP_pushV3(L, ctrl->acceleration());
  return 1;
}

int getHooveredObject(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  // With no object under the mouse, nothing is answered rather than nil; getPickedObject works the
  // same way.
  if (!ctrl || !ctrl->mouse().hovered) return 0;
  return LMP_iPushProxy(L, ctrl->mouse().hovered);
}

int getPickedObject(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl || !ctrl->mouse().picked) return 0;
  return LMP_iPushProxy(L, ctrl->mouse().picked);
}

int setPickPosition(lua_State* L) {
  double* v = nullptr;
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl || !LMP_getArgs(L, "V", &v)) return 0;
  ctrl->setPickPosition(LMP_toVec3(v));
  return 0;
}

int getViewportMouse(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl) return 0;
  // The three stored components go out unchanged; getSceneMouse converts the same values into the
  // world.
  const double* m = ctrl->mouse().viewportMouse;
  LMP_pushV3(L, Vec3(m[0], m[1], m[2]));
  return 1;
}

// The viewport mouse carried into the world through the current viewport's
// camera; zero without a current viewport or camera.
int getSceneMouse(lua_State* L) {
  // world is pushed whether or not the viewport filled it, so the function always answers exactly
  // one value.
  Vec3 world;
  CTRL_Generic* ctrl = LMP_getController(L);
  if (ctrl && ctrl->currentViewport()) {
    const double* m = ctrl->mouse().viewportMouse;
    ctrl->currentViewport()->screenToWorld(Vec3(m[0], m[1], m[2]), world);
  }
  LMP_pushV3(L, world);
  return 1;
}

// The renderer's caches and buffers: nothing to do without a renderer.
VIEW_Generic* rendererOf(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  return ctrl ? ctrl->renderer() : nullptr;
}

// Each renderer reset does nothing when the controller or its renderer is missing.
int resetTextureCache(lua_State* L) {
  if (VIEW_Generic* r = rendererOf(L)) r->resetTextureCache();
  return 0;
}

int resetGlyphTextureCache(lua_State* L) {
  if (VIEW_Generic* r = rendererOf(L)) r->resetGlyphTextureCache();
  return 0;
}

int setDefaultTextureFilter(lua_State* L) {
  int filter = 0;
  // The argument is parsed before the renderer is looked up, so a bad argument is reported even
  // when there is no renderer.
  if (!LMP_getArgs(L, "I", &filter)) return 0;
  if (VIEW_Generic* r = rendererOf(L)) r->setDefaultTextureFilter(filter);
  return 0;
}

int resetRenderingOpti(lua_State* L) {
  if (VIEW_Generic* r = rendererOf(L)) r->releaseBuffers();
  return 0;
}

int getPlatform(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  if (!ctrl) return 0;
  lua_pushnumber(L, ctrl->platform());
  return 1;
}

// Each row pairs a global's name with its C function, and the null row ends the table for the
// registration loop.
const luaL_Reg kGlobals[] = {
    {"trace", trace},
    {"tracePoint", tracePoint},
    {"isKeyPressed", keyTest<PRESSED>},
    {"isKeyJustPressed", keyTest<JUST_PRESSED>},
    {"isKeyJustReleased", keyTest<JUST_RELEASED>},
    {"setCallback", setCallback},
    {"registerDevice", registerDevice},
    {"sendToDevice", sendToDevice},
    {"openURL", openURL},
    {"setAspectRatio", setAspectRatio},
    {"getAspectRatio", getAspectRatio},
    {"getViewAspectRatio", getViewAspectRatio},
    {"getResolution", getResolution},
    {"getHiDPI", getHiDPI},
    {"setBackgroundColor", setBackgroundColor},
    {"getAcceleration", getAcceleration},
    {"getLanguage", getLanguage},
    {"getPlatform", getPlatform},
    {"getHooveredObject", getHooveredObject},
    {"getPickedObject", getPickedObject},
    {"setPickPosition", setPickPosition},
    {"getViewportMouse", getViewportMouse},
    {"getSceneMouse", getSceneMouse},
    {"resetTextureCache", resetTextureCache},
    {"resetGlyphTextureCache", resetGlyphTextureCache},
    {"setDefaultTextureFilter", setDefaultTextureFilter},
    {"resetRenderingOpti", resetRenderingOpti},
    {nullptr, nullptr},
};

}  // namespace

// Sets one global per row, in table order, so a row whose name is already a global replaces that
// value.
void LMP_registerGlobalFunctions(lua_State* L) {
  for (const luaL_Reg* g = kGlobals; g->name; ++g) {
    lua_pushcfunction(L, g->func);
    lua_setglobal(L, g->name);
  }
}
