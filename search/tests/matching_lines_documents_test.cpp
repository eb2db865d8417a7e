// The matching lines of documents: each paragraph or cell that holds the
// keyword, with its place, and the files that show lines are exactly the
// files the search lists with documents on.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/place_labels.h"
#include "common/results_log.h"
#include "platform/text_codec.h"
#include "search/lines/matching_lines.h"
#include "search/lines/matching_lines_log.h"
#include "search/search.h"
#include "search/tests/document_zip.h"
#include "search/tests/shown_lines.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/pdf_maker.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::MemoryFileSystem;
using testing::WordPart;

using Shown = testing::ShownLine;
using Collected = testing::ShownLines;

std::string TextRun(std::string_view text) {
  return "<w:r><w:t>" + std::string(text) + "</w:t></w:r>";
}
std::string Paragraph(std::string_view runs) { return "<w:p>" + std::string(runs) + "</w:p>"; }

struct DocumentCase {
  const char* name;
  std::string content;
  std::string keyword;
  std::vector<Shown> lines;
};

std::vector<DocumentCase> DocumentCases() {
  const std::string word_body =
      Paragraph(TextRun("前言")) + Paragraph(TextRun("合") + TextRun("同编号 A-17")) +
      "<w:tbl><w:tr><w:tc>" + Paragraph(TextRun("表格里的合同")) + "</w:tc></w:tr></w:tbl>" +
      Paragraph(TextRun("甲") + "<w:r><w:br/><w:t>乙合同</w:t></w:r>");
  const std::string docx = testing::Docx(
      word_body,
      {{"word/header1.xml", WordPart("hdr", Paragraph(TextRun("页眉合同")))},
       {"word/comments.xml",
        WordPart("comments", "<w:comment>" + Paragraph(TextRun("批注合同")) + "</w:comment>")}});
  const std::string xlsx = testing::Xlsx(
      "合同表",
      "<si><t>无关</t></si><si><r><t>合同</t></r><r><t>编号</t></r></si><si><t>孤儿合同</t></si>",
      "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>1</v></c>"
      "<c r=\"C3\" t=\"inlineStr\"><is><t>内联合同</t></is></c></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>1</v></c><c r=\"D4\"><v>17</v></c></row>");
  const std::string pptx = testing::Pptx("<a:p><a:r><a:t>幻灯片合同</a:t></a:r></a:p>",
                                         "<a:p><a:r><a:t>备注合同</a:t></a:r></a:p>");
  const std::string odt = testing::Odf(
      "text",
      "<office:text><text:p>一</text:p><text:h>合同标题</text:h>"
      "<table:table table:name=\"表1\"><table:table-row>"
      "<table:table-cell table:number-columns-repeated=\"2\"/>"
      "<table:table-cell><text:p>格中合同</text:p></table:table-cell>"
      "</table:table-row></table:table><text:p>尾 合同</text:p></office:text>",
      "<office:master-styles><style:master-page><style:header><text:p>页眉合同</text:p>"
      "</style:header><style:footer><text:p>页脚合同</text:p></style:footer>"
      "</style:master-page></office:master-styles>");
  // Slides whose parts are not in the presentation's order: the second
  // part is the first slide, and its notes page is notesSlide1.
  const auto slide = [](std::string_view root, std::string_view text) {
    return "<p:" + std::string(root) + " xmlns:p=\"" + std::string(testing::kSlideNs) +
           "\" xmlns:a=\"" + std::string(testing::kDrawingNs) +
           "\"><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + std::string(text) +
           "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:" + std::string(root) + ">";
  };
  const std::string rels_ns =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  const std::string reordered = testing::MakeZip(
      {testing::ContentTypes(),
       {"ppt/presentation.xml",
        "<p:presentation xmlns:p=\"" + std::string(testing::kSlideNs) +
            "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<p:sldIdLst><p:sldId id=\"256\" r:id=\"rId7\"/><p:sldId id=\"257\" r:id=\"rId3\"/>"
            "</p:sldIdLst></p:presentation>"},
       {"ppt/_rels/presentation.xml.rels",
        rels_ns + "<Relationship Id=\"rId3\" Target=\"slides/slide1.xml\"/>"
                  "<Relationship Id=\"rId7\" Target=\"/ppt/slides/slide2.xml\"/></Relationships>"},
       {"ppt/slides/slide1.xml", slide("sld", "后一张合同")},
       {"ppt/slides/slide2.xml", slide("sld", "前一张合同")},
       {"ppt/slides/_rels/slide2.xml.rels",
        rels_ns + "<Relationship Id=\"rId1\" Target=\"../notesSlides/notesSlide1.xml\"/>"
                  "</Relationships>"},
       {"ppt/notesSlides/notesSlide1.xml", slide("notes", "前一张的备注合同")}});
  // Sheets named through the workbook's relationships, not by their
  // parts' order.
  const auto sheet = [](std::string_view text) {
    return "<worksheet xmlns=\"" + std::string(testing::kSheetNs) +
           "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + std::string(text) +
           "</t></is></c></row></sheetData></worksheet>";
  };
  const std::string named = testing::MakeZip(
      {testing::ContentTypes(),
       {"xl/workbook.xml",
        "<workbook xmlns=\"" + std::string(testing::kSheetNs) +
            "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
            "<sheets><sheet name=\"甲\" sheetId=\"1\" r:id=\"rId1\"/>"
            "<sheet name=\"乙\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        rels_ns + "<Relationship Id=\"rId1\" Target=\"worksheets/sheet2.xml\"/>"
                  "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/sheet1.xml\"/>"
                  "</Relationships>"},
       {"xl/worksheets/sheet1.xml", sheet("合同一")},
       {"xl/worksheets/sheet2.xml", sheet("合同二")}});
  // A presentation as PowerPoint writes one with a master, a chart, SmartArt
  // and an embedded workbook: its slides listed in the other order than
  // the zip's.
  const std::string r_ns =
      "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const auto run = [](std::string_view text) {
    return "<a:p><a:r><a:t>" + std::string(text) + "</a:t></a:r></a:p>";
  };
  const std::string master = testing::MakeZip(
      {testing::ContentTypes(),
       {"ppt/presentation.xml",
        "<p:presentation xmlns:p=\"" + std::string(testing::kSlideNs) + "\" xmlns:r=\"" + r_ns +
            "\"><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"257\" "
            "r:id=\"rId1\"/></p:sldIdLst></p:presentation>"},
       {"ppt/_rels/presentation.xml.rels",
        rels_ns + "<Relationship Id=\"rId1\" Target=\"slides/slide1.xml\"/>"
                  "<Relationship Id=\"rId2\" Target=\"slides/slide2.xml\"/></Relationships>"},
       {"ppt/slides/slide1.xml", testing::SlidePart("sld", run("乙合同"))},
       {"ppt/slides/_rels/slide1.xml.rels",
        rels_ns + "<Relationship Id=\"rId1\" Target=\"../charts/chart1.xml\"/></Relationships>"},
       {"ppt/slides/slide2.xml", testing::SlidePart("sld", run("甲合同"))},
       {"ppt/slides/_rels/slide2.xml.rels",
        rels_ns + "<Relationship Id=\"rId1\" Target=\"../notesSlides/notesSlide2.xml\"/>"
                  "<Relationship Id=\"rId2\" Target=\"../diagrams/data1.xml\"/></Relationships>"},
       {"ppt/notesSlides/notesSlide2.xml", testing::SlidePart("notes", run("甲备注合同"))},
       {"ppt/slideMasters/slideMaster1.xml",
        testing::SlidePart("sldMaster", run("标题合同"), "title").replace(
            std::string_view("<p:cSld><p:spTree>").size() +
                testing::SlidePart("sldMaster", "").find("<p:cSld><p:spTree>"),
            0,
            "<p:sp><p:nvSpPr><p:nvPr/></p:nvSpPr><p:txBody>" + run("母版合同") +
                "</p:txBody></p:sp>")},
       {"ppt/diagrams/data1.xml", testing::DiagramDataPart({"图示合同"})},
       {"ppt/charts/chart1.xml", testing::ChartPart("图表合同", "s", {"a"}, {"1"})},
       {"ppt/charts/chart2.xml", testing::ChartPart("t", "系列合同", {"a"}, {"1"})},
       {"ppt/embeddings/Microsoft_Excel_Worksheet.xlsx",
        testing::Xlsx("S", "<si><t>嵌入合同</t></si>",
                      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")}});
  // A list that names a slide the zip does not hold, then one slide twice:
  // the slide keeps its place in the list and is read once.
  const std::string listed_twice = testing::MakeZip(
      {testing::ContentTypes(),
       {"ppt/presentation.xml",
        "<p:presentation xmlns:p=\"" + std::string(testing::kSlideNs) + "\" xmlns:r=\"" + r_ns +
            "\"><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId9\"/><p:sldId id=\"257\" "
            "r:id=\"rId1\"/><p:sldId id=\"258\" r:id=\"rId1\"/></p:sldIdLst></p:presentation>"},
       {"ppt/_rels/presentation.xml.rels",
        rels_ns + "<Relationship Id=\"rId1\" Target=\"slides/slide1.xml\"/>"
                  "<Relationship Id=\"rId9\" Target=\"slides/gone.xml\"/></Relationships>"},
       {"ppt/slides/slide1.xml", testing::SlidePart("sld", run("一合同"))}});
  // Cells as they are shown: a number by its format beside the value, a
  // date, a boolean.
  const std::string shown = testing::Xlsx(
      "S", "",
      "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>10</v></c><c r=\"B1\" s=\"2\"><v>45308</v></c>"
      "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" s=\"3\"><v>0.00625</v></c></row>",
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"[$$-409]#,##0.00\"/></numFmts>"
      "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"31\"/>"
      "<xf numFmtId=\"10\"/></cellXfs>");
  // A workbook's comments and a text box drawn on a sheet.
  std::vector<testing::ZipPart> noted_parts = testing::XlsxParts("S", "", "");
  noted_parts.push_back(
      {"xl/comments1.xml", "<comments xmlns=\"" + std::string(testing::kSheetNs) +
                               "\"><commentList><comment ref=\"B2\"><text><r><t>批注</t></r>"
                               "<r><t>合同</t></r></text></comment></commentList></comments>"});
  noted_parts.push_back(
      {"xl/drawings/drawing1.xml",
       "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
       " xmlns:a=\"" + std::string(testing::kDrawingNs) +
           "\"><xdr:twoCellAnchor><xdr:sp><xdr:txBody>" + run("文本框合同") +
           "</xdr:txBody></xdr:sp></xdr:twoCellAnchor></xdr:wsDr>"});
  const std::string noted = testing::MakeZip(noted_parts);
  // XML that breaks inside the paragraph that holds the keyword: the text
  // before the fault is that paragraph's line, deflated or stored (where
  // the zip's bytes hold the keyword too, but are not the text).
  const std::string broken_body = Paragraph(TextRun("前言")) + "<w:p>" + TextRun("合同编号 A-17") +
                                  "<w:r></w:p>" + Paragraph(TextRun("后文合同"));
  const std::string broken = testing::Docx(broken_body);
  std::vector<testing::ZipPart> broken_parts = testing::DocxParts(broken_body);
  broken_parts[1].stored = true;
  const std::string broken_stored = testing::MakeZip(broken_parts);
  std::string many;
  for (int i = 0; i < 25; ++i)
    many += Paragraph(TextRun("第 " + std::to_string(i + 1) + " 条合同"));
  std::vector<Shown> first_twenty;
  for (int i = 0; i < 20; ++i) {
    first_twenty.push_back({std::to_string(i + 1), "第 " + std::to_string(i + 1) + " 条合同"});
  }
  return {
      {"Word: body paragraphs by number, runs joined, a table cell, a line break, header and "
       "comments by name",
       docx,
       "合同",
       {{"2", "合同编号 A-17"},
        {"3", "表格里的合同"},
        {"4", "乙合同"},
        {"页眉", "页眉合同"},
        {"批注", "批注合同"}}},
      {"Excel: the sheet's name, shared strings at each cell that shows them, inline strings, "
       "a string no cell shows",
       xlsx,
       "合同",
       {{"工作表名", "合同表"},
        {"合同表!B3", "合同编号"},
        {"合同表!C3", "内联合同"},
        {"合同表!A4", "合同编号"},
        {"共享字符串 3", "孤儿合同"}}},
      {"Excel: a number as written", xlsx, "17", {{"合同表!D4", "17"}}},
      {"Excel: sheets named through the workbook's relationships",
       named,
       "合同",
       {{"乙!A1", "合同一"}, {"甲!A1", "合同二"}}},
      {"PowerPoint: a slide and its notes",
       pptx,
       "合同",
       {{"第 1 张幻灯片", "幻灯片合同"}, {"备注页 1", "备注合同"}}},
      {"PowerPoint: slides shown and numbered in the presentation's order, each followed by "
       "its notes page",
       reordered,
       "合同",
       {{"第 1 张幻灯片", "前一张合同"},
        {"备注页 1", "前一张的备注合同"},
        {"第 2 张幻灯片", "后一张合同"}}},
      {"PowerPoint: slides in the presentation's order with their notes, SmartArt and charts; "
       "the master's own shape but not its prompts; a chart no slide names; an embedded workbook",
       master,
       "合同",
       {{"第 1 张幻灯片", "甲合同"},
        {"备注页 1", "甲备注合同"},
        {"第 1 张幻灯片", "图示合同"},
        {"第 2 张幻灯片", "乙合同"},
        {"图表", "图表合同"},
        {"母版", "母版合同"},
        {"图表", "系列合同"},
        {"嵌入对象", "嵌入合同"}}},
      {"Excel: a comment and a text box", noted, "合同",
       {{"批注", "批注合同"}, {"文本框", "文本框合同"}}},
      {"PowerPoint: a slide keeps its place in a list that names a missing one, and is read "
       "once where the list names it twice",
       listed_twice, "合同", {{"第 2 张幻灯片", "一合同"}}},
      {"Excel: a number as stored and as its format shows it", shown, "10",
       {{"S!A1", "10"}, {"S!A1", "$10.00"}}},
      {"Excel: a date as its format shows it", shown, "2024", {{"S!B1", "2024年1月17日"}}},
      {"Excel: a boolean", shown, "TRUE", {{"S!C1", "TRUE"}}},
      {"Excel: a percentage rounded half away from zero", shown, "%", {{"S!D1", "0.63%"}}},
      {"OpenDocument: paragraphs by number, a table's cell, header and footer",
       odt,
       "合同",
       {{"2", "合同标题"},
        {"表1!C1", "格中合同"},
        {"3", "尾 合同"},
        {"页眉", "页眉合同"},
        {"页脚", "页脚合同"}}},
      {"the keyword in a tag or attribute is no line", docx, "w:t", {}},
      {"XML that breaks inside a paragraph: its text before the fault", broken, "合同",
       {{"2", "合同编号 A-17"}}},
      {"XML that breaks inside a paragraph, stored: its text, not the zip's bytes", broken_stored,
       "合同", {{"2", "合同编号 A-17"}}},
      {"20 paragraphs shown", testing::Docx(many), "合同", first_twenty},
      {"a file that is no zip is read as bytes", "x\n合同\n", "合同", {{"2", "合同"}}},
  };
}

TEST(DocumentLinesTest, EachParagraphOrCellIsShownWithItsPlace) {
  ContentOptions content;
  content.documents = true;
  for (const DocumentCase& c : DocumentCases()) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.AddFolder("/m");
    fs.AddFile("/m", "f", c.content);
    Collected out;
    const MatchingLinesResult result =
        MakeMatchingLineReader(CompileQuery(QueryOf(c.keyword, content)), content.documents,
                               {20, true})
            ->Read(fs, "/m/f", nullptr, out);
    EXPECT_EQ(result.system_error, 0);
    EXPECT_EQ(out.lines, c.lines);
    EXPECT_EQ(result.lines_left, std::string(c.name) == "20 paragraphs shown" ? 5u : 0u);
    EXPECT_EQ(fs.OpenHandles(), 0);
  }
}

#if defined(KW_TEST_DATA)
// A workbook LibreOffice wrote shows each cell as the office program does:
// its number by its format, its boolean as TRUE or FALSE (where the tests'
// files are at hand: not in the Windows build, whose tests run under Wine).
TEST(DocumentLinesTest, AWorkbookOfLibreOfficeShowsItsCellsAsDisplayed) {
  std::ifstream in(std::string(KW_TEST_DATA) + "/office/shown.xlsx", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  ASSERT_FALSE(bytes.str().empty());
  MemoryFileSystem fs;
  fs.AddFolder("/m");
  fs.AddFile("/m", "shown.xlsx", bytes.str());
  ContentOptions content;
  content.documents = true;
  const struct Row {
    const char* keyword;
    std::vector<Shown> lines;
  } rows[] = {
      {"$10.00", {{"Shown!A1", "$10.00"}}},
      {"42.83", {{"Shown!B1", "42.83"}}},
      {"2024/1/17", {{"Shown!C1", "2024/1/17"}}},
      {"2024年1月17日", {{"Shown!D1", "2024年1月17日"}}},
      {"12.5%", {{"Shown!E1", "12.5%"}}},
      {"TRUE", {{"Shown!F1", "TRUE"}}},
      {"FALSE", {{"Shown!G1", "FALSE"}}},
      {"45308", {{"Shown!C1", "45308"}, {"Shown!D1", "45308"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keyword);
    Collected out;
    MakeMatchingLineReader(CompileQuery(QueryOf(row.keyword, content)), content.documents, {})
        ->Read(fs, "/m/shown.xlsx", nullptr, out);
    EXPECT_EQ(out.lines, row.lines);
  }
}
#endif

// EntityBomb is a Word document whose one paragraph is "billion laughs":
// entities nested ten deep, each ten of the one below, the innermost
// `text`. Expat's limit on what entities may expand to stops it.
std::string EntityBomb(std::string_view text) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE w:document [";
  xml += "<!ENTITY e0 \"" + std::string(text) + "\">";
  for (int level = 1; level < 10; ++level) {
    xml += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) xml += "&e" + std::to_string(level - 1) + ";";
    xml += "\">";
  }
  xml += "]>\n<w:document xmlns:w=\"" + std::string(testing::kWordNs) + "\"><w:body>" +
         Paragraph(TextRun("&e9;")) + "</w:body></w:document>";
  return testing::MakeZip({testing::ContentTypes(), {"word/document.xml", xml}});
}

// A document the search lists for the text that an entity bomb expanded to
// before expat stopped it shows that text, the paragraph it broke off in.
TEST(DocumentLinesTest, AnEntityBombShowsTheTextItExpandedToBeforeItWasStopped) {
  MemoryFileSystem fs;
  fs.AddFolder("/m");
  fs.AddFile("/m", "bomb.docx", EntityBomb("合同 "));
  ContentOptions content;
  content.documents = true;
  for (const bool excerpt : {true, false}) {
    SCOPED_TRACE(excerpt ? "excerpt" : "whole line");
    Collected out;
    const MatchingLinesResult result =
        MakeMatchingLineReader(CompileQuery(QueryOf("合同", content)), content.documents,
                               {20, excerpt})
            ->Read(fs, "/m/bomb.docx", nullptr, out);
    EXPECT_EQ(result.system_error, 0);
    ASSERT_EQ(out.lines.size(), 1u);
    EXPECT_EQ(out.lines[0].label, "1");
    EXPECT_TRUE(out.lines[0].text.starts_with("合同 合同 合同 ")) << out.lines[0].text.substr(0, 40);
    EXPECT_EQ(fs.OpenHandles(), 0);
  }
}

// The log's form: the place stands for the number, and the rest is
// counted.
TEST(DocumentLinesTest, TheLogShowsThePlaces) {
  MemoryFileSystem fs;
  fs.AddFolder("/m");
  fs.AddFile("/m", "book.xlsx",
             testing::Xlsx("S", "<si><t>合同编号 7</t></si>",
                           "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>0</v></c></row>"));
  ContentOptions content;
  content.documents = true;
  LineList log;
  MatchingLinesLog shown(
      log, fs,
      MakeMatchingLineReader(CompileQuery(QueryOf("合同", content)), content.documents, {}),
      nullptr, &PlaceLabel);
  shown.Append("/m/book.xlsx");
  EXPECT_EQ(log.Text(), "/m/book.xlsx\r\n    S!B3: 合同编号 7\r\n");
}

// A stop raised before a document is read leaves no line.
TEST(DocumentLinesTest, AStopEndsTheReading) {
  MemoryFileSystem fs;
  fs.AddFolder("/m");
  fs.AddFile("/m", "a.docx", testing::Docx(Paragraph(TextRun("合同"))));
  ContentOptions content;
  content.documents = true;
  std::atomic<bool> stop{true};
  Collected out;
  const MatchingLinesResult result =
      MakeMatchingLineReader(CompileQuery(QueryOf("合同", content)), content.documents, {})
          ->Read(fs, "/m/a.docx", &stop, out);
  EXPECT_EQ(result.outcome, MatchingLinesResult::kStopped);
  EXPECT_TRUE(out.lines.empty());
  EXPECT_EQ(fs.OpenHandles(), 0);
}

TEST(DocumentLinesTest, TheFilesShowingLinesAreTheFilesListed) {
  testing::TempTree tree;
  std::vector<std::string> files;
  const auto file = [&](const std::string& name, const std::string& bytes) {
    tree.File(name, bytes);
    files.push_back(tree.Path(name));
  };
  std::string gb;
  ASSERT_TRUE(platform::EncodeText("合同 in GB18030\n", platform::TextCodec::kGb18030, &gb));
  for (const auto& c : DocumentCases()) file("case" + std::to_string(files.size()), c.content);
  file("styles-only.docx",
       testing::Docx(Paragraph(TextRun("x")),
                     {{"word/styles.xml", WordPart("styles", "<w:style w:name=\"合同\"/>")}}));
  file("jar.docx", testing::MakeZip({{"a.txt", "合同 in a zip\n", true}}));
  std::string broken = testing::MakeZip(
      {testing::ContentTypes(), {"word/document.xml", "<w:document>合同 <broken", true}});
  file("broken.docx", broken);
  std::string cut = testing::Docx(Paragraph(TextRun("合同")));
  cut.resize(cut.size() / 2);
  file("cut.docx", cut);
  file("ole.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "合同");
  file("bomb.docx", EntityBomb("合同 "));
  file("gb.txt", gb);
  file("plain.txt", "合同\n");
#if defined(KW_PDF)
  using testing::PdfFont;
  file("contract.pdf", testing::PdfMaker()
                           .Page({{{PdfFont::kHelvetica, "17 w:t"}}})
                           .Page({{{PdfFont::kGbk, "\xBA\xCF\xCD\xAC\xB1\xE0\xBA\xC5"}}})
                           .Make());
  std::string damaged_pdf = "%PDF-1.4\n合同 17\n";
  damaged_pdf.append(2000, 'q');
  file("damaged.pdf", damaged_pdf);
  // Old binary Office files, one cut short, one misnamed.
  for (const char* name : {"hello.doc", "rich.doc", "sheet.xls", "book.xls", "slides.ppt"}) {
    std::ifstream in(std::string(KW_TEST_DATA) + "/old-office/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    file(name, bytes.str());
    if (std::string_view(name) == "hello.doc") {
      file("hello.txt", bytes.str());
      file("cut.doc", bytes.str().substr(0, bytes.str().size() / 2));
    }
  }
#endif
  for (const TextEncoding mode :
       {TextEncoding::kUtf8, TextEncoding::kAuto, TextEncoding::kGb18030}) {
    for (const char* keyword : {"合同", "w:t", "17", "编号", "GB18030", "甲方", "footnote"}) {
      SCOPED_TRACE(std::string(keyword) + " in " + std::string(TextEncodingName(mode)));
      ContentOptions content;
      content.encoding = mode;
      content.documents = true;
      const std::set<std::string> listed = testing::ListedFiles(tree.Root(), keyword, content);
      if (std::string_view(keyword) == "合同") {
        EXPECT_GE(listed.size(), 7u);
      }
      std::set<std::string> showing;
      auto reader = MakeMatchingLineReader(CompileQuery(QueryOf(keyword, content)),
                                           content.documents, {20, true});
      for (const std::string& path : files) {
        Collected out;
        const MatchingLinesResult result =
            reader->Read(platform::NativeFileSystem(), path, nullptr, out);
        EXPECT_EQ(result.system_error, 0);
        if (!out.lines.empty()) showing.insert(path);
      }
      EXPECT_EQ(showing, listed);
    }
  }
}

}  // namespace
}  // namespace kw
