#include "reader/excel_binary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reader/office_decryption.h"
#include "search/content/documents/cell_format.h"

namespace kw::reader {

namespace {

enum Record : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kFilePass = 0x002F,
  kDateMode = 0x0022,
  kCodePage = 0x0042,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kXf = 0x00E0,
  kMulRk = 0x00BD,
  kRString = 0x00D6,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
// The code pages of a BIFF5 workbook's 8-bit text that are read: Windows'
// Western one, and ASCII. Another's text (GBK in a Chinese Excel 95 file)
// is left to the search of the file's bytes.
constexpr std::uint16_t kWestern = 1252;
constexpr std::uint16_t kAscii = 367;
constexpr std::uint16_t kWorksheet = 0x0010;

// Chunks reads a record's data and the CONTINUE records after it as one
// run of bytes, knowing where each of them begins: a string's characters
// that go on in a CONTINUE begin it with a new flags byte.
class Chunks {
 public:
  void Add(const unsigned char* data, std::size_t size) {
    starts_.push_back(bytes_.size());
    bytes_.insert(bytes_.end(), data, data + size);
  }
  void Clear() {
    bytes_.clear();
    starts_.clear();
    at_ = 0;
  }
  bool Empty() const { return bytes_.empty(); }
  std::size_t Left() const { return bytes_.size() - at_; }

  bool Read(std::size_t size, const unsigned char** out) {
    if (Left() < size) return false;
    *out = bytes_.data() + at_;
    at_ += size;
    return true;
  }
  bool Skip(std::uint64_t size) {
    if (Left() < size) return false;
    at_ += static_cast<std::size_t>(size);
    return true;
  }

  // String reads `count` characters, the first run wide where `wide`;
  // false where the bytes end first.
  bool String(std::size_t count, bool wide, std::string* out) {
    while (count > 0) {
      if (AtContinue()) {  // a CONTINUE's flags byte
        if (Left() < 1) return false;
        wide = (bytes_[at_++] & 0x01) != 0;
        continue;
      }
      const std::size_t chunk_end = NextStart();
      const std::size_t width = wide ? 2 : 1;
      std::size_t here = (chunk_end - at_) / width;
      if (here == 0) return false;
      if (here > count) here = count;
      if (wide) {
        AppendUtf16(*out, bytes_.data() + at_, here);
      } else {
        for (std::size_t i = 0; i < here; ++i) AppendUtf8(*out, bytes_[at_ + i]);
      }
      at_ += here * width;
      count -= here;
    }
    return true;
  }

 private:
  // AtContinue: the read position is where a CONTINUE's data begins.
  bool AtContinue() const {
    return at_ != 0 && std::binary_search(starts_.begin(), starts_.end(), at_);
  }

  // NextStart is where the chunk after the read position begins (or the end).
  std::size_t NextStart() const {
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), at_);
    return next == starts_.end() ? bytes_.size() : *next;
  }

  std::vector<unsigned char> bytes_;
  std::vector<std::size_t> starts_;
  std::size_t at_ = 0;
};

// ReadString reads an XLUnicodeRichExtendedString (SST's entries) or, with
// `rich` false, an XLUnicodeString.
bool ReadString(Chunks& chunks, bool rich, std::string* out) {
  const unsigned char* head = nullptr;
  if (!chunks.Read(3, &head)) return false;
  const std::size_t count = Le16(head);
  const unsigned char flags = head[2];
  std::uint32_t runs = 0;
  std::uint32_t extended = 0;
  const unsigned char* more = nullptr;
  if (rich && (flags & 0x08) != 0) {
    if (!chunks.Read(2, &more)) return false;
    runs = Le16(more);
  }
  if (rich && (flags & 0x04) != 0) {
    if (!chunks.Read(4, &more)) return false;
    extended = Le32(more);
  }
  if (!chunks.String(count, (flags & 0x01) != 0, out)) return false;
  return chunks.Skip(std::uint64_t{4} * runs) && chunks.Skip(extended);
}

std::string ShowNumber(double value) {
  if (!std::isfinite(value)) return "#NUM!";
  char text[40];
  std::snprintf(text, sizeof text, "%.15G", value);
  std::string shown(text);
  // %G keeps the exponent's leading zeros ("1E+020"): Excel writes "1E+20".
  const std::size_t e = shown.find('E');
  if (e != std::string::npos) {
    std::size_t digits = e + 2;
    while (digits + 1 < shown.size() && shown[digits] == '0') shown.erase(digits, 1);
  }
  return shown;
}

