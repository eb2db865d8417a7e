// The text of the old binary Office formats from their streams, built here
// record by record: Word's piece table (8-bit and UTF-16 pieces, fields,
// marks, subdocuments), Excel's cells (shared strings across CONTINUE
// records, RK and MULRK numbers, formulas' cached results), PowerPoint's
// text atoms by slide and notes page; and each format's faults unreadable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/place_labels.h"
#include "reader/excel_binary.h"
#include "reader/powerpoint_binary.h"
#include "reader/word_binary.h"

namespace kw::reader {
namespace {

struct Line {
  std::uint32_t number;
  std::string label;
  std::string text;
  friend bool operator==(const Line&, const Line&) = default;
};
void PrintTo(const Line& line, std::ostream* os) {
  *os << line.number << "|" << line.label << "|" << line.text;
}

struct Reading {
  OfficeOutcome outcome;
  std::vector<Line> lines;
};

// Collect keeps every line, or ends the reading after `most`.
OfficeLine Collect(std::vector<Line>* lines, std::size_t most = ~std::size_t{0}) {
  // A Word paragraph by its number, every other place by its words.
  return [lines, most](const LinePlace& place, std::string_view text) {
    const bool paragraph = place.kind == PlaceKind::kLine;
    lines->push_back({paragraph ? static_cast<std::uint32_t>(place.number) : 0,
                      paragraph ? std::string() : PlaceLabel(place), std::string(text)});
    return lines->size() < most;
  };
}

void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
void PutAt32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
std::uint32_t Le32At(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
std::string Utf16(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) Put16(out, c);
  return out;
}

// ---- Word ----

struct WordPiece {
  std::string text;  // 8-bit (compressed) or UTF-16LE bytes
  bool compressed;
};

// The lengths of the subdocuments: body, footnotes, headers, (macros),
// comments, endnotes, text boxes, header text boxes.
using Lengths = std::vector<std::uint32_t>;

struct WordFile {
  std::string word;
  std::string table;
  bool table1;
};

// MakeWord builds a WordDocument stream (a FIB, then the pieces' text) and
// a table stream holding the CLX.
WordFile MakeWord(const std::vector<WordPiece>& pieces, const Lengths& lengths,
                  std::uint16_t flags = 0x0200,
                  const std::vector<std::uint32_t>& header_stories = {}) {
  std::string fib(32, '\0');
  fib[0] = '\xEC';
  fib[1] = '\xA5';
  fib[2] = '\xC1';
  fib[0x0A] = static_cast<char>(flags & 0xFF);
  fib[0x0B] = static_cast<char>(flags >> 8);
  Put16(fib, 14);
  fib.append(28, '\0');
  Put16(fib, 22);
  const std::size_t lw = fib.size();
  fib.append(88, '\0');
  for (std::size_t i = 0; i < lengths.size(); ++i) PutAt32(fib, lw + 4 * (3 + i), lengths[i]);
  Put16(fib, 93);
  const std::size_t fc_lcb = fib.size();
  fib.append(93 * 8, '\0');

  std::string word = fib;
  std::string clx = "\x01";  // a property run, skipped
  Put16(clx, 2);
  clx += "xx";
  clx += '\x02';
  std::string plc;
  std::string descriptors;
  std::uint32_t cp = 0;
  for (const WordPiece& piece : pieces) {
    Put32(plc, cp);
    cp += static_cast<std::uint32_t>(piece.compressed ? piece.text.size() : piece.text.size() / 2);
    const std::uint32_t fc = static_cast<std::uint32_t>(word.size());
    descriptors += std::string(2, '\0');
    Put32(descriptors, piece.compressed ? (fc * 2) | 0x40000000u : fc);
    descriptors += std::string(2, '\0');
    word += piece.text;
  }
  Put32(plc, cp);
  Put32(clx, static_cast<std::uint32_t>(plc.size() + descriptors.size()));
  clx += plc + descriptors;
  std::string table = "tablehead";
  PutAt32(word, fc_lcb + 8 * 33, static_cast<std::uint32_t>(table.size()));
  PutAt32(word, fc_lcb + 8 * 33 + 4, static_cast<std::uint32_t>(clx.size()));
  table += clx;
  if (!header_stories.empty()) {
    PutAt32(word, fc_lcb + 8 * 11, static_cast<std::uint32_t>(table.size()));
    PutAt32(word, fc_lcb + 8 * 11 + 4, static_cast<std::uint32_t>(4 * header_stories.size()));
    for (const std::uint32_t cp : header_stories) Put32(table, cp);
  }
  return {word, table, (flags & 0x0200) != 0};
}

Reading ReadWord(const WordFile& file, std::size_t most = ~std::size_t{0}) {
  Reading reading{OfficeOutcome::kRead, {}};
  reading.outcome = ReadWordText(file.word, file.table1 ? "" : file.table,
                                 file.table1 ? file.table : "", Collect(&reading.lines, most));
  return reading;
}

TEST(WordBinaryTest, ThePiecesTextAsWordShowsIt) {
  struct Case {
    const char* name;
    std::vector<WordPiece> pieces;
    Lengths lengths;
    std::vector<Line> lines;
  };
  const std::string body = "caf\xE9 \x93quoted\x94\r" + std::string("second\r");
  const Case cases[] = {
      {"8-bit pieces in code page 1252", {{body, true}}, {14 + 7},
       {{1, "", "café “quoted”"}, {2, "", "second"}}},
      {"a paragraph split between an 8-bit and a UTF-16 piece",
       {{"Hello ", true}, {Utf16(u"合同编号\r"), false}}, {11},
       {{1, "", "Hello 合同编号"}}},
      {"a character beyond the BMP, a surrogate pair", {{Utf16(u"a\U0001F600b\r"), false}}, {5},
       {{1, "", "a😀b"}}},
      {"a field shows its result, not its code; nested too",
       {{"Page \x13 PAGE \x14" "3\x15 of \x13 IF \x13 X \x14" "1\x15 \x14" "yes\x15\r", true}},
       {38}, {{1, "", "Page 3 of yes"}}},
      {"a field without result shows nothing",
       {{"a\x13 TOC \\o \x15" "b\r", true}}, {14}, {{1, "", "ab"}}},
      {"table cells end paragraphs; empty ones are not handed on, but counted",
       {{"cell one\x07" "cell two\x07\x07" "after\r", true}}, {26},
       {{1, "", "cell one"}, {2, "", "cell two"}, {4, "", "after"}}},
      {"a line break, a page break: new lines of the same paragraph",
       {{"one\x0Btwo\x0Cthree\rnext\r", true}}, {19},
       {{1, "", "one"}, {1, "", "two"}, {1, "", "three"}, {2, "", "next"}}},
      {"marks of objects and notes, hyphens",
       {{"a\x01" "b\x02" "c\x08" "d\x1E" "e\x1F" "f\tg\r", true}}, {14},
       {{1, "", "abcd-ef\tg"}}},
      {"subdocuments: footnotes, headers, comments, endnotes, text boxes",
       {{"body\rfoot\rhead\rnote\rend\rbox\r", true}}, {5, 5, 5, 0, 5, 4, 4},
       {{1, "", "body"},
        {0, "脚注", "foot"},
        {0, "页眉", "head"},
        {0, "批注", "note"},
        {0, "尾注", "end"},
        {0, "文本框", "box"}}},
      {"text past the lengths of the FIB is not the document's", {{"shown\rhidden\r", true}}, {6},
       {{1, "", "shown"}}},
      {"the last paragraph without its mark", {{"end", true}}, {3}, {{1, "", "end"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::uint16_t flags : {0x0200, 0x0000}) {  // 1Table, 0Table
      const Reading reading = ReadWord(MakeWord(c.pieces, c.lengths, flags));
      EXPECT_EQ(reading.outcome, OfficeOutcome::kRead);
      EXPECT_EQ(reading.lines, c.lines);
    }
  }
}

// The header's stories: six separators, then per section even and odd
// headers, even and odd footers, the first page's header and footer.
TEST(WordBinaryTest, HeadersAndFootersByTheirStory) {
  // body "b\r"; headers: 6 empty separators, then "eh\r" "oh\r" "ef\r" "of\r"
  // "fh\r" "ff\r", and a guard at the end.
  const std::string headers = "eh\roh\ref\rof\rfh\rff\r";
  const std::vector<std::uint32_t> stories = {0, 0, 0, 0, 0, 0, 0, 3, 6, 9, 12, 15, 18};
  const Reading reading = ReadWord(
      MakeWord({{"b\r" + headers, true}}, {2, 0, 18}, 0x0200, stories));
  EXPECT_EQ(reading.lines, (std::vector<Line>{{1, "", "b"},
                                              {0, "页眉", "eh"},
                                              {0, "页眉", "oh"},
                                              {0, "页脚", "ef"},
                                              {0, "页脚", "of"},
                                              {0, "页眉", "fh"},
                                              {0, "页脚", "ff"}}));
  // Without the stories' table, all "页眉".
  const Reading plain = ReadWord(MakeWord({{"b\r" + headers, true}}, {2, 0, 18}));
  EXPECT_EQ(plain.lines[3], (Line{0, "页眉", "ef"}));
}

TEST(WordBinaryTest, AReadingEndedEarlyReadsNoFurther) {
  const Reading reading = ReadWord(MakeWord({{"one\rtwo\rthree\r", true}}, {14}), 2);
  EXPECT_EQ(reading.outcome, OfficeOutcome::kRead);
  EXPECT_EQ(reading.lines, (std::vector<Line>{{1, "", "one"}, {2, "", "two"}}));
}

TEST(WordBinaryTest, DamagedOrEncryptedDocumentsAreUnreadable) {
  const WordFile sound = MakeWord({{"text\r", true}}, {5});
  struct Case {
    const char* name;
    WordFile file;
  };
  WordFile encrypted = MakeWord({{"text\r", true}}, {5}, 0x0200 | 0x0100);
  WordFile obfuscated = MakeWord({{"text\r", true}}, {5}, 0x0200 | 0x8000);
  WordFile wrong_ident = sound;
  wrong_ident.word[0] = 'x';
  WordFile short_fib = sound;
  short_fib.word.resize(100);
  WordFile wrong_table = sound;
  wrong_table.table1 = false;  // the FIB names 1Table; only 0Table is there
  WordFile clx_outside = sound;
  PutAt32(clx_outside.word, 154 + 8 * 33, 1000);
  WordFile piece_outside = sound;
  // The last piece's descriptor: its text far past the stream's end.
  PutAt32(piece_outside.table, piece_outside.table.size() - 6, 0x40000000u | 0x00FFFFFEu);
  WordFile bad_clx_type = sound;
  bad_clx_type.table[9 + 5] = '\x03';
  WordFile cps_backwards = sound;
  PutAt32(cps_backwards.table, 9 + 5 + 5, 100);  // the first piece starts after it ends
  // Three pieces of 1000 characters, all on the first one's text, in a
  // stream that holds only that: more characters than the stream's bytes.
  const std::string thousand(1000, 'a');
  WordFile shared_text = MakeWord({{thousand, true}, {thousand, true}, {thousand, true}}, {3000});
  {
    const std::size_t descriptors = shared_text.table.size() - 3 * 8;
    const std::uint32_t first_fc = Le32At(shared_text.table, descriptors + 2);
    PutAt32(shared_text.table, descriptors + 8 + 2, first_fc);
    PutAt32(shared_text.table, descriptors + 16 + 2, first_fc);
    shared_text.word.resize(shared_text.word.size() - 2000);
  }
  const Case cases[] = {
      {"pieces that share their text", shared_text},
      {"encrypted", encrypted},          {"obfuscated", obfuscated},
      {"not a FIB", wrong_ident},        {"a FIB cut short", short_fib},
      {"no such table", wrong_table},    {"the CLX outside the table", clx_outside},
      {"a piece outside the stream", piece_outside}, {"no piece table", bad_clx_type},
      {"a piece that ends before it starts", cps_backwards},
  };
  EXPECT_EQ(ReadWord(sound).outcome, OfficeOutcome::kRead);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadWord(c.file).outcome, OfficeOutcome::kUnreadable);
  }
}

// ---- Excel ----

std::string Record(std::uint16_t type, const std::string& body) {
  std::string out;
  Put16(out, type);
  Put16(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}
std::string Bof(std::uint16_t kind) {
  std::string body;
  Put16(body, 0x0600);
  Put16(body, kind);
  body.append(12, '\0');
  return Record(0x0809, body);
}
std::string Cell(std::uint16_t row, std::uint16_t column) {
  std::string out;
  Put16(out, row);
  Put16(out, column);
  Put16(out, 15);  // ixfe
  return out;
}
std::string ShortString(const std::string& latin) {
  std::string out(1, static_cast<char>(latin.size()));
  return out + '\0' + latin;
}
std::string WideString16(std::u16string_view text) {
  std::string out;
  Put16(out, static_cast<std::uint32_t>(text.size()));
  return out + '\x01' + Utf16(text);
}
std::string Double(double value) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &value, 8);
  return out;
}

// Workbook builds globals (one sheet per name, SST records as given) and
// each sheet's records, with BOUNDSHEET8 pointing at its BOF.
std::string Workbook(const std::vector<std::string>& names, const std::string& globals_tail,
                     const std::vector<std::string>& sheets) {
  std::string head = Bof(0x0005);
  std::vector<std::size_t> positions;
  for (const std::string& name : names) {
    positions.push_back(head.size() + 4);
    head += Record(0x0085, std::string(6, '\0') + ShortString(name));
  }
  head += globals_tail + Record(0x000A, "");
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    PutAt32(head, positions[i], static_cast<std::uint32_t>(head.size()));
    head += Bof(0x0010) + sheets[i] + Record(0x000A, "");
  }
  return head;
}

