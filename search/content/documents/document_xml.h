// document_xml.h: the XML of one part of a document, parsed as it is
// inflated, for the document formats' readers (word_text.cpp,
// excel_text.cpp, powerpoint_text.cpp, opendocument_text.cpp).
//
// A PartParser hands a part's elements and text to an ElementReader, each
// element's name split into the family of its namespace and its local name
// (Split): the formats' readers look at the families whose elements hold
// text and pass over the rest. The parser bounds what a hostile part costs:
// elements nested deeper than kMostElementDepth make it unreadable, and the
// stop flags are looked at every kEventsBetweenStopLooks events.
//
// Errors: Feed returns kUnreadable for XML that is not well-formed, too
// deep, or stopped by expat's limits on entities; memory that runs out in
// expat is std::bad_alloc; whatever the reader throws is thrown again from
// Feed, never across expat's frames.
//
// Threads: a parser and its reader belong to one thread.
//
//   class Titles final : public kw::ElementReader { ... };
//   Titles titles;
//   kw::PartParser parser(titles, stop);
//   kw::DocumentRead read = parser.Feed(data, size, /*last=*/true);
#pragma once

#include <expat.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/file_system.h"
#include "search/content/documents/document_text.h"

namespace kw {

// The namespaces whose elements hold text; the Office formats each have a
// transitional and a strict one.
enum class Family : std::uint8_t {
  kOther,
  kWord,
  kSheet,
  kDrawing,
  kOdfText,
  kOdfTable,
  kChart,         // a chart's titles, series names and categories
  kPresentation,  // a slide's shapes, for the placeholders of masters
  // Looked at only for the places of the lines.
  kRelationship,
  kOdfDrawing,
  kOdfPresentation,
  kOdfStyle,
};

struct Name {
  Family family;
  std::string_view local;
};

// Split is an element's or attribute's name as expat gives it ("uri|local").
// The families after kRelationship are told only where `places` is true:
// they matter for the places of the lines alone.
Name Split(const XML_Char* name, bool places = false);

// Attribute is the value of the attribute `local` of `family`, or of no
// namespace, or null.
const XML_Char* Attribute(const XML_Char** attributes, Family family, std::string_view local);

// RelationshipId is the value of the attribute "r:id" (in the namespace of
// relationships only: an element may have an "id" of its own), or null.
const XML_Char* RelationshipId(const XML_Char** attributes);

// ColumnName is the letters of a 1-based column: 1 "A", 27 "AA".
std::string ColumnName(std::uint64_t column);

// Repeat is a count of repeated rows or cells: at least 1.
std::uint64_t Repeat(const XML_Char* value);

// ElementReader takes the elements and the text of one part from a
// PartParser.
class ElementReader {
 public:
  virtual void Start(const XML_Char* name, const XML_Char** attributes) = 0;
  virtual void End(const XML_Char* /*name*/) {}
  virtual void Characters(std::string_view /*text*/) {}
  // Cut is true once the sink asked to read no further.
  virtual bool Cut() const { return false; }

 protected:
  ~ElementReader() = default;
};

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using OwnedParser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

// PartParser parses one part as it is inflated and hands its elements to
// an ElementReader. It ends the parse at the next element or piece of text
// once
//   - the elements nest deeper than kMostElementDepth: expat keeps every
//     open element, so its memory would follow the depth (millions of
//     nested runs took hundreds of MiB); such a part is unreadable, like
//     one whose entities would expand past expat's limit;
//   - a stop flag is raised (looked at every kEventsBetweenStopLooks
//     events): one chunk may take long, as where entities expand;
//   - the reader is cut, or throws. No exception crosses expat's own
//     frames: it is thrown again once XML_Parse has returned.
// Memory that runs out in expat is thrown as std::bad_alloc.
class PartParser {
 public:
  PartParser(ElementReader& reader, platform::StopFlags stop);

  // Feed parses the next piece of the part: kRead while the parse goes
  // on, else kCut, kStopped or kUnreadable (not well-formed, too deep, or
  // stopped by expat's limits).
  DocumentRead Feed(const char* data, int size, bool last);

 private:
  enum class Halt { kNone, kCut, kStopped, kTooDeep, kThrown };

  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes);
  static void XMLCALL OnEnd(void* self, const XML_Char* name);
  static void XMLCALL OnText(void* self, const XML_Char* text, int size);

  // Deliver hands on one event. The look at the stop flags may run the
  // caller's keep-alive, which may throw as the reader may.
  template <typename Event>
  void Deliver(Event event);
  void HaltWith(Halt halt);

  ElementReader& reader_;
  const platform::StopFlags stop_;
  OwnedParser parser_;
  std::size_t depth_ = 0;
  std::uint64_t events_ = 0;
  Halt halt_ = Halt::kNone;
  std::exception_ptr thrown_;
};

}  // namespace kw
