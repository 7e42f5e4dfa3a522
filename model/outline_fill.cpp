#include "model/outline_fill.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Work allowed for one outline (pairs of edges looked at, segments passed
// for each loop, ring corners passed for each hole): past it the outline is
// left as ear clipping leaves it.
constexpr int64_t kMaxWork = int64_t{1} << 25;
// A point this close to a line, relative to the lengths involved, lies on
// it: well above the rounding of a cross product (about 4e-16 of them), so
// that a corner placed on an edge counts as on it.
constexpr double kOnLine = 1e-12;
constexpr double kTwoPi = 6.283185307179586;

Vec2 sub(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
double cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
double dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
bool same(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }

// The side of the line from a through b that p lies on: 1 left, -1 right,
// 0 on the line.
int side(const Vec2& a, const Vec2& b, const Vec2& p) {
  const Vec2 u = sub(b, a), v = sub(p, a);
  const double c = cross(u, v);
  const double tolerance = kOnLine * (std::fabs(u.x) + std::fabs(u.y)) * (std::fabs(v.x) + std::fabs(v.y));
  return c > tolerance ? 1 : c < -tolerance ? -1 : 0;
}

// Whether p, on the line through a and b, lies between them (ends included).
bool between(const Vec2& a, const Vec2& b, const Vec2& p) {
  const Vec2 u = sub(b, a);
  const double t = dot(sub(p, a), u);
  return t >= 0.0 && t <= dot(u, u);
}

// The angle turned counter-clockwise from direction u to direction w, in
// [0, 2 pi).
double turn(const Vec2& u, const Vec2& w) {
  const double t = std::atan2(cross(u, w), dot(u, w));
  return t < 0.0 ? t + kTwoPi : t;
}

// Whether the direction from x towards u lies strictly inside the filled
// angle at a ring corner x reached from a and left towards b, the fill on
// the ring's left: from xb counter-clockwise to xa.
bool insideCorner(const Vec2& x, const Vec2& a, const Vec2& b, const Vec2& u) {
  const Vec2 toB = sub(b, x);
  const double t = turn(toB, sub(u, x));
  return t > 0.0 && t < turn(toB, sub(a, x));
}

// p in the triangle abc of either winding, edges included.
bool inTriangle(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c) {
  const double s1 = cross(sub(b, a), sub(p, a)), s2 = cross(sub(c, b), sub(p, b)), s3 = cross(sub(a, c), sub(p, c));
  return (s1 >= 0.0 && s2 >= 0.0 && s3 >= 0.0) || (s1 <= 0.0 && s2 <= 0.0 && s3 <= 0.0);
}

// The ring runs straight on at b.
bool straight(const Vec2& a, const Vec2& b, const Vec2& c) {
  return side(a, b, c) == 0 && dot(sub(b, a), sub(c, b)) > 0.0;
}

// Drops the corners where a ring runs straight on: they bound nothing, and
// nearly straight ones (coordinates rounded off a line) are ears too flat
// to clip, which can leave the clipping stuck at the end. A point the ring
// visits twice stays: the edge would pass through its other visit.
bool dropStraightCorners(const Vec2Array& points, GrowArray<int32_t>& ring) {
  GrowArray<int32_t> sorted;
  if (!sorted.append(ring.data, ring.count)) return false;
  std::sort(sorted.begin(), sorted.end());
  const auto once = [&](int32_t index) {
    const int32_t* at = std::lower_bound(sorted.begin(), sorted.end(), index);
    return at + 1 == sorted.end() || at[1] != index;
  };
  const auto drops = [&](int32_t a, int32_t b, int32_t c) {
    return straight(points[a], points[b], points[c]) && once(b);
  };
  int32_t kept = 0;
  for (int32_t i = 0; i < ring.count; ++i) {
    while (kept >= 2 && drops(ring[kept - 2], ring[kept - 1], ring[i])) --kept;
    ring[kept++] = ring[i];
  }
  // Where the ring closes: its last corners against its first.
  int32_t start = 0;
  for (bool dropped = true; dropped && kept - start > 3;) {
    dropped = false;
    if (drops(ring[kept - 2], ring[kept - 1], ring[start])) {
      --kept;
      dropped = true;
    } else if (drops(ring[kept - 1], ring[start], ring[start + 1])) {
      ++start;
      dropped = true;
    }
  }
  for (int32_t i = start; i < kept; ++i) ring[i - start] = ring[i];
  return ring.resize(kept - start);
}

struct Box {
  double x0, y0, x1, y1;
};

bool meets(const Box& a, const Box& b) { return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1; }

// Edges in a tree of boxes, so that an edge is looked at only against the
// edges whose boxes meet its own: each node holds a run of edges, split at
// the median of their middles along the side the middles spread furthest,
// down to runs of a few edges.
class EdgeTree {
 public:
  bool build(const GrowArray<Box>& boxes) {
    const int32_t n = boxes.count;
    int depth = 0;
    while ((int64_t{kLeaf} << depth) < n) ++depth;
    nodes_ = (int32_t{2} << depth) - 1;
    if (!items_.resize(n) || !box_.resize(nodes_) || !first_.resize(nodes_) || !end_.resize(nodes_)) return false;
    for (int32_t i = 0; i < n; ++i) items_[i] = i;
    const auto middle = [&](int32_t e, bool alongX) {
      return alongX ? boxes[e].x0 + boxes[e].x1 : boxes[e].y0 + boxes[e].y1;
    };
    // A node's run is split before its children, later in the array, are
    // reached.
    for (int32_t node = 0; node < nodes_; ++node) {
      const int32_t parent = (node - 1) / 2;
      const int32_t half = node > 0 ? first_[parent] + (end_[parent] - first_[parent]) / 2 : 0;
      first_[node] = node == 0 ? 0 : node % 2 ? first_[parent] : half;
      end_[node] = node == 0 ? n : node % 2 ? half : end_[parent];
      Box b{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX}, middles = b;
      for (int32_t k = first_[node]; k < end_[node]; ++k) {
        const Box& e = boxes[items_[k]];
        const double mx = middle(items_[k], true), my = middle(items_[k], false);
        b = {std::min(b.x0, e.x0), std::min(b.y0, e.y0), std::max(b.x1, e.x1), std::max(b.y1, e.y1)};
        middles = {std::min(middles.x0, mx), std::min(middles.y0, my), std::max(middles.x1, mx),
                   std::max(middles.y1, my)};
      }
      box_[node] = b;
      const int32_t lo = first_[node], hi = end_[node];
      if (2 * node + 1 >= nodes_ || hi - lo < 2) continue;
      const bool alongX = middles.x1 - middles.x0 >= middles.y1 - middles.y0;
      std::nth_element(items_.data + lo, items_.data + lo + (hi - lo) / 2, items_.data + hi,
                       [&](int32_t l, int32_t r) { return middle(l, alongX) < middle(r, alongX); });
    }
    return true;
  }

  // Calls visit(edge) for every edge whose box meets b while it answers
  // true; each node passed counts one to work. False when visit stopped it
  // or work passed its ceiling.
  template <class Visit>
  bool each(const Box& b, const GrowArray<Box>& boxes, int64_t& work, Visit&& visit) const {
    int32_t stack[2 * 32];
    int32_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const int32_t node = stack[--top];
      if (++work > kMaxWork) return false;
      if (!meets(box_[node], b)) continue;
      if (2 * node + 1 < nodes_) {
        stack[top++] = 2 * node + 1;
        stack[top++] = 2 * node + 2;
        continue;
      }
      for (int32_t k = first_[node]; k < end_[node]; ++k)
        if (meets(boxes[items_[k]], b) && !visit(items_[k])) return false;
    }
    return true;
  }

 private:
  static constexpr int32_t kLeaf = 8;
  int32_t nodes_ = 0;
  GrowArray<int32_t> items_;
  GrowArray<Box> box_;
  GrowArray<int32_t> first_, end_;  // each node's run of items_
};