Reading ReadExcel(const std::string& stream, std::size_t most = ~std::size_t{0}) {
  Reading reading{OfficeOutcome::kRead, {}};
  reading.outcome = ReadExcelText(stream, Collect(&reading.lines, most));
  return reading;
}

TEST(ExcelBinaryTest, EveryCellWithItsPlace) {
  // SST: "合同编号" wide, its characters split by a CONTINUE, which begins
  // with their flags again; then "plain" with rich runs and an extension,
  // and "mixed", 8-bit, whose characters go on wide in the next CONTINUE.
  std::string sst_head;
  Put32(sst_head, 3);
  Put32(sst_head, 3);
  std::string first;
  Put16(first, 4);
  first += '\x01';
  first += Utf16(u"合同");
  const std::string cont1 = "\x01" + Utf16(u"编号");
  std::string plain;
  Put16(plain, 5);
  plain += '\x0C';  // rich and extended
  Put16(plain, 1);  // one run
  Put32(plain, 3);  // three bytes of extension
  plain += "plain" + std::string(4, 'r') + "ext";
  std::string mixed;
  Put16(mixed, 5);
  mixed += '\0';
  mixed += "mi";
  const std::string cont2 = "\x01" + Utf16(u"xed");
  const std::string sst = Record(0x00FC, sst_head + first) + Record(0x003C, cont1 + plain + mixed) +
                          Record(0x003C, cont2);
  std::string labelsst0 = Cell(2, 1);
  Put32(labelsst0, 0);
  std::string labelsst2 = Cell(0, 27);
  Put32(labelsst2, 2);
  std::string rk_int = Cell(4, 0);
  Put32(rk_int, (42u << 2) | 0x02);
  std::string rk_cents = Cell(4, 1);
  Put32(rk_cents, (1234u << 2) | 0x03);
  std::string rk_float = Cell(4, 2);
  {
    const std::string d = Double(2.5);
    std::uint32_t high = 0;
    std::memcpy(&high, d.data() + 4, 4);
    Put32(rk_float, high);
  }
  std::string mulrk;
  Put16(mulrk, 5);
  Put16(mulrk, 0);
  for (std::uint32_t v : {1u, 2u}) {
    Put16(mulrk, 15);
    Put32(mulrk, (v << 2) | 0x02);
  }
  Put16(mulrk, 1);
  std::string formula_text = Cell(6, 0) + std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) +
                             std::string(6, '\0') + std::string(2, '\0');
  std::string formula_bool = Cell(6, 1) + std::string("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8) +
                             std::string(8, '\0');
  std::string formula_number = Cell(6, 2) + Double(0.1 + 0.2) + std::string(8, '\0');
  std::string boolerr = Cell(7, 0) + std::string("\x00\x00", 2);
  std::string error = Cell(7, 1) + std::string("\x07\x01", 2);  // #DIV/0!: not shown
  const std::string stream = Workbook(
      {"合同", "Second"}, sst,
      {Record(0x00FD, labelsst0) + Record(0x00FD, labelsst2) + Record(0x027E, rk_int) +
           Record(0x027E, rk_cents) + Record(0x027E, rk_float) + Record(0x00BD, mulrk),
       Record(0x0006, formula_text) + Record(0x0207, WideString16(u"结果 text")) +
           Record(0x0006, formula_bool) + Record(0x0006, formula_number) +
           Record(0x0205, boolerr) + Record(0x0205, error) +
           Record(0x0203, Cell(8, 0) + Double(1e20)) +
           Record(0x0204, Cell(9, 3) + WideString16(u"label 标签"))});
  // The names are 8-bit in BOUNDSHEET8 here: "合同" is given as its
  // Latin-1 bytes would read, so the sheet's place is checked by "Second".
  const Reading reading = ReadExcel(stream);
  EXPECT_EQ(reading.outcome, OfficeOutcome::kRead);
  const std::string s1 = reading.lines.empty() ? "" : reading.lines[0].text;
  const std::vector<Line> expected = {
      {0, "工作表名", s1},
      {0, s1 + "!B3", "合同编号"},
      {0, s1 + "!AB1", "mixed"},
      {0, s1 + "!A5", "42"},
      {0, s1 + "!B5", "12.34"},
      {0, s1 + "!C5", "2.5"},
      {0, s1 + "!A6", "1"},
      {0, s1 + "!B6", "2"},
      {0, "工作表名", "Second"},
      {0, "Second!A7", "结果 text"},
      {0, "Second!B7", "TRUE"},
      {0, "Second!C7", "0.3"},
      {0, "Second!A8", "FALSE"},
      {0, "Second!A9", "1E+20"},
      {0, "Second!D10", "label 标签"},
  };
  EXPECT_EQ(reading.lines, expected);
  // Ended after three lines: exactly the first three.
  const Reading early = ReadExcel(stream, 3);
  EXPECT_EQ(early.lines, std::vector<Line>(expected.begin(), expected.begin() + 3));
}

