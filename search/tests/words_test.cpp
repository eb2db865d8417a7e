// Several words: the query's syntax and its answers, malformed queries,
// files against queries through the scanner (words on different lines, a
// NOT word late in a long file ending the read, OR with phrases, a word in
// another part of a document, patterns as words), the lines shown, and
// searches of a tree on every engine and number of jobs against the plain
// model (the file's lines, each word looked for in each).
#include "search/content/words_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/results_log.h"
#include "fuzz/line_rules_model.h"
#include "search/content/content_scanner.h"
#include "search/search.h"
#include "search/tests/matcher_listing.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/temp_tree.h"
#if KW_TEST_DOCUMENTS
#include "search/tests/document_zip.h"
#endif

namespace kw {
namespace {

Query Words(std::string text, bool regex = false) {
  Query query{std::move(text)};
  query.several_words = true;
  query.regex = regex;
  return query;
}

// Scan feeds `text` to `scanner` in its blocks and tells the verdict and
// how many bytes it took before it had one.
struct Scanned {
  bool found;
  std::size_t read;
};
Scanned Scan(ContentScanner& scanner, std::string_view text) {
  scanner.Reset();
  if (!scanner.CanMatch()) return {false, 0};
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t n = std::min(scanner.FillCapacity(), text.size() - at);
    std::copy_n(text.data() + at, n, scanner.FillArea());
    at += n;
    switch (scanner.Consume(n)) {
      case ContentScanner::Verdict::kFound: return {true, at};
      case ContentScanner::Verdict::kNoHit: return {false, at};
      case ContentScanner::Verdict::kNeedMore: break;
    }
  }
  return {scanner.Finish() == ContentScanner::Verdict::kFound, at};
}

TEST(WordQueryTest, TheSyntaxGivesItsWordsAndAnswers) {
  using S = WordState;
  const struct {
    const char* text;
    std::vector<std::string> words;
    std::vector<bool> wanted;
    std::vector<S> states;  // one way the words may turn out
    Truth answer;
  } cases[] = {
      {"违约金 2024 -草稿", {"违约金", "2024", "草稿"}, {true, true, false},
       {S::kFound, S::kFound, S::kAbsent}, Truth::kTrue},
      {"违约金 2024 -草稿", {"违约金", "2024", "草稿"}, {true, true, false},
       {S::kFound, S::kFound, S::kUnknown}, Truth::kUnknown},
      {"违约金 2024 -草稿", {"违约金", "2024", "草稿"}, {true, true, false},
       {S::kUnknown, S::kUnknown, S::kFound}, Truth::kFalse},
      {"合同 (甲方|乙方)", {"合同", "甲方", "乙方"}, {true, true, true},
       {S::kFound, S::kUnknown, S::kFound}, Truth::kTrue},
      {"合同 甲方|乙方", {"合同", "甲方", "乙方"}, {true, true, true},
       {S::kFound, S::kAbsent, S::kAbsent}, Truth::kFalse},
      {"\"fn main\" | \"int main\"", {"fn main", "int main"}, {true, true},
       {S::kAbsent, S::kFound}, Truth::kTrue},
      {"2024-01　合同\t-(草稿|样本)", {"2024-01", "合同", "草稿", "样本"}, {true, true, false, false},
       {S::kFound, S::kFound, S::kAbsent, S::kUnknown}, Truth::kUnknown},
      {"a a -a", {"a"}, {true}, {S::kFound}, Truth::kFalse},
      {"--a", {"a"}, {true}, {S::kFound}, Truth::kTrue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WordQuery query;
    std::string error;
    ASSERT_TRUE(ParseWordQuery(c.text, &query, &error)) << error;
    EXPECT_EQ(query.words, c.words);
    EXPECT_EQ(query.wanted, c.wanted);
    EXPECT_EQ(query.Evaluate(c.states), c.answer);
  }
}

TEST(WordQueryTest, AMalformedQueryOrOneWithNoWordToFindIsRefused) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "the query is malformed at offset 0: the query has no word"},
      {"   ", "the query is malformed at offset 3: the query has no word"},
      {"合同 (甲方", "the query is malformed at offset 3: a \"(\" that is not closed"},
      {"合同)", "the query is malformed at offset 2: a \")\" that closes nothing"},
      {"合同 ()", "the query is malformed at offset 4: an empty group"},
      {"合同||乙方", "the query is malformed at offset 3: a word is missing before \"|\""},
      {"合同|", "the query is malformed at offset 3: a word is missing at the end"},
      {"合同 - 草稿", "the query is malformed at offset 4: a word is missing after \"-\""},
      {"\"合同", "the query is malformed at offset 0: a quote that is not closed"},
      {"合同 \"\"", "the query is malformed at offset 3: an empty phrase"},
      {"-草稿", "the query has no word to find (it holds for a file without any of its words)"},
      {"甲方|-乙方",
       "the query has no word to find (it holds for a file without any of its words)"},
      {"(-草稿) (-样本)",
       "the query has no word to find (it holds for a file without any of its words)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WordQuery query;
    std::string error;
    EXPECT_FALSE(ParseWordQuery(c.text, &query, &error));
    EXPECT_EQ(error, c.error);
    const auto matcher = CompileQuery(Words(c.text));
    EXPECT_FALSE(matcher->CanMatch());
    EXPECT_EQ(matcher->CompileError(), c.error);
  }
  // Deep nesting is refused, not a crash.
  WordQuery query;
  std::string error;
  EXPECT_FALSE(ParseWordQuery(std::string(10000, '(') + "a" + std::string(10000, ')'), &query,
                              &error));
  EXPECT_FALSE(ParseWordQuery(std::string(10000, '-') + "a", &query, &error));
  EXPECT_EQ(CompileQuery(Words("合同 (a", true))->CompileError(),
            "the query is malformed at offset 3: a \"(\" that is not closed");
  EXPECT_EQ(CompileQuery(Words("合同 a[", true))->CompileError(),
            "in the word \"a[\": the pattern does not compile at offset 2: missing terminating ] "
            "for character class");
}

