// The glyphs of texts, drawn from what reaches the screen: the lines whose
// band can reach it, found from the text's marks, and of a long line only
// the chunks whose box can. Where a text's lines start and where a long
// line's chunks lie is kept from frame to frame (text_layout.h).
#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/assert.h"
#include "core/debug_log.h"
#include "model/font_record.h"
#include "model/text.h"
#include "view/gl/overlay_quad.h"
#include "view/gl/text_layout.h"
#include "view/opengl.h"

using namespace overlay;

namespace {

// Where a text's glyphs go this frame, in overlay pixels: line n starts at
// origin + lineAxis x (n x lineStep), and a pen (a, b) lies a pixels along
// `across` and b pixels along `down` from its line's start.
struct Placement {
  Point origin, lineAxis;
  double lineStep;
  Point across, down;
  double width, height;  // the screen

  Point lineStart(int64_t n) const { return origin + lineAxis * (static_cast<double>(n) * lineStep); }

  // Whether anything in the box can reach the screen. Each quad's corner is
  // rounded to a whole pixel and each quad has a pixel to spare: the box
  // has two. Unknown (NaN) counts as reaching, for each quad to decide.
  bool reaches(const TextLayout::Box& box, Point start) const {
    if (!(box.minA <= box.maxA)) return false;  // nothing drawn in it
    double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
    for (const double a : {box.minA, box.maxA})
      for (const double b : {box.minB, box.maxB}) {
        const Point q = start + across * a + down * b;
        if (std::isnan(q.x) || std::isnan(q.y)) return true;
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
      }
    return x1 >= -2 && x0 <= width + 2 && y1 >= -2 && y0 <= height + 2;
  }
};

// Which lines of a text can reach the screen. Every glyph of a line lies in
// a band along it: from the face's bounding box above and below the pen's
// line, an em to spare for glyphs that stray out of the box. A line whose
// band misses the screen (a pixel and a half around it, for the rounding of
// corners) is passed over without laying out its glyphs.
class LineBands {
 public:
  LineBands(FT_Face face, const Placement& place)
      : place_(place), det_(place.across.x * place.down.y - place.across.y * place.down.x) {
    // Bitmap-only faces give no box to trust: all their lines are laid out.
    if (!FT_IS_SCALABLE(face) || !face->size) return;
    const double scale = face->size->metrics.y_scale / 65536.0 / 64.0;  // font units to pixels
    const double spare = face->size->metrics.y_ppem + 2.0;
    above_ = std::max<double>(face->bbox.yMax, face->ascender) * scale + spare;
    below_ = std::max<double>(-face->bbox.yMin, -face->descender) * scale + spare;
    known_ = std::isfinite(det_) && det_ != 0 && std::isfinite(above_) && std::isfinite(below_);
  }

  bool reaches(Point lineStart) const {
    if (!known_) return true;
    double lo, hi;
    across(lineStart, &lo, &hi);
    // Not when the line's start is NaN either.
    return hi >= -above_ && lo <= below_;
  }

  // Lines first to last (none when first > last) of [0, count) hold every
  // line that reaches the screen, and at most one more at each end.
  void candidates(int64_t count, int64_t* first, int64_t* last) const {
    *first = 0, *last = count - 1;
    if (!known_ || count <= 0) return;
    double lo, hi;
    across(place_.origin, &lo, &hi);
    // How far each line lies further down the band's axis.
    const Point step = place_.lineAxis * place_.lineStep;
    const double k = (place_.across.x * step.y - place_.across.y * step.x) / det_;
    if (std::isnan(lo) || std::isnan(hi) || std::isnan(k)) {
      *first = 1, *last = 0;  // nowhere: no line reaches
      return;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(k) || k == 0) return;  // each line is asked
    // Line n reaches when hi - n k >= -above and lo - n k <= below.
    double from = (lo - below_) / k, to = (hi + above_) / k;
    if (k < 0) std::swap(from, to);
    from = std::floor(from) - 1, to = std::ceil(to) + 1;
    *first = from <= 0 ? 0 : from >= double(count) ? count : static_cast<int64_t>(from);
    *last = to >= double(count - 1) ? count - 1 : to < 0 ? -1 : static_cast<int64_t>(to);
  }

