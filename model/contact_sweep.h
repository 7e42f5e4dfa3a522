// What a scene's collision pass keeps from one pass to the next: its storage,
// the order it left the sweep entries in and what the sort did with that
// order last time, the boxes and the index over them, and counts of where it
// fell back on the plain sweep; with a check of all of it against the scene.
#pragma once

#include <cstdint>
#include <vector>

#include "model/vec3.h"

class MDL_CollisionVolume;
class MDL_Object;
class MDL_RigidBody;
class Scene;
struct SweepEntry;

class ContactSweepState {
 public:
  // A box across the sweep: along the indexed axis and along the other one.
  struct Box {
    double lo, hi, otherLo, otherHi;
    bool overlaps(const Box& b) const {
      return !(b.lo > hi || lo > b.hi || b.otherLo > otherHi || otherLo > b.otherHi);
    }
  };
  // Which shapes a box of the shape itself can stand for.
  enum ShapeBox : uint8_t { NO_SHAPE_BOX, SPHERE_BOX, BOX_BOX };
  // Where a volume's boxes are kept for the queries of a pass.
  enum Place : uint8_t {
    AT_RANK,   // in the index, at its rank
    REBOXED,   // left the boxes it was indexed with: new ones, in the late lists
    EVERYWHERE // no boxes (too wide, unsafe numbers, added mid-pass): a candidate for every pair
  };
  // One volume of a pass, by its place in the scene's volume list.
  struct Volume {
    MDL_CollisionVolume* volume;
    // What the pair rules read, as the pass found it (and kept up to date
    // through the responses while no callback has run).
    Vec3 position;
    double radius;
    int32_t shape;
    uint32_t layer, mask;
    uint8_t pendingDelete;
    uint8_t open;
    uint8_t place;        // a Place
    int32_t group;        // its owning body's place in `groups` (0: no body)
    uint32_t groupStamp;  // the generation `group` was found in
    // With room to move, kept from pass to pass while the volume stays
    // inside: its x interval, the box around its bounding sphere, and the
    // box around the shape itself when shapeBox says there is one.
    double roomLo, roomHi;
    Box loose, tight;
    uint8_t shapeBox;
    uint8_t active;      // some other volume's boxes meet its own
    int32_t rank;        // place in the index (kept with new boxes); -1: never indexed
    int32_t from, to;    // the ranks a query for this volume covers
    int32_t slot;        // the entry that opened it
    int32_t prev, next;  // the open list, in opening order
    int32_t run;         // its run in the open list (resolved through Run::parent)
    int32_t listAt;      // while open: its place in openEverywhere, or the late list it is in
    int32_t lateNext;    // the next volume of its late list, or -1
  };
  // An owning body, with how many of its volumes are open and its flags as
  // the rules read them (for no body: never deleted, "still").
  struct Group {
    MDL_RigidBody* body;
    int32_t open;
    uint8_t pendingDelete, still;
  };
  // Volumes next to each other in the open list that belong to one body.
  struct Run {
    int32_t group;
    int32_t first, last, count;
    int32_t prev, next;  // the runs in list order
    int32_t parent;      // the run it was merged into, or itself
  };
  // An indexed volume's boxes, in the order by the start of the loose one.
  struct Ranked {
    Box loose, tight;
    int32_t volume;
    uint8_t shapeBox;
  };
  struct Keyed {
    double key;
    int32_t at;
  };
  // An entry by its volume's place and its end.
  struct EntryRef {
    int32_t volume;
    uint8_t begin;
  };

