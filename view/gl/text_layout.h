// Where the glyphs of one text lie, kept from frame to frame until its
// string, font, pixel size or tab size changes, so that a frame walks only
// the part of a long text that can reach the screen.
//
// Positions are pixels from the start of a line: `a` along the text's X
// axis and `b` down its Y axis (kerning's share); line n starts n line steps
// down the Y axis from the text's origin. Any line is found from a mark, the
// start of a line less than kBytesPerMark bytes and kLinesPerMark lines
// before it. A line of more than kChunk characters is kept in chunks of
// kChunk characters, each with the pen at its start and the box its glyphs
// cover; shorter lines cost no more to walk than to look up, and are walked.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct TextLayout {
  static constexpr int32_t kChunk = 64;
  static constexpr int64_t kLinesPerMark = 64;
  static constexpr size_t kBytesPerMark = 4096;

  struct Pen {
    double a = 0, b = 0;
    uint32_t previous = 0;  // the glyph before it on the line (0: none), for kerning
  };
  // What glyph quads cover, from the start of their line; empty while
  // minA > maxA.
  struct Box {
    double minA = HUGE_VAL, maxA = -HUGE_VAL, minB = HUGE_VAL, maxB = -HUGE_VAL;
    void add(double a0, double a1, double b0, double b1) {
      minA = std::fmin(minA, a0), maxA = std::fmax(maxA, a1);
      minB = std::fmin(minB, b0), maxB = std::fmax(maxB, b1);
    }
  };
  struct Chunk {
    size_t byte;  // where it starts in the string
    Pen pen;
    Box box;
  };
  struct Line {
    size_t end = 0;  // the byte after its line feed (or the string's end)
    std::vector<Chunk> chunks;  // none while only its end is known
    uint32_t lastFrame = 0;
  };
  struct Mark {
    size_t byte;
    int64_t line;
  };

  // What it was laid out for.
  uint64_t textStamp = 0;
  const void* font = nullptr;
  int32_t fontId = 0;
  double pixels = 0;
  int32_t tabSize = 0;

  uint32_t lastFrame = 0;
  size_t length = 0;  // of the string, in bytes
  int64_t lineCount = 0;
  std::vector<Mark> marks;                    // by line, the first at (0, 0)
  std::unordered_map<int64_t, Line> longLines;  // those met so far
};
