// The preview of a result: the lines the search's own reader gives, decoded
// as the search read them, their hits marked, around the selected line; a
// file that changed or went away says so; a large file is read only as far
// as the preview needs.
#include "app/window/preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/forwarding_file_system.h"
#include "platform/text_codec.h"
#include "search/lines/matching_lines_log.h"
#include "search/query/matcher.h"
#include "tests/support/memory_file_system.h"
#ifdef KW_TEST_DOCUMENTS
#include "search/tests/document_zip.h"
#endif

namespace kw {
namespace {

using testing::MemoryFileSystem;

// CountingReads counts the bytes read from its files.
class CountingReads final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override {
    const int error = ForwardingFileSystem::Read(file, buffer, size, bytes_read);
    if (error == 0) read += *bytes_read;
    return error;
  }
  std::uint64_t read = 0;
};

// Marked is the preview's text with its hits in brackets, the selected
// one in double brackets.
std::string Marked(const Preview& preview) {
  std::string marked;
  std::size_t at = 0;
  for (std::size_t i = 0; i < preview.hits.size(); ++i) {
    const TextSpan hit = preview.hits[i];
    const bool selected = i == preview.selected_hit;
    marked.append(preview.text, at, hit.begin - at).append(selected ? "[[" : "[");
    marked.append(preview.text, hit.begin, hit.end - hit.begin).append(selected ? "]]" : "]");
    at = hit.end;
  }
  return marked.append(preview.text, at);
}

Preview PreviewOf(platform::FileSystem& fs, const Query& query, bool documents,
                  const std::string& path, const ParsedLogLine* line) {
  auto reader = MakeMatchingLineReader(CompileQuery(query), documents, kPreviewLimits);
  LogLineTarget target;
  target.kind = line == nullptr ? LogLineTarget::kPath : LogLineTarget::kMatchingLine;
  target.path = path;
  return MakePreview(fs, *reader, target, line);
}

std::string Numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "第" + std::to_string(i) + "行 合同\n";
  return text;
}

TEST(PreviewTest, AGb18030FileShowsItsDecodedLinesWithTheirHits) {
  std::string bytes;
  ASSERT_TRUE(platform::EncodeText("前言\r\n中文合同文本合同\r\n无关\r\n合同", platform::TextCodec::kGb18030,
                                   &bytes));
  MemoryFileSystem fs;
  fs.AddFolder("/d");
  fs.AddFile("/d", "gb.txt", bytes);
  Query query{"合同", TextEncoding::kGb18030};
  const Preview path = PreviewOf(fs, query, false, "/d/gb.txt", nullptr);
  EXPECT_EQ(path.state, Preview::kShown);
  EXPECT_EQ(path.header, "/d/gb.txt");
  // The lines with hits, and those around them without.
  EXPECT_EQ(Marked(path), "1: 前言\n2: 中文[[合同]]文本[合同]\n3: 无关\n4: [合同]");
  ParsedLogLine line{ParsedLogLine::kMatchingLine, "4", "合同"};
  const Preview at_line = PreviewOf(fs, query, false, "/d/gb.txt", &line);
  EXPECT_EQ(at_line.header, "/d/gb.txt — 第 4 行");
  EXPECT_EQ(Marked(at_line), "1: 前言\n2: 中文[合同]文本[合同]\n3: 无关\n4: [[合同]]");
  // As lines for a box that marks them.
  const MarkedText marked = MarkedTextOf(at_line);
  EXPECT_EQ(marked.lines, "1: 前言\r\n2: 中文合同文本合同\r\n3: 无关\r\n4: 合同\r\n");
  const std::vector<LineMark> marks = {{1, {9, 15}}, {1, {21, 27}}, {3, {3, 9}}};
  EXPECT_EQ(marked.marks, marks);
}

// A matching line's preview: the lines around it, the others not read.
TEST(PreviewTest, AMatchingLineShowsItsNeighboursAndTheReadingStopsThere) {
  MemoryFileSystem memory;
  memory.AddFolder("/d");
  memory.AddFile("/d", "many.txt", Numbered(1, 100));
  ParsedLogLine line{ParsedLogLine::kMatchingLine, "50", "第50行 合同"};
  const Preview preview = PreviewOf(memory, Query{"合同"}, false, "/d/many.txt", &line);
  EXPECT_EQ(preview.state, Preview::kShown);
  std::string expected;
  for (int i = 40; i <= 60; ++i) {
    if (i > 40) expected += "\n";
    expected += std::to_string(i) + ": 第" + std::to_string(i) + "行 " + (i == 50 ? "[[合同]]" : "[合同]");
  }
  EXPECT_EQ(Marked(preview), expected);
  PreviewPane pane;
  pane.Show(preview);
  EXPECT_EQ(pane.HitIndex(), 10u);
  const TextSpan next = pane.Next();
  EXPECT_EQ(preview.text.substr(next.begin, next.end - next.begin), "合同");
  EXPECT_EQ(pane.HitIndex(), 11u);
  pane.Previous();
  pane.Previous();
  EXPECT_EQ(pane.HitIndex(), 9u);
  for (int i = 0; i < 10; ++i) pane.Previous();
  EXPECT_EQ(pane.HitIndex(), 20u) << "round from the first to the last";
  EXPECT_EQ(pane.Next().begin, preview.hits[0].begin);
}