TEST(ExcelBinaryTest, SheetNamesInUtf16AndTheCellNames) {
  std::string name(1, '\x02');
  name += '\x01';
  name += Utf16(u"表一");
  std::string stream = Bof(0x0005) + Record(0x0085, std::string(6, '\0') + name) + Record(0x000A, "");
  PutAt32(stream, Bof(0x0005).size() + 4, static_cast<std::uint32_t>(stream.size()));
  stream += Bof(0x0010) + Record(0x0203, Cell(65535, 255) + Double(-7)) + Record(0x000A, "");
  const Reading reading = ReadExcel(stream);
  EXPECT_EQ(reading.lines,
            (std::vector<Line>{{0, "工作表名", "表一"}, {0, "表一!IV65536", "-7"}}));
  // Control bytes in a name (0x1F among them, which ends a place's name on
  // the way to the search) and in a cell: a line break starts a new line.
  const std::string odd = Workbook({std::string("S\x1F\x01x", 4)}, "",
                                   {Record(0x0204, Cell(0, 0) + WideString16(u"one\ntwo\x02"))});
  EXPECT_EQ(ReadExcel(odd).lines, (std::vector<Line>{{0, "工作表名", "Sx"},
                                                     {0, "Sx!A1", "one"},
                                                     {0, "Sx!A1", "two"}}));
  EXPECT_EQ(CellName(0, 0), "A1");
  EXPECT_EQ(CellName(25, 9), "Z10");
  EXPECT_EQ(CellName(26, 0), "AA1");
  EXPECT_EQ(CellName(16383, 0), "XFD1");
}