template <class E>
bool filled(GrowArray<E>& a, int32_t n, const E& value) {
  if (!a.resize(n)) return false;
  for (int32_t i = 0; i < n; ++i) a[i] = value;
  return true;
}

}  // namespace

bool TouchingOutline::charge(int64_t work) {
  work_ += work;
  return work_ <= kMaxWork;
}

OutlineContacts TouchingOutline::findContacts() {
  const int32_t m = ring_.count;
  if (m < 3) return OutlineContacts::kUnknown;
  for (int32_t i = 0; i < m; ++i)
    if (!std::isfinite(corner(i).x) || !std::isfinite(corner(i).y)) return OutlineContacts::kUnknown;
  // Each edge's box, grown by as far as a point that counts as on the edge
  // may lie off it.
  GrowArray<Box> boxes;
  if (!boxes.resize(m)) return OutlineContacts::kUnknown;
  for (int32_t e = 0; e < m; ++e) {
    const Vec2 &a = corner(e), &b = corner((e + 1) % m);
    const double g = 4 * kOnLine * (std::fabs(b.x - a.x) + std::fabs(b.y - a.y));
    boxes[e] = {std::min(a.x, b.x) - g, std::min(a.y, b.y) - g, std::max(a.x, b.x) + g, std::max(a.y, b.y) + g};
  }
  EdgeTree tree;
  if (!tree.build(boxes)) return OutlineContacts::kUnknown;
  // First, cheaply, whether a corner lies on an edge other than its own two
  // or the outline turns straight back: most outlines do not touch
  // themselves, and for them pairs of edges are never looked at.
  bool mayTouch = false;
  for (int32_t c = 0; c < m && !mayTouch; ++c) {
    const int32_t before = (c + m - 1) % m;
    const Vec2 &p = corner(c), &a = corner(before), &d = corner((c + 1) % m);
    if (side(a, p, d) == 0 && dot(sub(a, p), sub(d, p)) > 0.0) {
      mayTouch = true;
      break;
    }
    const bool done = tree.each(Box{p.x, p.y, p.x, p.y}, boxes, work_, [&](int32_t e) {
      if (e == c || e == before) return true;
      const Vec2 &ea = corner(e), &eb = corner((e + 1) % m);
      mayTouch = side(ea, eb, p) == 0 && between(ea, eb, p);
      return !mayTouch;
    });
    if (!done && !mayTouch) return OutlineContacts::kUnknown;
  }
  if (!mayTouch) return OutlineContacts::kNone;
  bool crossing = false;
  for (int32_t e = 0; e < m; ++e) {
    const bool done = tree.each(boxes[e], boxes, work_, [&](int32_t f) {
      if (f <= e) return true;  // each pair once
      if (meet(e, f)) return true;
      crossing = !failed_;
      return false;
    });
    if (crossing) return OutlineContacts::kCrossing;
    if (!done) return OutlineContacts::kUnknown;
  }
  if (!touches_) return OutlineContacts::kNone;
  std::sort(splits_.begin(), splits_.end(), [](const Split& l, const Split& r) {
    return l.edge < r.edge || (l.edge == r.edge && (l.t < r.t || (l.t == r.t && l.corner < r.corner)));
  });
  // A corner is found on an edge once from each of its own two edges.
  int32_t kept = 0;
  for (int32_t i = 0; i < splits_.count; ++i)
    if (kept == 0 || splits_[kept - 1].edge != splits_[i].edge || splits_[kept - 1].corner != splits_[i].corner)
      splits_[kept++] = splits_[i];
  splits_.resize(kept);
  return OutlineContacts::kTouching;
}

