// The compiled query: one table of keywords and encodings, the answers of
// the matcher, and the piece-by-piece finder against the whole-line search.
#include "search/query/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/place_labels.h"
#include "common/results_log.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"
#include "search/content/content_scanner.h"
#include "search/lines/matching_lines.h"
#include "search/lines/matching_lines_log.h"
#include "search/query/line_rules.h"
#include "search/search.h"
#include "search/walk/mask_source.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using encodings::FormKind;

struct CompileCase {
  const char* name;
  Query query;
  bool can_match;
  bool stored;
  std::string_view line;  // a line to search
  std::size_t hit;        // where FindInLine finds it (npos: nowhere)
};

std::vector<CompileCase> CompileCases() {
  const std::size_t none = std::string_view::npos;
  return {
      {"plain keyword", {"main", TextEncoding::kUtf8}, true, true, "int main()", 4},
      {"case counts", {"Error", TextEncoding::kUtf8}, true, true, "error", none},
      {"empty keyword", {"", TextEncoding::kUtf8}, false, true, "anything", none},
      {"holds LF", {"a\nb", TextEncoding::kUtf8}, false, true, "a\nb", none},
      {"holds CR", {"a\rb", TextEncoding::kAuto}, false, true, "a\rb", none},
      {"holds 0x1A", {std::string("a\x1A", 2), TextEncoding::kGb18030}, false, true,
       std::string_view("a\x1A", 2), none},
      {"not UTF-8, utf-8 looks for its bytes", {"\xFF", TextEncoding::kUtf8}, true, true, "x\xFF",
       1},
      {"not UTF-8 in UTF-16", {"\xFF", TextEncoding::kUtf16Le}, false, false, "x\xFF", none},
      {"Big5 lacks the character", {"关键词", TextEncoding::kBig5}, false, false, "关键词", none},
      {"Big5 has it", {"中文", TextEncoding::kBig5}, true, true, "说中文", 3},
      {"GB18030 has every character", {"关键词", TextEncoding::kGb18030}, true, true, "关键词", 0},
      {"auto: every keyword that can match", {"关键词", TextEncoding::kAuto}, true, true,
       "的关键词", 3},
      {"empty in a named encoding is stored, but never found", {"", TextEncoding::kBig5}, false,
       true, "x", none},
  };
}

TEST(MatcherTest, CompilesEachRuleOnce) {
  for (const CompileCase& c : CompileCases()) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<const Matcher> matcher = CompileQuery(c.query);
    EXPECT_EQ(matcher->GetQuery(), c.query);
    EXPECT_EQ(matcher->CanMatch(), c.can_match);
    EXPECT_EQ(matcher->EncodingStoresKeyword(), c.stored);
    EXPECT_EQ(matcher->FindInLine(c.line), c.hit);
    EXPECT_EQ(matcher->MostHitBytes(), c.can_match ? c.query.keyword.size() : 0);
    // Every scanner and reader made from it agrees on whether to read at all.
    EXPECT_EQ(MakeContentScanner(matcher, false)->CanMatch(), c.can_match);
    EXPECT_EQ(MakeContentScanner(matcher, true)->CanMatch(), c.can_match);
    // The UTF-8 form is there whenever a hit can be.
    EXPECT_EQ(matcher->Form(FormKind::kBytes) != nullptr, c.can_match);
  }
}

