// The 2-D overlays drawn over a viewport's picture (texts, images and
// polylines of its scene) and the renderer's own screens built from the same
// pieces: the caption, the loading screen and the failure message.
//
// Overlay space is pixels from the viewport's top left, y downwards; an
// object's world position and axes are in units of the viewport's width.
#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/assert.h"
#include "core/debug_log.h"
#include "model/font_record.h"
#include "model/image.h"
#include "model/material.h"
#include "model/polyline.h"
#include "model/scene.h"
#include "model/text.h"
#include "view/gl/matrix.h"
#include "view/gl/overlay_quad.h"
#include "view/opengl.h"

using namespace overlay;

namespace {

// Pixel sizes past this are drawn at it: the glyph bitmaps FreeType would
// make for a larger size (it comes from content) are not worth their memory.
// The em of the largest glyphs is then 4096 pixels.
constexpr double kMaxTextPixels = 4608.0;

// The fixed places, colours and sizes of the renderer's own screens
// (single-precision values, as the screens were laid out).
constexpr double kCaptionX = static_cast<double>(0.01f);
constexpr double kCaptionY = static_cast<double>(0.03f);
constexpr double kLoadingX = static_cast<double>(0.4f);
constexpr double kLoadingY = static_cast<double>(0.26f);
constexpr double kLoadingSize = 0.02;
constexpr double kMessageSize = static_cast<double>(0.023f);

void setColor(const ColorRGBA& c) { glColor4d(c.r, c.g, c.b, c.a); }

// Asks FreeType for glyphs of `pixels` / (64 / 72) pixels per em: a nominal
// size in 26.6 points at one dot per inch.
void requestPixelSize(FT_Face face, double pixels) {
  const double capped = std::min(pixels, kMaxTextPixels);
  FT_Size_RequestRec request = {};
  request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  request.width = request.height = std::max<FT_Long>(64, static_cast<FT_Long>(capped * 4096));
  request.horiResolution = request.vertResolution = 1;
  FT_Request_Size(face, &request);
}

// A screen smaller than a pixel shows nothing (its projection would divide
// by zero), nor does one no window can hold.
bool drawable(const double origin[2], const double size[2]) {
  int32_t rect[4];
  return VIEW_OpenGL::viewportPixels(origin, size, rect);
}

}  // namespace

void VIEW_OpenGL::setupOverlayState(const double origin[2], const double size[2]) {
  setupViewport(nullptr, origin, size);
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

void VIEW_OpenGL::drawOverlays(Scene* scene, FontRecord*) {
  VS_ASSERT(scene);
  for (int32_t i = 0; i < scene->overlays.count; ++i) {
    MDL_Object* object = scene->overlays[i];
    VS_ASSERT(object);
    if (!(object->state & STATE_VISIBLE)) continue;
    switch (object->type) {
      case OBJECT_TEXT:
        drawText(static_cast<MDL_Text*>(object));
        break;
      case OBJECT_IMAGE:
        drawImage(static_cast<MDL_Image*>(object));
        break;
      case OBJECT_POLYLINE:
        drawPolyline(static_cast<MDL_Polyline*>(object));
        break;
      default:
        break;
    }
  }
}

void VIEW_OpenGL::drawText(MDL_Text* text) {
  // All the memory a text of any length needs, had before anything is drawn.
  if (!glyphBatch.prepare()) {
    debugPrintf("Not enough memory to draw a text: it is left out of this frame\n");
    return;
  }
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_ALPHA_TEST);
  const double w = viewportWidth;
  const RigidTransform& world = text->getWorld();
  const Point origin = flat(world.position) * w;
  const Point X = flat(world.basis.X()), Y = flat(world.basis.Y());

  if (text->backgroundColor.a > 0) {
    text->computeExtent();
    const double width = text->extentMaxX - text->extentMinX, height = text->extentMaxY - text->extentMinY;
    const Point corner = origin + X * (text->extentMinX * w) + Y * (text->extentMinY * w);
    glDisable(GL_TEXTURE_2D);
    setColor(text->backgroundColor);
    if (text->backgroundColor.a == 1)
      glDisable(GL_BLEND);
    else
      glEnable(GL_BLEND);
    Quad(corner, X * (width * w), Y * (height * w), 0, 0, 0, 0).draw(false);
  }

  FontRecord* font = text->font;
  FT_Face face = font ? font->face : nullptr;
  if (!text->text || !(text->size > 0) || !face || face->units_per_EM == 0) return;
  // The size follows the X axis's whole length, also when part of it points
  // out of the screen: the glyphs are then squeezed across, not shrunk.
  const double L = length3(world.basis.X());
  const double pixels = text->size * w * L;
  if (!(pixels > 0) || !std::isfinite(pixels)) return;
  if (font->currentSize != pixels) {
    requestPixelSize(face, pixels);
    font->currentSize = pixels;
  }
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  setColor(text->color);
  drawGlyphs(text, pixels);
}