bool TouchingOutline::meet(int32_t e, int32_t f) {
  const int32_t m = ring_.count;
  if (f == (e + 1) % m) return meetNeighbours(e, f);
  if (e == (f + 1) % m) return meetNeighbours(f, e);
  const int32_t e1 = (e + 1) % m, f1 = (f + 1) % m;
  const Vec2 &a = corner(e), &b = corner(e1), &c = corner(f), &d = corner(f1);
  const int o1 = side(a, b, c), o2 = side(a, b, d), o3 = side(c, d, a), o4 = side(c, d, b);
  if (o1 * o2 < 0 && o3 * o4 < 0) return false;
  return (o1 != 0 || !between(a, b, c) || onEdge(e, f)) && (o2 != 0 || !between(a, b, d) || onEdge(e, f1)) &&
         (o3 != 0 || !between(c, d, a) || onEdge(f, e)) && (o4 != 0 || !between(c, d, b) || onEdge(f, e1));
}

bool TouchingOutline::meetNeighbours(int32_t first, int32_t second) {
  const int32_t last = (second + 1) % ring_.count;
  const Vec2 &a = corner(first), &q = corner(second), &d = corner(last);
  const Vec2 toA = sub(a, q), toD = sub(d, q);
  if (side(q, a, d) != 0 || dot(toA, toD) <= 0.0) return true;
  // The outline turns straight back: the nearer of the far ends lies on
  // the other edge.
  touches_ = true;
  if (same(a, d)) return true;
  return dot(toA, toA) <= dot(toD, toD) ? onEdge(second, first) : onEdge(first, last);
}