 private:
  // Across the line, in pixels of the down axis, where the screen's corners
  // lie from a line's start.
  void across(Point lineStart, double* lo, double* hi) const {
    *lo = HUGE_VAL, *hi = -HUGE_VAL;
    const double w = place_.width, h = place_.height;
    for (const Point c : {Point{-1.5, -1.5}, Point{w + 1.5, -1.5}, Point{-1.5, h + 1.5}, Point{w + 1.5, h + 1.5}}) {
      const Point d = c - lineStart;
      const double v = (place_.across.x * d.y - place_.across.y * d.x) / det_;
      *lo = std::min(*lo, v), *hi = std::max(*hi, v);
    }
  }

  const Placement& place_;
  double det_;
  double above_ = 0, below_ = 0;
  bool known_ = false;
};

// A glyph FreeType could not load is cached empty; like the layout, the
// drawing skips it altogether.
bool failedGlyph(const GlyphTexture& g) { return g.glyphIndex == 0 && g.advance == 0 && g.texture == 0; }

// Moves a pen over the characters of one text and draws their glyphs.
class GlyphWalk {
 public:
  GlyphWalk(VIEW_OpenGL& view, FontRecord* font, int32_t tabSize, const char* text, size_t length,
            const Placement& place)
      : view_(view),
        font_(font),
        tabSize_(tabSize),
        kerning_(FT_HAS_KERNING(font->face)),
        text_(reinterpret_cast<const unsigned char*>(text)),
        end_(text_ + length),
        place_(place) {}

  // Walks a line from byte `at` with `pen` up to just past its line feed,
  // the string's end or byte `stop`, and leaves `at` there. Each glyph quad
  // that reaches the screen goes to the batch; with `line`, its chunks and
  // their boxes are recorded too (as far as memory allows: `recorded` says
  // whether it did). False when a glyph could not be had: the text stops.
  bool walk(size_t& at, size_t stop, TextLayout::Pen pen, Point lineStart, TextLayout::Line* line) {
    const unsigned char* p = text_ + at;
    const unsigned char* const limit = text_ + std::min(stop, size_t(end_ - text_));
    int32_t count = 0;
    uint32_t code = 0;
    while (p < limit) {
      const unsigned char* const start = p;
      if (!MDL_nextUtf8(p, end_, code)) break;
      if (line && count % TextLayout::kChunk == 0) record(line, {size_t(start - text_), pen, {}});
      ++count;
      if (code == '\n') break;
      if (code == '\t') {
        // Without a tab size or a space advance the pen stays.
        const GlyphTexture* space = tabSize_ > 0 ? view_.getGlyphTexture(font_, ' ', false) : nullptr;
        const double tab = space ? tabSize_ * space->advance : 0.0;
        if (tab > 0) {
          double stopAt = std::ceil(pen.a / tab) * tab;
          if (stopAt == pen.a) stopAt = pen.a + tab;
          pen.a = stopAt;
        }
        pen.previous = 0;
        continue;
      }
      const GlyphTexture* glyph = view_.getGlyphTexture(font_, code, false);
      if (!glyph) {
        at = size_t(p - text_);
        return false;
      }
      if (failedGlyph(*glyph)) continue;
      if (kerning_ && pen.previous) {
        const KerningDelta delta = view_.getKerning(font_, pen.previous, glyph->glyphIndex);
        pen.a += delta.x / 64.0;
        pen.b += delta.y / 64.0;
      }
      if (glyph->texture) {
        if (line && recorded) {
          const double a = pen.a + glyph->left, b = pen.b - glyph->top;
          line->chunks.back().box.add(a, a + glyph->width, b, b + glyph->rows);
        }
        const Point penAt = lineStart + place_.across * pen.a + place_.down * pen.b;
        const Point corner = rounded(penAt + place_.across * glyph->left - place_.down * glyph->top);
        const Quad quad(corner, place_.across * glyph->width, place_.down * glyph->rows, 0, 0, glyph->sExtent,
                        glyph->tExtent);
        // Only what can reach the screen is kept.
        if (quad.reaches(place_.width, place_.height))
          view_.glyphBatch.add(glyph->texture, quad.vertices, quad.texCoords);
      }
      pen.a += glyph->advance;
      pen.previous = glyph->glyphIndex;
    }
    at = size_t(p - text_);
    return true;
  }