TEST(WordsTest, FilesAgainstQueries) {
  const std::string filler = "一行文字 some text 业务\r\n";
  std::string long_file;
  while (long_file.size() < 300000) long_file += filler;
  const struct {
    const char* name;
    Query query;
    std::string text;
    bool found;
  } cases[] = {
      {"words on different lines", Words("违约金 2024"), "违约金 5%\n合同\n签于 2024 年", true},
      {"one word missing", Words("违约金 2024 甲方"), "违约金 5%\n签于 2024 年", false},
      {"a word split across a line end is no word", Words("违约金 2024"), "违约\n金 2024", false},
      {"NOT of a word that is there", Words("违约金 2024 -草稿"), "违约金 2024\n草稿\n", false},
      {"NOT of a word that is not", Words("违约金 2024 -草稿"), "违约金 2024\n定稿\n", true},
      {"NOT late in a long file", Words("业务 -草稿"), long_file + "草稿\n" + long_file, false},
      {"NOT absent in a long file", Words("业务 -草稿"), long_file + long_file, true},
      {"OR with phrases", Words("合同 (\"甲 方\"|\"乙 方\")"), "乙 方\n合同", true},
      {"OR with phrases, the spaces count", Words("合同 (\"甲 方\"|\"乙 方\")"), "乙方\n合同", false},
      {"after 0x1A nothing counts", Words("a b"), std::string("a\n\x1A" "b", 4), false},
      {"after 0x1A, NOT neither", Words("a -b"), std::string("a\n\x1A" "b", 4), true},
      {"patterns as words", Words("FP\\d{8} 合同\\s*[A-Z]-\\d+ -^草稿", true),
       "合同 A-17\n发票 FP20240117\n 草稿", true},
      {"a pattern word as NOT", Words("FP\\d{8} -^草稿", true), "FP20240117\n草稿 x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto matcher = CompileQuery(c.query);
    ASSERT_EQ(matcher->CompileError(), "");
    const auto scanner = MakeContentScanner(matcher, false);
    const Scanned scanned = Scan(*scanner, c.text);
    EXPECT_EQ(scanned.found, c.found);
  }
  // A file that can no longer satisfy the query stops being read: right
  // after the block that holds the NOT word.
  const auto matcher = CompileQuery(Words("业务 -草稿"));
  const std::string text = long_file + "草稿\n" + long_file;
  const auto scanner = MakeContentScanner(matcher, false);
  const Scanned scanned = Scan(*scanner, text);
  EXPECT_FALSE(scanned.found);
  EXPECT_LE(scanned.read, long_file.size() + 2 * platform::kBlockBytes);
  // All wanted words found, no NOT word: listed without reading on.
  const auto wanted = CompileQuery(Words("一行 业务"));
  const auto early = MakeContentScanner(wanted, false);
  EXPECT_LE(Scan(*early, text).read, platform::kBlockBytes);
}

// The lines shown are those that hold any wanted word (not a NOT word).
TEST(WordsTest, TheLinesShownHoldAWantedWord) {
  const auto matcher = CompileQuery(Words("违约金 2024|2025 -草稿"));
  const struct {
    const char* line;
    std::size_t hit;
  } lines[] = {
      {"违约金 5%", 0}, {"签于 2025 年", 7}, {"草稿", std::string_view::npos},
      {"草稿 2024", 7}, {"无关", std::string_view::npos},
  };
  EXPECT_TRUE(matcher->WholeLines());
  for (const auto& l : lines) EXPECT_EQ(matcher->FindInLine(l.line), l.hit) << l.line;
}

#if KW_TEST_DOCUMENTS
// A document's text is the whole of it: a word in its notes counts, and a
// NOT word there too.
TEST(WordsTest, AWordInAnotherPartOfADocumentCounts) {
  const std::string slide = "<a:p><a:r><a:t>合同 2024</a:t></a:r></a:p>";
  const std::string with_notes =
      testing::Pptx(slide, "<a:p><a:r><a:t>违约金</a:t></a:r></a:p>");
  const std::string with_draft = testing::Pptx(slide, "<a:p><a:r><a:t>草稿</a:t></a:r></a:p>");
  const auto both = CompileQuery(Words("合同 违约金"));
  const auto not_draft = CompileQuery(Words("合同 2024 -草稿"));
  EXPECT_TRUE(Scan(*MakeContentScanner(both, true), with_notes).found);
  EXPECT_FALSE(Scan(*MakeContentScanner(both, true), with_draft).found);
  EXPECT_TRUE(Scan(*MakeContentScanner(not_draft, true), with_notes).found);
  EXPECT_FALSE(Scan(*MakeContentScanner(not_draft, true), with_draft).found);
}
#endif

using testing::ListingWith;
using testing::PlainScanning;
using testing::SortedLines;

TEST(WordsTest, EveryEngineAndNumberOfJobsListsWhatThePlainModelLists) {
  testing::TempTree tree;
  std::vector<std::pair<std::string, std::string>> files;
  std::uint64_t state = 3;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  const char* pieces[] = {"违约金", "2024", "草稿", "甲方", "乙方", "合同", "\x1A", "\r\n",
                          "FP20240117", "违约", "金"};
  for (int i = 0; i < 60; ++i) {
    std::string text;
    const std::size_t size = i % 7 == 0 ? 70000 + next() % 90000 : next() % 4000;
    while (text.size() < size) {
      text += "filler line\n";
      if (next() % 30 == 0) text += pieces[next() % std::size(pieces)];
    }
    const std::string name = (i % 3 == 0 ? "a/" : i % 3 == 1 ? "b/c/" : "") + std::to_string(i);
    tree.File(name, text);
    files.emplace_back(tree.Path(name), text);
  }
  for (const Query& query : {Words("违约金 2024 -草稿"), Words("合同 (甲方|乙方)"),
                             Words("-草稿 违约金|2024"), Words("FP\\d{8} -^合同", true)}) {
    SCOPED_TRACE(query.keyword);
    const auto matcher = CompileQuery(query);
    ASSERT_EQ(matcher->CompileError(), "");
    const CompiledWords& words = *WordsOf(*matcher);
    std::vector<std::string> model;
    for (const auto& [path, text] : files) {
      std::vector<WordState> states(words.words.size(), WordState::kAbsent);
      for (const std::string& line : fuzz::ModelLines(text)) {
        for (std::size_t w = 0; w < words.words.size(); ++w) {
          if (words.words[w]->FindInLine(line) != std::string::npos) states[w] = WordState::kFound;
        }
      }
      if (words.query.Evaluate(states) == Truth::kTrue) model.push_back(path);
    }
    std::sort(model.begin(), model.end());
    PlainScanning plain(platform::NativeFileSystem());
    const std::string expected = ListingWith(plain, tree.Root(), matcher, 1);
    EXPECT_EQ(SortedLines(expected), model);
    EXPECT_FALSE(model.empty());
    for (const int jobs : {1, 2, 4}) {
      EXPECT_EQ(ListingWith(plain, tree.Root(), matcher, jobs), expected) << "plain, " << jobs;
      EXPECT_EQ(ListingWith(platform::NativeFileSystem(), tree.Root(), matcher, jobs), expected)
          << "native engine, " << jobs;
    }
  }
}

}  // namespace
}  // namespace kw