// A cell's XF names its number format: a FORMAT record's code, or a
// built-in one, read both ways it is shown; the number as General shows it
// comes first, each other way on a line of its own where it differs.
TEST(ExcelBinaryTest, NumbersAlsoAsTheirFormatShowsThem) {
  const auto xf = [](std::uint16_t format) {
    std::string body;
    Put16(body, 0);  // font
    Put16(body, format);
    body.append(16, '\0');
    return Record(0x00E0, body);
  };
  const auto format = [](std::uint16_t id, const std::string& code) {
    std::string body;
    Put16(body, id);
    Put16(body, static_cast<std::uint32_t>(code.size()));
    return Record(0x041E, body + '\0' + code);
  };
  const auto cell = [](std::uint16_t row, std::uint16_t column, std::uint16_t style) {
    std::string out;
    Put16(out, row);
    Put16(out, column);
    Put16(out, style);
    return out;
  };
  // XF 0 General, 1 the workbook's own currency, 2 the built-in date (14),
  // 3 the built-in percent (10), 4 a code this cannot show (a fraction).
  const std::string styles = format(164, "\"$\"#,##0.00") + format(165, "# ?/?") + xf(0) +
                             xf(164) + xf(14) + xf(10) + xf(165);
  std::string rk_date = cell(0, 1, 2);
  Put32(rk_date, (45308u << 2) | 0x02);
  std::string mulrk = cell(0, 2, 3);
  mulrk.resize(4);
  for (const auto& [style, value] : {std::pair{3u, 50u}, std::pair{0u, 7u}}) {
    Put16(mulrk, style);
    Put32(mulrk, (value << 2) | 0x03);  // hundredths: 0.5 and 0.07
  }
  Put16(mulrk, 3);
  const std::string sheet =
      Record(0x0203, cell(0, 0, 1) + Double(10)) + Record(0x027E, rk_date) +
      Record(0x00BD, mulrk) +
      Record(0x0006, cell(1, 0, 1) + Double(1234.5) + std::string(8, '\0')) +
      Record(0x0203, cell(1, 1, 4) + Double(0.5)) + Record(0x0203, cell(1, 2, 9) + Double(3));
  const std::vector<Line> expected = {
      {0, "工作表名", "S"},       {0, "S!A1", "10"},        {0, "S!A1", "$10.00"},
      {0, "S!B1", "45308"},       {0, "S!B1", "2024/1/17"}, {0, "S!B1", "1/17/2024"},
      {0, "S!C1", "0.5"},         {0, "S!C1", "50.00%"},    {0, "S!D1", "0.07"},
      {0, "S!A2", "1234.5"},      {0, "S!A2", "$1,234.50"}, {0, "S!B2", "0.5"},
      {0, "S!C2", "3"},
  };
  const Reading reading = ReadExcel(Workbook({"S"}, styles, {sheet}));
  EXPECT_EQ(reading.outcome, OfficeOutcome::kRead);
  EXPECT_EQ(reading.lines, expected);
  // Dates counted from 1904 (DATEMODE): the same day is 1462 days fewer.
  std::string date1904 = cell(0, 0, 2);
  Put32(date1904, ((45308u - 1462u) << 2) | 0x02);
  EXPECT_EQ(ReadExcel(Workbook({"S"}, Record(0x0022, std::string("\x01\x00", 2)) + styles,
                               {Record(0x027E, date1904)}))
                .lines,
            (std::vector<Line>{{0, "工作表名", "S"},
                               {0, "S!A1", "43846"},
                               {0, "S!A1", "2024/1/17"},
                               {0, "S!A1", "1/17/2024"}}));
  // Ended after the stored value: its shown form is not handed on.
  EXPECT_EQ(ReadExcel(Workbook({"S"}, styles, {sheet}), 2).lines,
            std::vector<Line>(expected.begin(), expected.begin() + 2));
}