  std::vector<Volume> volumes;
  // Each volume's x interval, by its place: what its entries' coordinates
  // are made of.
  struct Interval {
    double lo, hi;
  };
  std::vector<Interval> intervals;
  // Each volume's world basis, by its place: a copy kept as its position is.
  std::vector<Matrix3> bases;
  // Grows with every generation of owning bodies, so that no record's
  // stamp from an earlier one is taken for the current one.
  uint32_t generation = 0;
  std::vector<MDL_Object*> volumeList;          // the scene's volume list as the last pass saw it
  std::vector<SweepEntry*> entryList;           // the entries as the last pass left them
  std::vector<EntryRef> entryRefs, sortedRefs;  // each entry's volume and end, in entryList's order
  std::vector<double> keys;
  std::vector<Keyed> keyed;
  std::vector<int32_t> order;
  std::vector<SweepEntry*> sortedEntries;
  // What the sort did last with an input in order but with equal neighbours:
  // which neighbours were equal, and where each entry went.
  std::vector<uint64_t> equalNeighbours, seenEqualNeighbours;
  std::vector<int32_t> seenOrder;
  std::vector<Group> groups;
  std::vector<Run> runs;
  // The index over the volumes' boxes.
  std::vector<Ranked> byAxis;
  std::vector<double> extents;
  // No indexed box is wider than this along the indexed axis: a box meeting
  // another starts within this of the other's start.
  double reach = 0.0;
  // The open volumes at their ranks, and the late lists: by the number of
  // ranks whose box starts before its own, the open volumes that left the
  // boxes they were indexed with and have new ones (lateBits: the lists
  // not empty).
  std::vector<uint64_t> openBits, activeBits, lateBits;
  std::vector<int32_t> lateHead;
  std::vector<int32_t> openEverywhere;
  std::vector<uint64_t> candidates;  // each an open volume's slot and place
  std::vector<int32_t> openSlot;     // each volume's slot while it is open, else -1
  // While the boxes are kept: for each volume at its rank, the others at
  // theirs whose boxes meet its own and whose x intervals' rooms overlap
  // (partnerList from partnerStart[k] up to partnerStart[k + 1]); the only
  // ones it can meet while both stay inside their boxes.
  std::vector<int32_t> partnerStart, partnerList;
  struct Pair {
    int32_t a, b;
  };
  std::vector<Pair> pairs;  // found by the scan, before they are listed by volume
  bool partnersKnown = false;
  // The open list (its ends and length), the last of its runs, and how many
  // of its volumes are in the late lists.
  int32_t openHead = -1, openTail = -1, openCount = 0, tailRun = -1, openLate = 0;
  // Pairs handed to the contact rules by the scene's passes, for those who
  // watch the sweep's work.
  uint64_t pairsMet = 0;
  // Where the passes did without their own records, for those who watch
  // that nothing falls back unseen: passes swept plainly from the start (no
  // records to be had), passes handed to the plain sweep from some entry
  // on; entries whose pairs came from walking the open list while the index
  // served the pass, for want of boxes (a volume never indexed, such as one
  // far wider than the rest), after a callback moved something, or because
  // the walk cost less; and volumes that left their boxes and could not be
  // given new ones in the index.
  struct Fallbacks {
    uint64_t plainPasses = 0;
    uint64_t handOvers = 0;
    uint64_t walksWithoutBoxes = 0;
    uint64_t walksAfterCallbacks = 0;
    uint64_t cheaperWalks = 0;
    uint64_t boxesLost = 0;
  } fallbacks;
  // Volumes given new boxes mid-pass, since they left their own.
  uint64_t reboxed = 0;
  // How the last pass went, for validate(): swept with these records (not
  // plainly), every move followed (no callback moved anything), no callback
  // at all, only the active volumes to the end, and the entry it handed to
  // the plain sweep at (-1: none before the end).
  struct LastPass {
    bool swept = false, followed = false, quiet = false, reduced = false;
    int32_t handedOverAt = -1;
  } lastPass;
  int axis = 0;           // the axis byAxis was sorted along last (1 y, 2 z; 0 none)
  int32_t byAxisFor = 0;  // and the number of volumes it was sorted for
  // The boxes of `volumes` hold for the volumes of volumeList; and which of
  // them can meet another is known.
  bool boxesKept = false;
  bool activeKnown = false;
  int32_t keptFor = 0;     // passes since any box was placed
  int32_t reboxedNow = 0;  // volumes with new boxes beside the index
  std::vector<int32_t> leaving;  // the volumes a pass found out of their boxes
  // For the scan that finds the active volumes.
  struct Event {
    double at;
    int32_t volume;
    uint8_t closes;
  };
  std::vector<Event> events;

  // Checks the records against the scene with VS_ASSERT, as the last pass
  // left them; called right after a pass (before anything else moves), by
  // tests. Costs about what a pass costs.
  void validate(Scene& scene) const;
};
