// The even-odd fill of an outline that touches itself: a corner lying on
// another part of the outline, two visits of one point, or a stretch run
// over twice (a zero-width slit into a hole). Clipping ears off such an
// outline as it runs fills it wrongly or not at all. Here the places where
// it meets itself are found, the edges are cut there and stretches run over
// an even number of times drop out. What is left splits into loops that
// meet at most at corners; how many loops hold a loop tells on which side
// of its edges the fill lies. The fill's boundary then runs round each
// piece of the fill (taking in a hole where the hole touches it), holes
// apart from their piece are bridged into it, and each piece's ears are
// clipped. Triangles use the outline's own points.
#pragma once

#include <cstdint>

#include "model/polyline.h"

enum class OutlineContacts : int32_t {
  kNone,      // edges meet only their neighbours, at their shared corner
  kTouching,  // edges meet at points or along stretches, none crosses another
  kCrossing,  // two edges cross
  kUnknown,   // not told: too much work or memory, or coordinates that are no numbers
};

class TouchingOutline {
 public:
  // ring: the outline's corners as indices into points, counter-clockwise,
  // no corner equal to the next. Both must outlive this object.
  TouchingOutline(const Vec2Array& points, const GrowArray<int32_t>& ring) : points_(points), ring_(ring) {}

  // Looks for the places where the outline meets itself.
  OutlineContacts findContacts();
  // For a touching outline: the boundary of its even-odd fill, piece by
  // piece. False when it cannot be had (rounding that leaves the cut edges
  // inconsistent, too much work, memory).
  bool traceBoundary();
  // The even-odd fill's area, once the boundary is traced.
  double fillArea() const { return fillArea_; }
  // Appends the fill's counter-clockwise triangles (three point indices
  // each); false when a piece could not be clipped or memory ran out.
  bool triangulate(GrowArray<int32_t>& out);

 private:
  struct Split {
    int32_t edge, corner;  // the corner lies inside the edge, t along it
    double t;
  };
  struct Segment {
    int32_t a, b;  // nodes
  };
  struct Entry {
    int32_t node, next;  // in the ring being merged
  };

  const Vec2& corner(int32_t i) const { return points_[ring_[i]]; }
  const Vec2& nodePoint(int32_t node) const { return points_[nodePoint_[node]]; }
  bool charge(int64_t work);
  // Looks at one pair of edges; false when they cross or memory ran out.
  bool meet(int32_t e, int32_t f);
  bool meetNeighbours(int32_t first, int32_t second);
  bool onEdge(int32_t edge, int32_t cornerIndex);
  bool makeNodes();
  bool makeSegments();
  bool pairEnds();
  bool traceLoops();
  bool closeLoop(int32_t from, int32_t lastSegment);
  bool nestLoops();
  bool traceWalks();
  bool findContainers();
  // The ring of one piece's walk with the walks of its holes bridged in,
  // as point indices.
  bool bridgeHoles(int32_t piece, GrowArray<int32_t>& ringOut);

  const Vec2Array& points_;
  const GrowArray<int32_t>& ring_;
  int64_t work_ = 0;
  bool touches_ = false;
  bool failed_ = false;
  GrowArray<Split> splits_;
  GrowArray<int32_t> nodeOf_;     // per corner
  GrowArray<int32_t> nodePoint_;  // per node: a point index there
  GrowArray<Segment> segments_;
  GrowArray<int32_t> ends_;        // segment ends (2s at a, 2s + 1 at b) grouped by node
  GrowArray<int32_t> nodeEnds_;    // per node, where its ends start in ends_; one more at the end
  GrowArray<int32_t> partner_;     // per end: the end the boundary goes on by
  // Loops: the segments split into rings that meet at most at nodes, each
  // node once in each; how they nest tells the side the fill lies on.
  GrowArray<int32_t> loopOf_;        // per segment
  GrowArray<int32_t> loopStart_;     // per loop, into loopNodes_; one more at the end
  GrowArray<int32_t> loopNodes_;
  GrowArray<int32_t> loopSegments_;  // parallel to loopNodes_: the segment to the next node
  GrowArray<double> loopArea_;       // signed
  GrowArray<int32_t> depth_, parent_;
  // Walks: the fill's boundary, each segment from tail to head with the
  // fill on its left; a piece's walk runs counter-clockwise, a hole's
  // clockwise.
  GrowArray<int32_t> tail_, head_, nextSegment_;  // per segment
  GrowArray<int32_t> walkOf_;                     // per segment
  GrowArray<int32_t> walkStart_;                  // per walk, into walkNodes_; one more at the end
  GrowArray<int32_t> walkNodes_;
  GrowArray<double> walkArea_;   // signed
  GrowArray<int32_t> container_; // per hole's walk: the walk of the piece round it
  // Tracing: the walk's nodes and the segments that led to them.
  GrowArray<int32_t> stackNodes_, stackSegments_, onStack_;
  double fillArea_ = 0;
};
