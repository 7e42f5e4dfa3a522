// Flat geometry of the overlays: points in overlay pixels and the textured
// quads texts and images are drawn from.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "model/vec3.h"

namespace overlay {

struct Point {
  double x, y;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
inline Point flat(const Vec3& v) { return {v.x, v.y}; }
inline Point rounded(Point p) { return {std::floor(p.x + 0.5), std::floor(p.y + 0.5)}; }

// Two triangles over the parallelogram corner, corner + x, corner + x + y,
// corner + y, with texture coordinates (s0, t0) at the corner to (s1, t1)
// across it.
struct Quad {
  GLdouble vertices[12];
  GLdouble texCoords[12];

  Quad(Point corner, Point x, Point y, double s0, double t0, double s1, double t1) {
    const Point p[4] = {corner, corner + x, corner + x + y, corner + y};
    const double s[4] = {s0, s1, s1, s0}, t[4] = {t0, t0, t1, t1};
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
      vertices[2 * i] = p[kOrder[i]].x;
      vertices[2 * i + 1] = p[kOrder[i]].y;
      texCoords[2 * i] = s[kOrder[i]];
      texCoords[2 * i + 1] = t[kOrder[i]];
    }
  }
  void draw(bool textured) const {
    glVertexPointer(2, GL_DOUBLE, 0, vertices);
    if (textured) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_DOUBLE, 0, texCoords);
    } else {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  // Whether any of it can land within width x height pixels (a pixel to
  // spare for the rounding of the viewport's size); not when NaN.
  bool reaches(double width, double height) const {
    double x0 = vertices[0], x1 = x0, y0 = vertices[1], y1 = y0;
    for (int i = 1; i < 6; ++i) {
      x0 = std::min(x0, vertices[2 * i]), x1 = std::max(x1, vertices[2 * i]);
      y0 = std::min(y0, vertices[2 * i + 1]), y1 = std::max(y1, vertices[2 * i + 1]);
    }
    return x1 >= -1 && x0 <= width + 1 && y1 >= -1 && y0 <= height + 1;
  }
};

}  // namespace overlay
