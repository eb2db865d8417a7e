/*
 * Pulls the plain text out of zip-based office documents held in memory and hands it to a sink as
 * pieces of text and line ends. ReadDocumentText opens the archive over the caller's buffers,
 * tells the format by the entries it finds, and goes through them in the archive's order. ReadPart
 * inflates a text part chunk by chunk into an expat parser, whose callbacks reach a PartReader
 * that decides which elements hold text and where lines end. The first part that does not read to
 * its end, whatever the cause, ends the whole read.
 */
#include "search/document_text.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "common/ascii_case.h"

namespace kw {

namespace {

// ---- which parts hold the text ----

// InFolder is true for "<folder><name>.xml" with no further folder, where
// the name begins with one of `names` (all when empty).
bool InFolder(std::string_view part, std::string_view folder,
              std::initializer_list<std::string_view> names = {}) {
  if (!StartsWithIgnoringAsciiCase(part, folder)) return false;
  const std::string_view name = part.substr(folder.size());
  // The shortest name let through has five characters, such as "a.xml". The length check has to
  // come before the substr: with a shorter name its start would wrap round and throw.
  if (name.find('/') != std::string_view::npos || name.size() < 5 ||
      !EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".xml")) {
    return false;
  }
  if (names.size() == 0) return true;
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view start) { return StartsWithIgnoringAsciiCase(name, start); });
}

enum class Format { kNone, kOfficeOpenXml, kOpenDocument };

// kOfficeOpenXml does not tell the three Office kinds apart, so the parts of all are tried:
// "word/header2.xml" is read, "word/settings.xml" is not.
bool IsTextPart(Format format, std::string_view part) {
  if (format == Format::kOpenDocument) {
    // Headers and footers stand in the page styles.
    return EqualsIgnoringAsciiCase(part, "content.xml") || EqualsIgnoringAsciiCase(part, "styles.xml");
  }
  return InFolder(part, "word/",
                  {"document", "header", "footer", "footnotes", "endnotes", "comments"}) ||
         EqualsIgnoringAsciiCase(part, "xl/sharedStrings.xml") ||
         EqualsIgnoringAsciiCase(part, "xl/workbook.xml") || InFolder(part, "xl/worksheets/") ||
         InFolder(part, "ppt/slides/") || InFolder(part, "ppt/notesSlides/");
}

// ---- the zip ----

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using OwnedZip = std::unique_ptr<zip_t, ZipCloser>;
using OwnedZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

bool HasPart(zip_t* archive, const char* name) {
  return zip_name_locate(archive, name, ZIP_FL_NOCASE) >= 0;
}

// IsLink is true for an entry stored as a symbolic link.
bool IsLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  constexpr zip_uint32_t kTypeMask = 0170000;
  constexpr zip_uint32_t kLink = 0120000;
  // For entries made on Unix the upper 16 bits hold the file mode: 0xA1FF0000 shifts down to
  // 0120777, whose type bits are 0120000, a link. Elsewhere these bits need not be a mode, hence
  // the system check.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kLink;
}

// Readable is false for an entry that is encrypted, a link, or would
// inflate past the limits as its directory gives its sizes.
bool Readable(zip_t* archive, zip_uint64_t index, zip_stat_t* stat) {
  if (zip_stat_index(archive, index, 0, stat) != 0) return false;
  if ((stat->valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat->encryption_method != ZIP_EM_NONE) {
    return false;
  }
  if (IsLink(archive, index)) return false;
  // An entry whose directory gives no size passes here; ReadPart still counts what really comes
  // out.
  if ((stat->valid & ZIP_STAT_SIZE) != 0 && stat->size > kMostPartBytes) return false;
  return true;
}

// PartLimit is the most a part may inflate to.
std::uint64_t PartLimit(const zip_stat_t& stat) {
  std::uint64_t limit = kMostPartBytes;
  if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0) {
    // The ratio bounds a small entry that inflates hugely. A compressed size of 0 counts as 1, so
    // that the product is kMostPartRatio and not 0.
    limit = std::min(limit, std::max<std::uint64_t>(stat.comp_size, 1) * kMostPartRatio);
  }
  return limit;
}