  // Passes over one line from byte `at` without its glyphs; answers how
  // many characters it held.
  int64_t skipLine(size_t& at) const {
    const unsigned char* p = text_ + at;
    uint32_t code = 0;
    int64_t count = 0;
    while (MDL_nextUtf8(p, end_, code)) {
      ++count;
      if (code == '\n') break;
    }
    at = size_t(p - text_);
    return count;
  }

  bool recorded = true;

 private:
  void record(TextLayout::Line* line, const TextLayout::Chunk& chunk) {
    if (!recorded) return;
    try {
      line->chunks.push_back(chunk);
    } catch (const std::bad_alloc&) {
      recorded = false;
    }
  }

  VIEW_OpenGL& view_;
  FontRecord* font_;
  int32_t tabSize_;
  bool kerning_;
  const unsigned char* text_;
  const unsigned char* end_;
  const Placement& place_;
};

// Where each line starts that a walk may start from: line 0, and the start
// of any line kBytesPerMark bytes or kLinesPerMark lines past the last mark.
void markLines(const char* text, size_t length, TextLayout* layout) {
  layout->marks.clear();
  layout->marks.push_back({0, 0});
  layout->lineCount = 1;
  const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* p = begin;
  uint32_t code = 0;
  while (MDL_nextUtf8(p, begin + length, code)) {
    if (code != '\n') continue;
    const TextLayout::Mark& last = layout->marks.back();
    const size_t byte = size_t(p - begin);
    if (byte - last.byte >= TextLayout::kBytesPerMark || layout->lineCount - last.line >= TextLayout::kLinesPerMark)
      layout->marks.push_back({byte, layout->lineCount});
    ++layout->lineCount;
  }
}

}  // namespace

TextLayout* VIEW_OpenGL::textLayout(MDL_Text* text, double pixels) {
  VS_ASSERT(text->text && text->font);
  FontRecord* font = text->font;
  try {
    std::unique_ptr<TextLayout>& slot = textLayouts[text];
    if (!slot) slot = std::make_unique<TextLayout>();
    TextLayout& layout = *slot;
    if (layout.textStamp != text->textStamp || layout.marks.empty()) {
      layout.textStamp = 0;  // until its marks are all there
      layout.longLines.clear();
      layout.length = std::strlen(text->text);
      markLines(text->text, layout.length, &layout);
      layout.textStamp = text->textStamp;
    }
    // Where glyphs lie depends on the face, its size and the tab stops.
    if (layout.font != font || layout.fontId != font->id || layout.pixels != pixels ||
        layout.tabSize != text->tabSize) {
      layout.longLines.clear();
      layout.font = font;
      layout.fontId = font->id;
      layout.pixels = pixels;
      layout.tabSize = text->tabSize;
    }
    layout.lastFrame = frameNumber;
    return &layout;
  } catch (const std::bad_alloc&) {
    textLayouts.erase(text);
    return nullptr;
  }
}