void VIEW_OpenGL::drawImage(MDL_Image* image) {
  const double w = viewportWidth;
  const RigidTransform& world = image->getWorld();
  const Point corner = rounded(flat(world.position) * w);
  const Point X = flat(world.basis.X()) * w;
  const Point Y = flat(world.basis.Y()) * (w * image->getAspectRatio());
  // The top of the picture is its last row: t runs upwards.
  const Quad quad(corner, X, Y, 0, 1, 1, 0);
  Material* material = image->material;
  const int32_t layers = material && material->layers.count > 1 ? material->layers.count : 1;
  for (int32_t layer = 0; layer < layers; ++layer) quad.draw(applyMaterial(material, layer, true, false));
}

void VIEW_OpenGL::drawPolyline(MDL_Polyline* polyline) {
  if (polyline->points.count == 0) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  double world[16];
  glm4::fromTransform(world, polyline->getWorld());
  glScaled(viewportWidth, viewportWidth, 1);
  glMultMatrixd(world);

  if (polyline->filled) {
    const GrowArray<int32_t>& triangles = polyline->updateFill();
    if (triangles.count > 0) {
      setColor(polyline->fillColor);
      glDisable(GL_TEXTURE_2D);
      if (polyline->fillColor.a < 1)
        glEnable(GL_BLEND);
      else
        glDisable(GL_BLEND);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glVertexPointer(2, GL_DOUBLE, sizeof(Vec2), polyline->points.data);
      glDrawElements(GL_TRIANGLES, triangles.count, GL_UNSIGNED_INT, triangles.data);
    }
  }
  if (polyline->outlined) {
    polyline->updateOutline();
    const bool dot = polyline->outlineVertices.count == 0;
    const Vec2Array& vertices = dot ? polyline->dotVertices : polyline->outlineVertices;
    const Vec2Array& texCoords = dot ? polyline->dotTexCoords : polyline->outlineTexCoords;
    if (vertices.count > 0) {
      Material* material = polyline->material;
      const int32_t layers = material && material->layers.count > 1 ? material->layers.count : 1;
      for (int32_t layer = 0; layer < layers; ++layer) {
        if (applyMaterial(material, layer, true, false)) {
          glEnableClientState(GL_TEXTURE_COORD_ARRAY);
          glTexCoordPointer(2, GL_DOUBLE, sizeof(Vec2), texCoords.data);
        } else {
          glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        glVertexPointer(2, GL_DOUBLE, sizeof(Vec2), vertices.data);
        glDrawArrays(GL_TRIANGLES, 0, vertices.count);
      }
    }
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void VIEW_OpenGL::drawTextAt(const double position[2], FontRecord* font, const char* string, const ColorRGBA& color,
                             double size) {
  MDL_Text text;
  if (!text.setText(string)) return;
  text.font = font;
  text.color = color;
  text.size = size;
  text.world.position = {position[0], position[1], 0};
  text.local = text.world;
  drawText(&text);
  textLayouts.erase(&text);  // made anew for every call
}

void VIEW_OpenGL::drawCaption(const double origin[2], const double size[2], const char* text, FontRecord* font,
                              double textSize, double alpha) {
  if (!drawable(origin, size)) return;
  setupOverlayState(origin, size);
  const double shadow[2] = {kCaptionX, kCaptionY};
  drawTextAt(shadow, font, text, {0, 0, 0, alpha}, textSize);
  // The light copy one pixel up and left of its shadow (1 / height of the
  // content, as laid out).
  const double light[2] = {kCaptionX - 1 / size[1], kCaptionY - 1 / size[1]};
  drawTextAt(light, font, text, {1, 1, 1, alpha}, textSize);
}

void VIEW_OpenGL::drawLoadingScreen(const double origin[2], const double size[2], const char* text, FontRecord* font,
                                    MDL_Object* logo) {
  if (!drawable(origin, size)) return;
  setupOverlayState(origin, size);
  const double at[2] = {kLoadingX, kLoadingY};
  const ColorRGBA green{static_cast<double>(0.58f), static_cast<double>(0.784f), static_cast<double>(0.239f), 1};
  drawTextAt(at, font, text, green, kLoadingSize);
  if (logo && logo->type == OBJECT_IMAGE) drawImage(static_cast<MDL_Image*>(logo));
}

void VIEW_OpenGL::drawMessage(const double origin[2], const double size[2], const char* text, FontRecord* font) {
  if (!drawable(origin, size)) return;
  setupOverlayState(origin, size);
  const double at[2] = {kCaptionX, kCaptionY};
  drawTextAt(at, font, text, {0, 0, 0, 1}, kMessageSize);
}
