// The text of old binary Office files (Word, Excel and PowerPoint 97-2003,
// and WPS's files of the same formats), read in the reader process: every
// paragraph, cell and slide's text with its place, from files LibreOffice
// wrote; damaged and encrypted ones unreadable, the reader serving the next
// file; and whole searches with such files among others, on every engine
// and jobs setting, list what one plain job lists and count the same files
// unreadable.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/results_log.h"
#include "search/content/documents/reader_documents.h"
#include "search/lines/matching_lines.h"
#include "search/query/query.h"
#include "search/search.h"
#include "search/tests/documents_search.h"
#include "search/tests/shown_lines.h"
#include "search/walk/search_progress.h"
#include "tests/support/plain_scanning.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::OnlyPlainScanning;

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
  PdfRead result;
  std::vector<Line> lines;
};

Reading ReadAll(const std::vector<std::string_view>& pieces) {
  Reading reading{PdfRead::kRead, {}};
  reading.result = ReadOleText(
      pieces,
      [&](const LinePlace& place, std::string_view text) {
        // A Word paragraph by its number, every other place by its words.
        const bool paragraph = place.kind == PlaceKind::kLine;
        reading.lines.push_back({paragraph ? static_cast<std::uint32_t>(place.number) : 0,
                                 paragraph ? std::string() : PlaceLabel(place), std::string(text)});
        return true;
      },
      platform::StopFlags());
  return reading;
}
Reading ReadAll(const std::string& file) { return ReadAll(std::vector<std::string_view>{file}); }

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(KW_TEST_DATA) + "/old-office/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}
void SetLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  std::memcpy(bytes.data() + at, &value, 4);
}

// Patched is `file` with the bytes after the first `find` changed to
// `put`, `skip` bytes on.
std::string Patched(std::string file, std::string_view find, std::size_t skip,
                    std::string_view put) {
  const std::size_t at = file.find(find);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) file.replace(at + skip, put.size(), put);
  return file;
}

// DirectoryEntry is where the compound file's entry for `name` begins.
std::size_t DirectoryEntry(const std::string& file, std::u16string_view name) {
  std::string utf16;
  for (const char16_t c : name) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  utf16.append(2, '\0');
  for (std::size_t at = 512; at + 128 <= file.size(); at += 128) {
    if (file.compare(at, utf16.size(), utf16) == 0) return at;
  }
  ADD_FAILURE() << "no directory entry";
  return 0;
}

const std::vector<Line> kHelloLines = {
    {1, "", "Hello old Word"}, {2, "", "合同编号 A-17"}, {4, "", "Third paragraph with 中文 and English"}};

std::vector<Line> SlidesLines() {
  // The master's placeholders (its title's and outline's prompts, its
  // date, footer and number fields) hold no text of the presentation.
  std::vector<Line> lines;
  lines.push_back({0, "第 1 张幻灯片", "第一张 First slide"});
  lines.push_back({0, "第 1 张幻灯片", "second line"});
  lines.push_back({0, "第 2 张幻灯片", "第二张 Second slide 合同"});
  lines.push_back({0, "备注页 1", "备注 notes one"});
  return lines;
}

class OleTextTest : public ::testing::Test {
 protected:
  void TearDown() override { kw::testing::UseReaderProgram("", 0); }
};