void VIEW_OpenGL::drawGlyphs(MDL_Text* text, double pixels) {
  FontRecord* font = text->font;
  FT_Face face = font->face;
  const double w = viewportWidth;
  const RigidTransform& world = text->getWorld();
  const Point X = flat(world.basis.X()), Y = flat(world.basis.Y());
  const double L = length3(world.basis.X());
  Placement place;
  place.origin = flat(world.position) * w;
  place.lineAxis = Y;
  place.lineStep = 64.0 / 72.0 * face->height / face->units_per_EM * text->size * w;
  // Pixels along the axes: X / L and Y / L advance one pixel.
  place.across = X * (1 / L), place.down = Y * (1 / L);
  place.width = viewportWidth, place.height = viewportHeight;

  TextLayout* layout = textLayout(text, pixels);
  if (!layout) {
    debugPrintf("Not enough memory to lay out a text: it is left out of this frame\n");
    return;
  }
  const LineBands bands(face, place);
  int64_t first = 0, last = -1;
  bands.candidates(layout->lineCount, &first, &last);
  if (first > last) return;
  GlyphWalk walk(*this, font, text->tabSize, text->text, layout->length, place);
  // To the first line from the last mark before it.
  const auto mark = std::upper_bound(layout->marks.begin(), layout->marks.end(), first,
                                     [](int64_t line, const TextLayout::Mark& m) { return line < m.line; }) -
                    1;
  size_t at = mark->byte;
  for (int64_t n = mark->line; n < first; ++n) walk.skipLine(at);

  glyphBatch.clear();
  const size_t everything = size_t(-1);
  for (int64_t n = first; n <= last; ++n) {
    const Point start = place.lineStart(n);
    const bool shows = bands.reaches(start);
    const auto known = layout->longLines.find(n);
    if (known != layout->longLines.end()) {
      TextLayout::Line& line = known->second;
      line.lastFrame = frameNumber;
      if (!shows || !line.chunks.empty()) {
        for (size_t i = 0; shows && i < line.chunks.size(); ++i) {
          const TextLayout::Chunk& chunk = line.chunks[i];
          if (!place.reaches(chunk.box, start)) continue;
          size_t from = chunk.byte;
          const size_t stop = i + 1 < line.chunks.size() ? line.chunks[i + 1].byte : everything;
          if (!walk.walk(from, stop, chunk.pen, start, nullptr)) return glyphBatch.draw();
        }
        at = line.end;
        continue;
      }
      // Only its end is known so far: laid out below.
    }
    if (!shows) {
      // A long line passed over is not decoded again while it stays near.
      if (walk.skipLine(at) > TextLayout::kChunk) keepLine(layout, n, at, nullptr);
      continue;
    }
    // A line met for the first time is walked whole; a long one is kept.
    scratchLine.chunks.clear();
    walk.recorded = true;
    if (!walk.walk(at, everything, {}, start, &scratchLine)) return glyphBatch.draw();
    if (walk.recorded && scratchLine.chunks.size() > 1) keepLine(layout, n, at, &scratchLine.chunks);
  }
  glyphBatch.draw();
}

void VIEW_OpenGL::keepLine(TextLayout* layout, int64_t n, size_t end, std::vector<TextLayout::Chunk>* chunks) {
  try {
    TextLayout::Line& kept = layout->longLines[n];
    kept.end = end;
    if (chunks) kept.chunks.swap(*chunks);
    kept.lastFrame = frameNumber;
  } catch (const std::bad_alloc&) {
    // Walked whole again next time.
  }
}

void VIEW_OpenGL::dropUnusedLayouts() {
  for (auto text = textLayouts.begin(); text != textLayouts.end();) {
    TextLayout& layout = *text->second;
    if (frameNumber - layout.lastFrame >= kGlyphKeepFrames) {
      text = textLayouts.erase(text);
      continue;
    }
    for (auto line = layout.longLines.begin(); line != layout.longLines.end();)
      line = frameNumber - line->second.lastFrame >= kGlyphKeepFrames ? layout.longLines.erase(line) : ++line;
    ++text;
  }
}