// Excel 5 and 95 (BIFF5): the same records, but the text is 8-bit in the
// workbook's code page, counted by a byte (a sheet's name, a format's
// code) or two (a cell's text), with no flags byte, and no shared strings.
TEST(ExcelBinaryTest, Biff5WorkbooksInTheWesternCodePage) {
  const auto bof = [](std::uint16_t kind) {
    std::string body;
    Put16(body, 0x0500);
    Put16(body, kind);
    body.append(4, '\0');
    return Record(0x0809, body);
  };
  const auto text16 = [](const std::string& bytes) {
    std::string out;
    Put16(out, static_cast<std::uint32_t>(bytes.size()));
    return out + bytes;
  };
  std::string xf;
  Put16(xf, 0);
  Put16(xf, 164);
  xf.append(12, '\0');
  std::string format;
  Put16(format, 164);
  const std::string code = "\"\x80\"#,##0.00";  // "€"#,##0.00
  format += static_cast<char>(code.size()) + code;
  std::string stream = bof(0x0005) + Record(0x0042, std::string("\xE4\x04", 2)) +
                       Record(0x041E, format) + Record(0x00E0, xf);
  const std::size_t position_at = stream.size() + 4;
  stream += Record(0x0085, std::string(6, '\0') + "\x05" "Caf\xE9s") + Record(0x000A, "");
  PutAt32(stream, position_at, static_cast<std::uint32_t>(stream.size()));
  std::string cell(6, '\0');
  std::string formula = cell;
  formula[0] = 1;  // row 2
  formula += std::string("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + std::string(6, '\0');
  std::string styled = cell;
  styled[2] = 2;  // column C, XF 0
  styled[4] = 0;
  std::string number = cell;
  number[2] = 3;  // column D, XF 0 (its format: "€"#,##0.00)
  stream += bof(0x0010) + Record(0x0204, cell + text16("na\xEFve \x93quoted\x94")) +
            Record(0x00D6, styled + text16("rich") + std::string("\x01\x00\x00\x00", 4)) +
            Record(0x0203, number + Double(1234.5)) + Record(0x0006, formula) +
            Record(0x0207, text16("r\xE9sultat")) + Record(0x000A, "");
  const Reading reading = ReadExcel(stream);
  EXPECT_EQ(reading.outcome, OfficeOutcome::kRead);
  EXPECT_EQ(reading.lines, (std::vector<Line>{{0, "工作表名", "Cafés"},
                                              {0, "Cafés!A1", "naïve “quoted”"},
                                              {0, "Cafés!C1", "rich"},
                                              {0, "Cafés!D1", "1234.5"},
                                              {0, "Cafés!D1", "€1,234.50"},
                                              {0, "Cafés!A2", "résultat"}}));
}

TEST(ExcelBinaryTest, EncryptedOrDamagedWorkbooksAreUnreadable) {
  std::string labelsst = Cell(0, 0);
  Put32(labelsst, 5);  // no such shared string
  std::string cut = Workbook({"S"}, "", {Record(0x0203, Cell(0, 0) + Double(1))});
  cut.resize(cut.size() - 10);
  std::string too_long = Bof(0x0005) + Record(0x0204, Cell(0, 0) + WideString16(u"x"));
  too_long[too_long.size() - 5] = '\x50';  // the string's count: past the record
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"FILEPASS", Bof(0x0005) + Record(0x002F, std::string(6, '\0'))},
      {"BIFF5 in a code page not read (GBK)",
       Record(0x0809, std::string("\x00\x05\x05\x00", 4) + std::string(4, '\0')) +
           Record(0x0042, std::string("\xA8\x03", 2))},
      {"BIFF4", Record(0x0809, std::string("\x00\x04\x05\x00", 4) + std::string(12, '\0'))},
      {"no BOF", Record(0x0203, Cell(0, 0) + Double(1))},
      {"a record past the end", cut},
      {"a shared string that is not there", Workbook({"S"}, "", {Record(0x00FD, labelsst)})},
      {"a string longer than its record", Workbook({"S"}, "", {too_long.substr(Bof(0x0005).size())})},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadExcel(c.stream).outcome, OfficeOutcome::kUnreadable);
  }
}