// OpenDocumentType reads the "mimetype" entry: true when it names an
// OpenDocument type.
bool OpenDocumentType(zip_t* archive) {
  const zip_int64_t index = zip_name_locate(archive, "mimetype", 0);
  if (index < 0) return false;
  zip_stat_t stat;
  if (!Readable(archive, static_cast<zip_uint64_t>(index), &stat)) return false;
  OwnedZipFile file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!file) return false;
  std::array<char, 64> type{};
  const zip_int64_t got = zip_fread(file.get(), type.data(), type.size());
  // Only the beginning is compared, so the document kind after the prefix does not matter; the
  // prefix is 35 characters and fits the 64-byte buffer. A failed read gives -1 and is refused
  // before the cast to an unsigned size.
  return got > 0 &&
         StartsWithIgnoringAsciiCase(std::string_view(type.data(), static_cast<std::size_t>(got)),
                                "application/vnd.oasis.opendocument.");
}

Format FormatOf(zip_t* archive) {
  if (HasPart(archive, "[Content_Types].xml") &&
      (HasPart(archive, "word/document.xml") || HasPart(archive, "xl/workbook.xml") ||
       HasPart(archive, "ppt/presentation.xml"))) {
    return Format::kOfficeOpenXml;
  }
  if (HasPart(archive, "content.xml") && OpenDocumentType(archive)) return Format::kOpenDocument;
  return Format::kNone;
}

// ---- the XML of a part ----

// The namespaces whose elements hold text; the Office formats each have a
// transitional and a strict one.
enum class Family : std::uint8_t { kOther, kWord, kSheet, kDrawing, kOdfText, kOdfTable };

// Expat puts this character between namespace URI and local name because ReadPart creates the
// parser with it; Split has to cut at the same one.
constexpr char kSeparator = '|';

