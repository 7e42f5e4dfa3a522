// What a run of meshes last told the GL, so that each mesh sends only what
// differs from the mesh before it: thousands of meshes of one material and
// geometry then cost a matrix and a draw each, as the driver validates state
// on every draw that follows a change.
//
// Outside a run (begin to end) every call is sent as it comes and nothing is
// remembered, since the other passes set the same state directly. Within a
// run nothing but the run's own calls may touch what it remembers.
#pragma once

#include <cstdint>

class GLStateCache {
 public:
  enum Cap { kCullFace, kLighting, kBlend, kTexture2D, kAlphaTest, kColorMaterial, kCapCount };
  enum Array { kNormalArray, kColorArray, kTexCoordArray, kArrayCount };
  // The per-vertex arrays of a mesh, each in its one format: positions and
  // normals of three doubles, colours of four, texture coordinates of two.
  enum Pointer { kVertices, kNormals, kColors, kTexCoords, kPointerCount };
  enum MaterialColor { kDiffuse, kAmbient, kSpecular, kMaterialColorCount };

  // Starts a run of one mesh: the client array state is saved and
  // everything is unknown, so the first of each call is sent.
  void begin();
  // Starts a run of many (the opaque pass); with `remember` off none is
  // started, and each mesh is drawn alone as outside a run. True when one
  // was started.
  bool beginRun();
  // Ends the run: the client array state comes back as it was at its start
  // and both buffer targets are left unbound.
  void end();
  bool active() const { return active_; }

  // Off, nothing is remembered: every call is sent and each mesh of the
  // opaque pass is a run of its own. The tests draw each picture both ways
  // and compare them.
  bool remember = true;

  void set(Cap cap, bool on);
  void setArray(Array array, bool on);
  void bindArrayBuffer(uint32_t buffer);
  void bindElementBuffer(uint32_t buffer);
  // At an address, or an offset into the bound array buffer.
  void pointer(Pointer which, const void* at);
  void material(MaterialColor which, const float rgba[4]);
  void shininess(float value);
  void color(const double rgba[4]);
  void textureMatrix(const double m[16]);
  void bindTexture(uint32_t texture);
  // A draw with a colour array and colour material on leaves the diffuse
  // colour and the current colour to the driver.
  void forgetColors();

 private:
  struct Rgba {
    float v[4];
  };
  struct Color {
    double v[4];
  };
  struct Matrix {
    double m[16];
  };
  struct Pointed {
    const void* at;
    uint64_t buffer;  // the array buffer bound when it was set (no padding)
  };
  // One piece of state: its value as last sent, and whether that is known.
  template <class T>
  struct Slot {
    T value;
    bool known;
  };
  struct Known {
    Slot<bool> caps[kCapCount];
    Slot<bool> arrays[kArrayCount];
    Slot<uint32_t> arrayBuffer, elementBuffer;
    Slot<Pointed> pointers[kPointerCount];
    Slot<Rgba> materials[kMaterialColorCount];
    Slot<float> shininess;
    Slot<Color> color;
    Slot<Matrix> textureMatrix;
    Slot<uint32_t> texture;
  };

  bool caching() const { return active_ && remember; }
  // Sends unless the slot already holds the value (compared bit for bit);
  // in a run, the slot then holds it.
  template <class T, class Send>
  void update(Slot<T>& slot, const T& value, Send send);

  bool active_ = false;
  Known known_ = {};
};
