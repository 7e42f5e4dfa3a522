#include "model/mesh_data.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <tinyxml.h>

#include "core/debug_log.h"
#include "model/object.h"
#include "model/xml_report.h"
#include "model/xml_values.h"

static_assert(sizeof(Vec3) == 3 * sizeof(double), "packed reals are read straight into Vec3 arrays");
static_assert(sizeof(ColorRGBA) == 4 * sizeof(double), "colours are four doubles");

namespace {

// Zeroed array of n elements, or null for n <= 0 or when memory runs out.
template <class T>
T* newZeroed(int64_t n) {
  if (n <= 0) return nullptr;
  return new (std::nothrow) T[static_cast<size_t>(n)]();
}

// The array for section e's count, or null when the count asks for more than
// the bound (logged) or memory runs out.
template <class T>
T* newSection(const TiXmlElement* e, int64_t n, XmlReport* report) {
  if (!sectionFits(e, n, report)) return nullptr;
  T* data = newZeroed<T>(n);
  if (!data && n > 0) {
    if (report)
      report->at(e, "Section \"%s\" of %lld elements does not fit in memory: dropped.", e->Value(),
                 static_cast<long long>(n));
    else
      debugPrintf("Section \"%s\" of %lld elements does not fit in memory: dropped.", e->Value(),
                  static_cast<long long>(n));
  }
  return data;
}

template <class T>
void freeArray(T*& p) {
  delete[] p;
  p = nullptr;
}

// A count attribute: missing or negative is 0. A count that makes nothing
// to read is reported: one that is no number or below 0 always, a missing
// one or 0 where the element holds digits or entries all the same.
int32_t countOf(const TiXmlElement* e, XmlReport* report = nullptr) {
  int n = 0;
  const bool given = intAttribute(e, "count", &n);
  if (report && (!given || n <= 0)) {
    const char* text = e->Attribute("count");
    const bool holds = hexDigitsIn(elementText(e)) || e->FirstChildElement();
    if (given ? n < 0 || holds : text || holds)
      report->at(e, text ? "<%s> has count=\"%s\": nothing in it is read" : "<%s> has no count%s: nothing in it is read",
                 e->Value(), text ? Shown(text).text : "");
  }
  return n > 0 ? n : 0;
}

// The size attribute, one of `a` and `b` (the fallback when it is missing).
// A size that is no number falls back too; one of another value reads
// nothing. Both are reported.
int sizeOf(const TiXmlElement* e, int fallback, int a, int b, XmlReport* report) {
  int size = fallback;
  const bool given = intAttribute(e, "size", &size);
  if (report && e->Attribute("size") && (!given || (size != a && size != b))) {
    if (given)
      report->at(e, "<%s> has size=\"%d\", which is neither %d nor %d: nothing in it is read", e->Value(), size, a, b);
    else
      report->at(e, "<%s> has size=\"%s\", which is not a number: it is read with size %d", e->Value(),
                 Shown(e->Attribute("size")).text, fallback);
  }
  return size;
}

// Reads a packed real section of `count` items of `perItem` reals each into
// a new array of T (a double or a Vec3).
// The count becomes 0 when the array cannot be had.
template <class T>
void readRealSection(const TiXmlElement* parent, const char* name, int perItem, int32_t* count, T** out,
                     XmlReport* report, const char* unit) {
  const TiXmlElement* e = parent->FirstChildElement(name);
  *count = 0;
  *out = nullptr;
  if (!e) return;
  static_assert(sizeof(T) % sizeof(double) == 0, "sections hold doubles");
  const int perElement = static_cast<int>(sizeof(T) / sizeof(double));
  const int32_t n = countOf(e, report);
  T* data = newSection<T>(e, int64_t{n} * perItem / perElement, report);
  if (!data) return;
  const int size = sizeOf(e, 8, 4, 8, report);
  PackedScan scan;
  const char* rest = readRealArray(elementText(e), size, n * perItem, reinterpret_cast<double*>(data),
                                   report ? &scan : nullptr);
  if (size == 4 || size == 8) reportPacked(report, e, scan, rest, int64_t{n} * perItem, perItem, unit);
  *count = n;
  *out = data;
}

// A per-vertex array shorter than the vertex list cannot be indexed by
// vertex: treat it as absent.
template <class T>
void dropIfShort(int32_t vertexCount, int32_t* count, T** data) {
  if (*count >= vertexCount) return;
  freeArray(*data);
  *count = 0;
}

// Says where a per-vertex section's count differs from the vertices'.
void reportPerVertex(XmlReport* report, const TiXmlElement* mesh, const char* name, int32_t count,
                     int32_t vertexCount, const char* unused) {
  const TiXmlElement* e = report ? mesh->FirstChildElement(name) : nullptr;
  if (!e || count == vertexCount || (count == 0 && !e->Attribute("count"))) return;
  if (count < vertexCount)
    report->at(e, "<%s> has %d for %d <vertices>: %s", name, count, vertexCount, unused);
  else
    report->at(e, "<%s> has %d for %d <vertices>: the last %d are not used", name, count, vertexCount,
               count - vertexCount);
}

// Corner positions as weld keys. -0 is stored as +0 so that positions equal
// as doubles also hash alike.
struct WeldKey {
  double x, y, z;
};
struct WeldEqual {
  bool operator()(const WeldKey& a, const WeldKey& b) const { return a.x == b.x && a.y == b.y && a.z == b.z; }
};
WeldKey weldKey(const Vec3& v) { return WeldKey{v.x + 0.0, v.y + 0.0, v.z + 0.0}; }

// Modelled positions are often whole numbers, whose doubles differ in a few
// high bits only; Fletcher-32 sums those into few buckets and the weld walk
// turns quadratic. Every bit of the three doubles is mixed in instead.
struct WeldHash {
  uint32_t operator()(const WeldKey& k) const {
    uint64_t h = 0;
    for (double d : {k.x, k.y, k.z}) {
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return static_cast<uint32_t>(h);
  }
};

// Scratch arrays of the neighbour derivation, freed together.
struct Scratch {
  int32_t* p = nullptr;
  explicit Scratch(int64_t n) : p(n > 0 ? new (std::nothrow) int32_t[static_cast<size_t>(n)] : nullptr) {}
  ~Scratch() { delete[] p; }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  int32_t& operator[](int64_t i) { return p[i]; }
};

// Welds the vertices that the triangles use: rep[v] becomes the first used
// vertex (in corner order) at v's position, a negative value for a vertex
// at a NaN position (it meets nothing), -1 for a vertex no triangle uses.
// Each vertex is looked up once, in an open-addressed table of the first
// vertices. False when memory runs out.
bool weldVertices(const Vec3* vertices, int32_t vertexCount, const int32_t* triangles, int32_t corners, int32_t* rep) {
  const int64_t distinct = vertexCount < corners ? vertexCount : corners;
  int64_t capacity = 16;
  while (capacity < 2 * distinct) capacity *= 2;
  if (capacity > (int64_t{1} << 31)) return false;
  Scratch table(capacity);  // a first vertex, or -1
  if (!table.p) return false;
  std::memset(rep, 0xFF, sizeof(int32_t) * static_cast<size_t>(vertexCount));
  std::memset(table.p, 0xFF, sizeof(int32_t) * static_cast<size_t>(capacity));
  const uint32_t mask = static_cast<uint32_t>(capacity - 1);
  WeldHash hash;
  WeldEqual equal;
  // Corners go in blocks: the table slots of a block are asked for from
  // memory first and probed after, so a large mesh does not wait on one
  // cache miss per vertex in turn. The probes keep corner order.
  constexpr int32_t kBlock = 32;
  uint32_t slots[kBlock];
  for (int32_t base = 0; base < corners; base += kBlock) {
    const int32_t end = corners - base < kBlock ? corners : base + kBlock;
    for (int32_t q = base; q < end; ++q) {
      const int32_t v = triangles[q];
      if (rep[v] != -1) continue;
      slots[q - base] = hash(weldKey(vertices[v])) & mask;
#if defined(__GNUC__)
      __builtin_prefetch(&table[slots[q - base]]);
#endif
    }
    for (int32_t q = base; q < end; ++q) {
      const int32_t v = triangles[q];
      if (rep[v] != -1) continue;
      const WeldKey key = weldKey(vertices[v]);
      if (!(key.x == key.x && key.y == key.y && key.z == key.z)) {
        rep[v] = INT32_MIN;
        continue;
      }
      uint32_t h = slots[q - base];
      while (table[h] >= 0 && !equal(weldKey(vertices[table[h]]), key)) h = (h + 1) & mask;
      if (table[h] < 0) table[h] = v;
      rep[v] = table[h];
    }
  }
  return true;
}

// The indices 0 .. n-1 whose key(i) is not negative, ordered by key in
// [0, range), equal keys in index order (a counting sort); `counts` holds
// range + 1 entries. Returns how many were ordered.
template <class Key>
int32_t orderBy(int32_t n, int32_t range, int32_t* counts, int32_t* order, Key key) {
  std::memset(counts, 0, sizeof(int32_t) * (static_cast<size_t>(range) + 1));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = key(i);
    if (k >= 0) ++counts[k + 1];
  }
  for (int32_t r = 0; r < range; ++r) counts[r + 1] += counts[r];
  const int32_t placed = counts[range];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t k = key(i);
    if (k >= 0) order[counts[k]++] = i;
  }
  return placed;
}

