// The hits a matching line marks: where the search's own matcher found
// them, mapped onto the excerpt the log shows, for every way of matching,
// for decoded text and documents, and across every block size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/place_labels.h"
#include "common/results_log.h"
#include "platform/text_codec.h"
#include "search/lines/matching_lines.h"
#include "search/lines/matching_lines_log.h"
#include "search/query/matcher.h"
#include "tests/support/memory_file_system.h"
#ifdef KW_TEST_DOCUMENTS
#include "search/tests/document_zip.h"
#endif

namespace kw {
namespace {

using testing::MemoryFileSystem;

// Marked keeps each line's text with its hits put in brackets, and checks
// the hits' contract (in order, none overlapping, within the text, on
// characters' edges).
class Marked final : public MatchingLineOutput {
 public:
  void BeginLine(const LinePlace& /*place*/) override {
    text_.clear();
    hits_given_ = false;
  }
  void LineText(std::string_view piece) override {
    EXPECT_FALSE(hits_given_) << "text after the hits";
    text_.append(piece);
  }
  void LineHits(std::span<const HitSpan> hits) override {
    EXPECT_FALSE(hits_given_) << "the hits twice";
    hits_given_ = true;
    std::string marked;
    std::size_t at = 0;
    for (const HitSpan& hit : hits) {
      EXPECT_LE(at, hit.begin);
      EXPECT_LT(hit.begin, hit.end);
      EXPECT_LE(hit.end, text_.size());
      if (at > hit.begin || hit.begin >= hit.end || hit.end > text_.size()) return;
      for (const std::size_t edge : {hit.begin, hit.end}) {
        EXPECT_TRUE(edge == text_.size() || (static_cast<unsigned char>(text_[edge]) & 0xC0) != 0x80)
            << "a hit's edge inside a character at " << edge;
      }
      marked.append(text_, at, hit.begin - at).append("[");
      marked.append(text_, hit.begin, hit.end - hit.begin).append("]");
      at = hit.end;
    }
    marked.append(text_, at);
    lines.push_back(marked);
  }
  void EndLine() override { EXPECT_TRUE(hits_given_) << "an excerpt without its hits"; }

  std::vector<std::string> lines;

