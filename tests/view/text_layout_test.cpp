// A text is laid out once per change of its string, font, size or tab size,
// and a frame draws only the lines and chunks of it that can reach the
// screen. What a kept layout draws must be what a fresh one draws.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/font_record.h"
#include "model/text.h"
#include "tests/view/overlay_scene.h"

using namespace rendertest;

namespace {

class TextLayouts : public OverlayFrame {
 protected:
  // The frame with every layout made anew.
  std::vector<uint8_t> freshPicture() {
    view->textLayouts.clear();
    draw();
    return pixels;
  }
  int inked() const {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) n += !(at(x, y) == kWhite);
    return n;
  }
  const TextLayout* layoutOf(const MDL_Text* t) const {
    auto it = view->textLayouts.find(t);
    return it == view->textLayouts.end() ? nullptr : it->second.get();
  }
};

// Kerned pairs, tabs, spaces and a two-byte character, over and over: a
// line of many chunks, each starting with a pen that went through all of
// them.
std::string mixedLine(int repeats) {
  std::string s;
  for (int i = 0; i < repeats; ++i) s += "AV F.\tTy\xC3\xA9 LT" + std::to_string(i) + " ";
  return s;
}

TEST_F(TextLayouts, AKeptLayoutDrawsWhatAFreshOneDoes) {
  open(160, 64);
  const std::string text = mixedLine(60) + "\nshort\n\n" + mixedLine(30) + "\n" + mixedLine(2);
  MDL_Text* t = this->text(text.c_str(), {0.02, 0.1, 0}, 0.08, {0, 0, 0, 1});
  t->computeExtent();
  const double wide = t->extentWidth, step = t->extentMaxY / 5;  // in viewport widths
  struct Case {
    const char* what;
    double along, down, turn;  // how far the line's start is moved back along the text, its y; degrees about z
  };
  const Case cases[] = {
      {"the start", 0, 0.1, 0},
      {"a third along the longest line", 0.3, 0.1, 0},
      {"near the end of the longest line", 0.95, 0.1, 0},
      {"past the end of the shorter lines", 0.7, 0.1, 0},
      {"the lines further down", 0.2, 0.1 - 3 * step, 0},
      {"turned down", 0.4, 0.05, 20},
      {"turned up", 0.6, 0.38, -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RigidTransform& local = t->editLocal();
    Matrix3::fromAngles(local.basis, 0, 0, c.turn * M_PI / 180);
    local.position = Vec3(0.05, c.down, 0) - local.basis.X() * (c.along * wide);
    draw();  // laid out in the first case, kept after
    const std::vector<uint8_t> kept = pixels;
    EXPECT_FALSE(layoutOf(t)->longLines.empty());
    draw();
    EXPECT_TRUE(pixels == kept);
    EXPECT_TRUE(freshPicture() == kept);
    EXPECT_GT(inked(), 100);
  }
  EXPECT_EQ(layoutOf(t)->lineCount, 5);
}

// A chunk whose glyphs reach a pixel or less into the screen is drawn: the
// line slides in quarter pixels past the places where a chunk's start meets
// the left and the right edge.
TEST_F(TextLayouts, ChunksReachingJustIntoTheScreenAreDrawn) {
  open(160, 64);
  MDL_Text* t = text(std::string(4 * TextLayout::kChunk, 'H').c_str(), {0, 0.2, 0}, 0.08, {0, 0, 0, 1});
  draw();
  FT_Vector kern{0, 0};
  FT_Get_Kerning(face, FT_Get_Char_Index(face, 'H'), FT_Get_Char_Index(face, 'H'), FT_KERNING_DEFAULT, &kern);
  const double chunk = TextLayout::kChunk * (advance('H') + kern.x / 64.0);
  for (const double edge : {0.0, 160.0})
    for (double d = -3; d <= 3; d += 0.25) {
      SCOPED_TRACE(testing::Message() << "edge " << edge << ", " << d);
      placeAt(t, {(edge - chunk + d) / 160, 0.2, 0});
      draw();
      const std::vector<uint8_t> kept = pixels;
      EXPECT_TRUE(freshPicture() == kept);
    }
}

TEST_F(TextLayouts, ChangesOfStringFontSizeOrTabsLayTheTextOutAnew) {
  open(160, 64);
  MDL_Text* t = text(mixedLine(20).c_str(), {-1.5, 0.2, 0}, 0.08, {0, 0, 0, 1});
  FontRecord other("default", nullptr, 0, false);  // the same face under another id
  struct Case {
    const char* what;
    void (*change)(MDL_Text* t, FontRecord* other);
    bool shows = true;  // the picture changes
  };
  const Case cases[] = {
      {"a string of the same length",
       [](MDL_Text* t, FontRecord*) {
         std::string s = t->text;
         for (char& c : s)
           if (c == 'V') c = 'W';
         ASSERT_TRUE(t->setText(s.c_str()));
       }},
      {"a tab size", [](MDL_Text* t, FontRecord*) { t->tabSize = 3; }},
      {"a size", [](MDL_Text* t, FontRecord*) { t->size = 0.09; }},
      {"a font", [](MDL_Text* t, FontRecord* other) { t->font = other; }, false},
  };
  draw();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> before = pixels;
    c.change(t, &other);
    draw();
    const std::vector<uint8_t> after = pixels;
    EXPECT_EQ(after != before, c.shows);
    EXPECT_EQ(layoutOf(t)->fontId, t->font->id);
    EXPECT_TRUE(freshPicture() == after);
  }
  t->font = font.get();
}

// After the frame that lays a long line out, frames look up only the glyphs
// that show: those of the rest of the line are let go with the glyphs no
// frame asks for, and so are the layouts of texts no longer drawn and long
// lines no longer seen.
TEST_F(TextLayouts, FramesWalkOnlyWhatReachesTheScreenAndLetTheRestGo) {
  open(160, 64);
  // Two chunks of Hs fill the screen's width; Qs follow far past it.
  const std::string line = std::string(2 * TextLayout::kChunk, 'H') + std::string(5000, 'Q');
  MDL_Text* t = text((line + std::string(40, '\n') + line).c_str(), {0.02, 0.1, 0}, 0.05, {0, 0, 1, 1});
  const auto has = [this](uint32_t code) {
    bool found = false;
    view->glyphTextures.forEach([&](const GlyphKey& key, const GlyphTexture&) { found = found || key.code == code; });
    return found;
  };
  draw();
  EXPECT_TRUE(has('Q'));  // laid out whole once
  const TextLayout* layout = layoutOf(t);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->longLines.size(), 1u);
  const std::vector<uint8_t> first = pixels;
  for (uint32_t i = 0; i < VIEW_OpenGL::kGlyphKeepFrames; ++i) draw();
  EXPECT_FALSE(has('Q'));
  EXPECT_TRUE(has('H'));
  EXPECT_TRUE(pixels == first);

  // The last line on the screen, the first far above it: only the last is
  // kept.
  t->computeExtent();
  placeAt(t, {0.02, 0.1 - t->extentMaxY * 40 / 41, 0});
  for (uint32_t i = 0; i < VIEW_OpenGL::kGlyphKeepFrames; ++i) draw();
  EXPECT_GT(inked(), 100);
  ASSERT_EQ(layout->longLines.size(), 1u);
  EXPECT_EQ(layout->longLines.begin()->first, 40);

  t->state &= ~uint32_t(STATE_VISIBLE);
  for (uint32_t i = 0; i < VIEW_OpenGL::kGlyphKeepFrames; ++i) draw();
  EXPECT_EQ(layoutOf(t), nullptr);
}

}  // namespace