// The corner after corner q of its triangle.
inline int32_t nextCorner(int32_t q) { return q % 3 == 2 ? q - 2 : q + 1; }

}  // namespace

bool sectionFits(const TiXmlElement* section, int64_t elements, XmlReport* report) {
  if (elements <= kMaxSectionElements) return true;
  if (report)
    report->at(section, "Section \"%s\" count asks for %lld elements, more than %lld: ignored.", section->Value(),
               static_cast<long long>(elements), static_cast<long long>(kMaxSectionElements));
  else
    debugPrintf("Section \"%s\" count asks for %lld elements, more than %lld: ignored.", section->Value(),
                static_cast<long long>(elements), static_cast<long long>(kMaxSectionElements));
  return false;
}

void MeshData::clear() {
  std::free(name);
  name = nullptr;
  freeArray(vertices);
  freeArray(normals);
  freeArray(uvs);
  freeArray(colors);
  freeArray(triangles);
  freeArray(triangleInfos);
  freeArray(savedVertices);
  freeArray(savedColors);
  vertexCount = normalCount = uvCount = colorCount = givenColorCount = translucentColorCount = triangleCount = 0;
  doubleSided = false;
  boundsMin = boundsMax = Vec3();
}

bool MeshData::loadXml(const TiXmlElement* element, XmlReport* report) {
  clear();
  if (!element) return true;
  name = MDL_copyString(element->Attribute("name"));
  readRealsChild(element, "min", &boundsMin.x, 3);
  readRealsChild(element, "max", &boundsMax.x, 3);
  readBoolChild(element, "double_sided", &doubleSided);

  readRealSection(element, "vertices", 3, &vertexCount, &vertices, report, "vertices");
  readRealSection(element, "normals", 3, &normalCount, &normals, report, "normals");
  readRealSection(element, "uvs", 2, &uvCount, &uvs, report, "texture coordinates");

  if (const TiXmlElement* e = element->FirstChildElement("colors")) {
    int32_t n = countOf(e, report);
    colors = newSection<ColorRGBA>(e, n, report);
    if (colors) {
      colorCount = givenColorCount = n;
      const char* p = elementText(e);
      PackedScan scan;
      for (int32_t i = 0; p && *p && i < n; ++i) {
        unsigned char rgba[4];
        int got = 0;
        p = hexDecode(p, 4, rgba, &got, report ? &scan : nullptr);
        if (got < 4) break;  // a colour cut short by the end of the text stays zero
        const double k = 0.00392156862745098;
        colors[i] = ColorRGBA{rgba[0] * k, rgba[1] * k, rgba[2] * k, rgba[3] * k};
        if (rgba[3] < 255) ++translucentColorCount;
      }
      reportPacked(report, e, scan, p, int64_t{n} * 4, 4, "colours");
    }
  }

  reportPerVertex(report, element, "normals", normalCount, vertexCount, "the normals are not used");
  reportPerVertex(report, element, "uvs", uvCount, vertexCount, "the texture coordinates are not used");
  reportPerVertex(report, element, "colors", colorCount, vertexCount,
                  "the colours are kept for scripts but not drawn");
  dropIfShort(vertexCount, &normalCount, &normals);
  dropIfShort(vertexCount, &uvCount, &uvs);
  if (colorCount < vertexCount) {
    // Too few to draw, but the colours given stay for the scripts.
    colorCount = 0;
    translucentColorCount = 0;
  }

  int32_t fileTriangles = 0;
  const TiXmlElement* triangleElement = element->FirstChildElement("triangles");
  if (const TiXmlElement* e = triangleElement) {
    const int32_t n = countOf(e, report);
    triangles = newSection<int32_t>(e, int64_t{n} * 3, report);
    if (triangles) {
      fileTriangles = n;
      const int size = sizeOf(e, 4, 2, 4, report);
      PackedScan scan;
      const char* rest = readIntArray(elementText(e), size, n * 3, triangles, report ? &scan : nullptr);
      if (size == 2 || size == 4) reportPacked(report, e, scan, rest, int64_t{n} * 3, 3, "triangles");
    }
  }
  triangleInfos = newZeroed<TriangleInfo>(fileTriangles);
  if (!triangleInfos) {
    if (fileTriangles > 0)
      debugPrintf("Mesh %s: the links of its %d triangles do not fit in memory: its triangles are dropped.",
                  name ? name : "", fileTriangles);
    freeArray(triangles);
    fileTriangles = 0;
  }
  for (int32_t t = 0; t < fileTriangles; ++t)
    for (int k = 0; k < 3; ++k) triangleInfos[t].neighbours[k] = -1;

  const TiXmlElement* neighbourElement = element->FirstChildElement("neighbours");
  if (neighbourElement) {
    // Exactly one triple per triangle, each read where the last one ended.
    const char* p = elementText(neighbourElement);
    const int size = sizeOf(neighbourElement, 4, 2, 4, report);
    PackedScan scan;
    for (int32_t t = 0; p && t < fileTriangles; ++t)
      p = readIntArray(p, size, 3, triangleInfos[t].neighbours, report ? &scan : nullptr);
    if (size == 2 || size == 4)
      reportPacked(report, neighbourElement, scan, p, int64_t{fileTriangles} * 3, 3, "triangles' neighbours",
                   "the rest have none");
  }

  // Drop triangles that name a vertex outside the list, renumbering the rest
  // and the neighbour links to them.
  int32_t* newIndex = newZeroed<int32_t>(fileTriangles);
  int32_t kept = 0, firstOutside = -1, outside = 0;
  for (int32_t t = 0; t < fileTriangles; ++t) {
    const int32_t* v = &triangles[3 * t];
    bool valid = v[0] >= 0 && v[0] < vertexCount && v[1] >= 0 && v[1] < vertexCount && v[2] >= 0 && v[2] < vertexCount;
    if (newIndex) newIndex[t] = valid ? kept : -1;
    if (!valid) {
      if (firstOutside < 0) {
        firstOutside = t;
        outside = v[0] < 0 || v[0] >= vertexCount ? v[0] : v[1] < 0 || v[1] >= vertexCount ? v[1] : v[2];
      }
      continue;
    }
    if (kept != t) {
      std::memcpy(&triangles[3 * kept], v, 3 * sizeof(int32_t));
      triangleInfos[kept] = triangleInfos[t];
    }
    ++kept;
  }
  triangleCount = kept;
  if (report && firstOutside >= 0)
    report->at(triangleElement,
               "<triangles>: %d of its %d triangles name a vertex outside its %d <vertices> (the first, triangle %d, "
               "names vertex %d): they are left out",
               fileTriangles - kept, fileTriangles, vertexCount, firstOutside, outside);
  if (neighbourElement) {
    int32_t unknown = 0;
    for (int32_t t = 0; t < triangleCount; ++t) {
      for (int32_t& nb : triangleInfos[t].neighbours) {
        if (nb >= fileTriangles) ++unknown;
        if (nb < 0 || nb >= fileTriangles || !newIndex)
          nb = -1;
        else
          nb = newIndex[nb];
      }
    }
    if (report && unknown > 0)
      report->at(neighbourElement, "<neighbours>: %d links name a triangle past its %d <triangles>: they are dropped",
                 unknown, fileTriangles);
  }
  freeArray(newIndex);
  if (!neighbourElement) buildAdjacency();
  computeTriangleNormals();
  return true;
}