bool TouchingOutline::onEdge(int32_t edge, int32_t cornerIndex) {
  const int32_t m = ring_.count;
  const Vec2 &a = corner(edge), &b = corner((edge + 1) % m), &p = corner(cornerIndex);
  touches_ = true;
  if (same(p, a) || same(p, b)) return true;  // two visits of one point: nothing to cut
  // A few cuts per corner is what a drawn outline has; a pile of them is
  // left to ear clipping.
  if (splits_.count >= 4 * int64_t(m) + 1024 || !splits_.append({edge, cornerIndex, dot(sub(p, a), sub(b, a))})) {
    failed_ = true;
    return false;
  }
  return true;
}

bool TouchingOutline::traceBoundary() {
  fillArea_ = 0;
  return makeNodes() && makeSegments() && pairEnds() && traceLoops() && nestLoops() && traceWalks() &&
         findContainers();
}

bool TouchingOutline::makeNodes() {
  const int32_t m = ring_.count;
  GrowArray<int32_t> order;
  if (!order.resize(m) || !nodeOf_.resize(m)) return false;
  for (int32_t i = 0; i < m; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](int32_t l, int32_t r) {
    const Vec2 &a = corner(l), &b = corner(r);
    return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && l < r)));
  });
  nodePoint_.resize(0);
  for (int32_t k = 0; k < m; ++k) {
    const int32_t c = order[k];
    if ((k == 0 || !same(corner(c), corner(order[k - 1]))) && !nodePoint_.append(ring_[c])) return false;
    nodeOf_[c] = nodePoint_.count - 1;
  }
  return true;
}

bool TouchingOutline::makeSegments() {
  const int32_t m = ring_.count;
  segments_.resize(0);
  int32_t s = 0;
  for (int32_t e = 0; e < m; ++e) {
    int32_t from = nodeOf_[e];
    for (; s < splits_.count && splits_[s].edge == e; ++s) {
      const int32_t to = nodeOf_[splits_[s].corner];
      if (to == from) continue;
      if (!segments_.append({std::min(from, to), std::max(from, to)})) return false;
      from = to;
    }
    const int32_t to = nodeOf_[(e + 1) % m];
    if (to != from && !segments_.append({std::min(from, to), std::max(from, to)})) return false;
  }
  // A stretch run over an even number of times bounds nothing.
  std::sort(segments_.begin(), segments_.end(),
            [](const Segment& l, const Segment& r) { return l.a < r.a || (l.a == r.a && l.b < r.b); });
  int32_t kept = 0;
  for (int32_t i = 0; i < segments_.count;) {
    int32_t j = i;
    while (j < segments_.count && segments_[j].a == segments_[i].a && segments_[j].b == segments_[i].b) ++j;
    if ((j - i) % 2 == 1) segments_[kept++] = segments_[i];
    i = j;
  }
  segments_.resize(kept);
  return true;
}