// The forms the query's encoding reads, and only those: a utf-8 search
// converts nothing (on Linux it never loads the converters).
TEST(MatcherTest, MakesTheFormsOfItsEncodingOnly) {
  if (!platform::TextCodecProblem().empty()) GTEST_SKIP() << platform::TextCodecProblem();
  struct Row {
    TextEncoding encoding;
    std::vector<FormKind> forms;
  };
  const std::vector<Row> rows = {
      {TextEncoding::kUtf8, {}},
      {TextEncoding::kAuto, {FormKind::kGb18030, FormKind::kUtf16Le, FormKind::kUtf16Be}},
      {TextEncoding::kGb18030, {FormKind::kGb18030}},
      {TextEncoding::kBig5, {FormKind::kBig5}},
      {TextEncoding::kUtf16Le, {FormKind::kUtf16Le}},
      {TextEncoding::kUtf16Be, {FormKind::kUtf16Be}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(TextEncodingName(row.encoding));
    const auto matcher = CompileQuery(Query{"中文", row.encoding});
    for (FormKind kind : {FormKind::kGb18030, FormKind::kBig5, FormKind::kUtf16Le,
                          FormKind::kUtf16Be}) {
      const bool wanted =
          std::find(row.forms.begin(), row.forms.end(), kind) != row.forms.end();
      const encodings::EncodedForm* form = matcher->Form(kind);
      ASSERT_EQ(form != nullptr, wanted);
      if (form == nullptr) continue;
      std::string expected;
      ASSERT_TRUE(platform::EncodeText("中文", encodings::CodecOf(kind), &expected));
      EXPECT_EQ(form->Bytes(), expected);
      EXPECT_EQ(form->Kind(), kind);
    }
  }
}

// The finder fed a line in pieces finds the hit where the whole-line
// search finds it, for every way of cutting the line in two and three.
TEST(MatcherTest, PiecesFindTheHitTheWholeLineHolds) {
  struct Row {
    std::string keyword;
    std::string line;
  };
  const std::vector<Row> rows = {
      {"needle", "a needle in a haystack"},  {"needle", "no hit here, nee dle"},
      {"aab", "aaaab"},                      {"合同", "编号合同与合同"},
      {"x", "yyyx"},                          {"abc", "ab"},
      {"abab", "abaabab"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keyword + " in " + row.line);
    const auto matcher = CompileQuery(Query{row.keyword});
    const std::size_t whole = matcher->FindInLine(row.line);
    const std::uint64_t expected = whole == std::string::npos ? LineHitFinder::npos : whole;
    const std::size_t n = row.line.size();
    for (std::size_t i = 0; i <= n; ++i) {
      for (std::size_t j = i; j <= n; ++j) {
        SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
        LineHitFinder finder(*matcher);
        std::uint64_t found = LineHitFinder::npos;
        for (std::string_view piece : {std::string_view(row.line).substr(0, i),
                                       std::string_view(row.line).substr(i, j - i),
                                       std::string_view(row.line).substr(j)}) {
          const std::uint64_t at = finder.Feed(piece);
          if (at != LineHitFinder::npos) {
            EXPECT_EQ(found, LineHitFinder::npos) << "a second hit on one line";
            found = at;
          }
        }
        EXPECT_EQ(found, expected);
        // A new line starts from nothing.
        finder.NewLine();
        EXPECT_EQ(finder.Feed(row.line), expected);
      }
    }
  }
}

// FoldingMatcher is a way of matching that no part of the search knows: the
// keyword's ASCII letters in either case. It stands for the next match
// mode, which is a new matcher and nothing else.
class FoldingMatcher final : public Matcher {
 public:
  explicit FoldingMatcher(const Query& query) : Matcher(query), folded_(Fold(query.keyword)) {}

  bool CanMatch() const override { return !folded_.empty() && !HoldsLineBreak(folded_); }
  std::size_t MostHitBytes() const override { return CanMatch() ? folded_.size() : 0; }
  std::size_t FindInLine(std::string_view text) const override {
    if (!CanMatch()) return std::string_view::npos;
    return Fold(text).find(folded_);
  }
  BlockStop FindInBlock(const char* data, std::size_t size) const override {
    const std::string folded = Fold(std::string_view(data, size));
    const std::size_t hit = CanMatch() ? folded.find(folded_) : std::string::npos;
    const std::size_t end = folded.find(kTextEnd);
    if (hit != std::string::npos && (end == std::string::npos || hit < end)) {
      return {BlockStop::kKeyword, hit};
    }
    if (end != std::string::npos) return {BlockStop::kEndOfText, end};
    return {};
  }
  // It finds no literal, so it has no forms for the scanners of encoded text.
  const encodings::EncodedForm* Form(FormKind /*kind*/) const override { return nullptr; }
  bool EncodingStoresKeyword() const override { return true; }
  bool MatchesReplacementCharacter() const override { return false; }

 private:
  static std::string Fold(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
  }
  std::string folded_;
};

// Every engine, number of jobs and content mode that reads the files' own
// bytes lists and shows lines by the matcher it is given, and by nothing
// else: a part that still looked at the keyword itself would miss "HELLO".
TEST(MatcherTest, ANewWayOfMatchingReachesTheSearchAndItsLines) {
  testing::TempTree tree;
  // The folder's files before its subfolder's: the order of the walk is fixed.
  tree.File("a.txt", "Hello World\n");
  tree.File("c.txt", "help\n");
  tree.File("sub/b.txt", "say HELLO\nno\r\nhello again");
  tree.File("sub/d.txt", std::string("\x1A" "hello\n"));
  const std::shared_ptr<const Matcher> matcher =
      std::make_shared<FoldingMatcher>(Query{"hello", TextEncoding::kUtf8});
  const std::string expected = tree.Path("a.txt") + "\r\n" + "    1: Hello World\r\n" +
                               tree.Path("sub/b.txt") + "\r\n" + "    1: say HELLO\r\n" +
                               "    3: hello again\r\n";
  for (const bool documents : {false, true}) {
    for (const int jobs : {1, 3}) {
      SCOPED_TRACE(std::to_string(jobs) + (documents ? " jobs, documents" : " jobs"));
      platform::FileSystem& fs = platform::NativeFileSystem();
      LineList log;
      MatchingLinesLog shown(log, fs, MakeMatchingLineReader(matcher, documents, {}), nullptr,
                             &PlaceLabel);
      SearchOptions options;
      options.jobs = jobs;
      options.content.documents = documents;
      SearchFolder(fs, FixedMask("*.txt"), shown, tree.Root(), matcher, options);
      EXPECT_EQ(log.Text(), expected);
    }
  }
}

}  // namespace
}  // namespace kw