Family FamilyOf(std::string_view uri) {
  struct Known {
    std::string_view uri;
    Family family;
  };
  static constexpr std::array<Known, 8> kKnown = {{
      {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", Family::kWord},
      {"http://purl.oclc.org/ooxml/wordprocessingml/main", Family::kWord},
      {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", Family::kSheet},
      {"http://purl.oclc.org/ooxml/spreadsheetml/main", Family::kSheet},
      {"http://schemas.openxmlformats.org/drawingml/2006/main", Family::kDrawing},
      {"http://purl.oclc.org/ooxml/drawingml/main", Family::kDrawing},
      {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", Family::kOdfText},
      {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", Family::kOdfTable},
  }};
  for (const Known& known : kKnown) {
    if (known.uri == uri) return known.family;
  }
  return Family::kOther;
}

struct Name {
  Family family;
  std::string_view local;
};

// "urn:oasis:names:tc:opendocument:xmlns:text:1.0|p" becomes kOdfText and "p". Cutting at the last
// separator leaves any earlier one in the URI, as a local name cannot hold it. The view points
// into expat's string, so it must not be kept beyond the callback.
Name Split(const XML_Char* name) {
  const std::string_view full(name);
  const std::size_t cut = full.rfind(kSeparator);
  if (cut == std::string_view::npos) return {Family::kOther, full};
  return {FamilyOf(full.substr(0, cut)), full.substr(cut + 1)};
}

// Attribute is the value of the attribute `local` of `family`, or null.
const XML_Char* Attribute(const XML_Char** attributes, Family family, std::string_view local) {
  for (; attributes[0] != nullptr; attributes += 2) {
    const Name name = Split(attributes[0]);
    // Attributes without a prefix belong to no namespace.
    const bool matches = name.local == local && (name.family == family ||
                                                 std::string_view(attributes[0]).find(kSeparator) ==
                                                     std::string_view::npos);
    if (matches) return attributes[1];
  }
  return nullptr;
}

// PartReader turns the elements of one part into the sink's lines.
class PartReader {
 public:
  explicit PartReader(DocumentTextSink& sink) : sink_(sink) {}

  // Parse feeds the parser; false when the XML is not well-formed or the
  // sink asked for no more (Cut()).
  bool Parse(XML_Parser parser, const char* data, int size, bool last) {
    // Expat calls the handlers from inside this call, so the sink is fed before it returns. A last
    // call with size 0 lets expat notice a document that breaks off midway.
    return XML_Parse(parser, data, size, last ? 1 : 0) == XML_STATUS_OK;
  }
  bool Cut() const { return cut_; }

  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<PartReader*>(self)->Start(Split(name), attributes);
  }
  static void XMLCALL OnEnd(void* self, const XML_Char* name) {
    static_cast<PartReader*>(self)->End(Split(name));
  }
  static void XMLCALL OnText(void* self, const XML_Char* text, int size) {
    auto& reader = *static_cast<PartReader*>(self);
    // Only the innermost open element decides, so text in a child that does not count is dropped
    // even when its parent counts.
    if (!reader.holds_text_.empty() && reader.holds_text_.back()) {
      reader.Text(std::string_view(text, static_cast<std::size_t>(size)));
    }
  }

  // The parser keeps a bare pointer to this reader, so the reader must stay at its address while
  // parsing goes on.
  void Attach(XML_Parser parser) {
    parser_ = parser;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser, &OnText);
  }

 private:
  void Text(std::string_view piece) {
    if (cut_ || piece.empty()) return;
    if (!sink_.Text(piece)) {
      cut_ = true;
      // XML_FALSE makes the stop final: XML_Parse then fails, and cut_ is what lets ReadPart tell
      // this from malformed XML.
      XML_StopParser(parser_, XML_FALSE);
    }
  }

  void Start(Name name, const XML_Char** attributes) {
    bool holds_text = false;
    const std::string_view local = name.local;
    switch (name.family) {
      case Family::kWord:
        if (local == "t") holds_text = true;
        if (local == "r") ++in_run_;
        // Word also uses `tab` outside runs, to define tab stops in paragraph properties; the run
        // check keeps those from becoming text.
        if (in_run_ > 0 && local == "tab") Text("\t");
        if (in_run_ > 0 && (local == "br" || local == "cr")) sink_.LineEnd();
        break;
      case Family::kDrawing:
        if (local == "t") holds_text = true;
        if (local == "br") sink_.LineEnd();
        break;
      case Family::kSheet:
        if (local == "c") {
          // A shared string's cell holds its number in the shared strings.
          const XML_Char* type = Attribute(attributes, Family::kSheet, "t");
          shared_cell_ = type != nullptr && std::string_view(type) == "s";
        }
        if (local == "rPh") ++in_phonetic_;
        // Phonetic guides give the string's reading in `t` elements of their own; counting them
        // would mix the reading into the line.
        if (local == "t" && in_phonetic_ == 0) holds_text = true;
        if (local == "v" && !shared_cell_) holds_text = true;
        if (local == "sheet") NamedLine(Attribute(attributes, Family::kSheet, "name"));
        break;
      case Family::kOdfText:
        if (local == "p" || local == "h") ++in_paragraph_;
        // True for nested text elements too, such as a `span` in a paragraph, while an element of
        // another namespace there gets false. The paragraph itself was counted just above.
        holds_text = in_paragraph_ > 0;
        if (in_paragraph_ > 0 && local == "tab") Text("\t");
        if (in_paragraph_ > 0 && local == "line-break") sink_.LineEnd();
        if (in_paragraph_ > 0 && local == "s") {
          const XML_Char* count = Attribute(attributes, Family::kOdfText, "c");
          // strtol gives 0 for a value that is not a number, and the clamp makes that 1. "3" gives
          // 3 spaces and "5000" gives 1024, so a huge count cannot make a huge string.
          long spaces = count != nullptr ? std::strtol(count, nullptr, 10) : 1;
          spaces = std::clamp(spaces, 1L, 1024L);
          Text(std::string(static_cast<std::size_t>(spaces), ' '));
        }
        break;
      case Family::kOdfTable:
        if (local == "table") NamedLine(Attribute(attributes, Family::kOdfTable, "name"));
        break;
      case Family::kOther:
        break;
    }
    // Pushed for every element, those of kOther included, because End pops once for each; a
    // skipped push would shift the answers of the elements around it.
    holds_text_.push_back(holds_text);
  }

  void End(Name name) {
    if (!holds_text_.empty()) holds_text_.pop_back();
    const std::string_view local = name.local;
    switch (name.family) {
      case Family::kWord:
        // The line ends with the paragraph and not with the run, so a word split over the runs
        // "con" and "tract" reaches the sink within one line.
        if (local == "p") sink_.LineEnd();
        if (local == "r" && in_run_ > 0) --in_run_;
        break;
      case Family::kDrawing:
        if (local == "p") sink_.LineEnd();
        break;
      case Family::kSheet:
        if (local == "c") {
          shared_cell_ = false;
          sink_.LineEnd();
        }
        if (local == "si" || local == "is") sink_.LineEnd();
        if (local == "rPh" && in_phonetic_ > 0) --in_phonetic_;
        break;
      case Family::kOdfText:
        if ((local == "p" || local == "h") && in_paragraph_ > 0) {
          --in_paragraph_;
          sink_.LineEnd();
        }
        break;
      case Family::kOdfTable:
        if (local == "table-cell") sink_.LineEnd();
        break;
      case Family::kOther:
        break;
    }
  }

  // NamedLine makes a line of a sheet's or a table's name.
  void NamedLine(const XML_Char* name) {
    if (name == nullptr) return;
    // Closes whatever line is still open, so that the name does not join the text before it.
    sink_.LineEnd();
    Text(name);
    sink_.LineEnd();
  }

  DocumentTextSink& sink_;
  XML_Parser parser_ = nullptr;
  // One entry per open element: whether text directly inside it counts.
  std::vector<bool> holds_text_;
  int in_run_ = 0;
  int in_phonetic_ = 0;
  // A count and not a flag: when a paragraph nested in another closes, 2 becomes 1, and a later
  // `span` or `tab` in the outer one still counts.
  int in_paragraph_ = 0;
  bool shared_cell_ = false;
  bool cut_ = false;
};

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using OwnedParser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

// ReadPart inflates and parses the part at `index`.
DocumentRead ReadPart(zip_t* archive, zip_uint64_t index, DocumentTextSink& sink,
                      platform::StopFlags stop, std::vector<char>& chunk) {
  zip_stat_t stat;
  if (!Readable(archive, index, &stat)) return DocumentRead::kUnreadable;
  const std::uint64_t limit = PartLimit(stat);
  OwnedZipFile file(zip_fopen_index(archive, index, 0));
  if (!file) return DocumentRead::kUnreadable;
  OwnedParser parser(XML_ParserCreateNS(nullptr, kSeparator));
  if (!parser) throw std::bad_alloc();
  PartReader reader(sink);
  reader.Attach(parser.get());
  std::uint64_t inflated = 0;
  for (;;) {
    if (stop.Raised()) return DocumentRead::kStopped;
    const zip_int64_t got = zip_fread(file.get(), chunk.data(), chunk.size());
    if (got < 0) return DocumentRead::kUnreadable;
    inflated += static_cast<std::uint64_t>(got);
    // Tested before parsing, so nothing of the chunk that crosses the limit reaches the sink; text
    // of earlier chunks has already gone out.
    if (inflated > limit) return DocumentRead::kUnreadable;
    // A read of zero bytes is the end of the part, and is still passed to the parser so that it
    // can check the XML is complete.
    const bool last = got == 0;
    if (!reader.Parse(parser.get(), chunk.data(), static_cast<int>(got), last)) {
      return reader.Cut() ? DocumentRead::kCut : DocumentRead::kUnreadable;
    }
    if (last) break;
  }
  // Closes a line left open at the end of the part, so that the next part's text does not run on
  // from it.
  sink.LineEnd();
  return DocumentRead::kRead;
}

}  // namespace

// The fragments, in order, make up one zip file. They are read in place and not copied, so their
// bytes must stay valid and unchanged until the return.
DocumentRead ReadDocumentText(std::span<const std::string_view> fragments, DocumentTextSink& sink,
                              platform::StopFlags stop) {
  std::vector<zip_buffer_fragment_t> pieces;
  pieces.reserve(fragments.size());
  for (const std::string_view fragment : fragments) {
    if (fragment.empty()) continue;
    // libzip reads the buffers and never writes them (they are not its to free).
    pieces.push_back(
        {reinterpret_cast<zip_uint8_t*>(const_cast<char*>(fragment.data())), fragment.size()});
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_fragment_create(pieces.data(), pieces.size(), 0, &error);
  if (source == nullptr) {
    zip_error_fini(&error);
    return DocumentRead::kUnreadable;
  }
  OwnedZip archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!archive) {
    zip_source_free(source);  // still ours: the open did not take it
    return DocumentRead::kUnreadable;
  }

  const Format format = FormatOf(archive.get());
  if (format == Format::kNone) return DocumentRead::kNotDocument;
  std::vector<char> chunk(kChunkBytes);
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(archive.get(), index, 0);
    if (name == nullptr || !IsTextPart(format, name)) continue;
    const DocumentRead read = ReadPart(archive.get(), index, sink, stop, chunk);
    // Text handed over before the failure stays with the sink, so a caller has to go by the result
    // and not by having received text.
    if (read != DocumentRead::kRead) return read;
  }
  return DocumentRead::kRead;
}

}  // namespace kw