void MeshData::computeTriangleNormals() {
  for (int32_t t = 0; t < triangleCount; ++t) {
    const int32_t* v = &triangles[3 * t];
    const Vec3& p = vertices[v[0]];
    cross3(triangleInfos[t].normal, vertices[v[1]] - p, vertices[v[2]] - p);
    triangleInfos[t].facesLight = 0;
  }
}

// Triangles meet across an edge when its two corners sit at equal positions
// (as doubles; NaN meets nothing). Each triangle, in order, takes for each
// edge the first earlier triangle holding it, and that triangle's matching
// edge (its first) is pointed back at the later one. Where one triangle's
// edge avoids its corner 0, an earlier triangle on all three of its corners
// goes first. Corners are welded to ids and edges bucketed by id, so the
// work is linear with no per-entry allocation; only triangles on an edge
// that three or more share are sorted.
void MeshData::buildAdjacency() {
  if (triangleCount <= 0 || vertexCount <= 0) return;
  const int64_t cornerCount = int64_t{triangleCount} * 3;
  if (cornerCount > INT32_MAX) return;
  const int32_t n = triangleCount, corners = static_cast<int32_t>(cornerCount);
  // rep: each used vertex's first vertex at its position. order: scratch.
  // group: for each edge q (from corner q to the next), the first edge
  // joining the same two positions.
  Scratch rep(vertexCount), order(corners), group(corners), counts(int64_t{vertexCount} + 1),
      seen(int64_t{vertexCount} * 2), ids(corners);
  if (!rep.p || !order.p || !group.p || !counts.p || !seen.p || !ids.p) return;
  if (!weldVertices(vertices, vertexCount, triangles, corners, rep.p)) return;
  // A corner's id: its first vertex, or for a NaN position a negative id of
  // its own. Looked up once here, since every pass below asks for each
  // corner's id several times and the vertex table is read out of order.
  for (int32_t q = 0; q < corners; ++q) {
    const int32_t r = rep[triangles[q]];
    ids[q] = r >= 0 ? r : -1 - q;
  }
  const int32_t* cid = ids.p;
  auto id = [cid](int32_t q) { return cid[q]; };
  auto lowId = [cid](int32_t q) { return std::min(cid[q], cid[nextCorner(q)]); };

  // Edges by their lower id (those on a NaN position lead groups of their
  // own); within each run of equal lower ids the first edge seen with each
  // higher id leads its group.
  for (int32_t q = 0; q < corners; ++q) group[q] = q;
  const int32_t placed = orderBy(corners, vertexCount, counts.p, order.p, lowId);
  int32_t* lead = seen.p;                // by higher id: the group's first edge
  int32_t* size = seen.p + vertexCount;  // by higher id: the group's edges so far
  std::memset(lead, 0xFF, sizeof(int32_t) * static_cast<size_t>(vertexCount));
  bool crowded = false;  // some group holds three edges or more
  for (int32_t i = 0; i < placed; ++i) {
    const int32_t q = order[i], a = id(q), b = id(nextCorner(q));
    const int32_t lo = std::min(a, b), hi = std::max(a, b);
    const int32_t first = lead[hi];
    if (first >= 0 && lowId(first) == lo) {
      group[q] = first;
      crowded |= ++size[hi] > 2;
    } else {
      lead[hi] = q;
      size[hi] = 1;
    }
  }

  // An earlier triangle on the same corners can only change the answer
  // where an edge group holds three triangles or more: elsewhere a group is
  // one earlier triangle and this one. Only triangles on such a crowded
  // group are compared, by sorting.
  int32_t* sameFace = nullptr;  // the first triangle on the same corners, or the triangle itself
  if (crowded) {
    int32_t* members = order.p;  // edges per group, by the group's lead
    std::memset(members, 0, sizeof(int32_t) * static_cast<size_t>(corners));
    for (int32_t q = 0; q < corners; ++q) ++members[group[q]];
    auto onCrowded = [&](int32_t t) {
      return members[group[3 * t]] > 2 || members[group[3 * t + 1]] > 2 || members[group[3 * t + 2]] > 2;
    };
    int32_t crowdedCount = 0;
    for (int32_t t = 0; t < n; ++t) crowdedCount += onCrowded(t);
    struct Face {
      int64_t key;  // group of the edge of the two lowest ids, then the highest id
      int32_t t;
    };
    Face* shared = new (std::nothrow) Face[static_cast<size_t>(crowdedCount)];
    if (!shared) return;
    int32_t m = 0;
    for (int32_t t = 0; t < n; ++t) {
      if (!onCrowded(t)) continue;
      const int32_t c[3] = {id(3 * t), id(3 * t + 1), id(3 * t + 2)};
      // The edge that avoids the highest corner joins the two lowest.
      int k = 0;
      if (c[1] >= c[0] && c[1] >= c[2])
        k = 2;
      else if (c[0] >= c[1] && c[0] >= c[2])
        k = 1;
      const int32_t top = std::max(c[0], std::max(c[1], c[2]));
      shared[m++] = Face{int64_t{group[3 * t + k]} << 32 | static_cast<uint32_t>(top), t};
    }
    std::sort(shared, shared + crowdedCount,
              [](const Face& a, const Face& b) { return a.key != b.key ? a.key < b.key : a.t < b.t; });
    sameFace = order.p;
    for (int32_t t = 0; t < n; ++t) sameFace[t] = t;
    for (int32_t i = 0; i < crowdedCount; ++i)
      sameFace[shared[i].t] = i > 0 && shared[i - 1].key == shared[i].key ? sameFace[shared[i - 1].t] : shared[i].t;
    delete[] shared;
  }

  for (int32_t t = 0; t < n; ++t) {
    TriangleInfo& info = triangleInfos[t];
    for (int k = 0; k < 3; ++k) {
      const int32_t q = 3 * t + k, g = group[q];
      int32_t other = g / 3;
      if (other >= t) continue;
      // An edge clear of corner 0 meets an earlier triangle on the same corners first.
      if (sameFace && sameFace[t] < t) {
        const int32_t own0 = id(3 * t);
        if (id(q) != own0 && id(nextCorner(q)) != own0) other = sameFace[t];
      }
      info.neighbours[k] = other;
      for (int j = 0; j < 3; ++j) {
        if (group[3 * other + j] == g) {
          triangleInfos[other].neighbours[j] = t;
          break;
        }
      }
    }
  }
}

