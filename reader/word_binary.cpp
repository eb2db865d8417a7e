#include "reader/word_binary.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "reader/office_decryption.h"

namespace kw::reader {

namespace {

constexpr std::uint16_t kWordIdent = 0xA5EC;
constexpr std::uint16_t kEncrypted = 0x0100;
constexpr std::uint16_t kWhichTable = 0x0200;
constexpr std::uint16_t kObfuscated = 0x8000;
// The FibRgLw97 entries of the subdocuments' lengths, in text order.
constexpr std::size_t kFirstTextLength = 3;  // ccpText
constexpr std::size_t kTextLengths = 8;      // ccpText .. ccpHdrTxbx
// fcClx/lcbClx: the 34th pair of FibRgFcLcb97; fcPlcfHdd/lcbPlcfHdd, where
// the headers' and footers' stories begin, the 12th.
constexpr std::size_t kClxPair = 33;
constexpr std::size_t kHeadersPair = 11;
constexpr std::size_t kHeadersSubdocument = 2;

struct Piece {
  std::uint32_t cp_start;
  std::uint32_t cp_end;
  std::uint32_t fc;
  bool compressed;
};

// Subdocuments in the order of their text; the fourth (macros) holds none
// in a Word 97 file.
constexpr std::array<PlaceKind, kTextLengths> kSubdocumentPlaces = {
    PlaceKind::kLine,    PlaceKind::kFootnote, PlaceKind::kHeader,  PlaceKind::kLine,
    PlaceKind::kComment, PlaceKind::kEndnote,  PlaceKind::kTextBox, PlaceKind::kTextBox};

// Paragraphs builds the lines from the characters, with the field state.
class Paragraphs {
 public:
  explicit Paragraphs(const OfficeLine& on_line) : on_line_(on_line) {}

  void Enter(std::size_t subdocument) {
    if (!Flush()) return;
    kind_ = kSubdocumentPlaces[subdocument];
    body_ = subdocument == 0;
    fields_.clear();
  }

  // Replace places the lines from here on (a header's story after a
  // footer's).
  void Replace(PlaceKind kind) {
    if (kind == kind_ || !Flush()) return;
    kind_ = kind;
  }

  // Put takes one character; false once on_line asked to read no further.
  bool Put(std::uint32_t c) {
    switch (c) {
      case 0x13:  // field begin: its code follows
        if (fields_.size() < kMostFieldDepth) fields_.push_back(false);
        return true;
      case 0x14:  // field separator: its result follows
        if (!fields_.empty()) fields_.back() = true;
        return true;
      case 0x15:  // field end
        if (!fields_.empty()) fields_.pop_back();
        return true;
      default:
        break;
    }
    if (c == 0x0D || c == 0x07) {  // paragraph end, table cell or row end
      const bool go_on = Flush();
      if (body_) ++paragraph_;
      return go_on;
    }
    if (!Shown()) return true;
    if (c == 0x0B || c == 0x0C || c == 0x0E) return Flush();  // line, page, column breaks
    if (c == 0x1E) c = '-';                                   // non-breaking hyphen
    if (c == 0x09 || c >= 0x20) {
      if (c != 0x1F) AppendUtf8(line_, c);  // 0x1F: an optional hyphen, not shown
    }
    return true;
  }

  bool Flush() {
    if (stopped_) return false;
    if (!line_.empty()) {
      stopped_ = !on_line_({kind_, body_ ? paragraph_ : 0}, line_);
      line_.clear();
    }
    return !stopped_;
  }

 private:
  static constexpr std::size_t kMostFieldDepth = 64;

  bool Shown() const {
    for (const bool in_result : fields_) {
      if (!in_result) return false;
    }
    return true;
  }

  const OfficeLine& on_line_;
  PlaceKind kind_ = PlaceKind::kLine;
  bool body_ = true;
  bool stopped_ = false;
  std::uint32_t paragraph_ = 1;
  std::vector<bool> fields_;  // per open field: past its separator
  std::string line_;
};

// ReadPieces parses the CLX: its property runs are skipped, its piece
// table read. False where it is damaged.
bool ReadPieces(std::string_view clx, std::vector<Piece>* pieces) {
  const auto* p = reinterpret_cast<const unsigned char*>(clx.data());
  std::size_t at = 0;
  while (at < clx.size() && p[at] == 0x01) {  // Prc: clxt, cbGrpprl, grpprl
    if (clx.size() - at < 3) return false;
    const std::size_t length = Le16(p + at + 1);
    at += 3;
    if (clx.size() - at < length) return false;
    at += length;
  }
  if (clx.size() - at < 5 || p[at] != 0x02) return false;  // Pcdt: clxt, lcb, PlcPcd
  const std::uint32_t length = Le32(p + at + 1);
  at += 5;
  if (length < 4 || clx.size() - at < length || (length - 4) % 12 != 0) return false;
  const std::size_t count = (length - 4) / 12;
  const unsigned char* cps = p + at;
  const unsigned char* descriptors = cps + 4 * (count + 1);
  pieces->reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t start = Le32(cps + 4 * i);
    const std::uint32_t end = Le32(cps + 4 * (i + 1));
    if (end < start) return false;
    const std::uint32_t fc = Le32(descriptors + 8 * i + 2);
    const bool compressed = (fc & 0x40000000u) != 0;
    pieces->push_back({start, end, compressed ? (fc & 0x3FFFFFFFu) / 2 : fc, compressed});
  }
  return true;
}

}  // namespace