// ---- PowerPoint ----

std::string Atom(std::uint16_t type, const std::string& body, std::uint16_t instance = 0) {
  std::string out;
  Put16(out, static_cast<std::uint32_t>(instance << 4));
  Put16(out, type);
  Put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}
std::string Container(std::uint16_t type, const std::string& body, std::uint16_t instance = 0) {
  std::string out;
  Put16(out, static_cast<std::uint32_t>((instance << 4) | 0x0F));
  Put16(out, type);
  Put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}
std::string SlidePersist(std::uint32_t slide_id) {
  std::string body(12, '\0');
  Put32(body, slide_id);
  body.append(4, '\0');
  return Atom(0x03F3, body);
}
std::string NotesAtom(std::uint32_t slide_id) {
  std::string body;
  Put32(body, slide_id);
  body.append(4, '\0');
  return Atom(0x03F1, body);
}

TEST(PowerPointBinaryTest, EverySlidesAndNotesPagesText) {
  const std::string document = Container(
      0x03E8, Container(0x0FF0, SlidePersist(256) + Atom(0x0FA8, "outline one") +
                                    SlidePersist(300) + Atom(0x0FA0, Utf16(u"大纲二")),
                        0));
  const std::string stream =
      document + Container(0x03F8, Atom(0x0FA8, "Click to edit")) +
      Container(0x03F0, NotesAtom(0) + Atom(0x0FA8, "notes master")) +
      Container(0x03EE, Container(0xF002, Atom(0x0FA0, Utf16(u"第一张\r二行\x0B" u"break")))) +
      Container(0x03EE, Atom(0x0FA8, "second\tslide") +
                        // A lone high surrogate, then a control character.
                        Atom(0x0FA0, Utf16(u"x") + std::string("\x00\xD8\x05\x00", 4))) +
      Container(0x03F0, NotesAtom(300) + Atom(0x0FA0, Utf16(u"备注 of two"))) +
      Atom(0x0FBA, Utf16(u"a name, not text"));
  Reading reading{OfficeOutcome::kRead, {}};
  reading.outcome = ReadPowerPointText(stream, Collect(&reading.lines));
  EXPECT_EQ(reading.outcome, OfficeOutcome::kRead);
  EXPECT_EQ(reading.lines, (std::vector<Line>{{0, "第 1 张幻灯片", "outline one"},
                                              {0, "第 2 张幻灯片", "大纲二"},
                                              {0, "母版", "Click to edit"},
                                              {0, "母版", "notes master"},
                                              {0, "第 1 张幻灯片", "第一张"},
                                              {0, "第 1 张幻灯片", "二行"},
                                              {0, "第 1 张幻灯片", "break"},
                                              {0, "第 2 张幻灯片", "second\tslide"},
                                              {0, "第 2 张幻灯片", "x\uFFFD"},
                                              {0, "备注页 2", "备注 of two"}}));
}