void AnimationData::clear() {
  std::free(name);
  name = nullptr;
  freeArray(times);
  freeArray(locations);
  freeArray(rotations);
  freeArray(scales);
  keyCount = 0;
}

bool AnimationData::allocateKeys(int32_t n) {
  freeArray(times);
  freeArray(locations);
  freeArray(rotations);
  freeArray(scales);
  keyCount = 0;
  times = newZeroed<double>(n);
  locations = newZeroed<Vec3>(n);
  rotations = newZeroed<Vec3>(n);
  scales = newZeroed<Vec3>(n);
  if (!times || !locations || !rotations || !scales) {
    freeArray(times);
    freeArray(locations);
    freeArray(rotations);
    freeArray(scales);
    return n <= 0;
  }
  keyCount = n;
  return true;
}

bool AnimationData::loadXml(const TiXmlElement* element, XmlReport* report) {
  clear();
  if (!element) return true;
  name = MDL_copyString(element->Attribute("name"));
  const TiXmlElement* keys = element->FirstChildElement("keys");
  if (!keys) return true;
  const int32_t n = countOf(keys, report);
  if (!allocateKeys(sectionFits(keys, n, report) ? n : 0)) {
    if (report) report->at(keys, "Section \"keys\" of %d elements does not fit in memory: dropped.", n);
    return true;
  }
  int32_t i = 0;
  const TiXmlElement* key = keys->FirstChildElement("key");
  for (; key && i < keyCount; key = key->NextSiblingElement("key"), ++i) {
    if (!realAttribute(key, "time", &times[i]) && report)
      report->at(key, key->Attribute("time") ? "<key> has time=\"%s\", which is not a number: it reads as 0"
                                             : "<key> has no time%s: it reads as 0",
                 key->Attribute("time") ? Shown(key->Attribute("time")).text : "");
    readRealsChild(key, "location", &locations[i].x, 3);
    readRealsChild(key, "rotation", &rotations[i].x, 3);
    readRealsChild(key, "scale", &scales[i].x, 3);
  }
  if (report && keyCount > 0 && i < keyCount)
    report->at(keys, "<keys> has count=\"%d\" but %d <key> elements: the other keys are zero", keyCount, i);
  else if (report && key && keyCount > 0)
    report->at(key, "<keys> holds more <key> elements than its count=\"%d\": the rest are not read", keyCount);
  return true;
}