bool TouchingOutline::pairEnds() {
  const int32_t S = segments_.count, N = nodePoint_.count;
  GrowArray<double> angle;
  GrowArray<int32_t> fill;
  if (!filled(nodeEnds_, N + 1, 0) || !ends_.resize(2 * S) || !angle.resize(2 * S) || !partner_.resize(2 * S) ||
      !fill.resize(N))
    return false;
  for (const Segment& s : segments_) {
    ++nodeEnds_[s.a + 1];
    ++nodeEnds_[s.b + 1];
  }
  for (int32_t n = 0; n < N; ++n) {
    // Every corner and every cut adds two ends, a stretch that drops out
    // takes two from each of its nodes: an odd count is our own rounding.
    if (nodeEnds_[n + 1] % 2 != 0) return false;
    nodeEnds_[n + 1] += nodeEnds_[n];
    fill[n] = nodeEnds_[n];
  }
  for (int32_t s = 0; s < S; ++s) {
    const Vec2 &a = nodePoint(segments_[s].a), &b = nodePoint(segments_[s].b);
    angle[2 * s] = std::atan2(b.y - a.y, b.x - a.x);
    angle[2 * s + 1] = std::atan2(a.y - b.y, a.x - b.x);
    ends_[fill[segments_[s].a]++] = 2 * s;
    ends_[fill[segments_[s].b]++] = 2 * s + 1;
  }
  // Round each node, neighbouring ends pair up: the boundary goes on from
  // one to the other, so no two passages through a node cross.
  for (int32_t n = 0; n < N; ++n) {
    int32_t* first = ends_.data + nodeEnds_[n];
    int32_t* last = ends_.data + nodeEnds_[n + 1];
    std::sort(first, last, [&](int32_t l, int32_t r) { return angle[l] < angle[r]; });
    for (int32_t* e = first; e < last; e += 2) {
      if (angle[e[0]] == angle[e[1]]) return false;  // stretches that overlap but were not cut alike
      partner_[e[0]] = e[1];
      partner_[e[1]] = e[0];
    }
  }
  return true;
}

bool TouchingOutline::traceLoops() {
  const int32_t S = segments_.count, N = nodePoint_.count;
  if (!filled(loopOf_, S, -1) || !filled(onStack_, N, -1)) return false;
  loopStart_.resize(0);
  loopNodes_.resize(0);
  loopSegments_.resize(0);
  const auto endNode = [&](int32_t end) { return end % 2 == 0 ? segments_[end / 2].a : segments_[end / 2].b; };
  for (int32_t s0 = 0; s0 < S; ++s0) {
    if (loopOf_[s0] != -1) continue;
    const int32_t start = 2 * s0;
    stackNodes_.count = stackSegments_.count = 0;
    if (!stackNodes_.append(endNode(start)) || !stackSegments_.append(-1)) return false;
    onStack_[endNode(start)] = 0;
    // Walks the boundary; where it comes back to a node it has passed, the
    // stretch since then is a loop of its own.
    for (int32_t leave = start;;) {
      const int32_t s = leave / 2, arrive = leave ^ 1, v = endNode(arrive);
      if (loopOf_[s] != -1 || !charge(1)) return false;
      loopOf_[s] = -2;  // on the walk
      if (onStack_[v] >= 0) {
        if (!closeLoop(onStack_[v], s)) return false;
      } else {
        onStack_[v] = stackNodes_.count;
        if (!stackNodes_.append(v) || !stackSegments_.append(s)) return false;
      }
      leave = partner_[arrive];
      if (leave == start) break;
    }
    if (stackNodes_.count != 1) return false;
    onStack_[stackNodes_[0]] = -1;
  }
  return loopStart_.append(loopNodes_.count);
}

bool TouchingOutline::closeLoop(int32_t from, int32_t lastSegment) {
  const int32_t top = stackNodes_.count - 1;
  if (top - from + 1 < 3) return false;  // two segments between one pair of nodes: dropped above
  const int32_t loop = loopStart_.count;
  if (!loopStart_.append(loopNodes_.count)) return false;
  // Node i of the loop, and the segment from it to the next.
  for (int32_t i = from; i <= top; ++i)
    if (!loopNodes_.append(stackNodes_[i]) || !loopSegments_.append(i < top ? stackSegments_[i + 1] : lastSegment))
      return false;
  for (int32_t i = from + 1; i <= top; ++i) {
    loopOf_[stackSegments_[i]] = loop;
    onStack_[stackNodes_[i]] = -1;
  }
  loopOf_[lastSegment] = loop;
  stackNodes_.count = stackSegments_.count = from + 1;
  return true;
}