double RkValue(std::uint32_t rk) {
  double value = 0;
  if ((rk & 0x02) != 0) {
    value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 0x01) != 0 ? value / 100 : value;
}

class Workbook {
 public:
  Workbook(std::string_view stream, const OfficeLine& on_line, bool decrypted)
      : data_(reinterpret_cast<const unsigned char*>(stream.data())),
        size_(stream.size()),
        on_line_(on_line),
        decrypted_(decrypted) {}

  OfficeOutcome Read() {
    std::size_t at = 0;
    bool first = true;
    std::size_t sheets_begun = 0;
    bool in_sheet = false;
    bool want_string = false;  // a FORMULA's text comes in the next STRING
    std::string formula_cell;
    while (at < size_) {
      if (size_ - at < 4) return OfficeOutcome::kUnreadable;
      const std::uint16_t type = Le16(data_ + at);
      const std::size_t length = Le16(data_ + at + 2);
      const std::size_t record_at = at;
      at += 4;
      if (size_ - at < length) return OfficeOutcome::kUnreadable;
      const unsigned char* body = data_ + at;
      at += length;
      if (first) {
        // The globals' BOF: BIFF8, or BIFF5 (Excel 5 and 95).
        if (type != kBof || length < 4 || (Le16(body) != kBiff8 && Le16(body) != kBiff5)) {
          return OfficeOutcome::kUnreadable;
        }
        biff5_ = Le16(body) == kBiff5;
        first = false;
        continue;
      }
      switch (type) {
        case kFilePass:
          if (!decrypted_) return OfficeOutcome::kUnreadable;
          break;
        case kBoundSheet:
          if (!ReadBoundSheet(body, length)) return OfficeOutcome::kUnreadable;
          break;
        case kSst:
          if (!ReadSst(body, length, &at)) return OfficeOutcome::kUnreadable;
          break;
        case kFormat:
          if (!ReadFormat(body, length)) return OfficeOutcome::kUnreadable;
          break;
        case kXf:
          // The cells name their XF by its place among them all.
          if (length < 4) return OfficeOutcome::kUnreadable;
          xf_formats_.push_back(Le16(body + 2));
          break;
        case kCodePage:
          if (length < 2) return OfficeOutcome::kUnreadable;
          if (biff5_ && Le16(body) != kWestern && Le16(body) != kAscii) {
            return OfficeOutcome::kUnreadable;
          }
          break;
        case kDateMode:
          if (length < 2) return OfficeOutcome::kUnreadable;
          date1904_ = Le16(body) != 0;
          break;
        case kBof:
          if (length >= 4 && Le16(body + 2) == kWorksheet) {
            in_sheet = true;
            sheet_ = SheetAt(record_at, sheets_begun);
            if (!Line({PlaceKind::kSheetName}, sheet_)) return OfficeOutcome::kRead;
          } else {
            in_sheet = false;  // a chart, a macro sheet: no cells of ours
          }
          ++sheets_begun;
          break;
        case kEof:
          in_sheet = false;
          break;
        default:
          if (in_sheet) {
            if (type == kString && want_string) {
              want_string = false;
              std::string text;
              Chunks chunks;
              chunks.Add(body, length);
              at = AddContinues(&chunks, at);
              if (!ReadCellString(chunks, &text)) return OfficeOutcome::kUnreadable;
              if (!Line(Named(formula_cell), text)) return OfficeOutcome::kRead;
              break;
            }
            bool stop = false;
            if (!ReadCell(type, body, length, &want_string, &formula_cell, &stop)) {
              return OfficeOutcome::kUnreadable;
            }
            if (stop) return OfficeOutcome::kRead;
          }
          break;
      }
    }
    return first ? OfficeOutcome::kUnreadable : OfficeOutcome::kRead;
  }

 private:
  struct Sheet {
    std::uint32_t position;
    std::string name;
  };