TEST_F(OleTextTest, EveryParagraphCellAndSlideWithItsPlace) {
  const struct {
    const char* name;
    std::vector<Line> lines;
  } cases[] = {
      {"hello.doc", kHelloLines},
      {"rich.doc",
       {{1, "", "First paragraph 第一段"},
        {2, "", "Note here"},
        {3, "", "cell 甲"},
        {4, "", "cell 乙"},
        {6, "", "Page 1 end"},
        {7, "", "Line one"},
        {7, "", "line two 第二行"},
        {0, "脚注", "\t脚注 footnote text"},
        {0, "页眉", "页眉 Header text"},
        {0, "页脚", "页脚 Footer text"}}},
      {"sheet.xls",
       {{0, "工作表名", "sheet"},
        {0, "sheet!A1", "Name"},
        {0, "sheet!B1", "合同"},
        {0, "sheet!C1", "Amount"},
        {0, "sheet!A2", "alpha"},
        {0, "sheet!B2", "甲方"},
        {0, "sheet!C2", "42"},
        {0, "sheet!A3", "beta"},
        {0, "sheet!B3", "乙方"},
        {0, "sheet!C3", "3.5"}}},
      {"book.xls",
       {{0, "工作表名", "合同"},
        {0, "合同!A1", "甲方 Alpha"},
        {0, "合同!B1", "42"},
        {0, "合同!C1", "0.125"},
        {0, "合同!A2", "甲方 Alpha"},
        // LibreOffice stores this formula's cached text as the number 0.
        {0, "合同!B2", "0"},
        {0, "合同!C2", "TRUE"},
        {0, "工作表名", "Second"},
        {0, "Second!B1", "123456789"},
        {0, "Second!B2", "246913578"}}},
      // Each number as General shows it, then as its cell's format does.
      {"formats.xls",
       {{0, "工作表名", "金额"},
        {0, "金额!A1", "1234.5"},
        {0, "金额!A1", "$1,234.50"},
        {0, "金额!B1", "45308"},
        {0, "金额!B1", "2024年1月17日"},
        {0, "金额!C1", "0.425"},
        {0, "金额!C1", "42.5%"}}},
      {"slides.ppt", SlidesLines()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Fixture(c.name);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(OleContentOf({file}), OleContent::kOffice);
    const Reading reading = ReadAll(file);
    EXPECT_EQ(reading.result, PdfRead::kRead);
    EXPECT_EQ(reading.lines, c.lines);
    // In pieces, as the search keeps a file: the same.
    const std::string_view whole(file);
    const Reading split = ReadAll({whole.substr(0, 700), whole.substr(700, 1000), whole.substr(1700)});
    EXPECT_EQ(split.lines, c.lines);
    EXPECT_EQ(OleContentOf({whole.substr(0, 700), whole.substr(700, 1000), whole.substr(1700)}),
              OleContent::kOffice);
  }
}

// Damaged and encrypted files: each unreadable (or, where the damage
// leaves the text, read as far as it goes), never a crash or a hang; the
// reader serves the next file.
TEST_F(OleTextTest, DamagedAndEncryptedFilesAreUnreadable) {
  const std::string doc = Fixture("hello.doc");
  const std::string xls = Fixture("sheet.xls");
  const std::string ppt = Fixture("slides.ppt");
  // The FIB: wIdent, nFib as LibreOffice writes it; its flags at 0x0A
  // name 1Table (0x0200).
  const std::string fib("\xEC\xA5\x01\x01", 4);
  std::string fat_loop = doc;
  // Every entry of the first FAT sector points at itself.
  const std::uint32_t fat_sector = Le32(doc, 0x4C);
  for (std::uint32_t i = 0; i < 128; ++i) SetLe32(fat_loop, 512 * (fat_sector + 1) + 4 * i, i);
  std::string past_end = doc;
  SetLe32(past_end, DirectoryEntry(doc, u"WordDocument") + 120, 0x7FFFFF00u);
  std::string directory_nowhere = doc;
  SetLe32(directory_nowhere, 0x30, 0x00FFFFF0u);
  std::string table_gone = doc;
  // The table stream renamed: the FIB's table is not there.
  const std::size_t table = DirectoryEntry(doc, u"1Table");
  table_gone[table] = '2';
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"a Word file cut in half", doc.substr(0, doc.size() / 2)},
      {"a Word file cut after its header", doc.substr(0, 600)},
      {"a FAT that loops", fat_loop},
      {"a stream that claims more than the file", past_end},
      {"a directory that is nowhere", directory_nowhere},
      {"a FIB that is none", Patched(doc, fib, 0, "xx")},
      {"an encrypted Word file (fEncrypted)", Patched(doc, fib, 0x0B, "\x13")},
      {"the FIB's table stream missing", table_gone},
      {"an encrypted workbook (FILEPASS)",
       Patched(xls, std::string("\x42\x00\x02\x00\xB0\x04", 6), 0, std::string("\x2F\x00", 2))},
      {"a workbook that is no BIFF8", Patched(xls, std::string("\x09\x08\x10\x00\x00\x06", 6), 4,
                                              std::string("\x00\x05", 2))},
      {"a presentation whose document record runs past its stream",
       Patched(ppt, std::string("\x0F\x00\xE8\x03", 4), 4, std::string("\x00\xFF\xFF\x7F", 4))},
      {"a compound file without an Office stream", Patched(doc, std::string("W\0o\0r\0d\0D", 10), 0, "X")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading reading = ReadAll(c.file);
    EXPECT_EQ(reading.result, PdfRead::kUnreadable);
    const Reading next = ReadAll(doc);
    EXPECT_EQ(next.result, PdfRead::kRead);
    EXPECT_EQ(next.lines, kHelloLines);
  }
}

