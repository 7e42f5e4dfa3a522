/*
 * Lets Lua scripts play video. newStream opens a file through VideoStream::open, hands the stream
 * to the controller, and links proxy and stream both ways; an optional second integer sets the
 * image filter. Each stream carries an image and a sound, which are handed out through the texture
 * and sample proxy helpers. play and pause toggle the sound's paused flag, and isPlaying reads
 * that flag. delete passes the stream to the controller and clears this proxy's model.
 */
#include "script/lmp_stream.h"

#include <memory>

#include "controller/ctrl_generic.h"
#include "script/engine.h"
#include "script/lmp_args.h"
#include "script/lmp_records.h"
#include "script/lmp_sample.h"
#include "script/lmp_texture.h"

const char* const LMP_Stream::luaName = "newStream";

LMP_Stream::~LMP_Stream() {
  // The back link is cleared only while it still points at this proxy.
  if (stream() && stream()->proxy.get() == this) stream()->proxy.proxy = nullptr;
}

LMP_Proxy* LMP_Stream::construct(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  const char* name = nullptr;
  int filter = 0;
  // The filter is optional and stays 0 when omitted.
  const bool named = ctrl && LMP_getArgs(L, "S|I", &name, &filter);
  std::unique_ptr<LMP_Stream> proxy(new LMP_Stream());
  if (!named) return proxy.release();
  VideoStream* stream = VideoStream::open(name, ctrl);
  LMP_requireMemory(stream);
  // A stream without a file has not yet been given to the controller, so it is deleted here.
  if (!stream->file) {
    delete stream;
    LMP_reportError(L, "File %s not found", name);
    return proxy.release();
  }
  LMP_adoptNew(ctrl, stream);
  stream->image.filter = filter;
  proxy->model = stream;
  stream->proxy.assign(proxy.get());
  return proxy.release();
}

int LMP_Stream::del(lua_State* L) {
  CTRL_Generic* ctrl = LMP_getController(L);
  VideoStream* s = stream();
  if (!ctrl || !s) return 0;
  LMP_getArgs(L, "");  // extra arguments are reported; the stream goes all the same
  // Its texture and sample proxies let go of it too; the record itself waits
  // on the retired list.
  ctrl->deleteVideoStream(s);
  // Clearing the model makes later calls on this proxy return nothing.
  model = nullptr;
  return 0;
}

// The texture and sample are members of the stream, so their proxies are linked to the stream's
// own records.
int LMP_Stream::getTexture(lua_State* L) { return stream() ? LMP_pushTexture(L, &stream()->image) : 0; }

int LMP_Stream::getSample(lua_State* L) { return stream() ? LMP_pushSample(L, &stream()->sound) : 0; }

int LMP_Stream::getTime(lua_State* L) {
  if (!stream()) return 0;
  lua_pushnumber(L, stream()->time);
  return 1;
}

int LMP_Stream::getCurrentFrame(lua_State* L) {
  if (!stream()) return 0;
  lua_pushinteger(L, stream()->currentFrame);
  return 1;
}

int LMP_Stream::getDuration(lua_State* L) {
  if (!stream()) return 0;
  lua_pushnumber(L, stream()->duration());
  return 1;
}

int LMP_Stream::isPlaying(lua_State* L) {
  if (!stream()) return 0;
  // isPlaying is the inverse of the sound's paused flag.
  lua_pushboolean(L, !stream()->sound.paused);
  return 1;
}

int LMP_Stream::play(lua_State* L) {
  if (!stream()) return 0;
  LMP_getArgs(L, "");
  stream()->sound.paused = false;
  return 0;
}

int LMP_Stream::pause(lua_State* L) {
  if (!stream()) return 0;
  LMP_getArgs(L, "");
  stream()->sound.paused = true;
  return 0;
}

int LMP_Stream::seek(lua_State* L) {
  double time = 0;
  // The time is narrowed to float for the stream.
  if (stream() && LMP_getArgs(L, "N", &time)) stream()->seek(static_cast<float>(time));
  return 0;
}

const LMP_MethodReg<LMP_Stream> LMP_Stream::methods[] = {
    {"delete", &LMP_Stream::del},
    {"getTexture", &LMP_Stream::getTexture},
    {"getSample", &LMP_Stream::getSample},
    {"getTime", &LMP_Stream::getTime},
    {"getCurrentFrame", &LMP_Stream::getCurrentFrame},
    {"getDuration", &LMP_Stream::getDuration},
    {"isPlaying", &LMP_Stream::isPlaying},
    {"play", &LMP_Stream::play},
    {"pause", &LMP_Stream::pause},
    {"seek", &LMP_Stream::seek},
    {nullptr, nullptr},
};