  // Line hands on a cell's text: a line break in it (Alt+Enter) starts a
  // new line of the same place; other control characters are not shown.
  bool Line(const LinePlace& place, std::string_view text) {
    std::string line;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      const char c = i < text.size() ? text[i] : '\n';
      if (c == '\n' || c == '\r') {
        if (!line.empty() && !on_line_(place, line)) return false;
        line.clear();
      } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
        line += c;
      }
    }
    return true;
  }

  // Number hands on a number as General shows it, then, each as a line of
  // its own where it differs, as the number format of its XF shows it (a
  // built-in format both ways it is shown, as in the newer format's
  // reader).
  bool Number(const LinePlace& place, double value, std::uint16_t xf) {
    const std::string stored = ShowNumber(value);
    if (!Line(place, stored)) return false;
    if (xf >= xf_formats_.size()) return true;
    const std::uint16_t id = xf_formats_[xf];
    const auto own = format_codes_.find(id);
    const std::string_view codes[2] = {
        own != format_codes_.end() ? std::string_view(own->second) : BuiltInNumberFormat(id),
        own != format_codes_.end() ? std::string_view() : OtherBuiltInNumberFormat(id)};
    std::optional<std::string> shown_before;
    for (const std::string_view code : codes) {
      if (code.empty()) continue;
      const std::optional<std::string> shown = FormatNumber(value, code, date1904_);
      if (!shown || shown->empty() || *shown == stored || shown == shown_before) continue;
      if (!Line(place, *shown)) return false;
      shown_before = shown;
    }
    return true;
  }

  // ReadFormat keeps a FORMAT record's number format code by its number.
  bool ReadFormat(const unsigned char* body, std::size_t length) {
    if (length < 3) return false;
    Chunks chunks;
    chunks.Add(body + 2, length - 2);
    std::string code;
    const unsigned char* count = nullptr;
    if (biff5_ ? !chunks.Read(1, &count) || !ReadBytes(chunks, count[0], &code)
               : !ReadString(chunks, false, &code)) {
      return false;
    }
    format_codes_[Le16(body)] = std::move(code);
    return true;
  }

  // ReadCellString reads a LABEL's, RSTRING's or STRING's text: an
  // XLUnicodeString, or in BIFF5 a 16-bit count of 8-bit characters.
  bool ReadCellString(Chunks& chunks, std::string* out) const {
    if (!biff5_) return ReadString(chunks, false, out);
    const unsigned char* count = nullptr;
    return chunks.Read(2, &count) && ReadBytes(chunks, Le16(count), out);
  }

  // ReadBytes reads `count` characters of BIFF5's 8-bit text, in code page
  // 1252 (or ASCII, the same bytes), the only ones read.
  static bool ReadBytes(Chunks& chunks, std::size_t count, std::string* out) {
    const unsigned char* bytes = nullptr;
    if (!chunks.Read(count, &bytes)) return false;
    for (std::size_t i = 0; i < count; ++i) AppendUtf8(*out, Cp1252ToUnicode(bytes[i]));
    return true;
  }

  static LinePlace Named(std::string name) { return {PlaceKind::kNamed, 0, std::move(name)}; }

  std::string Cell(const unsigned char* body) const {
    return sheet_ + "!" + CellName(Le16(body + 2), Le16(body));
  }

  bool ReadBoundSheet(const unsigned char* body, std::size_t length) {
    if (length < 8) return false;
    Chunks chunks;
    chunks.Add(body + 6, length - 6);
    const unsigned char* head = nullptr;
    std::string read;
    if (biff5_) {
      if (!chunks.Read(1, &head) || !ReadBytes(chunks, head[0], &read)) return false;
    } else {
      if (!chunks.Read(2, &head)) return false;
      if (!chunks.String(head[0], (head[1] & 0x01) != 0, &read)) return false;
    }
    // A name is a place's label: its control characters are not shown.
    std::string name;
    for (const char c : read) {
      if (static_cast<unsigned char>(c) >= 0x20) name += c;
    }
    sheets_.push_back({Le32(body), std::move(name)});
    return true;
  }

  // SheetAt names the worksheet whose BOF is at `position`; the sheets'
  // order where no BOUNDSHEET8 points there.
  std::string SheetAt(std::size_t position, std::size_t index) const {
    for (const Sheet& sheet : sheets_) {
      if (sheet.position == position) return sheet.name;
    }
    if (index < sheets_.size()) return sheets_[index].name;
    return "Sheet" + std::to_string(index + 1);
  }

  // AddContinues adds the CONTINUE records from `at` on; returns where the
  // record after them begins.
  std::size_t AddContinues(Chunks* chunks, std::size_t at) const {
    while (size_ - at >= 4 && Le16(data_ + at) == kContinue) {
      const std::size_t length = Le16(data_ + at + 2);
      if (size_ - at - 4 < length) break;
      chunks->Add(data_ + at + 4, length);
      at += 4 + length;
    }
    return at;
  }

  bool ReadSst(const unsigned char* body, std::size_t length, std::size_t* at) {
    if (length < 8) return false;
    Chunks chunks;
    chunks.Add(body + 8, length - 8);
    *at = AddContinues(&chunks, *at);
    const std::uint32_t unique = Le32(body + 4);
    strings_.clear();
    string_ends_.clear();
    // Each entry takes at least 3 bytes: a count larger than the bytes can
    // hold is not believed. The strings are kept end to end, so that many
    // small ones cost little more than their text.
    for (std::uint32_t i = 0; i < unique && chunks.Left() >= 3; ++i) {
      if (!ReadString(chunks, true, &strings_)) return false;
      string_ends_.push_back(strings_.size());
    }
    return true;
  }

  bool ReadCell(std::uint16_t type, const unsigned char* body, std::size_t length,
                bool* want_string, std::string* formula_cell, bool* stop) {
    switch (type) {
      case kLabelSst: {
        if (length < 10) return false;
        const std::uint32_t index = Le32(body + 6);
        if (index >= string_ends_.size()) return false;
        const std::size_t begin = index == 0 ? 0 : string_ends_[index - 1];
        *stop = !Line(Named(Cell(body)),
                      std::string_view(strings_).substr(begin, string_ends_[index] - begin));
        return true;
      }
      case kLabel:
      case kRString: {  // RSTRING: a LABEL with formatting runs after its text
        if (length < 8) return false;
        Chunks chunks;
        chunks.Add(body + 6, length - 6);
        std::string text;
        if (!ReadCellString(chunks, &text)) return false;
        *stop = !Line(Named(Cell(body)), text);
        return true;
      }
      case kNumber: {
        if (length < 14) return false;
        double value = 0;
        std::memcpy(&value, body + 6, sizeof value);
        *stop = !Number(Named(Cell(body)), value, Le16(body + 4));
        return true;
      }
      case kRk:
        if (length < 10) return false;
        *stop = !Number(Named(Cell(body)), RkValue(Le32(body + 6)), Le16(body + 4));
        return true;
      case kMulRk: {
        if (length < 6) return false;
        const std::uint32_t row = Le16(body);
        const std::uint32_t first = Le16(body + 2);
        const std::size_t count = (length - 6) / 6;
        for (std::size_t i = 0; i < count && !*stop; ++i) {
          const unsigned char* rk = body + 4 + 6 * i;
          *stop = !Number(Named(sheet_ + "!" + CellName(first + static_cast<std::uint32_t>(i), row)),
                          RkValue(Le32(rk + 2)), Le16(rk));
        }
        return true;
      }
      case kBoolErr:
        if (length < 8) return false;
        if (body[7] == 0) *stop = !Line(Named(Cell(body)), body[6] != 0 ? "TRUE" : "FALSE");
        return true;
      case kFormula: {
        if (length < 20) return false;
        const unsigned char* value = body + 6;
        if (Le16(value + 6) != 0xFFFF) {
          double number = 0;
          std::memcpy(&number, value, sizeof number);
          *stop = !Number(Named(Cell(body)), number, Le16(body + 4));
        } else if (value[0] == 0x00) {
          *want_string = true;
          *formula_cell = Cell(body);
        } else if (value[0] == 0x01) {
          *stop = !Line(Named(Cell(body)), value[2] != 0 ? "TRUE" : "FALSE");
        }
        return true;
      }
      default:
        return true;
    }
  }

  const unsigned char* data_;
  std::size_t size_;
  const OfficeLine& on_line_;
  const bool decrypted_;
  std::vector<Sheet> sheets_;
  // The shared strings, end to end, and where each ends.
  std::string strings_;
  std::vector<std::size_t> string_ends_;
  std::string sheet_;
  // Each XF's number format, in the XFs' order; the codes FORMAT records
  // give; whether the dates count from 1904 (DATEMODE).
  std::vector<std::uint16_t> xf_formats_;
  std::map<std::uint16_t, std::string> format_codes_;
  bool date1904_ = false;
  bool biff5_ = false;  // Excel 5 and 95: 8-bit text, no shared strings
};

}  // namespace

std::string CellName(std::uint32_t column, std::uint32_t row) {
  std::string letters;
  for (std::uint32_t c = column + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(row + 1);
}

OfficeOutcome ReadExcelText(std::string_view workbook, const OfficeLine& on_line, bool decrypted) {
  return Workbook(workbook, on_line, decrypted).Read();
}

OfficeOutcome ReadWorkbookStream(std::string& workbook, const OfficeLine& on_line) {
  switch (DecryptWorkbook(workbook)) {
    case Decryption::kPlain:
      return ReadExcelText(workbook, on_line);
    case Decryption::kDecrypted:
      return ReadExcelText(workbook, on_line, true);
    case Decryption::kUnreadable:
      break;
  }
  return OfficeOutcome::kUnreadable;
}

}  // namespace kw::reader
