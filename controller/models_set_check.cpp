#include "controller/models_set_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tinyxml.h>

#include "controller/models_set.h"
#include "model/lamp.h"
#include "model/object.h"
#include "model/xml_report.h"
#include "model/xml_values.h"

namespace {

// What a child element holds, as its reader takes it.
enum class Value : uint8_t {
  kNumbers,     // exactly `count` numbers, else it is not read
  kUpTo,        // at most `count` numbers
  kFlag,        // a whole number
  kName,        // the name of a record of the set (looked up by the loader)
  kLampType,    // a lamp kind
  kVolumeType,  // a collision shape (its object looks at it)
  kPacked,      // a packed array (its reader looks at the digits)
  kPairs,       // skinning groups paired with bones
  kKeys,        // keyframes
  kKey,         // one keyframe
};

struct Child {
  const char* name;
  Value value;
  int count;
  bool repeats;  // every element of the name is read, not only the first
};

using List = const Child*;

constexpr Child kTexture[] = {{nullptr, Value::kName, 0, false}};
constexpr Child kMaterial[] = {{"ambient", Value::kNumbers, 3, false},
                               {"diffuse", Value::kNumbers, 3, false},
                               {"specular", Value::kNumbers, 3, false},
                               {"shininess", Value::kNumbers, 1, false},
                               {"alpha", Value::kNumbers, 1, false},
                               {"shadeless", Value::kFlag, 0, false},
                               {"mirror", Value::kFlag, 0, false},
                               {"cast_shadows", Value::kFlag, 0, false},
                               {"texture", Value::kName, 0, true},
                               {"color", Value::kUpTo, 4, false},
                               {nullptr, Value::kName, 0, false}};
constexpr Child kMesh[] = {{"min", Value::kNumbers, 3, false},        {"max", Value::kNumbers, 3, false},
                           {"double_sided", Value::kFlag, 0, false},  {"vertices", Value::kPacked, 0, false},
                           {"normals", Value::kPacked, 0, false},     {"uvs", Value::kPacked, 0, false},
                           {"colors", Value::kPacked, 0, false},      {"triangles", Value::kPacked, 0, false},
                           {"neighbours", Value::kPacked, 0, false},  {nullptr, Value::kName, 0, false}};
constexpr Child kGroup[] = {{"vertices", Value::kPacked, 0, false},
                            {"weights", Value::kPacked, 0, false},
                            {nullptr, Value::kName, 0, false}};
constexpr Child kAnimation[] = {{"keys", Value::kKeys, 0, false}, {nullptr, Value::kName, 0, false}};
constexpr Child kKey[] = {{"location", Value::kNumbers, 3, false},
                          {"rotation", Value::kNumbers, 3, false},
                          {"scale", Value::kNumbers, 3, false},
                          {nullptr, Value::kName, 0, false}};
constexpr Child kKeys[] = {{"key", Value::kKey, 0, true}, {nullptr, Value::kName, 0, false}};
constexpr Child kPairs[] = {{"animated_mesh", Value::kName, 0, true},
                            {"bone", Value::kName, 0, true},
                            {nullptr, Value::kName, 0, false}};

// Objects: what every type reads, then each type's own.
constexpr Child kObject[] = {{"matrix", Value::kNumbers, 16, false},
                             {"parent", Value::kName, 0, false},
                             {nullptr, Value::kName, 0, false}};
constexpr Child kMeshObject[] = {{"mesh", Value::kName, 0, false},
                                 {"material", Value::kName, 0, false},
                                 {nullptr, Value::kName, 0, false}};
constexpr Child kAnimatedMeshObject[] = {{"mesh", Value::kName, 0, false},
                                         {"material", Value::kName, 0, false},
                                         {"animated_meshes", Value::kPairs, 0, false},
                                         {nullptr, Value::kName, 0, false}};
constexpr Child kCamera[] = {{"angle", Value::kNumbers, 1, false},
                             {"clip_start", Value::kNumbers, 1, false},
                             {"clip_end", Value::kNumbers, 1, false},
                             {nullptr, Value::kName, 0, false}};
constexpr Child kBone[] = {{"original_matrix", Value::kNumbers, 16, false},
                           {"limit_xrot", Value::kNumbers, 2, false},
                           {"limit_yrot", Value::kNumbers, 2, false},
                           {"limit_zrot", Value::kNumbers, 2, false},
                           {nullptr, Value::kName, 0, false}};
constexpr Child kVolume[] = {{"volume_type", Value::kVolumeType, 0, false}, {nullptr, Value::kName, 0, false}};
constexpr Child kLamp[] = {{"type", Value::kLampType, 0, false},     {"color", Value::kNumbers, 3, false},
                           {"energy", Value::kNumbers, 1, false},    {"no_diffuse", Value::kFlag, 0, false},
                           {"no_specular", Value::kFlag, 0, false},  {nullptr, Value::kName, 0, false}};
constexpr Child kPointLamp[] = {{"distance", Value::kNumbers, 1, false},
                                {"quad1", Value::kNumbers, 1, false},
                                {"quad2", Value::kNumbers, 1, false},
                                {"shadows", Value::kFlag, 0, false},
                                {nullptr, Value::kName, 0, false}};
constexpr Child kSunLamp[] = {{"shadows", Value::kFlag, 0, false}, {nullptr, Value::kName, 0, false}};
constexpr Child kSpotLamp[] = {{"spot_size", Value::kNumbers, 1, false}, {"distance", Value::kNumbers, 1, false},
                               {"quad1", Value::kNumbers, 1, false},     {"quad2", Value::kNumbers, 1, false},
                               {"shadows", Value::kFlag, 0, false},      {nullptr, Value::kName, 0, false}};

const char* const kLampKinds[] = {"None", "Lamp", "Sun", "Spot", "Hemi", "Area", "Photon"};

// What one element may hold: up to three lists, read as one.
struct Allowed {
  List lists[3] = {nullptr, nullptr, nullptr};
  const char* attributes[4] = {nullptr, nullptr, nullptr, nullptr};