bool TouchingOutline::nestLoops() {
  const int32_t L = loopStart_.count - 1, S = segments_.count;
  if (!charge(int64_t(L) * (S + L)) || !loopArea_.resize(L) || !depth_.resize(L) || !parent_.resize(L)) return false;
  for (int32_t l = 0; l < L; ++l) {
    double twice = 0.0;
    for (int32_t i = loopStart_[l]; i < loopStart_[l + 1]; ++i) {
      const int32_t next = i + 1 < loopStart_[l + 1] ? i + 1 : loopStart_[l];
      twice += cross(nodePoint(loopNodes_[i]), nodePoint(loopNodes_[next]));
    }
    if (!(twice != 0.0)) return false;
    loopArea_[l] = 0.5 * twice;
  }
  // How many loops hold a loop: counted along a ray from the middle of one
  // of its segments, which lies on no other loop.
  GrowArray<uint8_t> inside;
  if (!inside.resize(L)) return false;
  for (int32_t l = 0; l < L; ++l) {
    const Vec2 &p = nodePoint(loopNodes_[loopStart_[l]]), &q = nodePoint(loopNodes_[loopStart_[l] + 1]);
    const Vec2 mid{0.5 * (p.x + q.x), 0.5 * (p.y + q.y)};
    for (int32_t k = 0; k < L; ++k) inside[k] = 0;
    for (int32_t s = 0; s < S; ++s) {
      if (loopOf_[s] == l) continue;
      const Vec2 &a = nodePoint(segments_[s].a), &b = nodePoint(segments_[s].b);
      if ((a.y > mid.y) != (b.y > mid.y) && a.x + (mid.y - a.y) * (b.x - a.x) / (b.y - a.y) > mid.x)
        inside[loopOf_[s]] ^= 1;
    }
    depth_[l] = 0;
    parent_[l] = -1;
    for (int32_t k = 0; k < L; ++k) {
      if (!inside[k]) continue;
      ++depth_[l];
      if (parent_[l] < 0 || std::fabs(loopArea_[k]) < std::fabs(loopArea_[parent_[l]])) parent_[l] = k;
    }
  }
  // Loops nest: the innermost loop round one is one level up.
  for (int32_t l = 0; l < L; ++l)
    if (parent_[l] < 0 ? depth_[l] != 0 : depth_[parent_[l]] != depth_[l] - 1) return false;
  return true;
}

bool TouchingOutline::traceWalks() {
  const int32_t S = segments_.count, N = nodePoint_.count, L = loopStart_.count - 1;
  // Each segment turned so that the fill lies on its left: a loop inside
  // an even number of others has the fill inside it.
  if (!tail_.resize(S) || !head_.resize(S) || !nextSegment_.resize(S) || !filled(walkOf_, S, -1)) return false;
  for (int32_t l = 0; l < L; ++l) {
    const bool forward = (loopArea_[l] > 0.0) == (depth_[l] % 2 == 0);
    for (int32_t i = loopStart_[l]; i < loopStart_[l + 1]; ++i) {
      const int32_t next = i + 1 < loopStart_[l + 1] ? i + 1 : loopStart_[l];
      const int32_t s = loopSegments_[i];
      tail_[s] = forward ? loopNodes_[i] : loopNodes_[next];
      head_[s] = forward ? loopNodes_[next] : loopNodes_[i];
    }
  }
  // Round a node the segments then go out and in by turns, the fill lying
  // counter-clockwise from each one going out to the next coming in. The
  // boundary of the fill goes on from a segment coming in to the one going
  // out just before it: each piece of the fill gets a walk of its own, and a
  // hole touching the piece round it becomes part of that piece's walk.
  for (int32_t n = 0; n < N; ++n) {
    const int32_t first = nodeEnds_[n], count = nodeEnds_[n + 1] - first;
    for (int32_t k = 0; k < count; ++k) {
      const int32_t in = ends_[first + k] / 2, out = ends_[first + (k + count - 1) % count] / 2;
      const bool isIn = head_[in] == n, isOut = tail_[out] == n;
      if (isIn != isOut) return false;  // not by turns: our own rounding
      if (isIn) nextSegment_[in] = out;
    }
  }
  walkStart_.resize(0);
  walkNodes_.resize(0);
  walkArea_.resize(0);
  for (int32_t s0 = 0; s0 < S; ++s0) {
    if (walkOf_[s0] >= 0) continue;
    const int32_t walk = walkStart_.count;
    if (!walkStart_.append(walkNodes_.count)) return false;
    double twice = 0.0;
    int32_t s = s0;
    do {
      if (walkOf_[s] >= 0 || !charge(1) || !walkNodes_.append(tail_[s])) return false;
      walkOf_[s] = walk;
      twice += cross(nodePoint(tail_[s]), nodePoint(head_[s]));
      s = nextSegment_[s];
    } while (s != s0);
    if (!walkArea_.append(0.5 * twice)) return false;
    fillArea_ += 0.5 * twice;
  }
  return walkStart_.append(walkNodes_.count);
}

