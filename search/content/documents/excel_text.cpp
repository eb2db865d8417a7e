// Excel's workbooks (.xlsx, .xlsm, .xltx): the sheets' names, the shared
// strings, every cell's value (a boolean as TRUE or FALSE, a number also as
// its number format shows it), the comments, the text boxes, the charts and
// SmartArt, and the embedded documents, each a line (document_text.h).
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/ascii_case.h"
#include "search/content/documents/cell_format.h"
#include "search/content/documents/document_format.h"
#include "search/content/documents/drawing_text.h"
#include "search/content/documents/part_text_reader.h"

namespace kw {

namespace {

bool IsExcelTextPart(std::string_view part) {
  return EqualsIgnoringAsciiCase(part, "xl/sharedStrings.xml") ||
         EqualsIgnoringAsciiCase(part, "xl/workbook.xml") || InFolder(part, "xl/worksheets/");
}

// A sheet as the workbook lists it.
struct SheetEntry {
  std::string name;
  std::string relationship;
};

// The workbook's sheets and where their parts are, for the sheets' names.
struct Workbook {
  std::vector<SheetEntry> sheets;
  std::vector<std::pair<std::string, std::string>> targets;
};

// CellStyles are what the cells show their numbers by: each cell style's
// number format (cellXfs, by a cell's "s"), the workbook's own formats by
// their numbers (numFmts), and whether its dates count from 1904.
struct CellStyles {
  std::vector<unsigned> formats;
  std::unordered_map<unsigned, std::string> codes;
  bool date1904 = false;

  // Code is the format code of the cell style `style`; empty for General.
  std::string_view Code(unsigned long long style) const {
    if (style >= formats.size()) return {};
    const unsigned id = formats[style];
    const auto own = codes.find(id);
    if (own != codes.end()) return own->second;
    return BuiltInNumberFormat(id);
  }
  // OtherCode is the other way a built-in format of `style` is shown, or
  // empty.
  std::string_view OtherCode(unsigned long long style) const {
    if (style >= formats.size() || codes.contains(formats[style])) return {};
    return OtherBuiltInNumberFormat(formats[style]);
  }
};

unsigned Number(const XML_Char* value) {
  if (value == nullptr) return 0;
  const unsigned long long number = std::strtoull(value, nullptr, 10);
  return number > 0xFFFF ? 0 : static_cast<unsigned>(number);
}

// StylesReader reads the number formats of styles.xml.
class StylesReader final : public ElementReader {
 public:
  explicit StylesReader(CellStyles& styles) : styles_(styles) {}

  void Start(const XML_Char* element, const XML_Char** attributes) override {
    const Name name = Split(element);
    if (name.family != Family::kSheet) return;
    if (name.local == "cellXfs") ++in_cell_styles_;
    // Excel keeps at most 64,000 cell styles; a cell names one by its number.
    if (name.local == "xf" && in_cell_styles_ > 0 && styles_.formats.size() < 65536) {
      styles_.formats.push_back(Number(Attribute(attributes, Family::kSheet, "numFmtId")));
    }
    if (name.local == "numFmts") ++in_number_formats_;
    // The numFmts of the workbook, not those of a conditional format (dxf).
    if (name.local == "numFmt" && in_number_formats_ > 0) {
      const XML_Char* code = Attribute(attributes, Family::kSheet, "formatCode");
      if (code != nullptr) {
        styles_.codes[Number(Attribute(attributes, Family::kSheet, "numFmtId"))] = code;
      }
    }
  }
  void End(const XML_Char* element) override {
    const Name name = Split(element);
    if (name.family != Family::kSheet) return;
    if (name.local == "cellXfs" && in_cell_styles_ > 0) --in_cell_styles_;
    if (name.local == "numFmts" && in_number_formats_ > 0) --in_number_formats_;
  }

 private:
  CellStyles& styles_;
  int in_cell_styles_ = 0;
  int in_number_formats_ = 0;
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

// What an Excel part is.
enum class SheetPart { kWorkbook, kSharedStrings, kSheet };

// SheetReader turns the workbook's sheet names, the shared strings and a
// sheet's cells into lines; a cell that shows a shared string is handed to
// the sink as that string's index (SharedStringCell), where it wants places.
class SheetReader final : public PartTextReader {
 public:
  SheetReader(DocumentTextSink& sink, std::string label, const CellStyles& styles)
      : PartTextReader(sink), label_(std::move(label)), styles_(styles) {}

  // The sheets of a workbook part, in its order.
  const std::vector<SheetEntry>& Sheets() const { return sheets_; }
  // Date1904: the workbook counts its dates from 1904.
  bool Date1904() const { return date1904_; }

  void Characters(std::string_view piece) override {
    if (in_shared_value_) shared_value_.append(piece);
    if (in_value_) {
      value_.append(piece.substr(0, kMostValueBytes - std::min(kMostValueBytes, value_.size())));
    }
    PartTextReader::Characters(piece);
  }