// Slides moved after they were written: the stream holds them in the old
// order, the slide list and the persist directory tell the new one.
TEST(PowerPointBinaryTest, SlidesInThePresentationsOrder) {
  const auto persist = [](std::uint32_t persist_id, std::uint32_t slide_id) {
    std::string body;
    Put32(body, persist_id);
    body.append(8, '\0');
    Put32(body, slide_id);
    body.append(4, '\0');
    return Atom(0x03F3, body);
  };
  // Persist id 2 first, then 1.
  const std::string document =
      Container(0x03E8, Container(0x0FF0, persist(2, 256) + persist(1, 257), 0));
  const std::string slide_one = Container(0x03EE, Atom(0x0FA8, "written first"));
  const std::string slide_two = Container(0x03EE, Atom(0x0FA8, "written second"));
  const auto first_at = static_cast<std::uint32_t>(document.size());
  const auto second_at = static_cast<std::uint32_t>(first_at + slide_one.size());
  std::string directory;
  Put32(directory, 1 | (2u << 20));  // ids 1 and 2
  Put32(directory, first_at);
  Put32(directory, second_at);
  const std::string stream = document + slide_one + slide_two + Atom(0x1772, directory) +
                             Container(0x03EE, Atom(0x0FA8, "not in the list"));
  std::vector<Line> lines;
  EXPECT_EQ(ReadPowerPointText(stream, Collect(&lines)), OfficeOutcome::kRead);
  EXPECT_EQ(lines, (std::vector<Line>{{0, "第 2 张幻灯片", "written first"},
                                      {0, "第 1 张幻灯片", "written second"},
                                      {0, "第 3 张幻灯片", "not in the list"}}));
}

