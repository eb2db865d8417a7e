// Documents are searched in their text as the office program shows it, and
// bad documents are searched as bytes and counted. Each case is a document
// built from a small XML template; every case runs through the scanner fed
// in large and in small blocks, and through whole searches on both engines
// and several jobs, against the one-job plain search.
#include "search/content/documents/document_scanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/results_log.h"
#include "platform/forwarding_file_system.h"
#include "platform/zip_library.h"
#include "search/content/documents/document_text.h"
#include "search/content/keyword_scanner.h"
#include "search/search.h"
#include "search/tests/document_zip.h"
#include "tests/support/plain_scanning.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::Docx;
using testing::MakeZip;
using testing::Odf;
using testing::OnlyPlainScanning;
using testing::Pptx;
using testing::Xlsx;
using testing::ZipPart;
using Verdict = platform::ByteScanner::Verdict;

// Twelve bytes in UTF-8, three to a character. The split-run cases cut it after the second
// character, so neither half alone can match.
constexpr std::string_view kKeyword = "合同编号";

// The text goes in unescaped, so callers pass it as XML: "R&D" has to come as "R&amp;D", and a
// character reference such as "&#21516;" stays one for the reader to resolve.
std::string Paragraph(std::string_view text) {
  return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

// StoredDocx is Docx with its body stored as it is: a part that packs
// small (nested runs) is not taken for a zip bomb.
std::string StoredDocx(std::string_view body) {
  std::vector<ZipPart> parts = testing::DocxParts(body);
  parts[1].stored = true;
  return MakeZip(parts);
}

// NestedBody is a body whose paragraph holds `text` inside `runs` nested
// runs: the part's elements nest runs + 4 deep (document, body, paragraph,
// the runs, the text).
std::string NestedBody(std::size_t runs, std::string_view text) {
  std::string body = "<w:p>";
  body.reserve(runs * 11 + text.size() + 32);
  for (std::size_t i = 0; i < runs; ++i) body += "<w:r>";
  body += "<w:t>" + std::string(text) + "</w:t>";
  for (std::size_t i = 0; i < runs; ++i) body += "</w:r>";
  return body + "</w:p>";
}

// Run is a DrawingML paragraph of `text`.
std::string Run(std::string_view text) { return "<a:p><a:r><a:t>" + std::string(text) + "</a:t></a:r></a:p>"; }

std::vector<ZipPart> WithParts(std::vector<ZipPart> parts, std::vector<ZipPart> extra) {
  for (ZipPart& part : extra) parts.push_back(std::move(part));
  return parts;
}

// PptxWith is a presentation of one slide ("slide") with `extra` parts.
std::vector<ZipPart> PptxWith(std::vector<ZipPart> extra) {
  return WithParts(testing::PptxParts(Run("slide"), ""), std::move(extra));
}

// Workbook1904 is Xlsx's workbook of `rows`, counting its dates from 1904.
std::string Workbook1904(std::string_view rows, std::string_view styles) {
  std::vector<ZipPart> parts = testing::XlsxParts("S", "", rows, styles);
  const std::size_t sheets = parts[1].content.find("<sheets>");
  parts[1].content.insert(sheets, "<workbookPr date1904=\"1\"/>");
  return MakeZip(parts);
}

// The two flags are independent: a broken zip can be found by its bytes and still count as
// unreadable, while the encrypted file counts as unreadable without any hit.
struct Case {
  const char* name;
  std::string file;
  // Used when the scanner is tested alone. The whole searches run keywords of their own over the
  // same files.
  std::string keyword;
  bool found;
  // Must hold whatever the keyword is, because the whole-search test adds these flags up once and
  // expects that sum for each keyword it tries.
  bool unreadable;
};

std::vector<Case> Cases() {
  const std::string kw(kKeyword);
  std::vector<Case> cases = {
      // Found in the text.
      {"word: runs split inside the keyword",
       Docx("<w:p><w:r><w:t>合同</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>编号</w:t></w:r>"
            "<w:r><w:t>: 7</w:t></w:r></w:p>"),
       kw, true, false},
      {"word: entities", Docx(Paragraph("R&amp;D &lt;plan&gt;")), "R&D <plan>", true, false},
      {"word: character references", Docx(Paragraph("&#x5408;&#21516;编号")), kw, true, false},
      {"word: table cell",
       Docx("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc><w:tc>" + Paragraph(kw) +
            "</w:tc></w:tr></w:tbl>"),
       kw, true, false},
      {"word: header",
       Docx(Paragraph("body"),
            {{"word/header1.xml", testing::WordPart("hdr", Paragraph("页眉" + kw))}}),
       kw, true, false},
      {"word: footnote",
       Docx(Paragraph("body"),
            {{"word/footnotes.xml",
              testing::WordPart("footnotes",
                                "<w:footnote w:id=\"1\">" + Paragraph(kw) + "</w:footnote>")}}),
       kw, true, false},
      {"word: elements nested as deep as a part may nest them",
       StoredDocx(NestedBody(kMostElementDepth - 4, kw)), kw, true, false},
      {"word: tab inside a run", Docx("<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>"),
       "a\tb", true, false},
      {"excel: shared string",
       Xlsx("Sheet1", "<si><t>甲方</t></si><si><r><t>合同</t></r><r><t>编号</t></r></si>",
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"),
       kw, true, false},
      {"excel: inline string",
       Xlsx("Sheet1", "",
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + kw + "</t></is></c></row>"),
       kw, true, false},
      {"excel: number as written",
       Xlsx("Sheet1", "", "<row r=\"1\"><c r=\"A1\"><v>20240315.5</v></c></row>"), "20240315.5",
       true, false},
      {"excel: sheet name", Xlsx("合同编号表", "", ""), kw, true, false},
      {"powerpoint: slide paragraph",
       Pptx("<a:p><a:r><a:t>合同</a:t></a:r><a:r><a:t>编号</a:t></a:r></a:p>", ""), kw, true,
       false},
      {"powerpoint: notes",
       Pptx("<a:p><a:r><a:t>slide</a:t></a:r></a:p>",
            "<a:p><a:r><a:t>备注 " + kw + "</a:t></a:r></a:p>"),
       kw, true, false},
      {"odt: paragraph with a span",
       Odf("text", "<office:text><text:p>合<text:span>同编</text:span>号</text:p></office:text>"),
       kw, true, false},
      {"odt: spaces",
       Odf("text", "<office:text><text:p>a<text:s text:c=\"3\"/>b</text:p></office:text>"), "a   b",
       true, false},
      {"odt: header in the page styles",
       Odf("text", "<office:text/>",
           "<office:master-styles><style:master-page><style:header><text:p>" + kw +
               "</text:p></style:header></style:master-page></office:master-styles>"),
       kw, true, false},
      {"ods: cell",
       Odf("spreadsheet",
           "<office:spreadsheet><table:table "
           "table:name=\"S\"><table:table-row><table:table-cell><text:p>" +
               kw +
               "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet>"),
       kw, true, false},
      // What the office program shows beside the body's text.
      {"powerpoint: a slide master's own shape",
       MakeZip(PptxWith({{"ppt/slideMasters/slideMaster1.xml",
                          testing::SlidePart("sldMaster", Run(kw))}})),
       kw, true, false},
      {"powerpoint: a slide layout's own shape",
       MakeZip(PptxWith({{"ppt/slideLayouts/slideLayout2.xml",
                          testing::SlidePart("sldLayout", Run("页脚 " + kw))}})),
       kw, true, false},
      {"powerpoint: a chart's title",
       MakeZip(PptxWith({{"ppt/charts/chart1.xml",
                          testing::ChartPart(kw + "图", "s", {"a"}, {"1"})}})),
       kw, true, false},
      {"powerpoint: a chart's series name",
       MakeZip(PptxWith({{"ppt/charts/chart3.xml", testing::ChartPart("t", kw, {"a"}, {"1"})}})),
       kw, true, false},
      {"word: a chart's category",
       MakeZip(testing::DocxParts(Paragraph("body"),
                                  {{"word/charts/chart1.xml",
                                    testing::ChartPart("t", "s", {"x", kw}, {"1", "2"})}})),
       kw, true, false},
      {"excel: a chart's title",
       MakeZip(WithParts(testing::XlsxParts("S", "", ""),
                         {{"xl/charts/chart1.xml", testing::ChartPart(kw, "s", {"a"}, {"1"})}})),
       kw, true, false},
      {"excel: a comment",
       MakeZip(WithParts(testing::XlsxParts("S", "", ""),
                         {{"xl/comments1.xml",
                           "<comments xmlns=\"" + std::string(testing::kSheetNs) +
                               "\"><commentList><comment ref=\"A1\"><text><r><t>合同</t></r><r><t>编号"
                               "</t></r></text></comment></commentList></comments>"}})),
       kw, true, false},
      {"excel: a text box",
       MakeZip(WithParts(testing::XlsxParts("S", "", ""),
                         {{"xl/drawings/drawing1.xml",
                           "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
                           "spreadsheetDrawing\" xmlns:a=\"" + std::string(testing::kDrawingNs) +
                               "\"><xdr:twoCellAnchor><xdr:sp><xdr:txBody>" + Run(kw) +
                               "</xdr:txBody></xdr:sp></xdr:twoCellAnchor></xdr:wsDr>"}})),
       kw, true, false},
      {"powerpoint: SmartArt",
       MakeZip(PptxWith({{"ppt/diagrams/data1.xml", testing::DiagramDataPart({"一", kw})}})),
       kw, true, false},
      {"word: SmartArt",
       MakeZip(testing::DocxParts(Paragraph("body"), {{"word/diagrams/data1.xml",
                                                       testing::DiagramDataPart({kw})}})),
       kw, true, false},
      {"powerpoint: an embedded workbook",
       MakeZip(PptxWith({{"ppt/embeddings/Microsoft_Excel_Worksheet.xlsx",
                          Xlsx("S", "<si><t>" + kw + "</t></si>",
                               "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")}})),
       kw, true, false},
      {"word: an embedded presentation",
       MakeZip(testing::DocxParts(Paragraph("body"),
                                  {{"word/embeddings/Microsoft_PowerPoint_Presentation.pptx",
                                    Pptx(Run(kw), "")}})),
       kw, true, false},
      {"excel: a boolean as TRUE",
       Xlsx("S", "", "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c></row>"), "TRUE", true,
       false},
      {"excel: a number as its own format shows it",
       Xlsx("S", "", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>10</v></c></row>",
            "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"&quot;$&quot;#,##0.00\"/>"
            "</numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>"),
       "$10.00", true, false},
      {"excel: the number stored beside the one shown",
       Xlsx("S", "", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>42.8299</v></c></row>",
            "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"2\"/></cellXfs>"),
       "42.8299", true, false},
      {"excel: a date as a built-in format shows it",
       Xlsx("S", "", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45308</v></c></row>",
            "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"),
       "2024/1/17", true, false},
      {"excel: a date in Chinese",
       Xlsx("S", "", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45308.75</v></c></row>",
            "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"31\"/></cellXfs>"),
       "2024年1月17日", true, false},
      {"excel: a date of a workbook counting from 1904",
       Workbook1904("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43846</v></c></row>",
                    "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"),
       "2024/1/17", true, false},
      {"not a document: a zip whose bytes hold the keyword",
       MakeZip({{"notes.txt", "see " + kw, true}, {"word/document.xml", "<x/>"}}), kw, true, false},
      {"not a zip, whatever its name", "plain " + kw + " text", kw, true, false},

      // Not found: what the office program does not show as text.
      {"word: attribute",
       Docx("<w:p><w:bookmarkStart w:id=\"0\" w:name=\"" + kw + "\"/>" + Paragraph("x") + "</w:p>"),
       kw, false, false},
      {"word: tag name", Docx("<w:p><合同编号>x</合同编号></w:p>"), kw, false, false},
      {"word: styles and properties only, stored as they are",
       Docx(Paragraph("body"),
            {{"word/styles.xml",
              testing::WordPart("styles", "<w:style><w:name w:val=\"" + kw + "\"/></w:style>"),
              true},
             {"docProps/core.xml",
              "<cp:coreProperties xmlns:cp=\"urn:p\"><title>" + kw + "</title></cp:coreProperties>",
              true}}),
       kw, false, false},
      {"word: split between two paragraphs", Docx(Paragraph("合同") + Paragraph("编号")), kw, false,
       false},
      {"word: deleted text",
       Docx("<w:p><w:del><w:r><w:delText>" + kw + "</w:delText></w:r></w:del></w:p>"), kw, false,
       false},
      {"excel: the index of a shared string",
       Xlsx("Sheet1", "<si><t>a</t></si>", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"),
       "7", false, false},
      {"excel: the 1 a boolean stores", Xlsx("S", "", "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c></row>"),
       "1", false, false},
      {"excel: a conditional format's number format is not the cell's",
       Xlsx("S", "", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>10</v></c></row>",
            "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts>"
            "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>"
            "<dxfs count=\"1\"><dxf><numFmt numFmtId=\"164\" formatCode=\"0.0000\"/></dxf></dxfs>"),
       "10.0000", false, false},
      {"powerpoint: a master's placeholder prompts",
       MakeZip(PptxWith({{"ppt/slideMasters/slideMaster1.xml",
                          testing::SlidePart("sldMaster", Run(kw), "title")},
                         {"ppt/slideLayouts/slideLayout1.xml",
                          testing::SlidePart("sldLayout", Run(kw), "ftr")}})),
       kw, false, false},
      {"a chart's values and formulas",
       MakeZip(PptxWith({{"ppt/charts/chart1.xml",
                          testing::ChartPart("t", "s", {"a"}, {"20240315"})}})),
       "20240315", false, false},
      {"a chart's formulas", MakeZip(PptxWith({{"ppt/charts/chart1.xml",
                                                testing::ChartPart("t", "s", {"a"}, {"1"})}})),
       "$A$2", false, false},
      {"an embedded document two levels deep",
       MakeZip(PptxWith({{"ppt/embeddings/inner.docx",
                          testing::Docx(Paragraph("x"),
                                        {{"word/embeddings/deeper.docx",
                                          testing::Docx(Paragraph(kw))}})}})),
       kw, false, false},
      {"excel: two cells",
       Xlsx("Sheet1", "", "<row r=\"1\"><c r=\"A1\"><v>12</v></c><c r=\"B1\"><v>34</v></c></row>"),
       "1234", false, false},
  };

  // Bad documents: searched as bytes (the keyword, where there is one,
  // stands stored in a part) and counted.
  // First in the zip: the byte search ends at the first 0x1A byte, which
  // packed data may hold.
  const ZipPart stored_keyword{"word/keep.xml", "<k>" + kw + "</k>", true};
  const auto with_stored_keyword = [&](std::string body) {
    return MakeZip(
        {stored_keyword,
         testing::ContentTypes(),
         {"word/document.xml", testing::WordPart("document", "<w:body>" + body + "</w:body>")}});
  };
  std::string truncated =
      MakeZip({stored_keyword,
               testing::ContentTypes(),
               {"word/document.xml", testing::WordPart("document", Paragraph("x"))}});
  truncated.resize(truncated.size() * 2 / 3);
  cases.push_back({"broken zip", truncated, kw, true, true});
  cases.push_back({"broken zip, keyword nowhere", truncated, "absent", false, true});
  cases.push_back({"part not well-formed", with_stored_keyword("<w:p></w:r>" + Paragraph("x")), kw,
                   true, true});
  cases.push_back({"part is a link",
                   MakeZip({testing::ContentTypes(),
                            {"word/document.xml", "/etc/passwd", true, true},
                            stored_keyword}),
                   kw, true, true});
  cases.push_back({"elements nested one deeper than a part may nest them",
                   MakeZip({stored_keyword,
                            testing::ContentTypes(),
                            {"word/document.xml",
                             testing::WordPart("document", "<w:body>" +
                                                               NestedBody(kMostElementDepth - 3, kw) +
                                                               "</w:body>"),
                             true}}),
                   kw, true, true});
  cases.push_back({"zip bomb: 300 times its packed size",
                   with_stored_keyword(Paragraph(std::string(3 << 20, 'a'))), kw, true, true});
  std::string damaged = with_stored_keyword(Paragraph(std::string(20000, 'q') + "x" + kw));
  damaged[damaged.find("word/document.xml") + 200] ^= 0x55;  // inside its deflated data
  cases.push_back({"damaged part", damaged, kw, true, true});
  // An encrypted Office file is an OLE compound file naming its stream.
  std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  ole.append(100000, '\0');
  ole.append("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  ole.append(1000, '\0');
  cases.push_back({"encrypted document (OLE)", ole, kw, false, true});
  std::string old_doc("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  old_doc.append(5000, '\0');
  cases.push_back({"old binary document (OLE)", old_doc, kw, false, false});
#if defined(KW_PDF)
  // Old Word and Excel files, read by the reader process: their text is
  // UTF-16 in the file.
  const auto fixture = [](const char* name) {
    std::ifstream in(std::string(KW_TEST_DATA) + "/old-office/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  const std::string doc = fixture("hello.doc");
  cases.push_back({"old Word document", doc, "合同编号", true, false});
  cases.push_back({"old Word document, keyword nowhere", doc, "absent", false, false});
  cases.push_back({"old Excel workbook", fixture("book.xls"), "甲方 Alpha", true, false});
  cases.push_back({"old PowerPoint presentation", fixture("slides.ppt"), "备注 notes", true, false});
  cases.push_back({"old Word document cut short", doc.substr(0, doc.size() / 2), "合同编号", false, true});
  std::string encrypted = doc;
  encrypted[encrypted.find(std::string("\xEC\xA5\x01\x01", 4)) + 0x0B] = '\x13';  // fEncrypted
  cases.push_back({"old Word document, encrypted", encrypted, "合同编号", false, true});
#endif
  return cases;
}

// ScanWhole feeds `file` to `scanner` in blocks of at most `block` bytes,
// as an engine does.
Verdict ScanWhole(platform::ByteScanner& scanner, std::string_view file, std::size_t block) {
  scanner.Reset();
  if (!scanner.CanMatch()) return Verdict::kNoHit;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t count = std::min({block, scanner.FillCapacity(), file.size() - at});
    std::memcpy(scanner.FillArea(), file.data() + at, count);
    at += count;
    const Verdict verdict = scanner.Consume(count);
    if (verdict != Verdict::kNeedMore) return verdict;
  }
  return scanner.Finish();
}

TEST(DocumentScannerTest, FindsTheTextAsTheOfficeProgramShowsIt) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    for (const std::size_t block : {std::size_t{64 * 1024}, std::size_t{1000}}) {
      SCOPED_TRACE(block);
      const auto matcher = CompileQuery(Query{std::string(c.keyword)});
      auto scanner = MakeDocumentScanner(matcher, std::make_unique<KeywordScanner>(matcher),
                                         platform::StopFlags());
      // Twice: Reset forgets the previous file.
      for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ScanWhole(*scanner, c.file, block), c.found ? Verdict::kFound : Verdict::kNoHit);
        EXPECT_EQ(scanner->Unreadable(), c.unreadable);
      }
    }
  }
}

TEST(DocumentScannerTest, AZipTooLargeToKeepIsSearchedAsBytesAndCounted) {
  std::string large = MakeZip({{"data.bin", std::string(kMostDocumentBytes, 'z'), true},
                               {"end.txt", std::string(kKeyword), true}});
  const auto matcher = CompileQuery(Query{std::string(kKeyword)});
  auto scanner = MakeDocumentScanner(matcher, std::make_unique<KeywordScanner>(matcher),
                                     platform::StopFlags());
  EXPECT_EQ(ScanWhole(*scanner, large, 64 * 1024), Verdict::kFound);
  EXPECT_TRUE(scanner->Unreadable());
}

// The text a sink sees, line by line.
class Lines final : public DocumentTextSink {
 public:
  // One line may arrive in several pieces, as with split runs, so they are joined until LineEnd.
  // Returning true lets the reading go on.
  bool Text(std::string_view piece) override {
    current_.append(piece);
    return true;
  }
  void LineEnd() override {
    // Empty lines are dropped, so the expected lists need not name paragraphs without text. Text
    // with no LineEnd after it would never reach the list.
    if (!current_.empty()) lines_.push_back(current_);
    current_.clear();
  }
  const std::vector<std::string>& All() const { return lines_; }

 private:
  std::string current_;
  std::vector<std::string> lines_;
};

TEST(DocumentTextTest, EachParagraphOrCellIsOneLine) {
  struct Row {
    const char* name;
    std::string file;
    std::vector<std::string> lines;
  };
  // The order counts too: the sheet name comes before its cells, and the slide before its notes.
  // In the excel row the shared string index 0 becomes "a", while the 5 has no t="s" and stays as
  // written.
  const std::vector<Row> rows = {
      {"word",
       Docx(Paragraph("一") + "<w:p><w:r><w:t>二</w:t></w:r><w:r><w:t>三</w:t></w:r></w:p>"),
       {"一", "二三"}},
      {"excel",
       Xlsx("S", "<si><t>a</t></si>", "<row><c t=\"s\"><v>0</v></c><c><v>5</v></c></row>"),
       {"S", "a", "5"}},
      {"powerpoint",
       Pptx("<a:p><a:r><a:t>x</a:t></a:r><a:r><a:t>y</a:t></a:r></a:p>",
            "<a:p><a:r><a:t>n</a:t></a:r></a:p>"),
       {"xy", "n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Lines lines;
    const std::string_view whole(row.file);
    // The document is passed as a list of pieces, here a single one that spans the whole file.
    EXPECT_EQ(ReadDocumentText({&whole, 1}, lines, {}), DocumentRead::kRead);
    EXPECT_EQ(lines.All(), row.lines);
  }
}

// Elements nested past kMostElementDepth make a part unreadable, however
// small the file: the parse ends at the limit (the text after the nesting
// is never seen), so what the parser keeps is bounded by the limit and not
// by the millions of levels a hostile file may hold. The text before the
// nesting stays handed, as a line of its own.
TEST(DocumentTextTest, ElementsNestedPastTheLimitMakeThePartUnreadable) {
  // Stored where the nesting would otherwise pack past the zip bomb's
  // ratio, which would make the part unreadable too.
  const struct Row {
    std::size_t depth;  // of the part's elements
    bool stored;
    DocumentRead read;
    std::vector<std::string> lines;
  } rows[] = {
      {kMostElementDepth, true, DocumentRead::kRead, {"before", "deep", "after"}},
      {kMostElementDepth + 1, true, DocumentRead::kUnreadable, {"before"}},
      {3'000'000, false, DocumentRead::kUnreadable, {"before"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.depth);
    const std::string body =
        Paragraph("before") + NestedBody(row.depth - 4, "deep") + Paragraph("after");
    const std::string file = row.stored ? StoredDocx(body) : Docx(body);
    // Millions of nested runs pack small.
    EXPECT_LT(file.size(), std::size_t{512} << 10);
    Lines lines;
    const std::string_view whole(file);
    EXPECT_EQ(ReadDocumentText({&whole, 1}, lines, {}), row.read);
    EXPECT_EQ(lines.All(), row.lines);
  }
}

// A stop raised while a large part is read ends the reading within a chunk.
TEST(DocumentTextTest, AStopEndsTheReadingInsideAPart) {
  // The fixed seed gives the same document in each run. The varying digits keep the part from
  // packing as tightly as one repeated byte, which the zip bomb case expects to be refused.
  std::mt19937 random(7);
  std::string body;
  while (body.size() < (8u << 20)) body += Paragraph(std::to_string(random()));
  const std::string file = Docx(body);
  class StopAfterFirst final : public DocumentTextSink {
   public:
    explicit StopAfterFirst(std::atomic<bool>& stop) : stop_(stop) {}
    bool Text(std::string_view piece) override {
      seen_ += piece.size();
      // The stop is raised by the first piece of text, yet the sink goes on returning true, so
      // only the flag can end the reading.
      stop_.store(true);
      return true;
    }
    void LineEnd() override {}
    std::size_t seen_ = 0;

   private:
    std::atomic<bool>& stop_;
  };
  std::atomic<bool> stop{false};
  StopAfterFirst sink(stop);
  const std::string_view whole(file);
  EXPECT_EQ(ReadDocumentText({&whole, 1}, sink, platform::StopFlags(&stop)),
            DocumentRead::kStopped);
  // Pieces may still arrive after the flag is set, but less than two chunks of them, against a
  // body of 8 MiB.
  EXPECT_LT(sink.seen_, 2 * kChunkBytes);
}

// Within a chunk too: once a stop is raised, at most kEventsBetweenStopLooks
// more elements or pieces of text are parsed (a chunk may hold thousands,
// and where entities expand, take long).
TEST(DocumentTextTest, AStopEndsTheReadingWithinAChunk) {
  std::string body;
  while (body.size() < 4 * kChunkBytes) body += Paragraph("x");
  const std::string file = Docx(body);
  class StopAtFirst final : public DocumentTextSink {
   public:
    explicit StopAtFirst(std::atomic<bool>& stop) : stop_(stop) {}
    bool Text(std::string_view /*piece*/) override {
      if (stop_.exchange(true)) ++after_stop_;
      return true;
    }
    void LineEnd() override {}
    std::uint64_t after_stop_ = 0;

   private:
    std::atomic<bool>& stop_;
  };
  std::atomic<bool> stop{false};
  StopAtFirst sink(stop);
  const std::string_view whole(file);
  EXPECT_EQ(ReadDocumentText({&whole, 1}, sink, platform::StopFlags(&stop)),
            DocumentRead::kStopped);
  EXPECT_LE(sink.after_stop_, kEventsBetweenStopLooks);
}

// FailingInflate puts a test's reads in front of libzip's while it lives:
// the first `failures` reads of a part, on any thread, fail with libzip's
// `code` and zlib's `system` code, as libzip fails them where memory runs
// out or where the packed data is damaged.
class FailingInflate {
 public:
  FailingInflate(int failures, int code, int system) {
    real_ = *platform::Libzip();
    table_ = real_;
    table_.fread = &Read;
    table_.file_get_error = &Error;
    failures_.store(failures);
    zip_error_init(&error_);
    zip_error_set(&error_, code, system);
    platform::SetLibzipForTesting(&table_);
  }
  ~FailingInflate() {
    platform::SetLibzipForTesting(nullptr);
    zip_error_fini(&error_);
  }
  FailingInflate(const FailingInflate&) = delete;
  FailingInflate& operator=(const FailingInflate&) = delete;

 private:
  static zip_int64_t Read(zip_file_t* file, void* data, zip_uint64_t size) {
    failed_here_ = failures_.fetch_sub(1) > 0;
    return failed_here_ ? -1 : real_.fread(file, data, size);
  }
  static zip_error_t* Error(zip_file_t* file) {
    return failed_here_ ? &error_ : real_.file_get_error(file);
  }

  static inline platform::ZipFunctions real_{};
  static inline platform::ZipFunctions table_{};
  static inline std::atomic<int> failures_{0};
  static inline zip_error_t error_{};
  static inline thread_local bool failed_here_ = false;
};

// zlib's codes, as libzip hands them on under ZIP_ER_ZLIB.
constexpr int kZlibDataError = -3;    // Z_DATA_ERROR
constexpr int kZlibMemoryError = -4;  // Z_MEM_ERROR

// Memory that runs out while a part is inflated is thrown, not taken for a
// fault of the document; packed data that is damaged is one.
TEST(DocumentTextTest, MemoryThatRunsOutIsThrownAndDamagedDataIsUnreadable) {
  const std::string file = Docx(Paragraph(std::string(kKeyword)));
  const struct Row {
    const char* name;
    int code;
    int system;
    bool memory;
  } rows[] = {
      {"libzip's memory", ZIP_ER_MEMORY, 0, true},
      {"zlib's memory", ZIP_ER_ZLIB, kZlibMemoryError, true},
      {"damaged packed data", ZIP_ER_ZLIB, kZlibDataError, false},
      {"a check sum that fails", ZIP_ER_CRC, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FailingInflate failing(1, row.code, row.system);
    Lines lines;
    const std::string_view whole(file);
    if (row.memory) {
      EXPECT_THROW(ReadDocumentText({&whole, 1}, lines, {}), std::bad_alloc);
    } else {
      EXPECT_EQ(ReadDocumentText({&whole, 1}, lines, {}), DocumentRead::kUnreadable);
    }
  }
}

// Compared as a whole: the listed text must match byte for byte, so several jobs must also give
// the lines in the same order as one.
struct Outcome {
  std::string text;
  std::uint64_t unreadable = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome Search(platform::FileSystem& fs, const std::string& folder, const std::string& keyword,
               int jobs) {
  LineList log;
  SearchProgress progress;
  SearchOptions options;
  options.jobs = jobs;
  options.content.documents = true;
  // The options hold only a pointer, so progress has to outlive the search. Its count is read
  // after SearchFolder has returned.
  options.progress = &progress;
  SearchFolder(fs, FixedMask("*"), log, folder, keyword, options);
  return {log.Text(), progress.UnreadableDocuments()};
}

// Whole searches, on the plain engine and on the system's own (io_uring
// where it is allowed), on one job and on several, say what the one-job
// plain search says, and that lists what the cases expect.
TEST(DocumentSearchTest, EveryEngineAndJobsSettingFindsTheSameDocuments) {
  const std::vector<Case> cases = Cases();
  testing::TempTree tree;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "d" + std::to_string(i % 4) + "/case" + std::to_string(i) + ".docx";
    tree.File(name, cases[i].file);
    paths.push_back(tree.Path(name));
  }
  OnlyPlainScanning plain(platform::NativeFileSystem());
  std::uint64_t unreadable = 0;
  for (const Case& c : cases) unreadable += c.unreadable ? 1 : 0;
  for (const std::string& keyword :
       {std::string(kKeyword), std::string("7"), std::string("a\tb")}) {
    SCOPED_TRACE(keyword);
    const Outcome expected = Search(plain, tree.Root(), keyword, 1);
    // Each file as the scanner alone decides it.
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const auto matcher = CompileQuery(Query{std::string(keyword)});
      auto scanner = MakeDocumentScanner(matcher, std::make_unique<KeywordScanner>(matcher),
                                         platform::StopFlags());
      const bool found = ScanWhole(*scanner, cases[i].file, 64 * 1024) == Verdict::kFound;
      EXPECT_EQ(expected.text.find(paths[i] + "\r\n") != std::string::npos, found) << cases[i].name;
    }
    EXPECT_EQ(expected.unreadable, unreadable);
    for (const int jobs : {1, 2}) {
      SCOPED_TRACE(jobs);
      EXPECT_EQ(Search(plain, tree.Root(), keyword, jobs), expected);
      EXPECT_EQ(Search(platform::NativeFileSystem(), tree.Root(), keyword, jobs), expected);
    }
  }
}

// Memory that runs out while a document is read, on whichever job reads it,
// is worked around as in the search's own work: the search goes on the
// plain way and gives the one-job answer on every engine and jobs setting,
// with no document taken for unreadable. Where it keeps running out, every
// setting ends the same way, with std::bad_alloc ("Out of memory").
TEST(DocumentSearchTest, MemoryThatRunsOutWhileADocumentIsReadIsWorkedAround) {
  const std::vector<Case> cases = Cases();
  testing::TempTree tree;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    tree.File("d" + std::to_string(i % 4) + "/case" + std::to_string(i) + ".docx", cases[i].file);
  }
  OnlyPlainScanning plain(platform::NativeFileSystem());
  const std::string keyword(kKeyword);
  const Outcome expected = Search(plain, tree.Root(), keyword, 1);
  for (const int jobs : {1, 2, 4}) {
    SCOPED_TRACE(jobs);
    for (platform::FileSystem* fs : {static_cast<platform::FileSystem*>(&plain),
                                     &platform::NativeFileSystem()}) {
      {
        const FailingInflate once(1, ZIP_ER_MEMORY, 0);
        EXPECT_EQ(Search(*fs, tree.Root(), keyword, jobs), expected);
      }
      const FailingInflate always(INT_MAX, ZIP_ER_MEMORY, 0);
      EXPECT_THROW(Search(*fs, tree.Root(), keyword, jobs), std::bad_alloc);
    }
  }
}

// Without libzip (made missing here, as on a system where it cannot be
// loaded) every document is searched as bytes and counted, on every jobs
// setting; with it back the same tree is read as documents again.
TEST(DocumentSearchTest, WithoutLibzipDocumentsAreSearchedAsBytesAndCounted) {
  const std::string kw(kKeyword);
  testing::TempTree tree;
  const std::string deflated = Docx(Paragraph(kw));
  // If packing had left the keyword's bytes intact, the byte search would find this file too, and
  // the "011" below could not hold.
  ASSERT_EQ(deflated.find(kw), std::string::npos);
  tree.File("deflated.docx", deflated);
  std::vector<ZipPart> parts = testing::DocxParts(Paragraph(kw));
  // Storing the second part leaves the keyword readable in the zip's own bytes. This relies on the
  // order in which DocxParts returns its parts.
  parts[1].stored = true;
  tree.File("stored.docx", MakeZip(parts));
  tree.File("plain.txt", kw);
  // The switch acts on the whole process, so the destructor turns it back at the end of the scope
  // and the searches after it have libzip again.
  struct MissingLibzip {
    MissingLibzip() { platform::SetLibzipMissingForTesting(true); }
    ~MissingLibzip() { platform::SetLibzipMissingForTesting(false); }
  };
  // Which of the three files a search lists, in this order, and how many
  // documents it counted as unreadable.
  const auto listed = [&](int jobs) {
    const Outcome outcome = Search(platform::NativeFileSystem(), tree.Root(), kw, jobs);
    std::string which;
    for (const char* name : {"deflated.docx", "stored.docx", "plain.txt"}) {
      which += outcome.text.find(tree.Path(name) + "\r\n") != std::string::npos ? '1' : '0';
    }
    return which + " " + std::to_string(outcome.unreadable);
  };
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    {
      const MissingLibzip missing;
      EXPECT_EQ(platform::Libzip(), nullptr);
      EXPECT_NE(platform::LibzipProblem().find("libzip"), std::string::npos);
      // The packed document is missed, the stored one and the text file are found by their bytes,
      // and the two documents are counted. The plain text file is not.
      EXPECT_EQ(listed(jobs), "011 2");
    }
    // In the second round libzip goes missing after it has already been used, so its absence must
    // take effect then as well.
    EXPECT_EQ(listed(jobs), "111 0");
    EXPECT_EQ(platform::LibzipProblem(), "");
  }
}

}  // namespace
}  // namespace kw