 private:
  std::string text_;
  bool hits_given_ = false;
};

std::string Repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text.append(unit);
  return text;
}

std::string Gb18030(std::string_view utf8) {
  std::string bytes;
  EXPECT_TRUE(platform::EncodeText(utf8, platform::TextCodec::kGb18030, &bytes));
  return bytes;
}

Query Literal(std::string keyword) { return Query{std::move(keyword)}; }
Query Pattern(std::string pattern) {
  Query query{std::move(pattern)};
  query.regex = true;
  return query;
}

struct HitsCase {
  const char* name;
  std::string content;  // the file's bytes
  Query query;
  std::vector<std::string> lines;  // each shown line, its hits in brackets
};

std::vector<HitsCase> HitsCases() {
  Query gb = Literal("合同");
  gb.encoding = TextEncoding::kGb18030;
  Query auto_gb = Literal("合同");
  auto_gb.encoding = TextEncoding::kAuto;
  Query folded = Literal("abc");
  folded.ignore_case = true;
  folded.fold_width = true;
  Query whole = Literal("cat");
  whole.whole_words = true;
  Query words{"编号 合同|甲方"};
  words.several_words = true;
  Query overlapping{"合同 同编"};
  overlapping.several_words = true;
  Query whole_pattern = Pattern("ca.");
  whole_pattern.whole_words = true;
  Query chinese = Literal("发");
  chinese.fold_chinese = true;
  const std::string before(100, 'x');
  const std::string between(300, 'y');
  return {
      {"several hits on a line", "编号 合同 A-17 合同\n无关\n合同合同", Literal("合同"),
       {"编号 [合同] A-17 [合同]", "[合同][合同]"}},
      {"multi-byte characters around the hits", "合合同同合同😀合同\n", Literal("合同"),
       {"合[合同]同[合同]😀[合同]"}},
      {"a hit that overlaps the one before is not marked twice", "aaaa", Literal("aa"),
       {"[aa][aa]"}},
      {"the cut keeps 40 characters before the hit and leaves out a hit beyond it",
       before + "合同" + between + "合同", Literal("合同"),
       {"…" + Repeat("x", 40) + "[合同]" + Repeat("y", 158) + "…"}},
      {"a hit the cut after splits is marked as far as it is shown",
       before + "合同" + Repeat("y", 157) + "合同" + between, Literal("合同"),
       {"…" + Repeat("x", 40) + "[合同]" + Repeat("y", 157) + "[合]…"}},
      {"control characters and bytes that are no UTF-8 before the hit",
       "\x01" "a\xff" "b\t合同\x7f合同", Literal("合同"),
       {"␁a\xEF\xBF\xBD" "b\t[合同]␡[合同]"}},
      {"a GB18030 file's decoded hits", Gb18030("中文合同文本合同\r\n第二行"), gb,
       {"中文[合同]文本[合同]"}},
      {"auto decides GB18030", Gb18030("中文合同文本合同\n"), auto_gb, {"中文[合同]文本[合同]"}},
      {"folded hits of another length", "ＡＢＣ and aBc\n", folded, {"[ＡＢＣ] and [aBc]"}},
      {"whole words", "cat concat cat.\ncats\n", whole, {"[cat] concat [cat]."}},
      {"simplified and traditional forms", "發現 发现\n", chinese, {"[發]現 [发]现"}},
      {"a pattern's every match", "合同1 and 合同22 合同\n", Pattern("合同\\d+"),
       {"[合同1] and [合同22] 合同"}},
      {"a pattern's empty matches mark nothing", "axxbx\n", Pattern("x*"), {"a[xx]b[x]"}},
      {"a pattern's anchors see the whole line", "ab ab\n", Pattern("ab$"), {"ab [ab]"}},
      {"a pattern of whole words", "cat cab concat\n", whole_pattern, {"[cat] [cab] concat"}},
      {"every wanted word", "编号 合同 甲方\n甲方\n无关\n", words, {"[编号] [合同] [甲方]", "[甲方]"}},
      {"words that overlap are marked as one", "合同编号\n", overlapping, {"[合同编]号"}},
  };
}

// Each case through the reader of the query's content mode, in blocks of
// every size from one byte on, so that hits cross blocks' borders.
TEST(LineHitsTest, TheMarksAreTheMatchersHitsInTheShownText) {
  for (const HitsCase& row : HitsCases()) {
    SCOPED_TRACE(row.name);
    for (const std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{64 * 1024}}) {
      SCOPED_TRACE(block);
      MemoryFileSystem fs;
      fs.AddFolder("/m");
      fs.AddFile("/m", "f", row.content);
      const auto matcher = CompileQuery(row.query);
      ASSERT_TRUE(matcher->CanMatch()) << matcher->CompileError();
      auto reader = row.query.encoding == TextEncoding::kUtf8 && !row.query.several_words
                        ? MakeByteLineReader(matcher, {}, block)
                        : MakeMatchingLineReader(matcher, false, {});
      Marked out;
      reader->Read(fs, "/m/f", nullptr, out);
      EXPECT_EQ(out.lines, row.lines);
    }
  }
}