// A master's placeholders hold the prompts PowerPoint shows while the
// master is edited; its other shapes' text is drawn on every slide. A
// slide's and a notes page's placeholders hold their own text.
TEST(PowerPointBinaryTest, AMastersPlaceholdersHoldPromptsNotText) {
  const auto shape = [](bool placeholder, std::u16string_view text) {
    const std::string client_data =
        placeholder ? Container(0xF011, Atom(0x0BC3, std::string(8, '\0'))) : std::string();
    std::string type;
    Put32(type, placeholder ? 0 : 4);
    return Container(0xF004, Atom(0xF00A, std::string(8, '\0')) + client_data +
                                 Container(0xF00D, Atom(0x0F9F, type) + Atom(0x0FA0, Utf16(text))));
  };
  const auto drawing = [](const std::string& shapes) {
    return Container(0x040C, Container(0xF002, Container(0xF003, shapes)));
  };
  const std::string stream =
      Container(0x03F8, drawing(shape(true, u"Click to edit the title text format") +
                                shape(false, u"Company 公司") +
                                shape(true, u"Second Outline Level"))) +
      Container(0x03EE, drawing(shape(true, u"A slide's title") + shape(false, u"a box"))) +
      Container(0x03F0, NotesAtom(0) + drawing(shape(true, u"Click to edit the notes"))) +
      Container(0x03F0, NotesAtom(256) + drawing(shape(true, u"notes 备注")));
  std::vector<Line> lines;
  EXPECT_EQ(ReadPowerPointText(Container(0x03E8, Container(0x0FF0, SlidePersist(256), 0)) + stream,
                               Collect(&lines)),
            OfficeOutcome::kRead);
  EXPECT_EQ(lines, (std::vector<Line>{{0, "母版", "Company 公司"},
                                      {0, "第 1 张幻灯片", "A slide's title"},
                                      {0, "第 1 张幻灯片", "a box"},
                                      {0, "备注页 1", "notes 备注"}}));
}

TEST(PowerPointBinaryTest, DamagedRecordsAreUnreadable) {
  std::string past = Container(0x03EE, Atom(0x0FA8, "text"));
  past[4] = '\x7F';  // the container's length: past the stream
  std::string deep = Atom(0x0FA8, "deep");
  for (int i = 0; i < 40; ++i) deep = Container(0x03EE, deep);
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"a container past the end", past},
      {"a header cut short", Atom(0x0FA8, "ok") + "\x0F\x00"},
      {"containers nested past reason", deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Line> lines;
    EXPECT_EQ(ReadPowerPointText(c.stream, Collect(&lines)), OfficeOutcome::kUnreadable);
  }
}

}  // namespace
}  // namespace kw::reader