  // The child of that name and its place among all (for telling a second
  // one apart), or null.
  const Child* find(const char* name, int* place) const {
    int at = 0;
    for (List list : lists)
      for (const Child* c = list; c && c->name; ++c, ++at)
        if (std::strcmp(c->name, name) == 0) {
          *place = at;
          return c;
        }
    return nullptr;
  }
  bool takes(const char* attribute) const {
    for (const char* a : attributes)
      if (a && std::strcmp(a, attribute) == 0) return true;
    return false;
  }
  // The names, for saying what was expected: "min, max, vertices".
  void names(char* out, size_t size) const {
    size_t used = 0;
    out[0] = '\0';
    for (List list : lists)
      for (const Child* c = list; c && c->name; ++c) {
        const int n = std::snprintf(out + used, size - used, "%s%s", used ? ", " : "", c->name);
        if (n < 0 || static_cast<size_t>(n) >= size - used) return;
        used += static_cast<size_t>(n);
      }
  }
};

// What holds the children, for a line that says what it reads: "a mesh",
// "a Sun lamp". Made into text only when a line is written.
struct What {
  const char* before;
  const char* name = "";
  const char* after = "";
};

Allowed allowed(List a, List b = nullptr, List c = nullptr) {
  Allowed result;
  result.lists[0] = a;
  result.lists[1] = b;
  result.lists[2] = c;
  return result;
}

// The value a text's first number reads as, as its reader reads it.
double leadingValue(const char* token, int length, bool integers) {
  char copy[64];
  const int n = length < 63 ? length : 63;
  std::memcpy(copy, token, static_cast<size_t>(n));
  copy[n] = '\0';
  return integers ? static_cast<double>(std::strtol(copy, nullptr, 10)) : std::atof(copy);
}

void checkAttributes(const TiXmlElement* e, const Allowed& rules, XmlReport& report) {
  for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
    if (!rules.takes(a->Name())) report.at(e, "<%s> has an attribute %s, which is not read", e->Value(), Shown(a->Name()).text);
}

void checkNumbers(const TiXmlElement* e, const Child& rule, XmlReport& report) {
  const bool integers = rule.value == Value::kFlag;
  const int wanted = integers ? 1 : rule.count;
  const ListScan scan = scanNumbers(elementText(e), wanted, integers);
  if (scan.tokens == 0) {
    report.at(e, "<%s> holds no %s: it is not read", e->Value(), integers ? "whole number" : "numbers");
    return;
  }
  if (rule.value == Value::kNumbers && scan.tokens < wanted) {
    report.at(e, "<%s> holds %d numbers where %d are needed: it is not read", e->Value(), scan.tokens, wanted);
    return;
  }
  if (scan.tokens > wanted)
    report.at(e, "<%s> holds more than %d %s: the rest are not read", e->Value(), wanted,
              integers ? "number" : "numbers");
  if (scan.bad)
    report.at(e, "<%s> holds \"%s\", which is not %s: it reads as %g", e->Value(),
              Shown(scan.bad, static_cast<size_t>(scan.badLength)).text,
              integers ? "a whole number" : "a number", leadingValue(scan.bad, scan.badLength, integers));
}

void checkChildren(const TiXmlElement* e, const Allowed& rules, const What& what, XmlReport& report);

void checkValue(const TiXmlElement* e, const Child& rule, XmlReport& report) {
  Allowed none;
  switch (rule.value) {
    case Value::kNumbers:
    case Value::kUpTo:
    case Value::kFlag:
      checkNumbers(e, rule, report);
      break;
    case Value::kName:
      if (!elementText(e)) report.at(e, "<%s> is empty: it names nothing", e->Value());
      break;
    case Value::kLampType: {
      const char* text = elementText(e);
      bool known = false;
      for (const char* kind : kLampKinds) known = known || (text && std::strcmp(text, kind) == 0);
      if (!known)
        report.at(e, "<type> \"%s\" is not a lamp type (Lamp, Sun, Spot, None, Hemi, Area, Photon): it lights as None",
                  Shown(text).text);
      break;
    }
    case Value::kVolumeType:
      break;  // its object says what a wrong one does
    case Value::kPacked:
      none.attributes[0] = "count";
      none.attributes[1] = "size";
      checkAttributes(e, none, report);
      return;
    case Value::kPairs: {
      checkChildren(e, allowed(kPairs), What{"<animated_meshes>"}, report);
      int64_t groups = 0, bones = 0;
      for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
        groups += std::strcmp(c->Value(), "animated_mesh") == 0;
        bones += std::strcmp(c->Value(), "bone") == 0;
      }
      if (groups != bones)
        report.at(e, "<animated_meshes> holds %lld <animated_mesh> and %lld <bone>: they pair in order, so %lld of "
                  "them bind nothing",
                  static_cast<long long>(groups), static_cast<long long>(bones),
                  static_cast<long long>(groups > bones ? groups - bones : bones - groups));
      break;
    }
    case Value::kKeys: {
      Allowed keys = allowed(kKeys);
      keys.attributes[0] = "count";
      checkAttributes(e, keys, report);
      checkChildren(e, keys, What{"<keys>"}, report);
      return;
    }
    case Value::kKey: {
      Allowed key = allowed(kKey);
      key.attributes[0] = "time";
      checkAttributes(e, key, report);
      checkChildren(e, key, What{"a <key>"}, report);
      return;
    }
  }
  checkAttributes(e, none, report);
}