void AnimatedMeshData::clear() {
  std::free(name);
  name = nullptr;
  freeArray(vertexIndices);
  freeArray(restPositions);
  freeArray(restNormals);
  freeArray(weights);
  count = weightCount = 0;
}

bool AnimatedMeshData::loadXml(const TiXmlElement* element, XmlReport* report) {
  clear();
  if (!element) return true;
  name = MDL_copyString(element->Attribute("name"));
  const TiXmlElement* indices = element->FirstChildElement("vertices");
  if (const TiXmlElement* e = indices) {
    int32_t n = countOf(e, report);
    vertexIndices = newSection<int32_t>(e, n, report);
    if (vertexIndices) {
      count = n;
      const int size = sizeOf(e, 4, 2, 4, report);
      PackedScan scan;
      const char* rest = readIntArray(elementText(e), size, n, vertexIndices, report ? &scan : nullptr);
      if (size == 2 || size == 4) reportPacked(report, e, scan, rest, n, 1, "vertex indices");
    }
  }
  readRealSection(element, "weights", 1, &weightCount, &weights, report, "weights");
  if (report && count != weightCount && (indices || element->FirstChildElement("weights")))
    report->at(element, "it has %d <vertices> but %d <weights>: only the first %d of them are used", count, weightCount,
               count < weightCount ? count : weightCount);
  return true;
}
