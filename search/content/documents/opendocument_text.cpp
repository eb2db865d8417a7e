// OpenDocument's files (.odt, .ods, .odp and their templates): the
// paragraphs and headings of the body and of the page styles' headers and
// footers, the tables' names and cells, the pages and notes of a
// presentation, each a line (document_text.h).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii_case.h"
#include "search/content/documents/document_format.h"
#include "search/content/documents/part_text_reader.h"

namespace kw {

namespace {

// OpenDocumentReader turns content.xml's or styles.xml's paragraphs and
// cells into lines: "<text:s c=N/>" is N spaces, a tab "\t", a line break
// ends a line within the paragraph.
class OpenDocumentReader final : public PartTextReader {
 public:
  OpenDocumentReader(DocumentTextSink& sink, bool styles) : PartTextReader(sink), styles_(styles) {}

  void Start(const XML_Char* element, const XML_Char** attributes) override {
    const Name name = Split(element, places_);
    const std::string_view local = name.local;
    bool holds_text = false;
    switch (name.family) {
      case Family::kOdfText:
        if (local == "p" || local == "h") {
          if (places_ && in_paragraph_ == 0) ParagraphPlace();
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
        if (places_) TableStartForPlaces(local, attributes);
        if (local == "table") NamedLine(Attribute(attributes, Family::kOdfTable, "name"));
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
      default:
        break;
    }
    holds_text_.push_back(holds_text);
  }

  void End(const XML_Char* element) override {
    if (!holds_text_.empty()) holds_text_.pop_back();
    const Name name = Split(element, places_);
    const std::string_view local = name.local;
    switch (name.family) {
      case Family::kOdfText:
        if ((local == "p" || local == "h") && in_paragraph_ > 0) {
          --in_paragraph_;
          sink_.LineEnd();
        }
        break;
      case Family::kOdfTable:
        if (local == "table-cell") sink_.LineEnd();
        if (!places_) break;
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
      default:
        break;
    }
  }

 private:
  // ParagraphPlace names a paragraph that begins.
  void ParagraphPlace() {
    if (in_cell_ > 0) {
      Place({PlaceKind::kNamed, 0, cell_label_});
    } else if (in_notes_ > 0) {
      Place({PlaceKind::kNotes, pages_});
    } else if (in_page_ > 0) {
      Place({PlaceKind::kSlide, pages_});
    } else if (styles_) {
      Place({in_footer_ > 0 ? PlaceKind::kFooter : PlaceKind::kHeader});
    } else {
      Place({PlaceKind::kLine, ++paragraphs_});
    }
  }

  void TableStartForPlaces(std::string_view local, const XML_Char** attributes) {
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
  }

  // NamedLine makes a line of a table's name.
  void NamedLine(const XML_Char* name) {
    if (name == nullptr) return;
    sink_.LineEnd();
    if (places_) Place({PlaceKind::kSheetName});
    Text(name);
    sink_.LineEnd();
  }

  const bool styles_;
  int in_paragraph_ = 0;
  std::uint64_t paragraphs_ = 0;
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
};

bool ClaimsOpenDocument(Package& package) {
  return package.Has("content.xml") &&
         package.StartsWith("mimetype", "application/vnd.oasis.opendocument.");
}

// content.xml and styles.xml in the zip's order: headers and footers stand
// in the page styles.
DocumentRead ReadOpenDocument(Package& package, DocumentTextSink& sink, platform::StopFlags stop) {
  const zip_uint64_t entries = package.Entries();
  for (zip_uint64_t index = 0; index < entries; ++index) {
    const char* name = package.Name(index);
    if (name == nullptr) continue;
    const bool styles = EqualsIgnoringAsciiCase(name, "styles.xml");
    if (!styles && !EqualsIgnoringAsciiCase(name, "content.xml")) continue;
    OpenDocumentReader reader(sink, styles);
    const DocumentRead read = package.ReadText(index, reader, sink, stop);
    if (read != DocumentRead::kRead) return read;
  }
  return DocumentRead::kRead;
}

}  // namespace

const DocumentFormat kOpenDocumentFormat = {"OpenDocument", &ClaimsOpenDocument,
                                            &ReadOpenDocument};

}  // namespace kw
