/*
 * Remembers the last value sent to GL for each cached piece of state and skips a call that would
 * send the same value again. begin pushes the client vertex-array attributes and forgets every
 * remembered value; end pops them and unbinds both buffer targets, so setters belong between the
 * two. beginRun starts such a run only when remember is set. When caching() is false, each setter
 * sends its call and records nothing.
 */
#include "view/gl/state_cache.h"

#include <GL/glew.h>

#include <cstring>

namespace {

// Indexed by the Cap, Array and MaterialColor values, so their order here must match those enums.
const GLenum kCaps[] = {GL_CULL_FACE, GL_LIGHTING, GL_BLEND, GL_TEXTURE_2D, GL_ALPHA_TEST, GL_COLOR_MATERIAL};
const GLenum kArrays[] = {GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};
const GLenum kMaterialColors[] = {GL_DIFFUSE, GL_AMBIENT, GL_SPECULAR};

}  // namespace

// Sends when caching is off, when the slot is unknown or when its bytes differ, and records the
// value only after sending.
template <class T, class Send>
void GLStateCache::update(Slot<T>& slot, const T& value, Send send) {
  // Bit for bit: a NaN sent once is not sent again, and -0 is not 0.
  if (caching() && slot.known && std::memcmp(&slot.value, &value, sizeof(T)) == 0) return;
  send();
  if (!caching()) return;
  std::memcpy(&slot.value, &value, sizeof(T));
  slot.known = true;
}

void GLStateCache::begin() {
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  // Forgetting all slots makes the first setting of each state in the run reach GL, whatever was
  // changed outside it.
  known_ = {};
  active_ = true;
}

bool GLStateCache::beginRun() {
  if (!remember) return false;
  begin();
  return true;
}

void GLStateCache::end() {
  if (!active_) return;
  glPopClientAttrib();
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  active_ = false;
}

void GLStateCache::set(Cap cap, bool on) {
  update(known_.caps[cap], on, [&] { on ? glEnable(kCaps[cap]) : glDisable(kCaps[cap]); });
}

void GLStateCache::setArray(Array array, bool on) {
  update(known_.arrays[array], on,
         [&] { on ? glEnableClientState(kArrays[array]) : glDisableClientState(kArrays[array]); });
}

void GLStateCache::bindArrayBuffer(uint32_t buffer) {
  update(known_.arrayBuffer, buffer, [&] { glBindBuffer(GL_ARRAY_BUFFER, buffer); });
}

void GLStateCache::bindElementBuffer(uint32_t buffer) {
  update(known_.elementBuffer, buffer, [&] { glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer); });
}

// Each pointer is remembered together with the array buffer it was set under, so offset 0 under
// buffer 5 and offset 0 under buffer 7 differ.
void GLStateCache::pointer(Pointer which, const void* at) {
  // A pointer means something only with the array buffer it was set under.
  const bool bound = known_.arrayBuffer.known;
  // With the binding unknown, the slot is cleared before and after, so the pointer is always sent
  // and never kept.
  if (!bound) known_.pointers[which].known = false;
  const Pointed value{at, known_.arrayBuffer.value};
  update(known_.pointers[which], value, [&] {
    switch (which) {
      case kVertices:
        glVertexPointer(3, GL_DOUBLE, 0, at);
        break;
      case kNormals:
        glNormalPointer(GL_DOUBLE, 0, at);
        break;
      case kColors:
        glColorPointer(4, GL_DOUBLE, 0, at);
        break;
      default:
        glTexCoordPointer(2, GL_DOUBLE, 0, at);
        break;
    }
  });
  if (!bound) known_.pointers[which].known = false;
}

void GLStateCache::material(MaterialColor which, const float rgba[4]) {
  Rgba value;
  // Copied into a fixed struct so the byte comparison covers exactly the four floats.
  std::memcpy(value.v, rgba, sizeof value.v);
  update(known_.materials[which], value, [&] { glMaterialfv(GL_FRONT_AND_BACK, kMaterialColors[which], rgba); });
}

void GLStateCache::shininess(float value) {
  update(known_.shininess, value, [&] { glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, value); });
}

void GLStateCache::color(const double rgba[4]) {
  Color value;
  std::memcpy(value.v, rgba, sizeof value.v);
  update(known_.color, value, [&] { glColor4dv(rgba); });
}

void GLStateCache::textureMatrix(const double m[16]) {
  Matrix value;
  std::memcpy(value.m, m, sizeof value.m);
  update(known_.textureMatrix, value, [&] {
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixd(m);
    glMatrixMode(GL_MODELVIEW);
  });
}

void GLStateCache::bindTexture(uint32_t texture) {
  update(known_.texture, texture, [&] { glBindTexture(GL_TEXTURE_2D, texture); });
}

void GLStateCache::forgetColors() {
  for (Slot<Rgba>& m : known_.materials) m.known = false;
  known_.color.known = false;
}