bool TouchingOutline::findContainers() {
  const int32_t W = walkStart_.count - 1, S = segments_.count;
  GrowArray<uint8_t> inside;
  if (!filled(container_, W, -1) || !inside.resize(W)) return false;
  for (int32_t w = 0; w < W; ++w) {
    if (walkArea_[w] > 0.0) continue;
    // The walk of a hole: the smallest piece's walk round the middle of one
    // of its segments, which lies on no other walk.
    if (!charge(int64_t(S) + W)) return false;
    const Vec2 &p = nodePoint(walkNodes_[walkStart_[w]]), &q = nodePoint(walkNodes_[walkStart_[w] + 1 < walkStart_[w + 1] ? walkStart_[w] + 1 : walkStart_[w]]);
    const Vec2 mid{0.5 * (p.x + q.x), 0.5 * (p.y + q.y)};
    for (int32_t k = 0; k < W; ++k) inside[k] = 0;
    for (int32_t s = 0; s < S; ++s) {
      const Vec2 &a = nodePoint(tail_[s]), &b = nodePoint(head_[s]);
      if ((a.y > mid.y) != (b.y > mid.y) && a.x + (mid.y - a.y) * (b.x - a.x) / (b.y - a.y) > mid.x)
        inside[walkOf_[s]] ^= 1;
    }
    for (int32_t k = 0; k < W; ++k)
      if (inside[k] && walkArea_[k] > 0.0 && (container_[w] < 0 || walkArea_[k] < walkArea_[container_[w]]))
        container_[w] = k;
    if (container_[w] < 0) return false;
  }
  return true;
}

bool TouchingOutline::triangulate(GrowArray<int32_t>& out) {
  const int32_t W = walkStart_.count - 1;
  const int32_t first = out.count;
  GrowArray<int32_t> ring;
  for (int32_t w = 0; w < W; ++w) {
    if (walkArea_[w] <= 0.0) continue;
    if (!bridgeHoles(w, ring)) {
      out.resize(first);
      return false;
    }
    if (!dropStraightCorners(points_, ring) || !clipRing(points_, ring, out, true)) {
      out.resize(first);
      return false;
    }
  }
  return true;
}