// A file of many MiB, a hit on every line: its preview reads a block or
// two, never the whole file.
TEST(PreviewTest, ALargeFileIsReadOnlyAsFarAsThePreviewNeeds) {
  MemoryFileSystem memory;
  memory.AddFolder("/d");
  std::string big;
  while (big.size() < 8 * 1024 * 1024) big += "一行又一行 合同 " + std::string(60, 'x') + "\n";
  memory.AddFile("/d", "big.txt", big);
  CountingReads counted(memory);
  EXPECT_EQ(PreviewOf(counted, Query{"合同"}, false, "/d/big.txt", nullptr).state,
            Preview::kShown);
  EXPECT_LE(counted.read, 256u * 1024) << "of " << big.size();
  counted.read = 0;
  ParsedLogLine line{ParsedLogLine::kMatchingLine, "1000", "一行又一行 合同 " + std::string(60, 'x')};
  EXPECT_EQ(PreviewOf(counted, Query{"合同"}, false, "/d/big.txt", &line).state,
            Preview::kShown);
  EXPECT_LE(counted.read, 256u * 1024) << "of " << big.size();
}

TEST(PreviewTest, AFileThatChangedOrVanishedSaysSo) {
  MemoryFileSystem fs;
  fs.AddFolder("/d");
  fs.AddFile("/d", "a.txt", "x\n合同 新的\n");
  fs.AddFile("/d", "none.txt", "没有了\n");
  const struct {
    const char* name;
    const char* path;
    ParsedLogLine line;
    bool matching_line;
    Preview::State state;
  } rows[] = {
      {"the line's text is not what the log shows", "/d/a.txt",
       {ParsedLogLine::kMatchingLine, "2", "合同 旧的"}, true, Preview::kChanged},
      {"the line is no longer there", "/d/a.txt", {ParsedLogLine::kMatchingLine, "7", "合同"},
       true, Preview::kChanged},
      {"the file holds no hit any more", "/d/none.txt", {}, false, Preview::kChanged},
      {"the file is gone", "/d/gone.txt", {}, false, Preview::kVanished},
      {"the line is there but holds no hit now", "/d/a.txt",
       {ParsedLogLine::kMatchingLine, "1", "x"}, true, Preview::kChanged},
      {"the line as it was", "/d/a.txt", {ParsedLogLine::kMatchingLine, "2", "合同 新的"}, true,
       Preview::kShown},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Preview preview =
        PreviewOf(fs, Query{"合同"}, false, row.path, row.matching_line ? &row.line : nullptr);
    EXPECT_EQ(preview.state, row.state);
    if (row.state == Preview::kChanged) {
      EXPECT_EQ(preview.text, kPreviewChanged);
    }
    if (row.state == Preview::kVanished) {
      EXPECT_EQ(preview.text, kPreviewVanished);
    }
    if (row.state != Preview::kShown) {
      EXPECT_TRUE(preview.hits.empty());
    }
  }
}

#ifdef KW_TEST_DOCUMENTS
TEST(PreviewTest, ADocumentShowsItsParagraphsWithTheirPlaces) {
  MemoryFileSystem fs;
  fs.AddFolder("/d");
  fs.AddFile("/d", "a.xlsx",
             testing::Xlsx("表", "<si><t>合同编号</t></si><si><t>另一个合同</t></si>",
                           "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c></row>"
                           "<row r=\"3\"><c r=\"C3\" t=\"s\"><v>1</v></c></row>"));
  const Preview preview = PreviewOf(fs, Query{"合同"}, true, "/d/a.xlsx", nullptr);
  EXPECT_EQ(preview.state, Preview::kShown);
  EXPECT_EQ(Marked(preview), "工作表名: 表\n表!B2: [[合同]]编号\n表!C3: 另一个[合同]");
  ParsedLogLine line{ParsedLogLine::kMatchingLine, "表!C3", "另一个合同"};
  EXPECT_EQ(PreviewOf(fs, Query{"合同"}, true, "/d/a.xlsx", &line).header, "/d/a.xlsx — 表!C3");
}
#endif

}  // namespace
}  // namespace kw
