/*
 * Formats the loader's problem reports for a models-set file and sends them to the debug log. Each
 * of at, bare and line counts the problem through take, which lets only the first kMaxLines
 * through; the destructor then logs how many were held back. at and bare go through emit, which
 * finds the entry with entryOf and the row with rowOf. rowOf reparses the stored text with rows
 * tracked on first need and finds the element there with samePlace. reportPacked turns a
 * PackedScan into at most two such lines.
 */
#include "model/xml_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include <tinyxml.h>

#include "core/debug_log.h"

namespace {

// The entry e belongs to: the element whose parent is a top-level element of
// the document (a section). Null for a section itself or a stray top-level
// element. Entries sit two levels down, and no report is made deeper than a
// few levels below them, so the walk up is short.
const TiXmlElement* entryOf(const TiXmlElement* e) {
  // At most eight checks: an entry more than seven levels above the element is not found and null
  // is returned.
  for (int depth = 0; e && depth < 8; ++depth) {
    const TiXmlNode* parent = e->Parent();
    // A parent that is the document (or none) makes e top-level: a section or stray element, with
    // no entry.
    if (!parent || !parent->ToElement()) return nullptr;
    const TiXmlNode* grand = parent->Parent();
    if (grand && grand->ToDocument()) return e;
    e = parent->ToElement();
  }
  return nullptr;
}

}  // namespace

Shown::Shown(const char* s, size_t length) {
  if (!s) s = "";
  size_t n = 0;
  // Bytes below 32 and 127 become '?'; bytes from 128 up are copied as they are.
  for (; n < length && s[n] && n < 60; ++n) text[n] = static_cast<unsigned char>(s[n]) < 32 || s[n] == 127 ? '?' : s[n];
  // Cut only when text remains: a 70-character name gives its first 60 characters and "...", 63 in
  // all, within the 68-byte buffer.
  if (n < length && s[n]) {
    std::memcpy(text + n, "...", 3);
    n += 3;
  }
  text[n] = '\0';
}

EntryName::EntryName(const TiXmlElement* entry) {
  const char* name = entry ? entry->Attribute("name") : nullptr;
  const char* kind = entry ? entry->Value() : "";
  if (name)
    std::snprintf(text, sizeof text, "%s \"%s\"", Shown(kind).text, Shown(name).text);
  else
    std::snprintf(text, sizeof text, "%s without a name", Shown(kind).text);
}

namespace {

// The element at the same place in another parse of the same text: the
// same child of the same child ... from the document down.
const TiXmlElement* samePlace(const TiXmlElement* e, const TiXmlDocument& other) {
  constexpr int kDeepest = 16;
  int path[kDeepest];
  int depth = 0;
  const TiXmlNode* node = e;
  // Records, bottom up, each node's index among all its parent's children, text and comments
  // included, so it matches only a parse of the same text; a path deeper than 16 gives null.
  for (; node && node->Parent(); node = node->Parent()) {
    if (depth == kDeepest) return nullptr;
    int index = 0;
    for (const TiXmlNode* s = node->Parent()->FirstChild(); s && s != node; s = s->NextSibling()) ++index;
    path[depth++] = index;
  }
  const TiXmlNode* at = &other;
  // Walks down from the other document by the path in reverse; a missing child ends the walk with
  // null.
  while (at && depth > 0) {
    at = at->FirstChild();
    for (int i = path[--depth]; at && i > 0; --i) at = at->NextSibling();
  }
  return at ? at->ToElement() : nullptr;
}

}  // namespace

int XmlReport::rowOf(const TiXmlElement* e) {
  if (!e) return 0;
  const TiXmlDocument* doc = e->GetDocument();
  // A positive tab size means rows were tracked, so the element's own row serves.
  if (doc && doc->TabSize() > 0) return e->Row();
  // The reparse is tried at most once, even when allocation or parsing fails; later calls then
  // answer 0.
  if (!trackedTried_ && text_) {
    trackedTried_ = true;
    tracked_.reset(new (std::nothrow) TiXmlDocument(file_));
    if (tracked_) tracked_->Parse(text_);
  }
  const TiXmlElement* same = tracked_ && !tracked_->Error() ? samePlace(e, *tracked_) : nullptr;
  return same ? same->Row() : 0;
}

XmlReport::XmlReport(const char* file, const char* text) : file_(file ? file : ""), text_(text) {}

XmlReport::~XmlReport() {
  if (problems_ > kMaxLines)
    debugPrintf("Models set %s: %lld more problems of this file are not logged.", file_,
                static_cast<long long>(problems_ - kMaxLines));
}

// Counts every problem, logged or not. With 25 problems, 20 are logged and the destructor reports
// 5 more.
bool XmlReport::take() { return ++problems_ <= kMaxLines; }

void XmlReport::emit(const TiXmlElement* e, bool withEntry, const char* format, va_list args) {
  char message[900];
  // A message longer than the buffer is cut; a formatting error leaves it empty.
  if (std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
  const TiXmlElement* entry = withEntry ? entryOf(e) : nullptr;
  const int row = rowOf(e);
  if (entry)
    debugPrintf("Models set %s line %d: in %s, %s", file_, row, EntryName(entry).text, message);
  else
    debugPrintf("Models set %s line %d: %s", file_, row, message);
}

void XmlReport::at(const TiXmlElement* e, const char* format, ...) {
  if (!take()) return;
  va_list args;
  va_start(args, format);
  emit(e, true, format, args);
  va_end(args);
}

void XmlReport::bare(const TiXmlElement* e, const char* format, ...) {
  if (!take()) return;
  va_list args;
  va_start(args, format);
  emit(e, false, format, args);
  va_end(args);
}

void XmlReport::line(const char* format, ...) {
  if (!take()) return;
  char message[900];
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(message, sizeof message, format, args) < 0) message[0] = '\0';
  va_end(args);
  debugPrintf("Models set %s: %s", file_, message);
}

void reportPacked(XmlReport* report, const TiXmlElement* e, const PackedScan& scan, const char* rest, int64_t wanted,
                  int perUnit, const char* unit, const char* missing) {
  if (!report || !e) return;
  if (scan.foreign) {
    const unsigned char c = static_cast<unsigned char>(scan.foreign);
    char shown[8];
    // Printable characters other than space are shown quoted; the rest, space included, as two hex
    // digits.
    if (c > 32 && c < 127)
      std::snprintf(shown, sizeof shown, "'%c'", c);
    else
      std::snprintf(shown, sizeof shown, "0x%02x", c);
    report->at(e, "<%s> holds %s, which is not a lowercase hex digit (0-9, a-f): it is skipped", e->Value(), shown);
  }
  // Counts are given in units: with perUnit 3, wanted 9 and 7 values read, the line says it holds
  // 2 of its 3 vertices.
  const int64_t per = perUnit > 0 ? perUnit : 1;
  // Leftover digits are looked for only when none were missing, so at most one of these two lines
  // is made.
  if (scan.values < wanted)
    report->at(e, "<%s> holds %lld of its %lld %s: %s", e->Value(), static_cast<long long>(scan.values / per),
               static_cast<long long>(wanted / per), unit, missing);
  else if (hexDigitsIn(rest))
    report->at(e, "<%s> holds more than its %lld %s: the rest is not read", e->Value(),
               static_cast<long long>(wanted / per), unit);
}