// Against a plain model: on random short lines of awkward bytes, the marks
// of a literal keyword are its occurrences, each looked for from the end of
// the one before, as the bytes show (VisibleText of each piece), in blocks
// of every size.
TEST(LineHitsTest, ALiteralsMarksAreItsOccurrencesInEveryBlockSize) {
  const std::vector<std::string> units = {"a", "b", "合", "\x01", "\xff", "\t", "同"};
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (const std::string keyword : {"ab", "合同", "a合", "aa"}) {
    std::string content;
    std::vector<std::string> expected;
    for (int line = 0; line < 200; ++line) {
      std::string text;
      const std::uint32_t length = next(30);
      for (std::uint32_t i = 0; i < length; ++i) text += units[next(units.size())];
      content += text + "\n";
      std::string marked;
      std::size_t at = 0;
      bool any = false;
      for (std::size_t hit = text.find(keyword); hit != std::string::npos;
           hit = text.find(keyword, at)) {
        any = true;
        marked += VisibleText(text.substr(at, hit - at)) + "[" + keyword + "]";
        at = hit + keyword.size();
      }
      if (any) expected.push_back(marked + VisibleText(text.substr(at)));
    }
    SCOPED_TRACE(keyword);
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{64 * 1024}}) {
      SCOPED_TRACE(block);
      MemoryFileSystem fs;
      fs.AddFolder("/m");
      fs.AddFile("/m", "f", content);
      Marked out;
      MakeByteLineReader(CompileQuery(Literal(keyword)), {0, true}, block)
          ->Read(fs, "/m/f", nullptr, out);
      EXPECT_EQ(out.lines, expected);
    }
  }
}

// Context lines: each line handed on brings up to `context` lines before
// and after it, each line once, without hits; the limit counts the lines
// with hits only, and the lines after the last one shown still come.
TEST(LineHitsTest, ContextLinesComeAroundTheLinesShownEachOnce) {
  struct Row {
    const char* name;
    std::string content;
    MatchingLineLimits limits;
    std::vector<std::string> lines;  // "<number>:<text>", hits in brackets
    std::uint64_t left;
  };
  const std::string ten = "a\nb\n合同c\nd\ne\nf\ng\n合同h\ni\nj\n";
  const std::string far = "合同1\n2\n3\n4\n5\n6\n合同7\n";
  const std::vector<Row> rows = {
      {"context that meets", ten, {0, true, 2},
       {"1:a", "2:b", "3:[合同]c", "4:d", "5:e", "6:f", "7:g", "8:[合同]h", "9:i", "10:j"}, 0},
      {"context apart", far, {0, true, 1}, {"1:[合同]1", "2:2", "6:6", "7:[合同]7"}, 0},
      {"after the limit, the last one's context still follows", far, {1, true, 2},
       {"1:[合同]1", "2:2", "3:3"}, 1},
      {"no context", far, {0, true, 0}, {"1:[合同]1", "7:[合同]7"}, 0},
  };
  // The labels with the lines.
  class Numbered final : public MatchingLineOutput {
   public:
    void BeginLine(const LinePlace& place) override {
      label_ = std::to_string(place.number) + ":";
      inner.BeginLine(place);
    }
    void LineText(std::string_view piece) override { inner.LineText(piece); }
    void LineHits(std::span<const HitSpan> hits) override {
      inner.LineHits(hits);
      inner.lines.back().insert(0, label_);
    }
    void EndLine() override { inner.EndLine(); }
    Marked inner;

   private:
    std::string label_;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::size_t block : {std::size_t{1}, std::size_t{4}, std::size_t{64 * 1024}}) {
      SCOPED_TRACE(block);
      MemoryFileSystem fs;
      fs.AddFolder("/m");
      fs.AddFile("/m", "f", row.content);
      Numbered out;
      const MatchingLinesResult result =
          MakeByteLineReader(CompileQuery(Literal("合同")), row.limits, block)
              ->Read(fs, "/m/f", nullptr, out);
      EXPECT_EQ(out.inner.lines, row.lines);
      EXPECT_EQ(result.lines_left, row.left);
    }
  }
}

