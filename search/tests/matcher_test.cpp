// The compiled query: one table of keywords and encodings, the answers of
// the matcher, and the piece-by-piece finder against the whole-line search.
#include "search/query/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_codec.h"
#include "search/content/content_scanner.h"
#include "search/lines/matching_lines.h"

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

}  // namespace
}  // namespace kw
