// The folding search in documents: the rows of a small table, each as a
// Word paragraph, decided in the document's text (a whole word at the end
// of the last paragraph too), and the matching lines show the paragraph.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "search/content/content_scanner.h"
#include "search/lines/matching_lines.h"
#include "search/query/matcher.h"
#include "search/tests/document_zip.h"
#include "search/tests/shown_lines.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using Verdict = ContentScanner::Verdict;

struct Row {
  const char* keyword;
  const char* paragraph;
  bool ignore_case, fold_width, fold_chinese, whole_words;
  bool found;
};

const Row kRows[] = {
    {"error", "An ERROR here", true, false, false, false, true},
    {"error", "An ERROR here", false, false, false, false, false},
    {"ABC123", "编号ＡＢＣ１２３", false, true, false, false, true},
    {"电子发票", "電子發票", false, false, true, false, true},
    {"台", "颱風", false, false, true, false, true},
    {"cat", "concat", false, false, false, true, false},
    {"cat", "the cat", false, false, false, true, true},  // the document's last word
    {"cat", "cat_x", false, false, false, true, false},
    {"合同", "签合同书", false, false, false, true, true},
    {"Cat", "電子發票 ｃａｔ", true, true, true, true, true},
};

bool Holds(ContentScanner& scanner, const std::string& bytes) {
  scanner.Reset();
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t count = std::min(scanner.FillCapacity(), bytes.size() - at);
    std::memcpy(scanner.FillArea(), bytes.data() + at, count);
    at += count;
    switch (scanner.Consume(count)) {
      case Verdict::kFound:
        return true;
      case Verdict::kNoHit:
        return false;
      case Verdict::kNeedMore:
        break;
    }
  }
  return scanner.Finish() == Verdict::kFound;
}

TEST(FoldingDocumentsTest, ADocumentsTextFoldsAsAFilesDoes) {
  testing::TempTree tree;
  int file = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.keyword) + " in \"" + row.paragraph + "\"");
    Query query;
    query.keyword = row.keyword;
    query.ignore_case = row.ignore_case;
    query.fold_width = row.fold_width;
    query.fold_chinese = row.fold_chinese;
    query.whole_words = row.whole_words;
    const auto matcher = CompileQuery(query);
    const std::string docx = testing::Docx(std::string("<w:p><w:r><w:t>") + row.paragraph +
                                           "</w:t></w:r></w:p>");
    EXPECT_EQ(Holds(*MakeContentScanner(matcher, true), docx), row.found);
    const std::string name = "d" + std::to_string(file++) + ".docx";
    tree.File(name, docx);
    testing::ShownLines shown;
    MakeMatchingLineReader(matcher, true, {})->Read(platform::NativeFileSystem(), tree.Path(name),
                                                   nullptr, shown);
    EXPECT_EQ(shown.lines.size(), row.found ? 1u : 0u);
  }
}

}  // namespace
}  // namespace kw
