// What a models-set file holds that the loader skips or cannot use, told in
// the log so that an author can mend the file: each line names the file, the
// line of the element, the entry it belongs to and what was expected there.
// A hostile file cannot flood the log: past a budget of lines per file the
// rest are only counted, and one last line says how many went unsaid.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "model/xml_values.h"

class TiXmlDocument;
class TiXmlElement;

#if defined(__GNUC__)
#define VS_XML_REPORT_FORMAT(f, a) __attribute__((format(printf, f, a)))
#else
#define VS_XML_REPORT_FORMAT(f, a)
#endif

class XmlReport {
 public:
  static constexpr int kMaxLines = 20;

  // text: what the document was parsed from. A document parsed without row
  // tracking (a tab size of 0, as the loader parses, being the faster) is
  // parsed again with it from that text, once, when a line must name a row.
  explicit XmlReport(const char* file, const char* text = nullptr);
  ~XmlReport();
  XmlReport(const XmlReport&) = delete;
  XmlReport(XmlReport&&) = delete;
  XmlReport& operator=(const XmlReport&) = delete;

  // A problem at element e: "Models set F line L: in mesh "box", <message>".
  // The entry is the section entry e belongs to (or is); a section or
  // another top-level element has none.
  void at(const TiXmlElement* e, const char* format, ...) VS_XML_REPORT_FORMAT(3, 4);
  // The same without the entry: for an element that stands where an entry
  // should ("Models set F line L: <message>").
  void bare(const TiXmlElement* e, const char* format, ...) VS_XML_REPORT_FORMAT(3, 4);
  // A problem of the file as a whole: "Models set F: <message>".
  void line(const char* format, ...) VS_XML_REPORT_FORMAT(2, 3);

  // How many problems were met, logged or not.
  int64_t problems() const { return problems_; }
  // Whether the budget of lines is spent: a problem whose line takes work to
  // make is then only counted (skip).
  bool spent() const { return problems_ >= kMaxLines; }
  void skip() { ++problems_; }

 private:
  bool take();
  void emit(const TiXmlElement* e, bool withEntry, const char* format, va_list args);
  // The row of e in the file, 0 when it cannot be told.
  int rowOf(const TiXmlElement* e);
  const char* file_;
  const char* text_;
  int64_t problems_ = 0;
  std::unique_ptr<TiXmlDocument> tracked_;  // the document again, with rows
  bool trackedTried_ = false;
};

// Says what reading packed element e met: a character that is no lowercase
// hex digit, fewer values than the `wanted` its count asks for (`missing`
// says what becomes of the rest), or digits left over at `rest` (where the
// read stopped). `perUnit` values make one of the `unit`s it counts in
// ("vertices", "bytes"). Nothing when report is null.
void reportPacked(XmlReport* report, const TiXmlElement* e, const PackedScan& scan, const char* rest, int64_t wanted,
                  int perUnit, const char* unit, const char* missing = "the rest read as 0");

// A text of the file as a log line may show it: at most 60 characters, each
// control character as '?', "..." where it was cut. For naming what the file
// says in a report (Shown(name).text lives to the end of the statement).
struct Shown {
  explicit Shown(const char* text) : Shown(text, static_cast<size_t>(-1)) {}
  // The first `length` characters at most.
  Shown(const char* text, size_t length);
  char text[68];
};

// The name an entry element goes by in a report: `mesh "box"`, or
// `mesh without a name`.
struct EntryName {
  explicit EntryName(const TiXmlElement* entry);
  char text[160];
};