// Each child: known here, the first of its name (where only the first is
// read) and a value its reader can use.
void checkChildren(const TiXmlElement* e, const Allowed& rules, const What& what, XmlReport& report) {
  uint64_t seen = 0;
  for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
    int place = 0;
    const Child* rule = rules.find(c->Value(), &place);
    if (!rule && report.spent()) {
      report.skip();
    } else if (!rule) {
      char names[400];
      rules.names(names, sizeof names);
      report.at(c, "<%s> is not read here: %s%s%s holds %s", Shown(c->Value()).text, what.before,
                Shown(what.name).text, what.after, names[0] ? names : "no elements");
    }
    if (!rule) continue;
    const uint64_t bit = uint64_t{1} << (place & 63);
    if (!rule->repeats && (seen & bit)) {
      report.at(c, "a second <%s> is not read: only the first counts", c->Value());
      continue;
    }
    seen |= bit;
    checkValue(c, *rule, report);
  }
}

// The entry of an object: its type, and what that type reads.
// Returns false when the entry ends the objects (a collision volume without
// a known shape).
bool checkObject(const TiXmlElement* e, XmlReport& report) {
  Allowed rules;
  rules.attributes[0] = "type";
  rules.attributes[1] = "name";
  checkAttributes(e, rules, report);
  const char* type = e->Attribute("type");
  const int32_t code = CTRL_objectTypeCode(type);
  static const char kTypes[] =
      "a type is one of None, Mesh, AnimatedMesh, Lamp, Camera, Bone, CollisionVolume, Sound, Locator";
  if (!type) {
    report.at(e, "it has no type: no object is made (%s)", kTypes);
    return true;
  }
  if (code < 0) {
    report.at(e, "type=\"%s\" is not a type: no object is made (%s)", Shown(type).text, kTypes);
    return true;
  }
  What what{"a ", type, " object"};
  switch (code) {
    case OBJECT_MESH:
      rules = allowed(kObject, kMeshObject);
      break;
    case OBJECT_ANIMATED_MESH:
      rules = allowed(kObject, kAnimatedMeshObject);
      break;
    case OBJECT_CAMERA:
      rules = allowed(kObject, kCamera);
      break;
    case OBJECT_BONE:
      rules = allowed(kObject, kBone);
      break;
    case OBJECT_COLLISION_VOLUME: {
      const TiXmlElement* shape = e->FirstChildElement("volume_type");
      if (CTRL_volumeShapeCode(elementText(shape)) == 0) {
        int64_t after = 0;
        for (const TiXmlElement* o = e->NextSiblingElement("object"); o; o = o->NextSiblingElement("object")) ++after;
        if (shape)
          report.at(shape,
                    "<volume_type> \"%s\" is not sphere, box or cylinder: no object is made here, nor for the %lld "
                    "objects after it",
                    Shown(elementText(shape)).text, static_cast<long long>(after));
        else
          report.at(e, "it has no <volume_type> (sphere, box or cylinder): no object is made here, nor for the %lld "
                    "objects after it",
                    static_cast<long long>(after));
        return false;
      }
      rules = allowed(kObject, kVolume);
      break;
    }
    case OBJECT_LAMP: {
      const TiXmlElement* kind = e->FirstChildElement("type");
      if (!kind) {
        // Without its kind a lamp reads nothing of its own: one line says so.
        rules = allowed(kObject, kLamp, kSpotLamp);
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
          int place = 0;
          if (!allowed(kObject).find(c->Value(), &place) && rules.find(c->Value(), &place)) {
            report.at(e, "it has no <type> (Lamp, Sun, Spot ...): nothing but its matrix and parent is read");
            break;
          }
        }
        break;
      }
      switch (MDL_Lamp::kindOf(elementText(kind))) {
        case LAMP_LAMP:
          rules = allowed(kObject, kLamp, kPointLamp);
          break;
        case LAMP_SUN:
          rules = allowed(kObject, kLamp, kSunLamp);
          break;
        case LAMP_SPOT:
          rules = allowed(kObject, kLamp, kSpotLamp);
          break;
        default:
          rules = allowed(kObject, kLamp);
          break;
      }
      what = What{"a ", elementText(kind) ? elementText(kind) : "", " lamp"};
      break;
    }
    case OBJECT_NONE:
    case OBJECT_SOUND:
    case OBJECT_LOCATOR:
      rules = allowed(kObject);
      break;
    default:
      report.at(e, "type=\"%s\" makes no object here: scripts make those", type);
      return true;
  }
  checkChildren(e, rules, what, report);
  return true;
}