// Excerpt alone: hits given on the held bytes land where the text shows
// them, one the cut leaves out nowhere, and one inside a character that a
// cut split covers what is left of it.
TEST(LineHitsTest, AnExcerptMapsTheHeldHitsOntoItsText) {
  struct Row {
    const char* name;
    std::string held;
    std::size_t hit;
    bool cut_before;
    bool cut_after;
    std::vector<HitSpan> hits;
    std::vector<HitSpan> shown;
  };
  // "合" is three bytes; its last two begin the held bytes after a cut.
  const std::string split_start = std::string("\x88\x90") + "ab";
  const std::vector<Row> rows = {
      {"the whole line", "a合b", 1, false, false, {{1, 4}}, {{1, 4}}},
      {"after a cut before, behind the ellipsis", split_start, 2, true, false, {{2, 3}}, {{3, 4}}},
      {"a hit from the character the cut before split", split_start, 2, true, false, {{0, 3}},
       {{3, 4}}},
      {"a control character grows", std::string("\x01合", 4), 1, false, false, {{1, 4}},
       {{3, 6}}},
      {"an ending cut character", "ab\xE5\x90", 0, false, true, {{0, 1}, {2, 4}}, {{0, 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<HitSpan> shown;
    const std::string text =
        Excerpt(row.held, row.hit, row.cut_before, row.cut_after, row.hits, &shown);
    EXPECT_EQ(text, Excerpt(row.held, row.hit, row.cut_before, row.cut_after));
    EXPECT_EQ(shown, row.shown) << text;
  }
}

// The log's line carries the hits moved past its "    <number>: ".
class MarkedLog final : public LineSink {
 public:
  void Append(std::string_view line) override { lines.push_back({std::string(line), {}}); }
  void AppendMarked(std::string_view line, std::span<const TextSpan> marks) override {
    lines.push_back({std::string(line), {marks.begin(), marks.end()}});
  }
  struct Line {
    std::string text;
    std::vector<TextSpan> marks;
  };
  std::vector<Line> lines;
};

TEST(LineHitsTest, TheLogsLineCarriesTheHitsPastItsLabel) {
  MemoryFileSystem fs;
  fs.AddFolder("/m");
  fs.AddFile("/m", "f", "无关\n编号 合同\n");
  MarkedLog log;
  MatchingLinesLog shown(log, fs, MakeMatchingLineReader(CompileQuery(Literal("合同")), false, {}),
                         nullptr, &PlaceLabel);
  shown.Append("/m/f");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].text, "/m/f");
  EXPECT_TRUE(log.lines[0].marks.empty());
  const std::string& line = log.lines[1].text;
  ASSERT_EQ(log.lines[1].marks.size(), 1u);
  const TextSpan mark = log.lines[1].marks[0];
  EXPECT_EQ(line, "    2: 编号 合同");
  EXPECT_EQ(line.substr(mark.begin, mark.end - mark.begin), "合同");
}

#ifdef KW_TEST_DOCUMENTS
TEST(LineHitsTest, ADocumentsParagraphMarksItsHits) {
  MemoryFileSystem fs;
  fs.AddFolder("/m");
  fs.AddFile("/m", "a.docx",
             testing::Docx("<w:p><w:r><w:t>合</w:t></w:r><w:r><w:t>同编号合同</w:t></w:r></w:p>"));
  Marked out;
  MakeMatchingLineReader(CompileQuery(Literal("合同")), true, {})->Read(fs, "/m/a.docx", nullptr,
                                                                        out);
  EXPECT_EQ(out.lines, (std::vector<std::string>{"[合同]编号[合同]"}));
  // With its neighbouring paragraphs.
  fs.AddFile("/m", "b.docx",
             testing::Docx("<w:p><w:r><w:t>前</w:t></w:r></w:p><w:p><w:r><w:t>合同</w:t></w:r></w:p>"
                           "<w:p><w:r><w:t>后</w:t></w:r></w:p><w:p><w:r><w:t>远</w:t></w:r></w:p>"));
  Marked around;
  MakeMatchingLineReader(CompileQuery(Literal("合同")), true, {0, true, 1})
      ->Read(fs, "/m/b.docx", nullptr, around);
  EXPECT_EQ(around.lines, (std::vector<std::string>{"前", "[合同]", "后"}));
}
#endif

}  // namespace
}  // namespace kw
