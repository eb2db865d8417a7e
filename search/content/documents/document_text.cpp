#include "search/content/documents/document_text.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/ascii_case.h"
#include "platform/zip_library.h"

namespace kw {

namespace {

// ---- which parts hold the text ----

// InFolder is true for "<folder><name>.xml" with no further folder, where
// the name begins with one of `names` (all when empty).
bool InFolder(std::string_view part, std::string_view folder,
              std::initializer_list<std::string_view> names = {}) {
  if (!StartsWithIgnoringAsciiCase(part, folder)) return false;
  const std::string_view name = part.substr(folder.size());
  if (name.find('/') != std::string_view::npos || name.size() < 5 ||
      !EqualsIgnoringAsciiCase(name.substr(name.size() - 4), ".xml")) {
    return false;
  }
  if (names.size() == 0) return true;
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view start) { return StartsWithIgnoringAsciiCase(name, start); });
}

enum class Format { kNone, kOfficeOpenXml, kOpenDocument };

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

// Zip is libzip's table, once ReadDocumentText has found it loaded.
const platform::ZipFunctions& Zip() { return *platform::Libzip(); }

struct ZipCloser {
  void operator()(zip_t* archive) const { Zip().discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { Zip().fclose(file); }
};
using OwnedZip = std::unique_ptr<zip_t, ZipCloser>;
using OwnedZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Z_MEM_ERROR of zlib.h: libzip hands on zlib's own error under ZIP_ER_ZLIB.
constexpr int kZlibMemoryError = -4;

// RaiseIfMemoryRanOut throws std::bad_alloc where libzip's `error` is
// memory that ran out (its own, or zlib's as it inflates): that is no
// fault of the document, and the search deals with it as with any memory
// that runs out, where a damaged document would only be searched as bytes.
void RaiseIfMemoryRanOut(const zip_error_t* error) {
  const int code = Zip().error_code_zip(error);
  if (code == ZIP_ER_MEMORY ||
      (code == ZIP_ER_ZLIB && Zip().error_code_system(error) == kZlibMemoryError)) {
    throw std::bad_alloc();
  }
}

bool HasPart(zip_t* archive, const char* name) {
  return Zip().name_locate(archive, name, ZIP_FL_NOCASE) >= 0;
}

// IsLink is true for an entry stored as a symbolic link.
bool IsLink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (Zip().file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
    return false;
  }
  constexpr zip_uint32_t kTypeMask = 0170000;
  constexpr zip_uint32_t kLink = 0120000;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kTypeMask) == kLink;
}