bool checkTexture(const TiXmlElement* e, XmlReport& report) {
  Allowed rules = allowed(kTexture);
  rules.attributes[0] = "name";
  rules.attributes[1] = "size";
  rules.attributes[2] = "filter";
  checkAttributes(e, rules, report);
  const char* filter = e->Attribute("filter");
  if (filter && CTRL_textureFilterCode(filter) == 0)
    report.at(e, "filter=\"%s\" is not nearest_point, linear or mipmap: the default filter is used",
              Shown(filter).text);
  checkChildren(e, rules, What{"a texture (its bytes are its text)"}, report);
  return true;
}

bool checkMaterial(const TiXmlElement* e, XmlReport& report) {
  Allowed rules = allowed(kMaterial);
  rules.attributes[0] = "name";
  checkAttributes(e, rules, report);
  checkChildren(e, rules, What{"a material"}, report);
  const TiXmlElement* color = e->FirstChildElement("color");
  if (color && !e->FirstChildElement("texture"))
    report.at(color, "<color> tints a texture layer, and this material has no <texture>: it is not read");
  return true;
}

// A section's entries: their children's lists, or a check of their own
// (which answers false when the rest of the section is not read).
struct Section {
  const char* name;
  const char* entry;
  List children;
  What what;
  bool (*check)(const TiXmlElement* e, XmlReport& report);
};