OfficeOutcome ReadWordText(std::string_view word_document, std::string_view table0,
                           std::string_view table1, const OfficeLine& on_line, bool decrypted) {
  const auto* fib = reinterpret_cast<const unsigned char*>(word_document.data());
  const std::size_t size = word_document.size();
  if (size < 34 || Le16(fib) != kWordIdent) return OfficeOutcome::kUnreadable;
  const std::uint16_t flags = Le16(fib + 0x0A);
  if ((flags & kObfuscated) != 0 || ((flags & kEncrypted) != 0 && !decrypted)) {
    return OfficeOutcome::kUnreadable;
  }

  // FibBase, then csw and fibRgW, cslw and fibRgLw, cbRgFcLcb and its pairs.
  std::size_t at = 32;
  const std::size_t csw = Le16(fib + at);
  at += 2 + 2 * csw;
  if (size < at + 2) return OfficeOutcome::kUnreadable;
  const std::size_t cslw = Le16(fib + at);
  const unsigned char* lw = fib + at + 2;
  at += 2 + 4 * cslw;
  if (size < at + 2 || cslw < kFirstTextLength + kTextLengths) return OfficeOutcome::kUnreadable;
  const std::size_t pairs = Le16(fib + at);
  const unsigned char* fc_lcb = fib + at + 2;
  if (pairs <= kClxPair || size < at + 2 + 8 * (kClxPair + 1)) return OfficeOutcome::kUnreadable;
  const std::uint32_t fc_clx = Le32(fc_lcb + 8 * kClxPair);
  const std::uint32_t lcb_clx = Le32(fc_lcb + 8 * kClxPair + 4);

  const std::string_view table = (flags & kWhichTable) != 0 ? table1 : table0;
  if (fc_clx > table.size() || lcb_clx > table.size() - fc_clx) return OfficeOutcome::kUnreadable;
  std::vector<Piece> pieces;
  if (!ReadPieces(table.substr(fc_clx, lcb_clx), &pieces)) return OfficeOutcome::kUnreadable;

  // Where each subdocument's text ends, in character positions.
  std::array<std::uint64_t, kTextLengths> ends{};
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < kTextLengths; ++i) {
    total += Le32(lw + 4 * (kFirstTextLength + i));
    ends[i] = total;
  }

  // The headers' stories: after six for the notes' separators, six per
  // section: even, odd header; even, odd footer; first page's header,
  // footer. A missing or damaged table leaves them all kHeader.
  std::vector<std::uint64_t> stories;
  if (pairs > kHeadersPair) {
    const std::uint32_t fc = Le32(fc_lcb + 8 * kHeadersPair);
    const std::uint32_t lcb = Le32(fc_lcb + 8 * kHeadersPair + 4);
    if (fc <= table.size() && lcb <= table.size() - fc) {
      const auto* plc = reinterpret_cast<const unsigned char*>(table.data()) + fc;
      for (std::size_t i = 0; i + 4 <= lcb; i += 4) stories.push_back(ends[1] + Le32(plc + i));
    }
  }
  std::size_t story = 0;

  Paragraphs paragraphs(on_line);
  std::size_t subdocument = 0;
  paragraphs.Enter(0);
  const auto* text = reinterpret_cast<const unsigned char*>(word_document.data());
  // Each character stands in the stream once: pieces that would read more
  // characters than the stream holds bytes (pieces that share their text)
  // are damaged, and would cost time without end.
  std::uint64_t characters = 0;
  for (const Piece& piece : pieces) {
    const std::uint64_t end = std::min<std::uint64_t>(piece.cp_end, total);
    if (piece.cp_start >= end) continue;
    const std::uint64_t count = end - piece.cp_start;
    const std::uint64_t bytes = piece.compressed ? count : 2 * count;
    if (piece.fc > size || bytes > size - piece.fc) return OfficeOutcome::kUnreadable;
    characters += count;
    if (characters > size) return OfficeOutcome::kUnreadable;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t cp = piece.cp_start + i;
      while (subdocument + 1 < kTextLengths && cp >= ends[subdocument]) {
        paragraphs.Enter(++subdocument);
      }
      if (subdocument == kHeadersSubdocument && story < stories.size() && cp >= stories[story]) {
        while (story + 1 < stories.size() && cp >= stories[story + 1]) ++story;
        const std::size_t kind = story < 6 ? 1 : (story - 6) % 6;
        paragraphs.Replace(kind == 2 || kind == 3 || kind == 5 ? PlaceKind::kFooter
                                                                   : PlaceKind::kHeader);
        ++story;
      }
      const std::uint32_t c = piece.compressed ? Cp1252ToUnicode(text[piece.fc + i])
                                               : Le16(text + piece.fc + 2 * i);
      // A surrogate pair is joined: its high half waits for its low one.
      if (!piece.compressed && c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
        const std::uint32_t low = Le16(text + piece.fc + 2 * (i + 1));
        if (low >= 0xDC00 && low <= 0xDFFF) {
          ++i;
          if (!paragraphs.Put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00))) {
            return OfficeOutcome::kRead;
          }
          continue;
        }
      }
      if (!paragraphs.Put(c)) return OfficeOutcome::kRead;
    }
  }
  paragraphs.Flush();
  return OfficeOutcome::kRead;
}

OfficeOutcome ReadWordStreams(std::string& word_document, std::string& table0,
                              std::string& table1, const OfficeLine& on_line) {
  switch (DecryptWordDocument(word_document, table0, table1)) {
    case Decryption::kPlain:
      return ReadWordText(word_document, table0, table1, on_line);
    case Decryption::kDecrypted:
      return ReadWordText(word_document, table0, table1, on_line, true);
    case Decryption::kUnreadable:
      break;
  }
  return OfficeOutcome::kUnreadable;
}

}  // namespace kw::reader
