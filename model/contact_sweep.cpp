// The collision pass: a sweep along world x that meets every pair of volumes
// whose x intervals overlap and hands each to the contact rules of
// model/collision.cpp, in the sweep's order. Most pairs of a large scene are
// skipped unvisited, but only pairs whose visit would have done nothing, so
// the contacts, callbacks and results are those of the plain sweep.
#include "model/contact_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "core/assert.h"
#include "core/prefetch.h"
#include "model/collision.h"
#include "model/collision_volume.h"
#include "model/qsort_bm.h"
#include "model/rigid_body.h"
#include "model/scene.h"

namespace {

using State = ContactSweepState;

// The half extent of a volume along world x: its bounding radius for a
// sphere, the x reach of its three axes for a box or a cylinder.
double halfWidthAlongX(MDL_CollisionVolume* v) {
  if (v->shape == SHAPE_SPHERE) return v->boundingRadius;
  const Matrix3& b = v->getWorld().basis;
  return std::fabs(b.X().x) + std::fabs(b.Y().x) + std::fabs(b.Z().x);
}

int compareSweepEntries(const void* a, const void* b) {
  double x = (*static_cast<SweepEntry* const*>(a))->coordinate;
  double y = (*static_cast<SweepEntry* const*>(b))->coordinate;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The plain sweep from entry i on: every volume of scene.sweepOpen against
// each entry's.
void plainSweepFrom(Scene& s, CTRL_ScriptEngine* engine, int32_t i) {
  for (; i < s.sweepEntries.count; ++i) {
    SweepEntry* e = s.sweepEntries[i];
    MDL_CollisionVolume* a = static_cast<MDL_CollisionVolume*>(e->volume);
    if (a->pendingDelete) continue;
    if (s.sweepState) s.sweepState->pairsMet += static_cast<uint64_t>(s.sweepOpen.count);
    for (int32_t k = 0; k < s.sweepOpen.count; ++k)
      collideSweepPair(&s, engine, a, static_cast<MDL_CollisionVolume*>(s.sweepOpen[k]));
    if (e->begin)
      s.sweepOpen.append(a);
    else
      s.sweepOpen.removeFirst(a);
  }
}

// The pass exactly as written down, for when it cannot keep records of its
// own (no memory, or lists that disagree): sizes, coordinates, the sort and
// the plain sweep.
void plainPass(Scene& s, CTRL_ScriptEngine* engine) {
  for (MDL_Object* v : s.collisionVolumes) static_cast<MDL_CollisionVolume*>(v)->updateSize();
  for (SweepEntry* e : s.sweepEntries) {
    MDL_CollisionVolume* v = static_cast<MDL_CollisionVolume*>(e->volume);
    double h = halfWidthAlongX(v);
    double cx = v->getWorld().position.x;
    e->coordinate = e->begin ? cx - h : cx + h;
  }
  qsortBM(s.sweepEntries.data, static_cast<size_t>(s.sweepEntries.count), sizeof(SweepEntry*), compareSweepEntries);
  s.sweepOpen.resize(0);
  plainSweepFrom(s, engine, 0);
}

// ---- The sort
//
// The entries are sorted by coordinate with the system's quicksort, whose
// placing of equal coordinates decides which pairs meet and in what order;
// so the pass sorts exactly as that sort does, on the coordinates alone.
// Each pass starts from the order the last one left. Still in order with no
// two coordinates equal, nothing moves. Still in order with equal
// neighbours, what the sort does depends only on which neighbours are
// equal, so the moves it made for the same pattern before are made again
// without comparing.

struct KeyedElements {
  static constexpr size_t size = sizeof(State::Keyed);
  int compare(const char* a, const char* b) const {
    double x = reinterpret_cast<const State::Keyed*>(a)->key, y = reinterpret_cast<const State::Keyed*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  void swap(char* a, char* b) const {
    std::swap(*reinterpret_cast<State::Keyed*>(a), *reinterpret_cast<State::Keyed*>(b));
  }
};

// Sorts a list that is nearly in order by insertion; false once that would
// cost more than a few moves per item (the list is then partly sorted, with
// every item still in it).
template <class T, class Before>
bool insertionSortWithin(std::vector<T>& list, Before before) {
  // About eight moves per item: a list further out of order is sorted anew
  // for less. Only tunes; the order it leaves is the sorted one either way.
  int64_t budget = 8 * static_cast<int64_t>(list.size()) + 64;
  for (size_t i = 1; i < list.size(); ++i) {
    const T item = list[i];
    size_t j = i;
    for (; j > 0 && before(item, list[j - 1]); --j) {
      if (--budget < 0) {
        list[j] = item;
        return false;
      }
      list[j] = list[j - 1];
    }
    list[j] = item;
  }
  return true;
}

// Entries that moved only a little since the last pass are put in order by
// insertion, while that stays cheap. Where every key then differs from its
// neighbours (and none is not a number), the sorted order is the only one,
// and so the one the system's sort gives; false otherwise, for that sort
// to decide.
bool sortDistinct(std::vector<State::Keyed>& keyed) {
  if (!insertionSortWithin(keyed, [](const State::Keyed& p, const State::Keyed& q) { return p.key < q.key; }))
    return false;
  for (size_t i = 0; i + 1 < keyed.size(); ++i)
    if (!(keyed[i].key < keyed[i + 1].key)) return false;
  return true;
}

// Sets st.order to the place each entry comes from, in sorted order; false
// when the entries are in order already.
bool sortOrder(State& st, int32_t n) {
  const double* key = st.keys.data();
  bool inOrder = true, equalSeen = false;
  std::fill(st.equalNeighbours.begin(), st.equalNeighbours.end(), 0);
  for (int32_t i = 0; i + 1 < n; ++i) {
    if (!(key[i] <= key[i + 1])) {  // out of order, or not a number
      inOrder = false;
      break;
    }
    if (key[i] == key[i + 1]) {
      st.equalNeighbours[static_cast<size_t>(i) / 64] |= uint64_t{1} << (i % 64);
      equalSeen = true;
    }
  }
  if (inOrder && !equalSeen) return false;
  if (inOrder && st.seenOrder.size() == static_cast<size_t>(n) && st.equalNeighbours == st.seenEqualNeighbours) {
    st.order = st.seenOrder;  // within the capacity reserved
    return true;
  }
  for (int32_t i = 0; i < n; ++i) st.keyed[static_cast<size_t>(i)] = {key[i], i};
  if (!sortDistinct(st.keyed)) {
    for (int32_t i = 0; i < n; ++i) st.keyed[static_cast<size_t>(i)] = {key[i], i};
    qsortBMWith(reinterpret_cast<char*>(st.keyed.data()), static_cast<size_t>(n), KeyedElements());
  }
  for (int32_t j = 0; j < n; ++j) st.order[static_cast<size_t>(j)] = st.keyed[static_cast<size_t>(j)].at;
  if (inOrder) {
    st.seenEqualNeighbours = st.equalNeighbours;
    st.seenOrder = st.order;
  } else {
    st.seenOrder.clear();
  }
  return true;
}

// A new zeroed record at the end of a list, for the caller to fill in.
template <class T>
T& appendRecord(std::vector<T>& list) {
  list.emplace_back();
  return list.back();
}

// ---- Skipping pairs
//
// Along y and z. The sweep along x meets every pair whose x intervals
// overlap; in a row along y, a tower or a grid that is most of them. Each
// pair is still met in the sweep's order, but a pair is skipped when it
// surely does nothing: its bounding spheres lie apart along y or z (the
// reach test fails, which touches nothing), or a sphere and a box with
// square corners lie apart (the shape test, exact for that pair, finds no
// contact). Every volume has boxes around its bounding sphere and around
// its shape, with some room to move, indexed along whichever of y and z
// spreads the volumes more. Moves are followed exactly: a response moves
// only its two bodies' subtrees, whose volumes are checked against their
// boxes. One that left them gets new boxes where it stands, kept beside
// the index in late lists (by where its new box starts among the indexed
// ones), so that queries find it as they find the others; and a callback
// that moves anything at all ends the skipping for the pass.
//
// From pass to pass. The boxes stay while the volumes stay inside their own
// (their x intervals too, within the same room). A few that left them get
// new ones beside the index; when many have, or once all stay inside
// again, the index is placed anew. Placing it lists each indexed volume's
// partners, the volumes whose boxes meet its own and whose rooms along x
// overlap its room: while the boxes stay, an entry meets its open partners
// (and the open volumes with new boxes or none) without querying the
// index. The same listing finds the volumes whose boxes meet no other's;
// where there are enough of them, the sweep leaves them out while the
// boxes stay, and a volume that leaves its boxes during such a pass brings
// them all back at once.
//
// By body. Two volumes of one body (or of none) never act on each other,
// so the open list is kept in runs of one body's volumes, and an entry's
// walk steps over the runs of its own body whole.

// These keep results bit for bit: each box is widened well past the
// rounding of the reach test, so a skipped pair's squared distance surely
// exceeds its squared reach; placements too large to square safely are
// never skipped (and the slack in proportion to the coordinates keeps a
// box wide against their rounding).
constexpr double kRadiusSlack = 1e-6;
constexpr double kCoordinateSlack = 1e-12;
constexpr double kHuge = 1e150;
// So does this: the shape test separates a sphere from a box exactly only
// where the box's corners are square, so a box whose axes are further from
// square than this (the cosine of their angle) keeps to its bounding
// sphere's box.
constexpr double kSquareCorner = 1e-9;
// And this: a query covers every box starting within the widest box of its
// own, with a margin for the rounding of that bound; new boxes mid-pass may
// be a little wider than the widest indexed one, within half the margin.
constexpr double kReachMargin = 1.01;
constexpr double kLateWidthMargin = 1.005;

// The rest only tune: any value gives the same pairs in the same order, at
// another cost.
// The room to move, in radii: contact responses nudge bodies by their
// penetration, far less than this.
constexpr double kRoom = 0.05;
// Fewer volumes than this, or fewer plain pairs than this per volume: the
// plain sweep costs less than the index.
constexpr int32_t kPruneFrom = 16;
constexpr int64_t kPlainPairsPerVolume = 16;
// A volume this many times wider than the median along the indexed axis is
// always a candidate, so that one large floor does not widen every query.
constexpr double kWideFactor = 8.0;
// Reading the index costs about this many times less per open volume than
// visiting a pair.
constexpr int64_t kBitsPerVisit = 16;
// Room for this many partners per volume on average; past it, the queries go
// to the index.
constexpr size_t kPartnersPerVolume = 32;
// At most one volume in this many gets new boxes between passes; past that,
// the index is placed anew.
constexpr size_t kReboxedShare = 8;
// The volumes that meet no other are left out when at least one in this many
// is such.
constexpr int32_t kLeftOutShare = 4;
// The volumes left out at rest are found after this many passes that keep
// every box: in a pile that is still falling in, boxes seldom last so long,
// and the search would find few to leave out.
constexpr int32_t kQuietPasses = 4;
// How far ahead a loop over scattered records asks for the next one (see
// core/prefetch.h: a hint, which never changes what is read).
constexpr int32_t kAhead = 8;

// The y and z half widths of a bounding sphere's box, rounding included;
// false when the numbers are unsafe to compare.
bool boxHalfWidths(const Vec3& c, double r, double& hy, double& hz) {
  if (!(r >= 0.0 && r < kHuge && std::fabs(c.x) < kHuge && std::fabs(c.y) < kHuge && std::fabs(c.z) < kHuge))
    return false;
  hy = r * (1.0 + kRadiusSlack) + (std::fabs(c.y) + r) * kCoordinateSlack;
  hz = r * (1.0 + kRadiusSlack) + (std::fabs(c.z) + r) * kCoordinateSlack;
  return true;
}

// The y and z half widths of a volume's shape itself, rounding included,
// where a box of the shape stands in for the shape test: a sphere, whose
// box is its bounding sphere's, and a box with square corners, which the
// test separates from a sphere exactly (box against box is left to the
// bounding spheres). Called with the bounding sphere's half widths.
State::ShapeBox shapeHalfWidths(MDL_CollisionVolume* v, const Vec3& c, double r, double& hy, double& hz) {
  if (v->shape == SHAPE_SPHERE) return State::SPHERE_BOX;
  if (v->shape != SHAPE_BOX) return State::NO_SHAPE_BOX;
  const Matrix3& b = v->getWorld().basis;
  for (int i = 0; i < 3; ++i) {
    const Vec3& p = b.axis[i];
    const Vec3& q = b.axis[(i + 1) % 3];
    const double pq = dot3(p, q);
    if (!(pq * pq <= kSquareCorner * kSquareCorner * lengthSquared3(p) * lengthSquared3(q))) return State::NO_SHAPE_BOX;
  }
  const double y = std::fabs(b.X().y) + std::fabs(b.Y().y) + std::fabs(b.Z().y);
  const double z = std::fabs(b.X().z) + std::fabs(b.Y().z) + std::fabs(b.Z().z);
  if (!(y < kHuge && z < kHuge)) return State::NO_SHAPE_BOX;
  hy = y * (1.0 + kRadiusSlack) + (std::fabs(c.y) + r) * kCoordinateSlack;
  hz = z * (1.0 + kRadiusSlack) + (std::fabs(c.z) + r) * kCoordinateSlack;
  return State::BOX_BOX;
}

// A box of half widths hy, hz around c with room to spare, along the
// indexed axis (1 y, 2 z) first.
State::Box boxAround(const Vec3& c, double hy, double hz, double room, int axis) {
  const double along = axis == 2 ? c.z : c.y, across = axis == 2 ? c.y : c.z;
  const double halfAlong = (axis == 2 ? hz : hy) + room, halfAcross = (axis == 2 ? hy : hz) + room;
  return {along - halfAlong, along + halfAlong, across - halfAcross, across + halfAcross};
}

// A volume's boxes around its bounding sphere (centre c, radius r) and its
// shape, and the room of its x interval; false, with no boxes, when its
// numbers are unsafe to compare.
bool placeBoxes(State::Volume& sv, const State::Interval& x, const Vec3& c, double r, int axis) {
  double hy, hz;
  if (!boxHalfWidths(c, r, hy, hz)) {
    sv.shapeBox = State::NO_SHAPE_BOX;
    return false;
  }
  const double room = kRoom * r;
  sv.roomLo = x.lo - room;
  sv.roomHi = x.hi + room;
  sv.loose = boxAround(c, hy, hz, room, axis);
  sv.shapeBox = shapeHalfWidths(sv.volume, c, r, hy, hz);
  if (sv.shapeBox != State::NO_SHAPE_BOX) sv.tight = boxAround(c, hy, hz, room, axis);
  return true;
}

// Whether box b holds the box of half widths hy, hz around c.
bool holds(const State::Box& b, const Vec3& c, double hy, double hz, int axis) {
  const double along = axis == 2 ? c.z : c.y, across = axis == 2 ? c.y : c.z;
  const double halfAlong = axis == 2 ? hz : hy, halfAcross = axis == 2 ? hy : hz;
  return along - halfAlong >= b.lo && along + halfAlong <= b.hi && across - halfAcross >= b.otherLo &&
         across + halfAcross <= b.otherHi;
}

// Whether a volume's bounding sphere (centre c, radius r), and its shape
// where its shape box stands for it, still lie inside its boxes, and its x
// interval inside its room. Every volume asks each pass.
inline bool insideBoxes(const State::Volume& sv, const State::Interval& x, const Vec3& c, double r, int axis) {
  if (!(sv.roomLo <= x.lo && x.hi <= sv.roomHi)) return false;
  double hy, hz;
  if (!boxHalfWidths(c, r, hy, hz) || !holds(sv.loose, c, hy, hz, axis)) return false;
  // A sphere's shape box is its bounding sphere's.
  if (sv.shapeBox == State::NO_SHAPE_BOX || (sv.shapeBox == State::SPHERE_BOX && sv.volume->shape == SHAPE_SPHERE))
    return true;
  return shapeHalfWidths(sv.volume, c, r, hy, hz) == sv.shapeBox && holds(sv.tight, c, hy, hz, axis);
}

// Whether two volumes' boxes meet: those of their bounding spheres, and
// those of their shapes where the shape test separates the two exactly.
bool boxesMeet(const State::Box& looseA, const State::Box& tightA, uint8_t kindA, const State::Box& looseB,
               const State::Box& tightB, uint8_t kindB) {
  if (!looseA.overlaps(looseB)) return false;
  // Between two spheres the shape boxes are the loose ones.
  const bool shapes = kindA != State::NO_SHAPE_BOX && kindB != State::NO_SHAPE_BOX && kindA != kindB;
  return !shapes || tightA.overlaps(tightB);
}

bool meets(const State::Volume& a, const State::Volume& b) {
  return boxesMeet(a.loose, a.tight, a.shapeBox, b.loose, b.tight, b.shapeBox);
}

// The place of the lowest set bit of a non-zero word.
int lowestBit(uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_ctzll(bits);
#else
  int i = 0;
  for (; !(bits & 1); bits >>= 1) ++i;
  return i;
#endif
}

// Calls visit(i) for each set bit i of `bits` from r0 up to r1 (not
// included), lowest first, a word at a time, until it answers false; false
// then.
template <class Visit>
bool forEachSetBit(const uint64_t* bits, size_t r0, size_t r1, Visit visit) {
  if (r0 >= r1) return true;
  const size_t w0 = r0 / 64, w1 = (r1 + 63) / 64;
  for (size_t w = w0; w < w1; ++w) {
    uint64_t word = bits[w];
    if (!word) continue;
    if (w == w0) word &= ~uint64_t{0} << (r0 % 64);
    if (w + 1 == w1 && r1 % 64) word &= (uint64_t{1} << (r1 % 64)) - 1;
    for (; word; word &= word - 1)
      if (!visit(w * 64 + static_cast<size_t>(lowestBit(word)))) return false;
  }
  return true;
}

void setBit(std::vector<uint64_t>& bits, size_t i) { bits[i / 64] |= uint64_t{1} << (i % 64); }
void clearBit(std::vector<uint64_t>& bits, size_t i) { bits[i / 64] &= ~(uint64_t{1} << (i % 64)); }
bool bitSet(const std::vector<uint64_t>& bits, size_t i) { return (bits[i / 64] >> (i % 64)) & 1; }

// The first rank whose box starts at or above `at` (after: above it).
int32_t rankFrom(const std::vector<State::Ranked>& by, double at, bool after) {
  auto it = after ? std::upper_bound(by.begin(), by.end(), at,
                                     [](double v, const State::Ranked& r) { return v < r.loose.lo; })
                  : std::lower_bound(by.begin(), by.end(), at,
                                     [](const State::Ranked& r, double v) { return r.loose.lo < v; });
  return static_cast<int32_t>(it - by.begin());
}

// A candidate as its slot, above, and its volume, so that ordering them
// reads no records; and a mark for one whose bounding sphere lay out of
// reach when it was found.
constexpr uint64_t kApartMark = uint64_t{1} << 31;
uint64_t candidate(int32_t slot, int32_t volume, bool apart) {
  return static_cast<uint64_t>(static_cast<uint32_t>(slot)) << 32 | static_cast<uint32_t>(volume) |
         (apart ? kApartMark : 0);
}
int32_t candidateVolume(uint64_t c) { return static_cast<int32_t>(static_cast<uint32_t>(c) & ~uint32_t{kApartMark}); }
int32_t candidateSlot(uint64_t c) { return static_cast<int32_t>(c >> 32); }
bool candidateApart(uint64_t c) { return (c & kApartMark) != 0; }

// The reach test of the pair rules on the pass's copies, as they compute
// it: the bounding spheres lie apart.
bool spheresApart(const State::Volume& a, const State::Volume& b) {
  const Vec3 between = b.position - a.position;
  const double reach = a.radius + b.radius;
  return lengthSquared3(between) > reach * reach;
}

class SweepPass {
 public:
  SweepPass(Scene& scene, CTRL_ScriptEngine* engine, State& state)
      : scene_(scene), engine_(engine), st_(state), callbacks_(scene.contactCallbacks) {}

  // Sizes, coordinates and the sort, with the pass's records; false (with
  // the entries not yet reordered) when the records cannot be had.
  bool prepare() {
    st_.lastPass = State::LastPass{};
    try {
      reserve();
    } catch (const std::bad_alloc&) {
      return false;
    }
    placeVolumes();
    if (!mapEntries()) return false;
    sortEntries();
    useIndex_ = worthIndexing();
    // Some passes with every volume inside its boxes: the scene is at rest,
    // or nearly. The volumes with new boxes go back to their ranks, and
    // then only volumes whose boxes meet another's take part, until one
    // leaves its boxes.
    const bool calm = st_.boxesKept && ++st_.keptFor >= kQuietPasses;
    if (!st_.boxesKept || (calm && st_.reboxedNow > 0)) {
      buildBoxes();
      st_.keptFor = 0;
    } else if (calm && !st_.activeKnown) {
      findActive();
    }
    // A volume open to the end of the pass meets every later entry.
    reduced_ = st_.activeKnown && !openToTheEnd_;
    emptyOpenList();
    st_.lastPass.swept = true;
    return true;
  }

  void run() {
    PtrArray<SweepEntry>& entries = scene_.sweepEntries;
    const int32_t known = static_cast<int32_t>(st_.entryRefs.size());
    for (int32_t i = 0; i < entries.count; ++i) {
      current_ = i;
      int32_t ai;
      bool begin;
      if (i < known) {
        // The entries reach the records in no order: ask for one ahead.
        if (i + kAhead < known) prefetchRead(&vol(st_.entryRefs[static_cast<size_t>(i + kAhead)].volume));
        const State::EntryRef ref = st_.entryRefs[static_cast<size_t>(i)];
        ai = ref.volume;
        begin = ref.begin != 0;
        // No other volume's boxes meet its own: all its pairs do nothing.
        if (reduced_ && !vol(ai).active) continue;
      } else {
        // Entries past the sorted ones were added by a callback.
        SweepEntry* e = entries[i];
        ai = adopt(static_cast<MDL_CollisionVolume*>(e->volume));
        begin = e->begin != 0;
        if (ai < 0) return handOver(i);
      }
      if (quiet() ? vol(ai).pendingDelete : vol(ai).volume->pendingDelete) continue;
      // A second opening would put a volume twice in the open list: the
      // plain sweep's list can hold it.
      if (begin && vol(ai).open) return handOver(i);
      meetOpenVolumes(ai);
      if (begin)
        openVolume(ai, i);
      else if (vol(ai).open)
        closeVolume(ai);
    }
    handOver(entries.count);
  }

 private:
  State::Volume& vol(int32_t k) { return st_.volumes[static_cast<size_t>(k)]; }
  State::Group& group(int32_t g) { return st_.groups[static_cast<size_t>(g)]; }

  // No callback has run in this pass: nothing has changed but what the
  // responses did, and the pass's own copies of the rules' inputs hold.
  bool quiet() const { return scene_.contactCallbacks == callbacks_; }

  void reserve() {
    const size_t n = static_cast<size_t>(scene_.collisionVolumes.count);
    const size_t m = static_cast<size_t>(scene_.sweepEntries.count);
    st_.volumes.resize(n);
    st_.intervals.resize(n);
    st_.bases.resize(n);
    st_.volumeList.reserve(n);
    st_.entryList.reserve(m);
    st_.entryRefs.reserve(m);
    st_.sortedRefs.resize(m);
    st_.keys.resize(m);
    st_.keyed.resize(m);
    st_.order.resize(m);
    st_.sortedEntries.resize(m);
    st_.equalNeighbours.resize((m + 63) / 64);
    st_.seenEqualNeighbours.reserve((m + 63) / 64);
    st_.seenOrder.reserve(m);
    st_.groups.reserve(n + 1);
    st_.runs.reserve(n);
    st_.byAxis.reserve(n);
    st_.extents.reserve(n);
    st_.openBits.reserve((n + 63) / 64);
    st_.activeBits.reserve((n + 63) / 64);
    st_.lateBits.reserve(n / 64 + 1);
    st_.lateHead.reserve(n + 1);
    st_.openEverywhere.reserve(n);
    st_.candidates.resize(n);  // one per open volume at most
    st_.openSlot.resize(n);
    st_.leaving.reserve(n);
    st_.events.reserve(2 * n);
    st_.partnerStart.reserve(n + 1);
    st_.partnerList.reserve(kPartnersPerVolume * n);
    st_.pairs.reserve(kPartnersPerVolume * n / 2);
  }

  // Sizes and x intervals of the scene's volumes, whether each is still
  // inside its boxes, and what the pair rules read of those that can take
  // part in the pass.
  void placeVolumes() {
    PtrArray<MDL_Object>& list = scene_.collisionVolumes;
    const size_t n = static_cast<size_t>(list.count);
    sameVolumes_ = st_.volumeList.size() == n &&
                   (n == 0 || std::memcmp(st_.volumeList.data(), list.data, n * sizeof(MDL_Object*)) == 0);
    if (!sameVolumes_) st_.boxesKept = false;
    axis_ = st_.axis == 2 ? 2 : 1;
    newGeneration();
    count_ = list.count;
    const bool kept = st_.boxesKept;
    // A few volumes out of their boxes get new ones; the index is placed
    // anew when many are, or one cannot.
    std::vector<int32_t>& leaving = st_.leaving;
    leaving.clear();
    const size_t fewLeaving = n / kReboxedShare;
    bool placeAnew = false;
    // While all stay inside, the volumes that meet no other are left alone.
    const bool fewer = st_.boxesKept && st_.activeKnown;
    for (int32_t k = 0; k < list.count; ++k) {
      MDL_CollisionVolume* v = static_cast<MDL_CollisionVolume*>(list[k]);
      // The volumes lie scattered in memory. These name the cache lines
      // that updateSize, getWorld and owningBody read of a volume, its
      // parent and its owning body as MDL_Object and its kinds are laid out
      // now: another layout only makes them miss.
      if (k + kAhead < list.count) {
        const MDL_CollisionVolume* next = static_cast<const MDL_CollisionVolume*>(list[k + kAhead]);
        prefetchRead(next);
        prefetchRead(&next->world);
        prefetchRead(&next->boundingRadius);
        next->prefetchOwner();
      }
      if (k + kAhead / 2 < list.count) {
        MDL_CollisionVolume* soon = static_cast<MDL_CollisionVolume*>(list[k + kAhead / 2]);
        // Its world is refreshed through its parent's.
        if (const MDL_Object* up = soon->parent()) {
          prefetchRead(up);
          prefetchRead(&up->world.basis.axis[1]);
          prefetchRead(&up->local.position);
          prefetchRead(&up->local.basis.axis[2]);
        }
        const MDL_RigidBody* body = soon->owningBody();
        if (body) {
          prefetchRead(body);  // its pendingDelete
          prefetchRead(&body->still);
        }
      }
      v->updateSize();
      State::Volume& r = vol(k);
      // Every owner now, in the list's order, rather than each at its
      // volume's first entry: until a callback runs, only a response to a
      // pair changes a body's flags, and the pair's volumes have been met
      // by then, so the records read the same either way.
      r.group = groupFor(v->owningBody());
      r.groupStamp = st_.generation;
      const double h = halfWidthAlongX(v);
      const Vec3& c = v->getWorld().position;
      State::Interval& x = st_.intervals[static_cast<size_t>(k)];
      x.lo = c.x - h;
      x.hi = c.x + h;
      v->sweepIndex = k;
      // A volume of no extent may see its end entry first and stay open
      // to the end of the pass.
      if (!(x.lo < x.hi)) openToTheEnd_ = true;
      if (kept && !placeAnew && !insideBoxes(r, x, c, v->boundingRadius, axis_)) {
        if (r.place == State::EVERYWHERE || leaving.size() == fewLeaving)
          placeAnew = true;
        else
          leaving.push_back(k);  // within the capacity reserved
      }
      if (!fewer || r.active) takePart(k, v);
    }
    // New boxes would change which volumes meet none: placed anew, the index
    // finds them again.
    if (placeAnew || static_cast<size_t>(st_.reboxedNow) + leaving.size() > fewLeaving ||
        (st_.activeKnown && !leaving.empty())) {
      st_.boxesKept = st_.activeKnown = false;
    } else if (!leaving.empty()) {
      for (int32_t k : leaving)
        if (!rebox(k)) st_.boxesKept = false;
      st_.activeKnown = false;
      st_.keptFor = 0;
    }
    if (fewer && !st_.activeKnown)
      for (int32_t k = 0; k < count_; ++k)
        if (!vol(k).active) takePart(k, static_cast<MDL_CollisionVolume*>(list[k]));
  }

  // A volume's record for a pass it takes part in: the rules' inputs as
  // they stand, and not yet open.
  void takePart(int32_t k, MDL_CollisionVolume* v) {
    State::Volume& r = vol(k);
    r.volume = v;
    const RigidTransform& w = v->getWorld();
    r.position = w.position;
    st_.bases[static_cast<size_t>(k)] = w.basis;
    r.radius = v->boundingRadius;
    r.shape = v->shape;
    r.layer = v->collisionLayer;
    r.mask = v->collisionMask;
    r.pendingDelete = v->pendingDelete;
    r.open = 0;
    r.prev = r.next = r.listAt = r.lateNext = -1;
  }

  // Each entry's volume and end, found again only when the lists changed
  // since the last pass; the entries get their coordinates.
  bool mapEntries() {
    PtrArray<SweepEntry>& entries = scene_.sweepEntries;
    PtrArray<MDL_Object>& list = scene_.collisionVolumes;
    const size_t m = static_cast<size_t>(entries.count), n = static_cast<size_t>(list.count);
    const bool same = sameVolumes_ && st_.entryList.size() == m && st_.entryRefs.size() == m &&
                      (m == 0 || std::memcmp(st_.entryList.data(), entries.data, m * sizeof(SweepEntry*)) == 0);
    entriesKnown_ = same;
    if (!same) {
      st_.entryRefs.clear();
      st_.entryList.clear();
      st_.volumeList.clear();
      for (size_t i = 0; i < m; ++i) {
        SweepEntry* e = entries.data[i];
        MDL_CollisionVolume* v = static_cast<MDL_CollisionVolume*>(e->volume);
        const int32_t k = v->sweepIndex;
        if (k < 0 || k >= count_ || vol(k).volume != v) return false;
        st_.entryRefs.push_back({k, e->begin});  // within the capacity reserved
      }
      st_.volumeList.assign(list.data, list.data + n);
    }
    const State::Interval* x = st_.intervals.data();
    for (size_t i = 0; i < m; ++i) {
      const State::EntryRef& ref = st_.entryRefs[i];
      const State::Interval& r = x[ref.volume];
      const double key = ref.begin ? r.lo : r.hi;
      st_.keys[i] = key;
      entries.data[i]->coordinate = key;
    }
    return true;
  }

  void sortEntries() {
    PtrArray<SweepEntry>& entries = scene_.sweepEntries;
    const int32_t m = entries.count;
    if (sortOrder(st_, m)) {
      for (int32_t j = 0; j < m; ++j) {
        const size_t from = static_cast<size_t>(st_.order[static_cast<size_t>(j)]);
        st_.sortedEntries[static_cast<size_t>(j)] = entries.data[from];
        st_.sortedRefs[static_cast<size_t>(j)] = st_.entryRefs[from];
      }
      std::memcpy(entries.data, st_.sortedEntries.data(), static_cast<size_t>(m) * sizeof(SweepEntry*));
      st_.entryRefs.swap(st_.sortedRefs);
      st_.sortedRefs.resize(static_cast<size_t>(m));
      entriesKnown_ = false;
    }
    if (!entriesKnown_) st_.entryList.assign(entries.data, entries.data + m);
  }

  // What the plain sweep would meet, counted on the sorted entries alone.
  bool worthIndexing() const {
    const size_t m = st_.entryRefs.size();
    if (m < 2 * static_cast<size_t>(kPruneFrom)) return false;
    int64_t open = 0, pairs = 0;
    for (const State::EntryRef& ref : st_.entryRefs) {
      pairs += open;
      if (ref.begin)
        ++open;
      else if (open > 0)
        --open;
    }
    return pairs > kPlainPairsPerVolume * static_cast<int64_t>(m / 2);
  }

  // ---- The index

  // Boxes for every volume and the index over them, kept while no volume
  // leaves its boxes.
  void buildBoxes() {
    for (int32_t k = 0; k < count_; ++k) {
      State::Volume& sv = vol(k);
      // rank 0 marks one that can be indexed, -1 one whose numbers are
      // unsafe to compare.
      sv.rank = placeBoxes(sv, st_.intervals[static_cast<size_t>(k)], sv.position, sv.radius, 1) ? 0 : -1;
    }
    chooseAxis();
    // The median width decides which volumes are too wide to index.
    st_.extents.clear();
    for (int32_t k = 0; k < count_; ++k)
      if (vol(k).rank == 0) st_.extents.push_back(vol(k).loose.hi - vol(k).loose.lo);
    double wide = 0.0;
    if (!st_.extents.empty()) {
      auto mid = st_.extents.begin() + static_cast<std::ptrdiff_t>(st_.extents.size() / 2);
      std::nth_element(st_.extents.begin(), mid, st_.extents.end());
      wide = *mid * kWideFactor;
    }
    double maxExtent = 0.0;
    for (int32_t k = 0; k < count_; ++k) {
      State::Volume& r = vol(k);
      const double extent = r.loose.hi - r.loose.lo;
      if (r.rank != 0 || extent > wide) {
        r.rank = -1;
        r.place = State::EVERYWHERE;
        continue;
      }
      r.place = State::AT_RANK;
      if (extent > maxExtent) maxExtent = extent;
    }
    orderByAxis();
    // A box overlapping this one starts at most the widest box before it,
    // and at the latest where this one ends: the ranks between, found by
    // walking both ends up the order once.
    const double reach = maxExtent * kReachMargin;
    st_.reach = reach;
    const int32_t m = static_cast<int32_t>(st_.byAxis.size());
    const State::Ranked* by = st_.byAxis.data();
    int32_t first = 0, end = 0;
    for (int32_t r = 0; r < m; ++r) {
      State::Volume& sv = vol(by[r].volume);
      sv.rank = r;
      while (by[first].loose.lo < sv.loose.lo - reach) ++first;
      if (end < r) end = r;
      while (end < m && !(by[end].loose.lo > sv.loose.lo + reach)) ++end;
      sv.from = first;
      sv.to = end;
    }
    st_.boxesKept = true;
    st_.activeKnown = false;
    st_.reboxedNow = 0;
    findPartners();
  }

  // Boxes are placed along y first; z is indexed instead when the volumes'
  // centres spread further along it, in units of the widest box.
  void chooseAxis() {
    double low[2] = {kHuge, kHuge}, high[2] = {-kHuge, -kHuge}, widest[2] = {0.0, 0.0};
    for (int32_t k = 0; k < count_; ++k) {
      const State::Volume& sv = vol(k);
      if (sv.rank != 0) continue;
      const double bounds[2][2] = {{sv.loose.lo, sv.loose.hi}, {sv.loose.otherLo, sv.loose.otherHi}};
      for (int j = 0; j < 2; ++j) {
        const double centre = (bounds[j][0] + bounds[j][1]) / 2, width = bounds[j][1] - bounds[j][0];
        low[j] = std::min(low[j], centre);
        high[j] = std::max(high[j], centre);
        widest[j] = std::max(widest[j], width);
      }
    }
    axis_ = 1;
    if (!((high[1] - low[1]) * widest[0] > (high[0] - low[0]) * widest[1])) return;
    axis_ = 2;
    for (int32_t k = 0; k < count_; ++k) {
      State::Volume& sv = vol(k);
      for (State::Box* b : {&sv.loose, &sv.tight}) {
        std::swap(b->lo, b->otherLo);
        std::swap(b->hi, b->otherHi);
      }
    }
  }

  // The indexed volumes ascending by box start. Boxes move little from pass
  // to pass, so the last pass's order, kept, needs only a few moves.
  void orderByAxis() {
    std::vector<State::Ranked>& by = st_.byAxis;
    const bool reuse = st_.axis == axis_ && st_.byAxisFor == count_;
    auto ranked = [this](int32_t k) {
      const State::Volume& sv = vol(k);
      return State::Ranked{sv.loose, sv.tight, k, sv.shapeBox};
    };
    size_t kept = 0;
    if (reuse) {
      // Last pass's order first, then the volumes indexed anew.
      for (size_t i = 0; i < by.size(); ++i) {
        const int32_t k = by[i].volume;
        State::Volume& sv = vol(k);
        if (sv.rank != 0) continue;
        sv.rank = 1;  // placed
        by[kept++] = ranked(k);
      }
    }
    by.resize(kept);
    for (int32_t k = 0; k < count_; ++k) {
      State::Volume& sv = vol(k);
      if (sv.rank == 0) by.push_back(ranked(k));  // within the capacity reserved
      if (sv.rank == 1) sv.rank = 0;
    }
    // Equal starts may come in any order: the queries find the same volumes.
    auto before = [](const State::Ranked& p, const State::Ranked& q) { return p.loose.lo < q.loose.lo; };
    if (!reuse || !insertionSortWithin(by, before)) std::sort(by.begin(), by.end(), before);
    st_.axis = axis_;
    st_.byAxisFor = count_;
  }

  // The openings and closings of the x intervals' rooms in order along x.
  // Touching rooms count as meeting: openings first. What the scans find
  // does not depend on the order of equal events, so the last scan's order,
  // with the rooms as they are now, needs only a few moves.
  std::vector<State::Event>& orderRooms() {
    std::vector<State::Event>& events = st_.events;
    auto before = [](const State::Event& p, const State::Event& q) {
      return p.at < q.at || (p.at == q.at && p.closes < q.closes);
    };
    bool sorted = false;
    if (events.size() == 2 * static_cast<size_t>(count_)) {  // two events for each volume
      for (State::Event& ev : events) {
        const State::Volume& r = vol(ev.volume);
        ev.at = ev.closes ? r.roomHi : r.roomLo;
      }
      sorted = insertionSortWithin(events, before);
    }
    if (!sorted) {
      events.clear();
      for (int32_t k = 0; k < count_; ++k) {
        const State::Volume& r = vol(k);
        events.push_back({r.roomLo, k, 0});  // within the capacity reserved
        events.push_back({r.roomHi, k, 1});
      }
      std::sort(events.begin(), events.end(), before);
    }
    return events;
  }

  // Which volumes' boxes meet another volume's, with x intervals widened by
  // the same room: a sweep along x over those intervals. The others can
  // meet nothing while all stay inside their boxes. Each query looks among
  // the open volumes not yet known to be active, and among the active ones
  // only until one meets it, so that many volumes in one place cost each
  // other nothing.
  void findActive() {
    std::vector<State::Event>& events = orderRooms();
    for (int32_t k = 0; k < count_; ++k) {
      State::Volume& r = vol(k);
      r.active = 0;
      r.open = 0;
    }
    std::vector<uint64_t>& waiting = st_.openBits;   // open, indexed, not yet active
    std::vector<uint64_t>& active = st_.activeBits;  // open, indexed, active
    waiting.assign((st_.byAxis.size() + 63) / 64, 0);
    active.assign(waiting.size(), 0);
    std::vector<int32_t>& always = st_.openEverywhere;  // open and never indexed; a volume's place here: its listAt
    always.clear();
    const State::Ranked* by = st_.byAxis.data();
    auto activate = [&](State::Volume& b) {
      if (b.active) return;
      b.active = 1;
      if (b.open && b.rank >= 0) {
        clearBit(waiting, static_cast<size_t>(b.rank));
        setBit(active, static_cast<size_t>(b.rank));
      }
    };
    // Calls meet(b) for the open volumes of `bits` in a's window, until it answers true.
    auto scan = [&](const State::Volume& a, const std::vector<uint64_t>& bits, auto meet) {
      const size_t r0 = a.rank >= 0 ? static_cast<size_t>(a.from) : 0;
      const size_t r1 = a.rank >= 0 ? static_cast<size_t>(a.to) : st_.byAxis.size();
      forEachSetBit(bits.data(), r0, r1, [&](size_t r) { return !meet(vol(by[r].volume)); });
    };
    for (const State::Event& ev : events) {
      State::Volume& a = vol(ev.volume);
      if (ev.closes) {
        if (!a.open) continue;
        a.open = 0;
        if (a.rank >= 0) {
          clearBit(waiting, static_cast<size_t>(a.rank));
          clearBit(active, static_cast<size_t>(a.rank));
        } else {
          dropListed(always, a.listAt);
        }
        continue;
      }
      // A volume never indexed meets every other.
      const bool everything = a.rank < 0;
      if (!always.empty()) {
        activate(a);
        for (int32_t j : always) activate(vol(j));
      }
      scan(a, waiting, [&](State::Volume& b) {
        if (everything || meets(a, b)) {
          activate(b);
          activate(a);
        }
        return false;
      });
      if (!a.active)
        scan(a, active, [&](State::Volume& b) { return (everything || meets(a, b)) && (activate(a), true); });
      a.open = 1;
      if (a.rank >= 0) {
        setBit(a.active ? active : waiting, static_cast<size_t>(a.rank));
      } else {
        a.listAt = static_cast<int32_t>(always.size());
        always.push_back(ev.volume);
      }
    }
    for (int32_t k = 0; k < count_; ++k) {
      vol(k).open = 0;
      vol(k).listAt = -1;
    }
    always.clear();
    st_.activeKnown = true;
  }

  // Leaves the active volumes' sweep for the whole one, in the middle of
  // the current entry: the open list becomes what the whole sweep would
  // hold there, as the entries before would have left it.
  void takeEveryVolume() {
    reduced_ = false;
    for (int32_t k = 0; k < count_; ++k) {
      State::Volume& r = vol(k);
      // Nothing has moved it but the responses, which its position followed:
      // as it stands, it is as the pass found it.
      if (!r.active) takePart(k, r.volume);
      r.open = 0;
      r.prev = r.next = r.listAt = r.lateNext = -1;
    }
    newGeneration();
    emptyOpenList();
    const int32_t upTo = std::min(current_, static_cast<int32_t>(st_.entryRefs.size()));
    for (int32_t i = 0; i < upTo; ++i) {
      const State::EntryRef ref = st_.entryRefs[static_cast<size_t>(i)];
      State::Volume& r = vol(ref.volume);
      // A volume deleted by now does nothing whether or not it is listed.
      if (r.volume->pendingDelete) continue;
      if (ref.begin && !r.open) {
        openVolume(ref.volume, i);
      } else if (!ref.begin && r.open) {
        closeVolume(ref.volume);
      }
    }
  }

  // Whether volume k as it stands lies inside its boxes. Its x interval is
  // its entries' and stays for the pass.
  bool insideOwnBoxes(int32_t k) const {
    const State::Volume& sv = st_.volumes[static_cast<size_t>(k)];
    return insideBoxes(sv, st_.intervals[static_cast<size_t>(k)], sv.volume->getWorld().position,
                       sv.volume->boundingRadius, axis_);
  }

  // Volume j left its boxes: new ones where it stands, or none (a candidate
  // for every pair) where they would be wider than the queries allow;
  // false then.
  bool rebox(int32_t j) {
    State::Volume& r = vol(j);
    const bool open = r.open;
    if (open) leaveQueries(j);
    if (r.place == State::AT_RANK) ++st_.reboxedNow;
    MDL_CollisionVolume* v = r.volume;
    const bool fits = placeBoxes(r, st_.intervals[static_cast<size_t>(j)], v->getWorld().position,
                                 v->boundingRadius, axis_) &&
                      (r.loose.hi - r.loose.lo) * kLateWidthMargin <= st_.reach;
    if (fits) {
      r.place = State::REBOXED;
      r.from = rankFrom(st_.byAxis, r.loose.lo - st_.reach, false);
      r.to = rankFrom(st_.byAxis, r.loose.lo + st_.reach, true);
    } else {
      r.place = State::EVERYWHERE;
    }
    if (open) joinQueries(j);
    return fits;
  }

  int32_t indexOf(const MDL_CollisionVolume* v) {
    const int32_t i = v->sweepIndex;
    return i >= 0 && i < count_ && vol(i).volume == v ? i : -1;
  }

  // ---- Owning bodies

  // Forgets every body found so far: they are looked up again on first use.
  void newGeneration() {
    ++st_.generation;
    st_.groups.clear();
    st_.groups.push_back({nullptr, 0, 0, 1});  // no body
  }

  int32_t groupOf(int32_t k) {
    State::Volume& r = vol(k);
    if (r.groupStamp != st_.generation) {
      r.group = groupFor(r.volume->owningBody());
      r.groupStamp = st_.generation;
    }
    return r.group;
  }

  int32_t groupFor(MDL_RigidBody* body) {
    if (!body) return 0;
    const int32_t g = body->sweepGroup;
    if (g > 0 && static_cast<size_t>(g) < st_.groups.size() && group(g).body == body) return g;
    // At most one new body per volume in a generation: within the capacity reserved.
    body->sweepGroup = static_cast<int32_t>(st_.groups.size());
    // Only for speed, filled in where it lies: a record built on the stack
    // and copied whole made the copy load the parts just stored, which the
    // processor cannot hand over from its store buffer at once. The record
    // is the same either way.
    State::Group& made = appendRecord(st_.groups);
    made.body = body;
    made.pendingDelete = body->pendingDelete;
    made.still = body->still;
    return body->sweepGroup;
  }

  // A callback changed the object tree (or may have): owners are found
  // again and the runs rebuilt.
  void regroup() {
    newGeneration();
    st_.runs.clear();
    st_.tailRun = -1;
    for (int32_t k = st_.openHead; k >= 0; k = vol(k).next) joinRuns(k);
  }

  // ---- The open list, in opening order, in runs of one body

  // An empty open list, with nothing open for the queries to find.
  void emptyOpenList() {
    st_.openHead = st_.openTail = -1;
    st_.openCount = st_.openLate = 0;
    st_.runs.clear();
    st_.tailRun = -1;
    // Within the capacity reserved.
    const size_t ranks = st_.byAxis.size();
    st_.openBits.assign((ranks + 63) / 64, 0);
    st_.lateBits.assign(ranks / 64 + 1, 0);  // a list for each place among the ranks, ranks + 1
    st_.lateHead.assign(ranks + 1, -1);
    st_.openEverywhere.clear();
    std::fill(st_.openSlot.begin(), st_.openSlot.end(), -1);
  }

  int32_t runOf(int32_t k) {
    int32_t r = vol(k).run;
    std::vector<State::Run>& runs = st_.runs;
    while (runs[static_cast<size_t>(r)].parent != r) {
      const int32_t up = runs[static_cast<size_t>(runs[static_cast<size_t>(r)].parent)].parent;
      runs[static_cast<size_t>(r)].parent = up;
      r = up;
    }
    vol(k).run = r;
    return r;
  }

  // Puts the list's last volume k into the last run, or a new one.
  void joinRuns(int32_t k) {
    const int32_t g = groupOf(k);
    ++group(g).open;
    std::vector<State::Run>& runs = st_.runs;
    int32_t& tail = st_.tailRun;
    if (tail >= 0 && runs[static_cast<size_t>(tail)].group == g) {
      State::Run& r = runs[static_cast<size_t>(tail)];
      r.last = k;
      ++r.count;
      vol(k).run = tail;
      return;
    }
    const int32_t id = static_cast<int32_t>(runs.size());
    // At most one run per volume: within the capacity reserved. Filled in
    // where it lies, as groupFor's record, for speed alone.
    State::Run& made = appendRecord(runs);
    made.group = g;
    made.first = made.last = k;
    made.count = 1;
    made.prev = tail;
    made.next = -1;
    made.parent = id;
    if (tail >= 0) runs[static_cast<size_t>(tail)].next = id;
    tail = id;
    vol(k).run = id;
  }

  // Takes volume k (still linked) out of its run; two runs of one body
  // that meet once the run between them is gone become one.
  void leaveRuns(int32_t k) {
    std::vector<State::Run>& runs = st_.runs;
    const int32_t id = runOf(k);
    State::Run& r = runs[static_cast<size_t>(id)];
    --group(r.group).open;
    if (--r.count > 0) {
      if (r.first == k) r.first = vol(k).next;
      if (r.last == k) r.last = vol(k).prev;
      return;
    }
    int32_t& tail = st_.tailRun;
    const int32_t before = r.prev, after = r.next;
    if (before >= 0) runs[static_cast<size_t>(before)].next = after;
    if (after >= 0) runs[static_cast<size_t>(after)].prev = before;
    if (tail == id) tail = before;
    if (before < 0 || after < 0 || runs[static_cast<size_t>(before)].group != runs[static_cast<size_t>(after)].group)
      return;
    State::Run& into = runs[static_cast<size_t>(before)];
    State::Run& from = runs[static_cast<size_t>(after)];
    into.last = from.last;
    into.count += from.count;
    into.next = from.next;
    if (from.next >= 0) runs[static_cast<size_t>(from.next)].prev = before;
    if (tail == after) tail = before;
    from.parent = before;
  }

  // Opens volume j at entry `slot`: the slots of the open list grow along
  // it, and a volume opened again after the list was rebuilt keeps its own.
  void openVolume(int32_t j, int32_t slot) {
    State::Volume& sv = vol(j);
    sv.open = 1;
    sv.slot = slot;
    st_.openSlot[static_cast<size_t>(j)] = slot;
    sv.prev = st_.openTail;
    sv.next = -1;
    if (st_.openTail >= 0)
      vol(st_.openTail).next = j;
    else
      st_.openHead = j;
    st_.openTail = j;
    ++st_.openCount;
    joinRuns(j);
    joinQueries(j);
  }

  void closeVolume(int32_t j) {
    leaveRuns(j);
    State::Volume& sv = vol(j);
    sv.open = 0;
    st_.openSlot[static_cast<size_t>(j)] = -1;
    if (sv.prev >= 0)
      vol(sv.prev).next = sv.next;
    else
      st_.openHead = sv.next;
    if (sv.next >= 0)
      vol(sv.next).prev = sv.prev;
    else
      st_.openTail = sv.prev;
    --st_.openCount;
    leaveQueries(j);
  }

  // Takes the volume at place `at` out of a list of volumes that know their
  // places (listAt), the last one moving into its place.
  void dropListed(std::vector<int32_t>& list, int32_t at) {
    const int32_t last = list.back();
    list[static_cast<size_t>(at)] = last;
    vol(last).listAt = at;
    list.pop_back();
  }

  // Puts open volume j where the queries find it: its bit at its rank, the
  // late list of the place its new box starts at, or the list of those
  // met everywhere.
  void joinQueries(int32_t j) {
    State::Volume& sv = vol(j);
    if (sv.place == State::AT_RANK) {
      setBit(st_.openBits, static_cast<size_t>(sv.rank));
    } else if (sv.place == State::REBOXED) {
      const int32_t p = rankFrom(st_.byAxis, sv.loose.lo, false);
      int32_t& head = st_.lateHead[static_cast<size_t>(p)];
      sv.listAt = p;
      sv.lateNext = head;
      head = j;
      setBit(st_.lateBits, static_cast<size_t>(p));
      ++st_.openLate;
    } else {
      sv.listAt = static_cast<int32_t>(st_.openEverywhere.size());
      st_.openEverywhere.push_back(j);  // within the capacity reserved
    }
  }

  void leaveQueries(int32_t j) {
    State::Volume& sv = vol(j);
    if (sv.place == State::AT_RANK) {
      clearBit(st_.openBits, static_cast<size_t>(sv.rank));
    } else if (sv.place == State::REBOXED) {
      // A late list holds the few volumes whose new boxes start between two
      // neighbouring ranks.
      const size_t p = static_cast<size_t>(sv.listAt);
      int32_t* link = &st_.lateHead[p];
      while (*link != j) link = &vol(*link).lateNext;
      *link = sv.lateNext;
      if (st_.lateHead[p] < 0) clearBit(st_.lateBits, p);
      --st_.openLate;
    } else {
      dropListed(st_.openEverywhere, sv.listAt);
    }
    sv.listAt = sv.lateNext = -1;
  }

  // A volume whose entries a callback added: a record of its own, never
  // indexed. -1 when there is no memory for it.
  int32_t adopt(MDL_CollisionVolume* a) {
    const int32_t known = indexOf(a);
    if (known >= 0) return known;
    try {
      const size_t n = st_.volumes.size() + 1;
      st_.volumes.emplace_back();
      st_.intervals.emplace_back();
      st_.bases.emplace_back();
      st_.groups.reserve(n + 1);
      st_.runs.reserve(std::max(n, st_.runs.size() + 1));
      st_.openEverywhere.reserve(n);
      st_.candidates.resize(n);
      st_.openSlot.resize(n, -1);
    } catch (const std::bad_alloc&) {
      return -1;
    }
    const int32_t k = count_++;
    State::Volume& r = vol(k);
    r = State::Volume{};
    r.volume = a;
    r.prev = r.next = r.listAt = r.lateNext = -1;
    r.rank = -1;
    r.place = State::EVERYWHERE;
    r.groupStamp = st_.generation - 1;
    a->sweepIndex = k;
    return k;
  }

  // ---- Meeting the open volumes

  // Every pair of entry volume ai with an open volume, in the open list's
  // order, but for those that surely do nothing.
  void meetOpenVolumes(int32_t ai) {
    // The open volumes opened after this entry are still to be met.
    int32_t after = -1;
    for (;;) {
      const int32_t others = st_.openCount - group(groupOf(ai)).open;
      if (others == 0) return;  // all open volumes are of its own body
      if (!useIndex_) return walkFrom(ai, after);
      if (!trusted_) {
        ++st_.fallbacks.walksAfterCallbacks;
        return walkFrom(ai, after);
      }
      if (vol(ai).place == State::EVERYWHERE) {
        ++st_.fallbacks.walksWithoutBoxes;
        return walkFrom(ai, after);
      }
      if (st_.partnersKnown && vol(ai).place == State::AT_RANK) {
        takePartners(ai, after);
      } else if (!gatherCandidates(ai, others, after)) {
        ++st_.fallbacks.cheaperWalks;
        return walkFrom(ai, after);
      }
      const uint64_t* found = st_.candidates.data();
      // Until something moves or a callback runs, a pair found apart would
      // be skipped by the reach test in its visit: it is passed over.
      const uint64_t epoch = scene_.placementEpoch;
      size_t n = 0;
      for (; n < found_; ++n) {
        if (candidateApart(found[n]) && scene_.placementEpoch == epoch && quiet()) continue;
        if (n + 2 < found_) prefetchRead(&vol(candidateVolume(found[n + 2])));
        if (!visit(ai, candidateVolume(found[n]))) break;
      }
      if (n == found_) return;
      // A volume left its boxes, or a callback moved something: the rest of
      // this entry's pairs are looked for again.
      after = candidateSlot(found[n]);
    }
  }

  // The open volumes opened after entry `after`, in the list's order,
  // stepping over the runs of ai's own body.
  void walkFrom(int32_t ai, int32_t after) {
    int32_t k = firstOpenAfter(after);
    while (k >= 0) {
      const State::Run& r = st_.runs[static_cast<size_t>(runOf(k))];
      if (r.group == groupOf(ai)) {
        k = vol(r.last).next;
        continue;
      }
      const int32_t slot = vol(k).slot;
      // Where a callback's changes rebuilt the list without it, the walk
      // goes on after its place.
      k = visit(ai, k) || vol(k).open ? vol(k).next : firstOpenAfter(slot);
    }
  }

  int32_t firstOpenAfter(int32_t slot) {
    int32_t k = st_.openHead;
    while (k >= 0 && vol(k).slot <= slot) k = vol(k).next;
    return k;
  }

  // The open volumes of other bodies opened after entry `after` that may
  // reach volume ai, in opening order (candidates, found_ of them); false
  // when walking the open list costs less. Every open volume is in one
  // place for the queries, so there are no more of them than volumes.
  bool gatherCandidates(int32_t ai, int32_t others, int32_t after) {
    const State::Volume& a = vol(ai);
    const int32_t own = a.group;
    uint64_t* found = st_.candidates.data();
    size_t count = 0;
    // Many open volumes of its own body in reach: walking steps over them
    // at once.
    int64_t ownLeft = kBitsPerVisit * others + 64;
    const bool copies = quiet();
    const State::Ranked* by = st_.byAxis.data();
    if (!forEachSetBit(st_.openBits.data(), static_cast<size_t>(a.from), static_cast<size_t>(a.to), [&](size_t r) {
          const State::Ranked& rb = by[r];
          if (!boxesMeet(a.loose, a.tight, a.shapeBox, rb.loose, rb.tight, rb.shapeBox)) return true;
          const State::Volume& b = vol(rb.volume);
          if (b.group == own) return --ownLeft >= 0;
          if (b.slot > after) found[count++] = candidate(b.slot, rb.volume, copies && spheresApart(a, b));
          return true;
        }))
      return false;
    found_ = takeUnranked(a, after, found, count);
    if (found_ * 2 > static_cast<size_t>(others)) return false;
    sortCandidates();
    return true;
  }

  // ---- Partners

  // Each indexed volume's partners, for the boxes just placed: a sweep
  // along x over the rooms of the x intervals, each opening querying the
  // index for the open ones whose boxes meet its own. None are known when
  // there would be too many to list. The same sweep finds the volumes that
  // meet no other (a volume never indexed meets every other), left out
  // while the boxes stay where enough of them are.
  void findPartners() {
    st_.partnersKnown = false;
    if (!useIndex_) return;
    std::vector<State::Event>& events = orderRooms();
    std::vector<uint64_t>& open = st_.openBits;  // open and indexed, by rank
    open.assign((st_.byAxis.size() + 63) / 64, 0);
    std::vector<int32_t>& always = st_.openEverywhere;  // open and never indexed; a volume's place here: its listAt
    always.clear();
    int32_t opened = 0;
    for (int32_t k = 0; k < count_; ++k) vol(k).active = 0;
    std::vector<State::Pair>& pairs = st_.pairs;
    pairs.clear();
    const size_t most = pairs.capacity();
    const State::Ranked* by = st_.byAxis.data();
    for (const State::Event& ev : events) {
      State::Volume& a = vol(ev.volume);
      if (ev.closes) {
        --opened;
        if (a.rank >= 0) {
          clearBit(open, static_cast<size_t>(a.rank));
        } else {
          dropListed(always, a.listAt);
        }
        continue;
      }
      if (!always.empty()) {
        a.active = 1;
        for (int32_t j : always) vol(j).active = 1;
      }
      if (a.rank < 0) {  // met everywhere, never a partner
        if (opened > 0) {
          a.active = 1;
          forEachSetBit(open.data(), 0, st_.byAxis.size(), [&](size_t r) { return vol(by[r].volume).active = 1; });
        }
        a.listAt = static_cast<int32_t>(always.size());
        always.push_back(ev.volume);  // within the capacity reserved
        ++opened;
        continue;
      }
      const bool room = forEachSetBit(open.data(), static_cast<size_t>(a.from), static_cast<size_t>(a.to), [&](size_t r) {
        const int32_t b = by[r].volume;
        if (!meets(a, vol(b))) return true;
        if (pairs.size() == most) return false;
        pairs.push_back({ev.volume, b});  // within the capacity reserved
        a.active = vol(b).active = 1;
        return true;
      });
      if (!room) return;
      setBit(open, static_cast<size_t>(a.rank));
      ++opened;
    }
    int32_t leftOut = 0;
    for (int32_t k = 0; k < count_; ++k) leftOut += vol(k).active ? 0 : 1;
    st_.activeKnown = leftOut * kLeftOutShare >= count_;
    // Listed by volume, both ways.
    std::vector<int32_t>& start = st_.partnerStart;
    std::vector<int32_t>& list = st_.partnerList;
    start.assign(static_cast<size_t>(count_) + 1, 0);
    for (const State::Pair& p : pairs) {
      ++start[static_cast<size_t>(p.a) + 1];
      ++start[static_cast<size_t>(p.b) + 1];
    }
    for (size_t k = 0; k < static_cast<size_t>(count_); ++k) start[k + 1] += start[k];
    list.resize(2 * pairs.size());  // within the capacity reserved
    for (const State::Pair& p : pairs) {
      list[static_cast<size_t>(start[static_cast<size_t>(p.a)]++)] = p.b;
      list[static_cast<size_t>(start[static_cast<size_t>(p.b)]++)] = p.a;
    }
    for (size_t k = static_cast<size_t>(count_); k > 0; --k) start[k] = start[k - 1];
    start[0] = 0;
    st_.partnersKnown = true;
  }

  // Open volume ai's partners that are still at their ranks, open and of
  // other bodies, opened after entry `after`; with the open volumes in the
  // late lists whose boxes meet its own and those met everywhere: what
  // gatherCandidates finds, without reading the index.
  void takePartners(int32_t ai, int32_t after) {
    const State::Volume& a = vol(ai);
    uint64_t* found = st_.candidates.data();
    size_t count = 0;
    const bool copies = quiet();
    const int32_t* list = st_.partnerList.data();
    const int32_t* openSlot = st_.openSlot.data();
    const int32_t end = st_.partnerStart[static_cast<size_t>(ai) + 1];
    for (int32_t p = st_.partnerStart[static_cast<size_t>(ai)]; p < end; ++p) {
      // Most partners are not open: their records are read only when they are.
      if (openSlot[list[p]] <= after) continue;
      const State::Volume& b = vol(list[p]);
      if (b.place == State::AT_RANK && b.group != a.group)
        found[count++] = candidate(b.slot, list[p], copies && spheresApart(a, b));
    }
    count = takeUnranked(a, after, found, count);
    found_ = count;
    sortCandidates();
  }

  // The open volumes not at their ranks: those in the late lists whose boxes
  // meet a's and those met everywhere, of other bodies and opened after
  // entry `after`, added to found (count of them so far).
  size_t takeUnranked(const State::Volume& a, int32_t after, uint64_t* found, size_t count) {
    const bool copies = quiet();
    if (st_.openLate > 0) {
      // A late box meeting a's starts where a's window covers, or just above
      // its last rank.
      forEachSetBit(st_.lateBits.data(), static_cast<size_t>(a.from), static_cast<size_t>(a.to) + 1, [&](size_t p) {
        for (int32_t j = st_.lateHead[p]; j >= 0; j = vol(j).lateNext) {
          const State::Volume& b = vol(j);
          if (b.group != a.group && b.slot > after && meets(a, b))
            found[count++] = candidate(b.slot, j, copies && spheresApart(a, b));
        }
        return true;
      });
    }
    for (int32_t j : st_.openEverywhere) {
      const State::Volume& b = vol(j);
      if (b.group != a.group && b.slot > after) found[count++] = candidate(b.slot, j, false);
    }
    return count;
  }

  // The candidates by opening order; no two open volumes share a slot.
  // Mostly a few.
  void sortCandidates() {
    uint64_t* found = st_.candidates.data();
    if (found_ > 16) {
      std::sort(found, found + found_);
      return;
    }
    for (size_t i = 1; i < found_; ++i)
      for (size_t j = i; j > 0 && found[j] < found[j - 1]; --j) std::swap(found[j], found[j - 1]);
  }

  // The rules of a pair read from the pass's copies: true when the pair
  // surely does nothing, false when it goes on to the shape test.
  bool quietlySkipped(const State::Volume& a, const State::Volume& b) {
    if (b.pendingDelete) return true;
    if (!(a.layer & b.mask) && !(a.mask & b.layer)) return true;
    if (a.volume == b.volume) return true;
    if (spheresApart(a, b)) return true;
    const State::Group& ga = group(a.group);
    const State::Group& gb = group(b.group);
    return ga.pendingDelete || gb.pendingDelete || a.group == b.group || (ga.still && gb.still);
  }

  // Whether the shape test surely finds no contact, read from the pass's
  // copies: a sphere against a box with square corners. The test itself
  // would read both volumes' placements, far apart in memory.
  bool shapesApart(int32_t ai, int32_t bi) {
    const State::Volume& a = vol(ai);
    const State::Volume& b = vol(bi);
    if (a.shape == SHAPE_SPHERE && b.shape == SHAPE_BOX)
      std::swap(ai, bi);
    else if (!(a.shape == SHAPE_BOX && b.shape == SHAPE_SPHERE))
      return false;
    const State::Volume& box = vol(ai);
    const State::Volume& sphere = vol(bi);
    const Matrix3& sphereBasis = st_.bases[static_cast<size_t>(bi)];
    return sphereApartFromSquareBox(sphere.position - box.position, st_.bases[static_cast<size_t>(ai)],
                                    lengthSquared3(sphereBasis.X()));
  }

  // One pair; false when a volume left its boxes or a callback moved
  // anything.
  bool visit(int32_t ai, int32_t bi) {
    ++st_.pairsMet;
    const uint64_t epoch = scene_.placementEpoch;
    const uint64_t scripted = scene_.placementChangesInCallbacks;
    MDL_RigidBody* bodies[2] = {nullptr, nullptr};
    if (quiet()) {
      const State::Volume& a = vol(ai);
      const State::Volume& b = vol(bi);
      if (quietlySkipped(a, b) || shapesApart(ai, bi)) return true;
      bodies[0] = group(a.group).body;
      bodies[1] = group(b.group).body;
      collideAdmittedPair(&scene_, engine_, a.volume, bodies[0], b.volume, bodies[1]);
    } else {
      collideSweepPair(&scene_, engine_, vol(ai).volume, vol(bi).volume, bodies);
    }
    if (scene_.placementEpoch == epoch) return true;
    if (scene_.placementChangesInCallbacks != scripted) {
      // It may have relinked objects, too: owners are looked up again,
      // and nothing is skipped by place any more.
      trusted_ = false;
      if (reduced_)
        takeEveryVolume();
      else
        regroup();
      return false;
    }
    const bool quietStill = quiet();
    if (!quietStill && !useIndex_ && !reduced_) {
      followedAll_ = false;
      return true;  // nothing to follow
    }
    bool kept = true;
    for (MDL_RigidBody* body : bodies) {
      if (!body) continue;
      if (quietStill) {
        // A response woke it, perhaps, and moved its volumes.
        const int32_t g = body->sweepGroup;
        if (g > 0 && static_cast<size_t>(g) < st_.groups.size() && group(g).body == body) group(g).still = body->still;
      }
      body->forEachDescendant([this, &kept, quietStill](MDL_Object* o) { kept = followMove(o, quietStill) && kept; });
    }
    // A volume out of its boxes may meet any other from now on.
    if (!kept && reduced_) takeEveryVolume();
    return kept;
  }

  // After a move: the copy of a volume's position follows, and a volume
  // outside its boxes gets new ones. False when this one just left its
  // boxes.
  bool followMove(MDL_Object* o, bool copies) {
    if (o->type != OBJECT_COLLISION_VOLUME) return true;
    MDL_CollisionVolume* v = static_cast<MDL_CollisionVolume*>(o);
    const int32_t j = indexOf(v);
    if (j < 0) return true;
    State::Volume& r = vol(j);
    if (copies) {
      const RigidTransform& w = v->getWorld();
      r.position = w.position;
      st_.bases[static_cast<size_t>(j)] = w.basis;
    }
    if (r.place == State::EVERYWHERE || insideOwnBoxes(j)) return true;
    ++st_.reboxed;
    reboxed_ = true;
    if (!rebox(j)) ++st_.fallbacks.boxesLost;
    return false;
  }

  // The open list as the plain sweep keeps it, for it to go on from entry
  // i (the end: what the pass leaves open).
  void handOver(int32_t i) {
    if (reduced_ && i < static_cast<int32_t>(st_.entryRefs.size())) takeEveryVolume();
    scene_.sweepOpen.resize(0);
    for (int32_t k = st_.openHead; k >= 0; k = vol(k).next) scene_.sweepOpen.append(vol(k).volume);
    State::LastPass& last = st_.lastPass;
    if (i < scene_.sweepEntries.count) {
      ++st_.fallbacks.handOvers;
      last.handedOverAt = i;
    }
    // New boxes meet others than the old: which volumes meet none is known
    // no more.
    if (reboxed_) {
      st_.activeKnown = false;
      st_.keptFor = 0;
    }
    last.followed = trusted_ && followedAll_ && i == scene_.sweepEntries.count;
    last.reduced = reduced_;
    plainSweepFrom(scene_, engine_, i);
    last.quiet = quiet();
  }

  Scene& scene_;
  CTRL_ScriptEngine* engine_;
  State& st_;
  const uint64_t callbacks_;   // the scene's count of contact callbacks when the pass began
  int32_t count_ = 0;          // volumes with a record
  bool sameVolumes_ = false;   // the scene's volumes are those of the last pass
  bool entriesKnown_ = false;  // and its entries those the last pass left, in that order
  bool useIndex_ = false;      // candidates from the index rather than the open list
  bool reduced_ = false;       // only the active volumes take part
  bool openToTheEnd_ = false;  // some volume may stay open to the end of the pass
  int32_t current_ = 0;        // the entry being met
  bool trusted_ = true;        // no callback has moved anything
  bool followedAll_ = true;    // every response's moves were followed
  bool reboxed_ = false;       // some volume has new boxes
  int axis_ = 1;               // the indexed axis: 1 y, 2 z
  size_t found_ = 0;           // candidates gathered for the current entry
};

}  // namespace

void ContactSweepState::validate(Scene& scene) const {
  const State& st = *this;
  if (!st.lastPass.swept) return;  // swept plainly: nothing of this pass kept
  // The volumes and entries as the pass found them, and those a callback
  // added since.
  const PtrArray<MDL_Object>& list = scene.collisionVolumes;
  const size_t n = st.volumeList.size(), count = st.volumes.size();
  VS_ASSERT(n <= static_cast<size_t>(list.count) && n <= count && st.intervals.size() == count &&
            st.bases.size() == count);
  for (size_t k = 0; k < n; ++k) VS_ASSERT(st.volumeList[k] == list[static_cast<int32_t>(k)]);
  for (size_t k = 0; k < count; ++k) {
    const Volume& r = st.volumes[k];
    VS_ASSERT(k >= n || r.volume == st.volumeList[k]);
    VS_ASSERT(r.volume && r.volume->sweepIndex == static_cast<int32_t>(k));
  }
  auto same = [](const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; };
  const size_t m = st.entryList.size();
  VS_ASSERT(st.entryRefs.size() == m && m <= static_cast<size_t>(scene.sweepEntries.count));
  std::vector<uint8_t> ends(n, 0);
  for (size_t i = 0; i < m; ++i) {
    const SweepEntry* e = st.entryList[i];
    const EntryRef& ref = st.entryRefs[i];
    VS_ASSERT(scene.sweepEntries[static_cast<int32_t>(i)] == e);
    VS_ASSERT(ref.volume >= 0 && static_cast<size_t>(ref.volume) < n);
    VS_ASSERT(st.volumes[static_cast<size_t>(ref.volume)].volume == e->volume && ref.begin == e->begin);
    uint8_t& seen = ends[static_cast<size_t>(ref.volume)];
    VS_ASSERT(!(seen & (ref.begin ? 1 : 2)));
    seen |= ref.begin ? 1 : 2;
    // Each entry's coordinate is its volume's interval end, in sorted order.
    const Interval& x = st.intervals[static_cast<size_t>(ref.volume)];
    VS_ASSERT(same(&e->coordinate, ref.begin ? &x.lo : &x.hi, sizeof(double)));
    VS_ASSERT(i == 0 || !(st.entryList[i - 1]->coordinate > e->coordinate));
  }
  for (uint8_t seen : ends) VS_ASSERT(seen == 3);

  // The order kept for an input in order with equal neighbours is the
  // system sort's for that pattern.
  if (!st.seenOrder.empty()) {
    const size_t s = st.seenOrder.size();
    VS_ASSERT(st.seenEqualNeighbours.size() == (s + 63) / 64);
    std::vector<Keyed> pattern(s);
    double key = 0.0;
    for (size_t i = 0; i < s; ++i) {
      if (i > 0 && !bitSet(st.seenEqualNeighbours, i - 1)) key += 1.0;
      pattern[i] = {key, static_cast<int32_t>(i)};
    }
    qsortBMWith(reinterpret_cast<char*>(pattern.data()), s, KeyedElements());
    for (size_t i = 0; i < s; ++i) VS_ASSERT(st.seenOrder[i] == pattern[i].at);
  }

  // The index: every indexed volume at its rank, in order by box start;
  // each query's window the ranks whose boxes start within reach; new boxes
  // no wider than the queries allow.
  const size_t ranks = st.byAxis.size();
  VS_ASSERT(st.axis == 1 || st.axis == 2 || ranks == 0);
  const int axis = st.axis == 2 ? 2 : 1;
  for (size_t r = 0; r < ranks; ++r) {
    const Ranked& b = st.byAxis[r];
    VS_ASSERT(b.volume >= 0 && static_cast<size_t>(b.volume) < count);
    const Volume& v = st.volumes[static_cast<size_t>(b.volume)];
    VS_ASSERT(v.rank == static_cast<int32_t>(r));
    VS_ASSERT(r == 0 || st.byAxis[r - 1].loose.lo <= b.loose.lo);
    VS_ASSERT((b.loose.hi - b.loose.lo) * kReachMargin <= st.reach);
    if (v.place == AT_RANK)
      VS_ASSERT(same(&b.loose, &v.loose, sizeof(Box)) && b.shapeBox == v.shapeBox &&
                (b.shapeBox == NO_SHAPE_BOX || same(&b.tight, &v.tight, sizeof(Box))));
  }
  for (size_t k = 0; k < count; ++k) {
    const Volume& v = st.volumes[k];
    VS_ASSERT(v.rank >= -1 && v.rank < static_cast<int32_t>(ranks));
    VS_ASSERT(v.place <= EVERYWHERE && (v.rank >= 0 || v.place == EVERYWHERE));
    if (v.place == EVERYWHERE) continue;
    if (v.place == REBOXED) VS_ASSERT((v.loose.hi - v.loose.lo) * kLateWidthMargin <= st.reach);
    const size_t from = static_cast<size_t>(v.from), to = static_cast<size_t>(v.to);
    VS_ASSERT(v.from >= 0 && from <= to && to <= ranks);
    const double low = v.loose.lo - st.reach, high = v.loose.lo + st.reach;
    VS_ASSERT(from == 0 || st.byAxis[from - 1].loose.lo < low);
    VS_ASSERT(from == ranks || st.byAxis[from].loose.lo >= low);
    VS_ASSERT(to == 0 || st.byAxis[to - 1].loose.lo <= high);
    VS_ASSERT(to == ranks || st.byAxis[to].loose.lo > high);
  }

  // The partners: of each volume at its rank, every other at its own whose
  // boxes meet its own and whose x interval's room overlaps its own.
  auto xMeet = [](const Volume& a, const Volume& b) { return !(a.roomHi < b.roomLo || b.roomHi < a.roomLo); };
  if (st.partnersKnown) {
    const size_t listed = st.partnerStart.size();
    VS_ASSERT(listed >= 1 && listed <= count + 1 && static_cast<size_t>(st.partnerStart.back()) == st.partnerList.size());
    for (size_t k = 0; k + 1 < listed; ++k) {
      const int32_t begin = st.partnerStart[k], end = st.partnerStart[k + 1];
      VS_ASSERT(0 <= begin && begin <= end);
      for (int32_t p = begin; p < end; ++p)
        VS_ASSERT(st.partnerList[static_cast<size_t>(p)] >= 0 &&
                  static_cast<size_t>(st.partnerList[static_cast<size_t>(p)]) < count);
      const Volume& a = st.volumes[k];
      if (a.place != AT_RANK) continue;
      for (int32_t r = a.from; r < a.to; ++r) {
        const int32_t j = st.byAxis[static_cast<size_t>(r)].volume;
        const Volume& b = st.volumes[static_cast<size_t>(j)];
        if (static_cast<size_t>(j) == k || b.place != AT_RANK || !xMeet(a, b) || !meets(a, b)) continue;
        VS_ASSERT(std::find(st.partnerList.begin() + begin, st.partnerList.begin() + end, j) !=
                  st.partnerList.begin() + end);
      }
    }
  }

  // Every move of the pass followed: each volume with boxes lies inside
  // them, and with no callback run, the copies the rules read are the
  // volumes' own.
  for (size_t k = 0; k < count; ++k) {
    const Volume& v = st.volumes[k];
    MDL_CollisionVolume* volume = v.volume;
    const RigidTransform& w = volume->getWorld();
    if (st.lastPass.followed && v.place != EVERYWHERE)
      VS_ASSERT(insideBoxes(v, st.intervals[k], w.position, volume->boundingRadius, axis));
    if (st.lastPass.followed && st.lastPass.quiet && k < n && (!st.lastPass.reduced || v.active))
      VS_ASSERT(same(&v.position, &w.position, sizeof(Vec3)) && same(&st.bases[k], &w.basis, sizeof(Matrix3)));
  }

  // A volume the sweep leaves out meets no other volume's boxes (of those
  // the pass found; the ones a callback added take part in any case).
  if (st.activeKnown) {
    std::vector<int32_t> everywhere;
    for (size_t k = 0; k < n; ++k)
      if (st.volumes[k].rank < 0) everywhere.push_back(static_cast<int32_t>(k));
    for (size_t k = 0; k < n; ++k) {
      const Volume& a = st.volumes[k];
      if (a.active) continue;
      for (int32_t j : everywhere)
        VS_ASSERT(static_cast<size_t>(j) == k || !xMeet(a, st.volumes[static_cast<size_t>(j)]));
      if (a.rank < 0) {
        for (size_t j = 0; j < n; ++j) VS_ASSERT(j == k || !xMeet(a, st.volumes[j]));
        continue;
      }
      for (int32_t r = a.from; r < a.to; ++r) {
        const Volume& b = st.volumes[static_cast<size_t>(st.byAxis[static_cast<size_t>(r)].volume)];
        VS_ASSERT(&b == &a || !(xMeet(a, b) && meets(a, b)));
      }
    }
  }

  // The open list, its runs and what the queries find of it, as the pass
  // left them (the plain sweep took over before the end: its own list).
  if (st.lastPass.handedOverAt >= 0) return;
  VS_ASSERT(st.openCount >= 0 && static_cast<size_t>(st.openCount) <= count);
  VS_ASSERT(scene.sweepOpen.count == st.openCount);
  std::vector<uint64_t> bits((ranks + 63) / 64, 0);
  size_t late = 0, everywhere = 0, open = 0;
  int32_t prev = -1, run = -1, runCount = 0;
  std::vector<int32_t> openOf(st.groups.size(), 0);
  auto runOf = [&st](int32_t k) {
    int32_t r = st.volumes[static_cast<size_t>(k)].run;
    for (size_t steps = 0; steps <= st.runs.size() && st.runs[static_cast<size_t>(r)].parent != r; ++steps)
      r = st.runs[static_cast<size_t>(r)].parent;
    return r;
  };
  for (int32_t k = st.openHead; k >= 0; k = st.volumes[static_cast<size_t>(k)].next) {
    VS_ASSERT(static_cast<size_t>(k) < count && open < count);
    const Volume& v = st.volumes[static_cast<size_t>(k)];
    VS_ASSERT(v.open && v.prev == prev && scene.sweepOpen[static_cast<int32_t>(open)] == v.volume);
    VS_ASSERT(prev < 0 || st.volumes[static_cast<size_t>(prev)].slot < v.slot);
    VS_ASSERT(v.groupStamp == st.generation && v.group >= 0 && static_cast<size_t>(v.group) < st.groups.size());
    ++openOf[static_cast<size_t>(v.group)];
    // Runs: the open volumes next to each other that belong to one body.
    const int32_t r = runOf(k);
    VS_ASSERT(r >= 0 && static_cast<size_t>(r) < st.runs.size());
    const Run& into = st.runs[static_cast<size_t>(r)];
    VS_ASSERT(into.group == v.group);
    if (r != run) {
      VS_ASSERT(into.prev == run && into.first == k);
      if (run >= 0) {
        const Run& before = st.runs[static_cast<size_t>(run)];
        VS_ASSERT(before.count == runCount && before.next == r && before.group != into.group);
      }
      run = r;
      runCount = 0;
    }
    ++runCount;
    if (v.next < 0 || runOf(v.next) != r) VS_ASSERT(into.last == k);
    if (v.place == AT_RANK) {
      setBit(bits, static_cast<size_t>(v.rank));
    } else if (v.place == REBOXED) {
      ++late;
      const size_t p = static_cast<size_t>(v.listAt);
      VS_ASSERT(v.listAt == rankFrom(st.byAxis, v.loose.lo, false) && p < st.lateHead.size());
      int32_t j = st.lateHead[p];
      for (size_t steps = 0; j >= 0 && j != k && steps < count; ++steps) j = st.volumes[static_cast<size_t>(j)].lateNext;
      VS_ASSERT(j == k);
    } else {
      ++everywhere;
      VS_ASSERT(v.listAt >= 0 && static_cast<size_t>(v.listAt) < st.openEverywhere.size() &&
                st.openEverywhere[static_cast<size_t>(v.listAt)] == k);
    }
    prev = k;
    ++open;
  }
  VS_ASSERT(st.openTail == prev && open == static_cast<size_t>(st.openCount));
  VS_ASSERT(run < 0 ? st.tailRun < 0 : st.tailRun == run && st.runs[static_cast<size_t>(run)].count == runCount);
  size_t flagged = 0;
  for (const Volume& v : st.volumes) flagged += v.open;
  VS_ASSERT(flagged == open);
  for (size_t g = 0; g < st.groups.size(); ++g) {
    const Group& group = st.groups[g];
    VS_ASSERT(group.open == openOf[g]);
    VS_ASSERT(g == 0 ? !group.body : group.body && group.body->sweepGroup == static_cast<int32_t>(g));
  }
  for (const Volume& v : st.volumes)
    if (v.groupStamp == st.generation)
      VS_ASSERT(static_cast<size_t>(v.group) < st.groups.size() &&
                st.groups[static_cast<size_t>(v.group)].body == v.volume->owningBody());
  VS_ASSERT(st.openBits == bits);
  VS_ASSERT(st.lateHead.size() == ranks + 1 && st.lateBits.size() == ranks / 64 + 1);
  size_t listed = 0;
  for (size_t p = 0; p <= ranks; ++p) {
    VS_ASSERT(bitSet(st.lateBits, p) == (st.lateHead[p] >= 0));
    for (int32_t j = st.lateHead[p]; j >= 0 && listed <= count; j = st.volumes[static_cast<size_t>(j)].lateNext) ++listed;
  }
  VS_ASSERT(listed == late && static_cast<size_t>(st.openLate) == late && st.openEverywhere.size() == everywhere);
}

void Scene::collide(CTRL_ScriptEngine* engine) {
  if (!sweepState) sweepState.reset(new (std::nothrow) ContactSweepState);
  sweepOpen.resize(0);
  if (sweepState) {
    SweepPass pass(*this, engine, *sweepState);
    if (pass.prepare()) {
      pass.run();
      return;
    }
    ++sweepState->fallbacks.plainPasses;
  }
  plainPass(*this, engine);
}