const Section kSections[] = {
    {"textures", "texture", nullptr, What{""}, checkTexture},
    {"materials", "material", nullptr, What{""}, checkMaterial},
    {"meshes", "mesh", kMesh, What{"a mesh"}, nullptr},
    {"animated_meshes", "animated_mesh", kGroup, What{"an animated_mesh"}, nullptr},
    {"animations", "animation", kAnimation, What{"an animation"}, nullptr},
    {"objects", "object", nullptr, What{""}, checkObject},
};

void checkSection(const TiXmlElement* section, const Section& kind, XmlReport& report) {
  Allowed none;
  checkAttributes(section, none, report);
  for (const TiXmlElement* e = section->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (std::strcmp(e->Value(), kind.entry) != 0) {
      report.bare(e, "<%s> is not read: <%s> holds <%s> entries", Shown(e->Value()).text, kind.name, kind.entry);
      continue;
    }
    if (kind.check) {
      if (!kind.check(e, report)) return;
      continue;
    }
    Allowed rules = allowed(kind.children);
    rules.attributes[0] = "name";
    checkAttributes(e, rules, report);
    checkChildren(e, rules, kind.what, report);
  }
}

}  // namespace

void CTRL_checkModelsSet(const TiXmlDocument& doc, XmlReport& report) {
  uint32_t seen = 0;
  for (const TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement()) {
    int s = 0;
    while (s < 6 && std::strcmp(kSections[s].name, e->Value()) != 0) ++s;
    if (s == 6) {
      report.bare(e,
                  "<%s> is not a section, so nothing in it is read (the sections are textures, materials, meshes, "
                  "animated_meshes, animations and objects, each at the top of the file)",
                  Shown(e->Value()).text);
    } else if (seen & (1u << s)) {
      report.bare(e, "a second <%s> is not read: only the first section of each name is", e->Value());
    } else {
      seen |= 1u << s;
      checkSection(e, kSections[s], report);
    }
  }
}