// Readable is false for an entry that is encrypted, a link, or would
// inflate past the limits as its directory gives its sizes.
bool Readable(zip_t* archive, zip_uint64_t index, zip_stat_t* stat) {
  if (Zip().stat_index(archive, index, 0, stat) != 0) {
    RaiseIfMemoryRanOut(Zip().get_error(archive));
    return false;
  }
  if ((stat->valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat->encryption_method != ZIP_EM_NONE) {
    return false;
  }
  if (IsLink(archive, index)) return false;
  if ((stat->valid & ZIP_STAT_SIZE) != 0 && stat->size > kMostPartBytes) return false;
  return true;
}

// PartLimit is the most a part may inflate to.
std::uint64_t PartLimit(const zip_stat_t& stat) {
  std::uint64_t limit = kMostPartBytes;
  if ((stat.valid & ZIP_STAT_COMP_SIZE) != 0) {
    limit = std::min(limit, std::max<std::uint64_t>(stat.comp_size, 1) * kMostPartRatio);
  }
  return limit;
}

// OpenDocumentType reads the "mimetype" entry: true when it names an
// OpenDocument type.
bool OpenDocumentType(zip_t* archive) {
  const zip_int64_t index = Zip().name_locate(archive, "mimetype", 0);
  if (index < 0) return false;
  zip_stat_t stat;
  if (!Readable(archive, static_cast<zip_uint64_t>(index), &stat)) return false;
  OwnedZipFile file(Zip().fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
  if (!file) {
    RaiseIfMemoryRanOut(Zip().get_error(archive));
    return false;
  }
  std::array<char, 64> type{};
  const zip_int64_t got = Zip().fread(file.get(), type.data(), type.size());
  if (got < 0) RaiseIfMemoryRanOut(Zip().file_get_error(file.get()));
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
enum class Family : std::uint8_t {
  kOther,
  kWord,
  kSheet,
  kDrawing,
  kOdfText,
  kOdfTable,
  // Looked at only for the places of the lines.
  kRelationship,
  kOdfDrawing,
  kOdfPresentation,
  kOdfStyle,
};

constexpr char kSeparator = '|';

struct Known {
  std::string_view uri;
  Family family;
};

Family FamilyOf(std::string_view uri, bool places) {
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
  if (!places) return Family::kOther;
  static constexpr std::array<Known, 5> kForPlaces = {{
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
       Family::kRelationship},
      {"http://purl.oclc.org/ooxml/officeDocument/relationships", Family::kRelationship},
      {"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", Family::kOdfDrawing},
      {"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0", Family::kOdfPresentation},
      {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", Family::kOdfStyle},
  }};
  for (const Known& known : kForPlaces) {
    if (known.uri == uri) return known.family;
  }
  return Family::kOther;
}

struct Name {
  Family family;
  std::string_view local;
};

Name Split(const XML_Char* name, bool places = false) {
  const std::string_view full(name);
  const std::size_t cut = full.rfind(kSeparator);
  if (cut == std::string_view::npos) return {Family::kOther, full};
  return {FamilyOf(full.substr(0, cut), places), full.substr(cut + 1)};
}

// Attribute is the value of the attribute `local` of `family`, or null.
const XML_Char* Attribute(const XML_Char** attributes, Family family, std::string_view local) {
  for (; attributes[0] != nullptr; attributes += 2) {
    const Name name = Split(attributes[0], family >= Family::kRelationship);
    // Attributes without a prefix belong to no namespace.
    const bool matches = name.local == local && (name.family == family ||
                                                 std::string_view(attributes[0]).find(kSeparator) ==
                                                     std::string_view::npos);
    if (matches) return attributes[1];
  }
  return nullptr;
}

// RelationshipId is the value of the attribute "r:id" (in the namespace of
// relationships only: an element may have an "id" of its own), or null.
const XML_Char* RelationshipId(const XML_Char** attributes) {
  for (; attributes[0] != nullptr; attributes += 2) {
    const Name name = Split(attributes[0], true);
    if (name.family == Family::kRelationship && name.local == "id") return attributes[1];
  }
  return nullptr;
}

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
  PartParser(ElementReader& reader, platform::StopFlags stop)
      : reader_(reader), stop_(stop), parser_(XML_ParserCreateNS(nullptr, kSeparator)) {
    if (!parser_) throw std::bad_alloc();
    XML_SetUserData(parser_.get(), this);
    XML_SetElementHandler(parser_.get(), &OnStart, &OnEnd);
    XML_SetCharacterDataHandler(parser_.get(), &OnText);
  }

  // Feed parses the next piece of the part: kRead while the parse goes
  // on, else kCut, kStopped or kUnreadable (not well-formed, too deep, or
  // stopped by expat's limits).
  DocumentRead Feed(const char* data, int size, bool last) {
    if (XML_Parse(parser_.get(), data, size, last ? 1 : 0) == XML_STATUS_OK) {
      return DocumentRead::kRead;
    }
    if (thrown_) std::rethrow_exception(thrown_);
    switch (halt_) {
      case Halt::kCut:
        return DocumentRead::kCut;
      case Halt::kStopped:
        return DocumentRead::kStopped;
      case Halt::kTooDeep:
        return DocumentRead::kUnreadable;
      case Halt::kNone:
      case Halt::kThrown:
        break;
    }
    if (XML_GetErrorCode(parser_.get()) == XML_ERROR_NO_MEMORY) throw std::bad_alloc();
    return DocumentRead::kUnreadable;
  }

 private:
  enum class Halt { kNone, kCut, kStopped, kTooDeep, kThrown };

  static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto& parser = *static_cast<PartParser*>(self);
    if (parser.halt_ != Halt::kNone) return;
    if (++parser.depth_ > kMostElementDepth) {
      parser.HaltWith(Halt::kTooDeep);
      return;
    }
    parser.Deliver([&] { parser.reader_.Start(name, attributes); });
  }
  static void XMLCALL OnEnd(void* self, const XML_Char* name) {
    auto& parser = *static_cast<PartParser*>(self);
    if (parser.halt_ != Halt::kNone) return;
    --parser.depth_;
    parser.Deliver([&] { parser.reader_.End(name); });
  }
  static void XMLCALL OnText(void* self, const XML_Char* text, int size) {
    auto& parser = *static_cast<PartParser*>(self);
    if (parser.halt_ != Halt::kNone) return;
    parser.Deliver([&] {
      parser.reader_.Characters(std::string_view(text, static_cast<std::size_t>(size)));
    });
  }

  // Deliver hands on one event. The look at the stop flags may run the
  // caller's keep-alive, which may throw as the reader may.
  template <typename Event>
  void Deliver(Event event) {
    try {
      if (++events_ % kEventsBetweenStopLooks == 0 && stop_.Raised()) {
        HaltWith(Halt::kStopped);
        return;
      }
      event();
    } catch (...) {
      thrown_ = std::current_exception();
      HaltWith(Halt::kThrown);
      return;
    }
    if (reader_.Cut()) HaltWith(Halt::kCut);
  }

  void HaltWith(Halt halt) {
    halt_ = halt;
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  ElementReader& reader_;
  const platform::StopFlags stop_;
  OwnedParser parser_;
  std::size_t depth_ = 0;
  std::uint64_t events_ = 0;
  Halt halt_ = Halt::kNone;
  std::exception_ptr thrown_;
};

// What a part is, for the places of its lines.
enum class PartKind {
  kWordBody,
  kWordOther,      // a header, footer, footnotes, endnotes, comments: `label`
  kWorkbook,
  kSharedStrings,
  kSheet,          // `label` is the sheet's name
  kSlide,          // `label` names the slide or the notes page
  kOdfContent,
  kOdfStyles,
  kOther,
};

struct PartContext {
  PartKind kind = PartKind::kOther;
  std::string label;
};

// A sheet as the workbook lists it.
struct SheetEntry {
  std::string name;
  std::string relationship;
};

// ColumnName is the letters of a 1-based column: 1 "A", 27 "AA".
std::string ColumnName(std::uint64_t column) {
  std::string name;
  while (column > 0) {
    --column;
    name.insert(name.begin(), static_cast<char>('A' + column % 26));
    column /= 26;
  }
  return name;
}

std::uint64_t Repeat(const XML_Char* value) {
  if (value == nullptr) return 1;
  const long long count = std::strtoll(value, nullptr, 10);
  return count < 1 ? 1 : static_cast<std::uint64_t>(count);
}

// PartReader turns the elements of one part into the sink's lines.
class PartReader final : public ElementReader {
 public:
  PartReader(DocumentTextSink& sink, PartContext context)
      : sink_(sink), places_(sink.WantsPlaces()), context_(std::move(context)) {}

  bool Cut() const override { return cut_; }
  // The sheets of a workbook part, in its order.
  const std::vector<SheetEntry>& Sheets() const { return sheets_; }

  void Start(const XML_Char* name, const XML_Char** attributes) override {
    StartElement(Split(name, places_), attributes);
  }
  void End(const XML_Char* name) override { EndElement(Split(name, places_)); }
  void Characters(std::string_view piece) override {
    if (in_shared_value_) shared_value_.append(piece);
    if (!holds_text_.empty() && holds_text_.back()) Text(piece);
  }

 private:
  void Text(std::string_view piece) {
    if (cut_ || piece.empty()) return;
    if (!sink_.Text(piece)) cut_ = true;
  }

  void Place(std::uint64_t number, std::string label) {
    place_.number = number;
    place_.label = std::move(label);
    place_.shared_string = DocumentPlace::kNoSharedString;
    sink_.Place(place_);
  }

  // ParagraphPlace names a paragraph that begins (a Word, slide or
  // OpenDocument paragraph).
  void ParagraphPlace() {
    switch (context_.kind) {
      case PartKind::kWordBody:
        Place(++paragraphs_, {});
        break;
      case PartKind::kWordOther:
      case PartKind::kSlide:
        Place(0, context_.label);
        break;
      case PartKind::kOdfContent:
      case PartKind::kOdfStyles:
        if (in_cell_ > 0) {
          Place(0, cell_label_);
        } else if (in_notes_ > 0) {
          Place(0, "备注页 " + std::to_string(pages_));
        } else if (in_page_ > 0) {
          Place(0, "第 " + std::to_string(pages_) + " 张幻灯片");
        } else if (context_.kind == PartKind::kOdfStyles) {
          Place(0, in_footer_ > 0 ? "页脚" : "页眉");
        } else {
          Place(++paragraphs_, {});
        }
        break;
      case PartKind::kWorkbook:
      case PartKind::kSharedStrings:
      case PartKind::kSheet:
      case PartKind::kOther:
        break;
    }
  }

  void StartForPlaces(Name name, const XML_Char** attributes) {
    const std::string_view local = name.local;
    switch (name.family) {
      case Family::kWord:
        if (local == "p") ParagraphPlace();
        break;
      case Family::kDrawing:
        if (local == "p") ParagraphPlace();
        break;
      case Family::kSheet:
        if (local == "row") {
          const XML_Char* at = Attribute(attributes, Family::kSheet, "r");
          row_ = at != nullptr ? Repeat(at) : row_ + 1;
          column_ = 0;
        } else if (local == "c") {
          ++column_;
          const XML_Char* at = Attribute(attributes, Family::kSheet, "r");
          std::string cell = at != nullptr ? std::string(at)
                                           : ColumnName(column_) + std::to_string(row_);
          Place(0, context_.label + "!" + cell);
          if (shared_cell_) {
            in_shared_value_ = false;
            shared_value_.clear();
          }
        } else if (local == "v" && shared_cell_) {
          in_shared_value_ = true;
        } else if (local == "si") {
          place_ = DocumentPlace{};
          place_.shared_string = shared_strings_++;
          sink_.Place(place_);
        } else if (local == "sheet") {
          const XML_Char* name_value = Attribute(attributes, Family::kSheet, "name");
          const XML_Char* id = RelationshipId(attributes);
          sheets_.push_back({name_value != nullptr ? name_value : "", id != nullptr ? id : ""});
        }
        break;
      case Family::kOdfText:
        if ((local == "p" || local == "h") && in_paragraph_ == 0) ParagraphPlace();
        break;
      case Family::kOdfTable:
        if (local == "table") {
          const XML_Char* table = Attribute(attributes, Family::kOdfTable, "name");
          table_name_ = table != nullptr ? table : "";
          row_ = 0;
        } else if (local == "table-row") {
          ++row_;
          column_ = 0;
          row_repeat_ = Repeat(Attribute(attributes, Family::kOdfTable, "number-rows-repeated"));
        } else if (local == "table-cell" || local == "covered-table-cell") {
          ++column_;
          ++in_cell_;
          cell_label_ = table_name_ + "!" + ColumnName(column_) + std::to_string(row_);
          cell_repeat_.push_back(
              Repeat(Attribute(attributes, Family::kOdfTable, "number-columns-repeated")));
        }
        break;
      case Family::kOdfDrawing:
        if (local == "page") {
          ++pages_;
          ++in_page_;
        }
        break;
      case Family::kOdfPresentation:
        if (local == "notes") ++in_notes_;
        break;
      case Family::kOdfStyle:
        if (local.starts_with("footer")) ++in_footer_;
        break;
      case Family::kOther:
      case Family::kRelationship:
        break;
    }
  }

  void EndForPlaces(Name name) {
    const std::string_view local = name.local;
    switch (name.family) {
      case Family::kSheet:
        if (local == "v") in_shared_value_ = false;
        break;
      case Family::kOdfTable:
        if (local == "table-row") row_ += row_repeat_ - 1;
        if ((local == "table-cell" || local == "covered-table-cell") && in_cell_ > 0) {
          --in_cell_;
          column_ += cell_repeat_.back() - 1;
          cell_repeat_.pop_back();
        }
        break;
      case Family::kOdfDrawing:
        if (local == "page" && in_page_ > 0) --in_page_;
        break;
      case Family::kOdfPresentation:
        if (local == "notes" && in_notes_ > 0) --in_notes_;
        break;
      case Family::kOdfStyle:
        if (local.starts_with("footer") && in_footer_ > 0) --in_footer_;
        break;
      case Family::kOther:
      case Family::kWord:
      case Family::kDrawing:
      case Family::kOdfText:
      case Family::kRelationship:
        break;
    }
  }

  void StartElement(Name name, const XML_Char** attributes) {
    bool holds_text = false;
    const std::string_view local = name.local;
    switch (name.family) {
      case Family::kWord:
        if (local == "t") holds_text = true;
        if (local == "r") ++in_run_;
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
        if (local == "t" && in_phonetic_ == 0) holds_text = true;
        if (local == "v" && !shared_cell_) holds_text = true;
        if (local == "sheet") NamedLine(Attribute(attributes, Family::kSheet, "name"));
        break;
      case Family::kOdfText:
        if (local == "p" || local == "h") {
          if (places_ && in_paragraph_ == 0) StartForPlaces(name, attributes);
          ++in_paragraph_;
        }
        holds_text = in_paragraph_ > 0;
        if (in_paragraph_ > 0 && local == "tab") Text("\t");
        if (in_paragraph_ > 0 && local == "line-break") sink_.LineEnd();
        if (in_paragraph_ > 0 && local == "s") {
          const XML_Char* count = Attribute(attributes, Family::kOdfText, "c");
          long spaces = count != nullptr ? std::strtol(count, nullptr, 10) : 1;
          spaces = std::clamp(spaces, 1L, 1024L);
          Text(std::string(static_cast<std::size_t>(spaces), ' '));
        }
        break;
      case Family::kOdfTable:
        if (places_) StartForPlaces(name, attributes);
        if (local == "table") NamedLine(Attribute(attributes, Family::kOdfTable, "name"));
        break;
      case Family::kOther:
      case Family::kRelationship:
      case Family::kOdfDrawing:
      case Family::kOdfPresentation:
      case Family::kOdfStyle:
        break;
    }
    if (places_ && name.family != Family::kOdfText && name.family != Family::kOdfTable) {
      StartForPlaces(name, attributes);
    }
    holds_text_.push_back(holds_text);
  }

  void EndElement(Name name) {
    if (!holds_text_.empty()) holds_text_.pop_back();
    const std::string_view local = name.local;
    switch (name.family) {
      case Family::kWord:
        if (local == "p") sink_.LineEnd();
        if (local == "r" && in_run_ > 0) --in_run_;
        break;
      case Family::kDrawing:
        if (local == "p") sink_.LineEnd();
        break;
      case Family::kSheet:
        if (local == "c") {
          if (places_ && shared_cell_) SharedCell();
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
      case Family::kRelationship:
      case Family::kOdfDrawing:
      case Family::kOdfPresentation:
      case Family::kOdfStyle:
        break;
    }
    if (places_) EndForPlaces(name);
  }

  void SharedCell() {
    in_shared_value_ = false;
    char* end = nullptr;
    const unsigned long long index = std::strtoull(shared_value_.c_str(), &end, 10);
    if (end != shared_value_.c_str()) sink_.SharedStringCell(place_, index);
  }

  // NamedLine makes a line of a sheet's or a table's name.
  void NamedLine(const XML_Char* name) {
    if (name == nullptr) return;
    sink_.LineEnd();
    if (places_) Place(0, "工作表名");
    Text(name);
    sink_.LineEnd();
  }

  DocumentTextSink& sink_;
  const bool places_;
  const PartContext context_;
  // One entry per open element: whether text directly inside it counts.
  std::vector<bool> holds_text_;
  int in_run_ = 0;
  int in_phonetic_ = 0;
  int in_paragraph_ = 0;
  bool shared_cell_ = false;
  bool cut_ = false;

  // The places: what was last named, and the counts that name the next.
  DocumentPlace place_;
  std::uint64_t paragraphs_ = 0;
  std::uint64_t shared_strings_ = 0;
  std::uint64_t row_ = 0;
  std::uint64_t column_ = 0;
  std::uint64_t row_repeat_ = 1;
  std::vector<std::uint64_t> cell_repeat_;
  std::string table_name_;
  std::string cell_label_;
  int in_cell_ = 0;
  std::uint64_t pages_ = 0;
  int in_page_ = 0;
  int in_notes_ = 0;
  int in_footer_ = 0;
  bool in_shared_value_ = false;
  std::string shared_value_;
  std::vector<SheetEntry> sheets_;
};

// RelationshipReader reads a part's relationships: Id to Target.
class RelationshipReader final : public ElementReader {
 public:
  const std::vector<std::pair<std::string, std::string>>& Targets() const { return targets_; }

  void Start(const XML_Char* name, const XML_Char** attributes) override {
    if (Split(name).local != "Relationship") return;
    const XML_Char* id = Attribute(attributes, Family::kOther, "Id");
    const XML_Char* target = Attribute(attributes, Family::kOther, "Target");
    if (id != nullptr && target != nullptr) targets_.emplace_back(id, target);
  }

 private:
  std::vector<std::pair<std::string, std::string>> targets_;
};

// SlideListReader reads the relationship ids of a presentation's slides,
// in the presentation's order.
class SlideListReader final : public ElementReader {
 public:
  const std::vector<std::string>& Ids() const { return ids_; }

  void Start(const XML_Char* name, const XML_Char** attributes) override {
    if (Split(name).local != "sldId") return;
    // The relationship's id, not the slide's own "id".
    const XML_Char* id = RelationshipId(attributes);
    if (id != nullptr) ids_.emplace_back(id);
  }

 private:
  std::vector<std::string> ids_;
};

// ResolveTarget is the part that a relationship's target names, seen from
// `folder` ("ppt/slides/"), the folder of the part whose relationship it is.
std::string ResolveTarget(std::string_view folder, std::string_view target) {
  const std::string path = target.starts_with('/') ? std::string(target.substr(1))
                                                   : std::string(folder) + std::string(target);
  std::vector<std::string_view> segments;
  const std::string_view all(path);
  for (std::size_t at = 0; at <= all.size();) {
    std::size_t end = all.find('/', at);
    if (end == std::string_view::npos) end = all.size();
    const std::string_view segment = all.substr(at, end - at);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    at = end + 1;
  }
  std::string resolved;
  for (const std::string_view segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved.append(segment);
  }
  return resolved;
}

// ParsePart inflates the part at `index` and hands it to `reader`.
DocumentRead ParsePart(zip_t* archive, zip_uint64_t index, ElementReader& reader,
                       platform::StopFlags stop, std::vector<char>& chunk) {
  zip_stat_t stat;
  if (!Readable(archive, index, &stat)) return DocumentRead::kUnreadable;
  const std::uint64_t limit = PartLimit(stat);
  OwnedZipFile file(Zip().fopen_index(archive, index, 0));
  if (!file) {
    RaiseIfMemoryRanOut(Zip().get_error(archive));
    return DocumentRead::kUnreadable;
  }
  PartParser parser(reader, stop);
  std::uint64_t inflated = 0;
  for (;;) {
    if (stop.Raised()) return DocumentRead::kStopped;
    const zip_int64_t got = Zip().fread(file.get(), chunk.data(), chunk.size());
    if (got < 0) {
      RaiseIfMemoryRanOut(Zip().file_get_error(file.get()));
      return DocumentRead::kUnreadable;
    }
    inflated += static_cast<std::uint64_t>(got);
    if (inflated > limit) return DocumentRead::kUnreadable;
    const bool last = got == 0;
    const DocumentRead read = parser.Feed(chunk.data(), static_cast<int>(got), last);
    if (read != DocumentRead::kRead) return read;
    if (last) break;
  }
  return DocumentRead::kRead;
}

// NumberOf is the number that ends a part's name before ".xml"
// ("ppt/slides/slide12.xml": 12), or 0.
std::uint64_t NumberOf(std::string_view part) {
  std::size_t end = part.size() >= 4 ? part.size() - 4 : 0;
  std::size_t begin = end;
  while (begin > 0 && part[begin - 1] >= '0' && part[begin - 1] <= '9') --begin;
  if (begin == end || end - begin > 9) return 0;
  return std::strtoull(std::string(part.substr(begin, end - begin)).c_str(), nullptr, 10);
}

// The workbook's sheets and where their parts are, for the sheets' names.
struct Workbook {
  std::vector<SheetEntry> sheets;
  std::vector<std::pair<std::string, std::string>> targets;
};

std::string SheetName(const Workbook& book, std::string_view part) {
  for (const SheetEntry& sheet : book.sheets) {
    for (const auto& [id, target] : book.targets) {
      if (id != sheet.relationship) continue;
      if (EqualsIgnoringAsciiCase(ResolveTarget("xl/", target), part)) return sheet.name;
    }
  }
  // Without relationships: sheetN.xml is the N-th sheet, as the office
  // programs write them.
  const std::uint64_t number = NumberOf(part);
  if (number >= 1 && number <= book.sheets.size()) return book.sheets[number - 1].name;
  const std::size_t slash = part.rfind('/');
  return std::string(part.substr(slash + 1, part.size() - slash - 5));
}

// The slides' and notes pages' numbers in the presentation's order.
struct Slides {
  std::vector<std::pair<std::string, std::uint64_t>> numbers;
};

// SlideNumber is the number of the slide a slide or notes part shows: its
// place in the presentation, or, where the presentation does not tell, the
// number of its name ("slide3.xml"), as the office programs write them.
std::uint64_t SlideNumber(const Slides& slides, std::string_view part) {
  for (const auto& [name, number] : slides.numbers) {
    if (EqualsIgnoringAsciiCase(name, part)) return number;
  }
  return NumberOf(part);
}

PartContext ContextOf(Format format, std::string_view part, const Workbook& book,
                      const Slides& slides) {
  if (format == Format::kOpenDocument) {
    return {EqualsIgnoringAsciiCase(part, "styles.xml") ? PartKind::kOdfStyles
                                                        : PartKind::kOdfContent,
            {}};
  }
  struct Named {
    std::string_view start;
    std::string_view label;
  };
  static constexpr std::array<Named, 5> kWordParts = {{
      {"word/header", "页眉"},
      {"word/footer", "页脚"},
      {"word/footnotes", "脚注"},
      {"word/endnotes", "尾注"},
      {"word/comments", "批注"},
  }};
  if (StartsWithIgnoringAsciiCase(part, "word/document")) return {PartKind::kWordBody, {}};
  for (const Named& named : kWordParts) {
    if (StartsWithIgnoringAsciiCase(part, named.start)) {
      return {PartKind::kWordOther, std::string(named.label)};
    }
  }
  if (EqualsIgnoringAsciiCase(part, "xl/workbook.xml")) return {PartKind::kWorkbook, {}};
  if (EqualsIgnoringAsciiCase(part, "xl/sharedStrings.xml")) return {PartKind::kSharedStrings, {}};
  if (StartsWithIgnoringAsciiCase(part, "xl/worksheets/")) {
    return {PartKind::kSheet, SheetName(book, part)};
  }
  if (StartsWithIgnoringAsciiCase(part, "ppt/slides/")) {
    return {PartKind::kSlide, "第 " + std::to_string(SlideNumber(slides, part)) + " 张幻灯片"};
  }
  if (StartsWithIgnoringAsciiCase(part, "ppt/notesSlides/")) {
    return {PartKind::kSlide, "备注页 " + std::to_string(SlideNumber(slides, part))};
  }
  return {PartKind::kOther, {}};
}

// ReadPart inflates and parses the part at `index` into the sink's lines.
DocumentRead ReadPart(zip_t* archive, zip_uint64_t index, DocumentTextSink& sink,
                      PartContext context, platform::StopFlags stop, std::vector<char>& chunk,
                      Workbook* book) {
  const bool workbook = context.kind == PartKind::kWorkbook;
  PartReader reader(sink, std::move(context));
  const DocumentRead read = ParsePart(archive, index, reader, stop, chunk);
  // The text before a fault is a line of its own: the paragraph or cell
  // it broke off in ends there.
  if (read == DocumentRead::kUnreadable) sink.LineEnd();
  if (read != DocumentRead::kRead) return read;
  if (workbook) book->sheets = reader.Sheets();
  sink.LineEnd();
  return DocumentRead::kRead;
}

}  // namespace

void LoadDocumentReader() {
  try {
    platform::Libzip();
  } catch (const std::bad_alloc&) {
  }
}

DocumentRead ReadDocumentText(std::span<const std::string_view> fragments, DocumentTextSink& sink,
                              platform::StopFlags stop) {
  // Without libzip no document can be opened: it is searched as bytes.
  if (platform::Libzip() == nullptr) return DocumentRead::kUnreadable;
  std::vector<zip_buffer_fragment_t> pieces;
  pieces.reserve(fragments.size());
  for (const std::string_view fragment : fragments) {
    if (fragment.empty()) continue;
    // libzip reads the buffers and never writes them (they are not its to free).
    pieces.push_back(
        {reinterpret_cast<zip_uint8_t*>(const_cast<char*>(fragment.data())), fragment.size()});
  }
  // The error's own memory, where libzip gave it any, is let go on every
  // way out, std::bad_alloc included.
  struct OwnedError {
    zip_error_t error;
    OwnedError() { Zip().error_init(&error); }
    ~OwnedError() { Zip().error_fini(&error); }
  } opening;
  zip_source_t* source =
      Zip().source_buffer_fragment_create(pieces.data(), pieces.size(), 0, &opening.error);
  if (source == nullptr) {
    RaiseIfMemoryRanOut(&opening.error);
    return DocumentRead::kUnreadable;
  }
  OwnedZip archive(Zip().open_from_source(source, ZIP_RDONLY, &opening.error));
  if (!archive) {
    Zip().source_free(source);  // still ours: the open did not take it
    RaiseIfMemoryRanOut(&opening.error);
    return DocumentRead::kUnreadable;
  }

  const Format format = FormatOf(archive.get());
  if (format == Format::kNone) return DocumentRead::kNotDocument;
  std::vector<char> chunk(kChunkBytes);
  // The text parts in the zip's order, but a workbook and its shared
  // strings first: the sheets' cells name them.
  std::vector<zip_uint64_t> parts;
  std::size_t first = 0;
  const zip_int64_t entries = Zip().get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = Zip().get_name(archive.get(), index, 0);
    if (name == nullptr) RaiseIfMemoryRanOut(Zip().get_error(archive.get()));
    if (name == nullptr || !IsTextPart(format, name)) continue;
    parts.push_back(index);
    if (EqualsIgnoringAsciiCase(name, "xl/workbook.xml") ||
        EqualsIgnoringAsciiCase(name, "xl/sharedStrings.xml")) {
      std::rotate(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end() - 1, parts.end());
      ++first;
    }
  }
  Workbook book;
  Slides slides;
  if (sink.WantsPlaces() && format == Format::kOfficeOpenXml) {
    // Where the sheets' and slides' parts are, for their names and
    // numbers; a part missing or broken here only costs those.
    const auto parse = [&](std::string_view name, auto& reader) {
      const zip_int64_t index =
          Zip().name_locate(archive.get(), std::string(name).c_str(), ZIP_FL_NOCASE);
      if (index < 0) return DocumentRead::kNotDocument;
      return ParsePart(archive.get(), static_cast<zip_uint64_t>(index), reader, stop, chunk);
    };
    RelationshipReader book_targets;
    DocumentRead read = parse("xl/_rels/workbook.xml.rels", book_targets);
    if (read == DocumentRead::kStopped) return read;
    if (read == DocumentRead::kRead) book.targets = book_targets.Targets();

    SlideListReader list;
    RelationshipReader slide_targets;
    if (parse("ppt/presentation.xml", list) == DocumentRead::kRead &&
        parse("ppt/_rels/presentation.xml.rels", slide_targets) == DocumentRead::kRead) {
      std::uint64_t number = 0;
      for (const std::string& id : list.Ids()) {
        ++number;
        for (const auto& [target_id, target] : slide_targets.Targets()) {
          if (target_id != id) continue;
          const std::string slide = ResolveTarget("ppt/", target);
          slides.numbers.emplace_back(slide, number);
          // The slide's notes page, among the slide's relationships.
          const std::size_t slash = slide.rfind('/');
          const std::string folder = slide.substr(0, slash + 1);
          RelationshipReader notes;
          read = parse(folder + "_rels/" + slide.substr(slash + 1) + ".rels", notes);
          if (read == DocumentRead::kStopped) return read;
          for (const auto& [notes_id, notes_target] : notes.Targets()) {
            const std::string part = ResolveTarget(folder, notes_target);
            if (StartsWithIgnoringAsciiCase(part, "ppt/notesSlides/")) {
              slides.numbers.emplace_back(part, number);
            }
          }
        }
      }
    }
    if (stop.Raised()) return DocumentRead::kStopped;
  }
  for (const zip_uint64_t index : parts) {
    const char* name = Zip().get_name(archive.get(), index, 0);
    const DocumentRead read = ReadPart(archive.get(), index, sink,
                                       ContextOf(format, name, book, slides), stop, chunk, &book);
    if (read != DocumentRead::kRead) return read;
  }
  return DocumentRead::kRead;
}

}  // namespace kw