TEST_F(OleTextTest, AReaderThatCrashesOnAnOldOfficeFileCostsThatFile) {
  kw::testing::UseReaderProgram(KW_READER_FAULTY, 1);
  const std::string doc = Fixture("hello.doc");
  for (const char* fault : {"crash", "hang"}) {
    SCOPED_TRACE(fault);
    EXPECT_EQ(ReadAll(doc + "%KW-FAULT:" + fault).result, PdfRead::kUnreadable);
    const Reading next = ReadAll(doc);
    EXPECT_EQ(next.result, PdfRead::kRead);
    EXPECT_EQ(next.lines, kHelloLines);
  }
}

TEST_F(OleTextTest, OnlyADirectoryEntryNamesAStream) {
  std::string fake("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  fake.resize(1024, '\0');
  // The name in UTF-16, but not where an entry begins, or without its length.
  const std::string name("W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0\0\0", 26);
  std::string shifted = fake;
  shifted.replace(512 + 8, name.size(), name);
  shifted[512 + 8 + 64] = 26;
  std::string no_length = fake;
  no_length.replace(512, name.size(), name);
  std::string entry = no_length;
  entry[512 + 64] = 26;
  EXPECT_EQ(OleContentOf({shifted}), OleContent::kOther);
  EXPECT_EQ(OleContentOf({no_length}), OleContent::kOther);
  EXPECT_EQ(OleContentOf({entry}), OleContent::kOffice);
  // Split inside the entry.
  EXPECT_EQ(OleContentOf({std::string_view(entry).substr(0, 530), std::string_view(entry).substr(530)}),
            OleContent::kOffice);
  // A header of a compound file's form whose directory lies past the end:
  // a file cut short, whatever it held.
  std::string cut = fake;
  cut[0x1E] = 9;
  cut[0x30] = 100;
  EXPECT_EQ(OleContentOf({cut}), OleContent::kDamaged);
  cut[0x30] = 0;
  EXPECT_EQ(OleContentOf({cut}), OleContent::kOther);
  std::string encrypted = fake;
  encrypted.replace(900, 32, std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32));
  EXPECT_EQ(OleContentOf({encrypted}), OleContent::kEncryptedPackage);
  EXPECT_EQ(OleContentOf({std::string_view(encrypted).substr(0, 910),
                          std::string_view(encrypted).substr(910)}),
            OleContent::kEncryptedPackage);
}

