// A material's colours, lighting, blending and texture layer.
#include <GL/glew.h>

#include <algorithm>

#include "model/image_source.h"
#include "model/material.h"
#include "view/gl/matrix.h"
#include "view/opengl.h"

namespace {

// Multiplies channel by channel, so a white layer colour leaves the material's colour unchanged.
ColorRGBA tinted(const ColorRGBA& a, const ColorRGBA& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

void setMaterial(GLStateCache& state, GLStateCache::MaterialColor which, const ColorRGBA& c) {
  // Converts to float for state.material.
  const GLfloat v[4] = {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                        static_cast<float>(c.a)};
  state.material(which, v);
}

void setColor(GLStateCache& state, const ColorRGBA& c) {
  const double v[4] = {c.r, c.g, c.b, c.a};
  state.color(v);
}

// The layer's texture transform, and for overlays first the map of 0..1
// onto the texels' centres.
void loadTextureMatrix(GLStateCache& state, const MaterialLayer& layer, const ImageTexture* texture, bool overlay) {
  double m[16];
  glm4::identity(m);
  if (texture) {
    glm4::fromTransform(m, layer.textureTransform);
    if (overlay) {
      double used[16];
      glm4::identity(used);
      // The diagonal scales by the used span and entries 12 and 13 translate; with s0 0.1 and s1
      // 0.9, s from 0 to 1 maps onto 0.1 to 0.9.
      used[0] = texture->s1 - texture->s0;
      used[5] = texture->t1 - texture->t0;
      used[12] = texture->s0;
      used[13] = texture->t0;
      glm4::multiply(m, used, m);
    }
  }
  state.textureMatrix(m);
}

}  // namespace

bool VIEW_OpenGL::applyMaterial(Material* material, int32_t layerIndex, bool overlay, bool forceBlend) {
  GLStateCache& state = glState;
  // Without a material, overlays draw unlit white and other surfaces lit white with half ambient
  // and shininess 50, always untextured.
  if (!material) {
    if (overlay) {
      state.set(GLStateCache::kLighting, false);
      setColor(state, {1, 1, 1, 1});
    } else {
      state.set(GLStateCache::kLighting, true);
      setMaterial(state, GLStateCache::kSpecular, {1, 1, 1, 1});
      setMaterial(state, GLStateCache::kDiffuse, {1, 1, 1, 1});
      setMaterial(state, GLStateCache::kAmbient, {0.5, 0.5, 0.5, 1});
      state.shininess(50.0f);
    }
    state.set(GLStateCache::kTexture2D, false);
    state.set(GLStateCache::kBlend, forceBlend);
    state.set(GLStateCache::kAlphaTest, false);
    // The return value says whether a texture is bound and enabled; here it never is.
    return false;
  }

  // A negative or out-of-range index uses no layer: untinted diffuse, no texture and no alpha
  // test.
  const MaterialLayer* layer =
      layerIndex >= 0 && layerIndex < material->layers.count ? &material->layers[layerIndex] : nullptr;
  ImageTexture* texture = nullptr;
  bool blendedAlpha = false, alphaTest = false;
  if (layer) {
    ImageSource* image = layer->image;
    texture = image ? getTexture(image) : nullptr;
    loadTextureMatrix(state, *layer, texture, overlay);
    if (image && image->hasAlpha) {
      // Binary alpha uses the alpha test, but only when the texture loaded; smooth alpha turns on
      // blending even when it did not.
      if (image->binaryAlpha)
        alphaTest = texture != nullptr;
      else
        blendedAlpha = true;
    }
  }
  state.set(GLStateCache::kAlphaTest, alphaTest);

  const ColorRGBA diffuse = layer ? tinted(material->diffuse, layer->color) : material->diffuse;
  if (material->shadeless || overlay) {
    state.set(GLStateCache::kLighting, false);
    setColor(state, diffuse);
  } else {
    state.set(GLStateCache::kLighting, true);
    setMaterial(state, GLStateCache::kDiffuse, diffuse);
    setMaterial(state, GLStateCache::kAmbient, material->ambient);
    setMaterial(state, GLStateCache::kSpecular, material->specular);
    // Shininess is scaled by about 1.2 and capped at 128; 100 gives 120 and 110 gives 128.
    const double shininess = std::min(material->shininess * 1.2000000476837158, 128.0);
    state.shininess(static_cast<float>(shininess));
  }

  // A diffuse alpha below 1 after tinting, smooth image alpha or forceBlend each turn blending on.
  const bool translucent = diffuse.a < 1 || blendedAlpha;
  state.set(GLStateCache::kBlend, translucent || forceBlend);
  state.set(GLStateCache::kTexture2D, texture != nullptr);
  return texture != nullptr;
}