bool TouchingOutline::bridgeHoles(int32_t piece, GrowArray<int32_t>& ringOut) {
  const int32_t W = walkStart_.count - 1;
  GrowArray<Entry> entries;
  GrowArray<int32_t> prev, holes;
  const auto add = [&](int32_t node) {
    if (!entries.append({node, -1}) || !prev.append(-1)) return -1;
    return entries.count - 1;
  };
  const auto at = [&](int32_t entry) -> const Vec2& { return nodePoint(entries[entry].node); };
  const auto walkSize = [&](int32_t w) { return walkStart_[w + 1] - walkStart_[w]; };
  const auto walkNode = [&](int32_t w, int32_t i) { return walkNodes_[walkStart_[w] + i % walkSize(w)]; };

  for (int32_t k = 0; k < walkSize(piece); ++k)
    if (add(walkNode(piece, k)) < 0) return false;
  for (int32_t k = 0; k < entries.count; ++k) {
    entries[k].next = (k + 1) % entries.count;
    prev[k] = (k + entries.count - 1) % entries.count;
  }
  // Holes from the left, each bridged to what lies left of its leftmost
  // corner m: the piece's walk or a hole bridged before.
  GrowArray<int32_t> leftmost;  // per hole, the index of m in its walk
  for (int32_t w = 0; w < W; ++w)
    if (container_[w] == piece && (!holes.append(w) || !leftmost.append(0))) return false;
  for (int32_t k = 0; k < holes.count; ++k)
    for (int32_t i = 1; i < walkSize(holes[k]); ++i) {
      const Vec2 &p = nodePoint(walkNode(holes[k], i)), &best = nodePoint(walkNode(holes[k], leftmost[k]));
      if (p.x < best.x || (p.x == best.x && p.y < best.y)) leftmost[k] = i;
    }
  GrowArray<int32_t> byLeft;
  if (!byLeft.resize(holes.count)) return false;
  for (int32_t k = 0; k < holes.count; ++k) byLeft[k] = k;
  std::sort(byLeft.begin(), byLeft.end(), [&](int32_t l, int32_t r) {
    const Vec2 &a = nodePoint(walkNode(holes[l], leftmost[l])), &b = nodePoint(walkNode(holes[r], leftmost[r]));
    return a.x < b.x || (a.x == b.x && a.y < b.y);
  });

  for (int32_t which : byLeft) {
    const int32_t hole = holes[which], h = walkSize(hole), i = leftmost[which];
    if (!charge(2 * int64_t(entries.count) + h)) return false;
    const Vec2 m = nodePoint(walkNode(hole, i));
    // Along the ray to the left, the nearest edge: one going down, the fill
    // on its right.
    double hitX = -DBL_MAX;
    int32_t hit = -1;
    for (int32_t p = 0; p < entries.count; ++p) {
      const int32_t q = entries[p].next;
      const Vec2 &a = at(p), &b = at(q);
      if (!(a.y > b.y && b.y <= m.y && m.y <= a.y)) continue;
      const double x = m.y == a.y ? a.x : m.y == b.y ? b.x : a.x + (m.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (x >= m.x || x <= hitX) continue;
      hitX = x;
      hit = m.y == a.y ? p : m.y == b.y ? q : (a.x <= b.x ? p : q);
    }
    if (hit < 0) return false;
    // The edge's left end is in sight unless corners lie between it, the
    // ray and m; then the one whose direction is nearest the ray's is.
    const Vec2 crossing{hitX, m.y}, end = at(hit);
    int32_t bridge = -1;
    double bestTan = DBL_MAX, bestDistance = DBL_MAX;
    for (int32_t r = 0; r < entries.count; ++r) {
      const Vec2& p = at(r);
      if (!(p.x < m.x) || !inTriangle(p, m, crossing, end)) continue;
      if (!insideCorner(p, at(prev[r]), at(entries[r].next), m)) continue;
      const double tan = std::fabs(p.y - m.y) / (m.x - p.x), distance = dot(sub(p, m), sub(p, m));
      if (tan < bestTan || (tan == bestTan && distance < bestDistance)) {
        bestTan = tan;
        bestDistance = distance;
        bridge = r;
      }
    }
    if (bridge < 0) return false;
    // The bridge, m, the hole round to m again, the bridge again.
    const int32_t rest = entries[bridge].next;
    int32_t last = bridge;
    for (int32_t k = 0; k <= h + 1; ++k) {
      const int32_t e = add(k <= h ? walkNode(hole, i + k) : entries[bridge].node);
      if (e < 0) return false;
      entries[last].next = e;
      prev[e] = last;
      last = e;
    }
    entries[last].next = rest;
    prev[rest] = last;
  }

  ringOut.resize(0);
  int32_t e = 0;
  do {
    if (ringOut.count >= entries.count || !ringOut.append(nodePoint_[entries[e].node])) return false;
    e = entries[e].next;
  } while (e != 0);
  return true;
}