// The matching lines (-n): each paragraph, cell or slide's line that
// holds the keyword, with its place.
TEST_F(OleTextTest, TheMatchingLinesShowThePlaces) {
  using Shown = testing::ShownLine;
  const struct {
    const char* name;
    const char* keyword;
    std::vector<Shown> lines;
  } cases[] = {
      {"hello.doc", "合同", {{"2", "合同编号 A-17"}}},
      {"rich.doc", "段", {{"1", "First paragraph 第一段"}}},
      {"rich.doc", "text",
       {{"脚注", "\t脚注 footnote text"}, {"页眉", "页眉 Header text"}, {"页脚", "页脚 Footer text"}}},
      {"book.xls", "甲方", {{"合同!A1", "甲方 Alpha"}, {"合同!A2", "甲方 Alpha"}}},
      {"book.xls", "Second", {{"工作表名", "Second"}}},
      {"slides.ppt", "合同", {{"第 2 张幻灯片", "第二张 Second slide 合同"}}},
      {"slides.ppt", "notes", {{"备注页 1", "备注 notes one"}}},
  };
  ContentOptions content;
  content.documents = true;
  testing::TempTree tree;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.keyword);
    tree.File(c.name, Fixture(c.name));
    testing::ShownLines out;
    const MatchingLinesResult result =
        MakeMatchingLineReader(CompileQuery(QueryOf(c.keyword, content)), true, {20, true})
            ->Read(platform::NativeFileSystem(), tree.Path(c.name), nullptr, out);
    EXPECT_EQ(result.outcome, MatchingLinesResult::kRead);
    EXPECT_EQ(out.lines, c.lines);
  }
}

// Whole searches with old Office files among the files, some damaged, and
// the reader crashing on one: every engine and jobs setting lists what one
// plain job lists, which is what each file's text holds.
TEST_F(OleTextTest, EveryEngineAndJobsSettingFindsTheSameOldOfficeFiles) {
  kw::testing::UseReaderProgram(KW_READER_FAULTY, 1);
  testing::TempTree tree;
  const std::string doc = Fixture("hello.doc");
  tree.File("a/hello.doc", doc);
  tree.File("a/report.wps", doc);  // WPS's name for the same format
  tree.File("a/named.txt", doc);   // told by content, whatever its name
  tree.File("a/sheet.xls", Fixture("sheet.xls"));
  tree.File("a/sheet.et", Fixture("sheet.xls"));
  tree.File("b/book.xls", Fixture("book.xls"));
  tree.File("b/slides.ppt", Fixture("slides.ppt"));
  tree.File("b/slides.dps", Fixture("slides.ppt"));
  tree.File("b/rich.doc", Fixture("rich.doc"));
  tree.File("c/cut.doc", doc.substr(0, doc.size() / 2));
  tree.File("c/crash.doc", doc + "%KW-FAULT:crash");
  tree.File("c/encrypted.doc", Patched(doc, std::string("\xEC\xA5\x01\x01", 4), 0x0B, "\x13"));
  tree.File("c/plain.txt", "合同 in plain text\n");
  tree.File("c/after.doc", doc);
  OnlyPlainScanning plain(platform::NativeFileSystem());
  for (const char* keyword : {"合同", "A-17", "甲方", "Second slide", "第二行", "absent"}) {
    SCOPED_TRACE(keyword);
    const testing::DocumentsOutcome expected = testing::SearchDocuments(plain, tree.Root(), keyword, 1);
    // The damaged, encrypted and crashing ones, searched as bytes.
    EXPECT_EQ(expected.unreadable, 3u);
    for (const int jobs : {1, 3}) {
      SCOPED_TRACE(jobs);
      EXPECT_EQ(testing::SearchDocuments(plain, tree.Root(), keyword, jobs), expected);
      EXPECT_EQ(testing::SearchDocuments(platform::NativeFileSystem(), tree.Root(), keyword, jobs), expected);
    }
  }
  const testing::DocumentsOutcome contract = testing::SearchDocuments(plain, tree.Root(), "合同", 1);
  for (const char* name : {"a/hello.doc", "a/report.wps", "a/named.txt", "a/sheet.xls",
                           "a/sheet.et", "b/book.xls", "b/slides.ppt", "b/slides.dps",
                           "c/plain.txt", "c/after.doc"}) {
    EXPECT_NE(contract.text.find(tree.Path(name) + "\r\n"), std::string::npos) << name;
  }
  // Its text is in UTF-16, not in the file's bytes as UTF-8: only its
  // reading finds it.
  const testing::DocumentsOutcome second_line = testing::SearchDocuments(plain, tree.Root(), "第二行", 1);
  EXPECT_EQ(second_line.text, tree.Path("b/rich.doc") + "\r\n");
}

}  // namespace
}  // namespace kw
