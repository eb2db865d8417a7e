// document_text.h: the text of an Office Open XML or OpenDocument file, as
// the office program shows it, line by line.
//
// ReadDocumentText opens a zip held in memory (libzip), gives it to the
// first document format that claims it (document_format.h: Word, Excel,
// PowerPoint, OpenDocument, each a source of its own), which picks the
// parts that hold the document's text, inflates each in small chunks and
// parses it as a stream (expat), and hands the text to a DocumentTextSink:
// pieces of a line, then the line's end. A line is
//   - Word (.docx, .docm): a paragraph of the body, a header, a footer, a
//     footnote, an endnote or a comment, its runs joined (a table cell's
//     paragraphs are lines too); a tab is "\t", a line break ends a line;
//   - Excel (.xlsx, .xlsm): a shared or inline string, a cell's value as
//     written in the file (numbers too) and, where its number format shows
//     it otherwise, as shown ("$10.00", "2024/1/17": cell_format.h), a
//     boolean as TRUE or FALSE, a sheet's name, a comment, a text box;
//   - PowerPoint (.pptx, .pptm): a paragraph of a slide or of its notes, in
//     the presentation's order, of a slide master or layout (but the
//     prompts of their placeholders);
//   - a chart's title, series name or category, a SmartArt's paragraph, in
//     any of the three (drawing_text.h);
//   - OpenDocument (.odt, .ods, .odp): a paragraph or heading (of the body,
//     or of the page styles' headers and footers), a table's name; "<text:s
//     c=N/>" is N spaces;
//   - an Office document embedded in one of the three (its embeddings
//     folder), read as a document of its own, one level deep, after the
//     text of the one that holds it.
// Character references and entities are decoded; the text is UTF-8. What is
// an attribute, a tag, a style or a property never becomes text, but a
// sheet's or a table's name.
//
// What is a document is told by the content, not the name: a zip holding
// "[Content_Types].xml" and one of "word/document.xml", "xl/workbook.xml"
// or "ppt/presentation.xml", or a "mimetype" entry naming an OpenDocument
// type beside "content.xml".
//
// Errors: nothing throws but std::bad_alloc and what the sink throws. A
// document that cannot be read is kUnreadable: a zip that libzip refuses, a
// part that is encrypted, is a link, fails its check sum, is not
// well-formed XML, nests its elements deeper than kMostElementDepth, has
// entities that expand past expat's limits, or would inflate past
// kMostPartBytes or past kMostPartRatio times its packed size; every zip
// is, where libzip cannot be loaded (platform/zip_library.h). Text handed
// to the sink before such a fault stays handed, and the line it broke off
// in is ended (LineEnd). An embedded document that cannot be read is passed
// over. Memory that runs out, in libzip, zlib, expat or the sink, is
// std::bad_alloc, never kUnreadable: it says nothing of the document.
// Nothing the sink throws crosses expat: it is thrown again from
// ReadDocumentText.
//
// Memory: the zip is read where it lies (no copy); each part is inflated
// kChunkBytes at a time and parsed as it comes, so memory follows the
// parser's state, which the depth limit bounds, not the part's size. An
// embedded document is inflated whole (at most kMostPartBytes) to be read.
//
// Threads: any number of documents may be read at once, each on one
// thread; nothing is shared but libzip's table.
//
//   class Lines final : public kw::DocumentTextSink { ... };
//   Lines lines;
//   std::string_view zip = ...;
//   kw::DocumentRead read = kw::ReadDocumentText({&zip, 1}, lines, {});
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/line_place.h"
#include "platform/file_system.h"

namespace kw {

// DocumentPlace is where a line stands in the document (line_place.h):
//   - a paragraph of a Word document's body or of an OpenDocument text:
//     kLine, its number counted from 1 in that body (a line break inside
//     the paragraph keeps its number);
//   - a workbook's or an OpenDocument table's cell: kNamed, "Sheet1!B3"
//     (a workbook's sheet named through the workbook's relationships);
//   - a slide's paragraph: kSlide; of its notes: kNotes, with the slide's
//     place in the presentation (through the relationships of
//     presentation.xml and of the slide; where they do not tell, the
//     number in the part's name, as the office programs write them);
//   - a header, footer, footnote, endnote or comment, a sheet's or table's
//     name: its kind;
//   - a workbook's shared string: `shared_string` is its index (the cells
//     that show it come later, through SharedStringCell).
struct DocumentPlace {
  static constexpr std::uint64_t kNoSharedString = ~std::uint64_t{0};
  LinePlace where;
  std::uint64_t shared_string = kNoSharedString;
};

// DocumentTextSink receives a document's text.
class DocumentTextSink {
 public:
  virtual ~DocumentTextSink() = default;
  // Text adds `piece` to the current line; false reads no further.
  virtual bool Text(std::string_view piece) = 0;
  // LineEnd ends the current line (also between parts; lines may be empty).
  virtual void LineEnd() = 0;

  // The places, for a sink that asks for them (the search needs none).
  // Place comes before the text of the lines it names; a workbook's shared
  // strings are read before its sheets.
  virtual bool WantsPlaces() const { return false; }
  virtual void Place(const DocumentPlace& /*place*/) {}
  // SharedStringCell: the cell at `place` shows the shared string `index`.
  virtual void SharedStringCell(const DocumentPlace& /*place*/, std::uint64_t /*index*/) {}
};

enum class DocumentRead {
  kNotDocument,  // a zip, but no document: its bytes are what counts
  kRead,         // all its text was handed to the sink
  kCut,          // the sink asked to read no further
  kUnreadable,   // a document, or what looks like one, that cannot be read
  kStopped,      // a stop flag was raised
};

// A part that inflates past either limit is taken for a zip bomb.
inline constexpr std::uint64_t kMostPartBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMostPartRatio = 200;
// How much of a part is inflated and parsed at once; the stop flags are
// looked at between two chunks, and within one every
// kEventsBetweenStopLooks elements and pieces of text.
inline constexpr std::size_t kChunkBytes = 64 * 1024;
inline constexpr std::uint64_t kEventsBetweenStopLooks = 256;
// A part whose elements nest deeper is unreadable: the parser keeps every
// open element, and no office program writes more than a few dozen levels.
inline constexpr std::size_t kMostElementDepth = 10'000;

// LoadDocumentReader loads libzip now, if it is not loaded yet, rather than
// at the first document. Where memory is short for it, the first document
// tries again; it never throws.
void LoadDocumentReader();

// ReadDocumentText reads the zip whose bytes are `fragments` in order.
DocumentRead ReadDocumentText(std::span<const std::string_view> fragments, DocumentTextSink& sink,
                              platform::StopFlags stop);

}  // namespace kw