  void Start(const XML_Char* element, const XML_Char** attributes) override {
    const Name name = Split(element, places_);
    const std::string_view local = name.local;
    bool holds_text = false;
    switch (name.family) {
      case Family::kSheet:
        if (local == "c") {
          // A shared string's cell holds its number in the shared strings.
          const XML_Char* type = Attribute(attributes, Family::kSheet, "t");
          const std::string_view kind = type != nullptr ? type : "n";
          shared_cell_ = kind == "s";
          boolean_cell_ = kind == "b";
          // A number shows as its format makes it, beside the value stored.
          const XML_Char* style = Attribute(attributes, Family::kSheet, "s");
          const unsigned long long style_index =
              style != nullptr ? std::strtoull(style, nullptr, 10) : 0;
          code_ = kind == "n" && style != nullptr ? styles_.Code(style_index) : std::string_view();
          other_code_ = code_.empty() ? std::string_view() : styles_.OtherCode(style_index);
          value_.clear();
        }
        if (local == "rPh") ++in_phonetic_;
        if (local == "t" && in_phonetic_ == 0) holds_text = true;
        // A boolean is stored as 1 or 0 and shown as TRUE or FALSE.
        if (local == "v" && !shared_cell_ && !boolean_cell_) holds_text = true;
        if (local == "v" && (boolean_cell_ || !code_.empty())) in_value_ = true;
        if (local == "workbookPr") {
          const XML_Char* date1904 = Attribute(attributes, Family::kSheet, "date1904");
          date1904_ = date1904 != nullptr && (std::string_view(date1904) == "1" ||
                                              std::string_view(date1904) == "true");
        }
        if (local == "sheet") NamedLine(Attribute(attributes, Family::kSheet, "name"));
        if (places_) StartForPlaces(local, attributes);
        break;
      case Family::kDrawing:
        holds_text = DrawingStart(local);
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
    if (name.family == Family::kDrawing) {
      DrawingEnd(local);
      return;
    }
    if (name.family != Family::kSheet) return;
    if (local == "v") in_value_ = false;
    if (local == "c") {
      if (places_ && shared_cell_) SharedCell();
      if (boolean_cell_ || !code_.empty()) Shown();
      shared_cell_ = false;
      boolean_cell_ = false;
      code_ = {};
      other_code_ = {};
      sink_.LineEnd();
    }
    if (local == "si" || local == "is") sink_.LineEnd();
    if (local == "rPh" && in_phonetic_ > 0) --in_phonetic_;
    if (places_ && local == "v") in_shared_value_ = false;
  }

 private:
  void StartForPlaces(std::string_view local, const XML_Char** attributes) {
    if (local == "row") {
      const XML_Char* at = Attribute(attributes, Family::kSheet, "r");
      row_ = at != nullptr ? Repeat(at) : row_ + 1;
      column_ = 0;
    } else if (local == "c") {
      ++column_;
      const XML_Char* at = Attribute(attributes, Family::kSheet, "r");
      std::string cell =
          at != nullptr ? std::string(at) : ColumnName(column_) + std::to_string(row_);
      Place({PlaceKind::kNamed, 0, label_ + "!" + cell});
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
  }

  // Shown hands on what a boolean or a formatted number shows, the
  // latter as a line of its own where it differs from the value stored.
  void Shown() {
    if (boolean_cell_) {
      Text(value_ == "1" ? "TRUE" : value_ == "0" ? "FALSE" : value_);
      return;
    }
    char* end = nullptr;
    const double number = std::strtod(value_.c_str(), &end);
    if (value_.empty() || end != value_.c_str() + value_.size()) return;
    std::optional<std::string> shown_before;
    for (const std::string_view code : {code_, other_code_}) {
      if (code.empty()) continue;
      const std::optional<std::string> shown = FormatNumber(number, code, styles_.date1904);
      if (!shown || shown->empty() || *shown == value_ || shown == shown_before) continue;
      sink_.LineEnd();
      Text(*shown);
      shown_before = shown;
    }
  }

  void SharedCell() {
    in_shared_value_ = false;
    char* end = nullptr;
    const unsigned long long index = std::strtoull(shared_value_.c_str(), &end, 10);
    if (end != shared_value_.c_str()) sink_.SharedStringCell(place_, index);
  }

  // NamedLine makes a line of a sheet's name.
  void NamedLine(const XML_Char* name) {
    if (name == nullptr) return;
    sink_.LineEnd();
    if (places_) Place({PlaceKind::kSheetName});
    Text(name);
    sink_.LineEnd();
  }

  // A number longer than this is no number the program shows.
  static constexpr std::size_t kMostValueBytes = 64;

  const std::string label_;
  const CellStyles& styles_;
  int in_phonetic_ = 0;
  bool shared_cell_ = false;
  bool boolean_cell_ = false;
  std::string_view code_;
  std::string_view other_code_;
  bool in_value_ = false;
  std::string value_;
  bool date1904_ = false;
  std::uint64_t shared_strings_ = 0;
  std::uint64_t row_ = 0;
  std::uint64_t column_ = 0;
  bool in_shared_value_ = false;
  std::string shared_value_;
  std::vector<SheetEntry> sheets_;
};

// CommentsReader turns a sheet's comments (its notes) into lines placed at
// kComment, a comment a line however many runs it holds.
class CommentsReader final : public PartTextReader {
 public:
  explicit CommentsReader(DocumentTextSink& sink) : PartTextReader(sink) {}

  void Start(const XML_Char* element, const XML_Char** /*attributes*/) override {
    const Name name = Split(element, places_);
    bool holds_text = false;
    if (name.family == Family::kSheet) {
      if (name.local == "comment") {
        ++in_comment_;
        if (places_) Place({PlaceKind::kComment});
      }
      if (name.local == "rPh") ++in_phonetic_;
      holds_text = name.local == "t" && in_comment_ > 0 && in_phonetic_ == 0;
    }
    holds_text_.push_back(holds_text);
  }

  void End(const XML_Char* element) override {
    if (!holds_text_.empty()) holds_text_.pop_back();
    const Name name = Split(element, places_);
    if (name.family != Family::kSheet) return;
    if (name.local == "comment" && in_comment_ > 0) {
      --in_comment_;
      sink_.LineEnd();
    }
    if (name.local == "rPh" && in_phonetic_ > 0) --in_phonetic_;
  }

 private:
  int in_comment_ = 0;
  int in_phonetic_ = 0;
};

bool ClaimsExcel(Package& package) {
  return package.Has("[Content_Types].xml") && package.Has("xl/workbook.xml");
}

SheetPart KindOf(std::string_view part) {
  if (EqualsIgnoringAsciiCase(part, "xl/workbook.xml")) return SheetPart::kWorkbook;
  if (EqualsIgnoringAsciiCase(part, "xl/sharedStrings.xml")) return SheetPart::kSharedStrings;
  return SheetPart::kSheet;
}

// The text parts in the zip's order, but the workbook and its shared
// strings first: the sheets' cells name them.
DocumentRead ReadExcel(Package& package, DocumentTextSink& sink, platform::StopFlags stop) {
  std::vector<zip_uint64_t> parts;
  std::size_t first = 0;
  const zip_uint64_t entries = package.Entries();
  for (zip_uint64_t index = 0; index < entries; ++index) {
    const char* name = package.Name(index);
    if (name == nullptr || !IsExcelTextPart(name)) continue;
    parts.push_back(index);
    if (KindOf(name) != SheetPart::kSheet) {
      std::rotate(parts.begin() + static_cast<std::ptrdiff_t>(first), parts.end() - 1, parts.end());
      ++first;
    }
  }
  Workbook book;
  CellStyles styles;
  {
    // Without its styles a workbook's numbers show as they are stored.
    StylesReader reader(styles);
    if (package.ParseNamed("xl/styles.xml", reader, stop) == DocumentRead::kStopped) {
      return DocumentRead::kStopped;
    }
  }
  if (sink.WantsPlaces()) {
    // Where the sheets' parts are, for their names; a part missing or
    // broken here only costs those.
    RelationshipReader targets;
    const DocumentRead read = package.ParseNamed("xl/_rels/workbook.xml.rels", targets, stop);
    if (read == DocumentRead::kStopped) return read;
    if (read == DocumentRead::kRead) book.targets = targets.Targets();
    if (stop.Raised()) return DocumentRead::kStopped;
  }
  for (const zip_uint64_t index : parts) {
    const char* name = package.Name(index);
    if (name == nullptr) continue;
    const SheetPart kind = KindOf(name);
    SheetReader reader(sink, kind == SheetPart::kSheet ? SheetName(book, name) : "", styles);
    const DocumentRead read = package.ReadText(index, reader, sink, stop);
    if (read != DocumentRead::kRead) return read;
    if (kind == SheetPart::kWorkbook) {
      book.sheets = reader.Sheets();
      styles.date1904 = reader.Date1904();
    }
  }
  // The sheets' comments and the text boxes drawn on them.
  for (zip_uint64_t index = 0; index < entries; ++index) {
    const char* name = package.Name(index);
    if (name == nullptr) continue;
    DocumentRead read = DocumentRead::kRead;
    if (InFolder(name, "xl/", {"comments"})) {
      CommentsReader reader(sink);
      read = package.ReadText(index, reader, sink, stop);
    } else if (InFolder(name, "xl/drawings/", {"drawing"})) {
      read = ReadDrawingPart(package, index, DrawingKind::kSlide, {PlaceKind::kTextBox}, sink, stop);
    }
    if (read != DocumentRead::kRead) return read;
  }
  std::vector<bool> done(entries);
  const DocumentRead read = ReadChartsAndDiagrams(package, "xl/", {PlaceKind::kSmartArt}, done, sink, stop);
  if (read != DocumentRead::kRead) return read;
  return ReadEmbeddedDocuments(package, "xl/embeddings/", sink, stop);
}

}  // namespace

const DocumentFormat kExcelFormat = {"Excel", &ClaimsExcel, &ReadExcel};

}  // namespace kw
