#include "common/results_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/text_lines.h"

namespace kw {
namespace {

TEST(LineListTest, EmptyLogHasNoLines) {
  LineList log("Memo1");
  log.SetText("");
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(log.Text(), "");
}

TEST(LineListTest, AppendEndsTheTextInCrLf) {
  LineList log;
  log.Append("first");
  log.Append("");
  log.Append("third");
  EXPECT_EQ(log.Text(), "first\r\n\r\nthird\r\n");
  EXPECT_EQ(log.Count(), 3);
  EXPECT_EQ(log.Line(1), "");
  EXPECT_EQ(log.Line(2), "third");
}

TEST(LineListTest, AppendAfterATextWithoutLineEndAddsOne) {
  LineList log;
  log.SetText("welcome");
  log.Append("next");
  EXPECT_EQ(log.Text(), "welcome\r\nnext\r\n");
  EXPECT_EQ(log.Count(), 2);
}

TEST(LineListTest, SetTextKeepsTheTextExactly) {
  LineList log;
  log.SetText("one line");
  EXPECT_EQ(log.Text(), "one line");
  EXPECT_EQ(log.Count(), 1);
  EXPECT_EQ(log.Line(0), "one line");
}

TEST(LineListTest, MissingLineRaisesWithItsIndex) {
  LineList log;
  log.SetText("a\r\nb\r\n");
  for (int index : {2, 3, -1}) {
    SCOPED_TRACE(index);
    try {
      log.Line(index);
      FAIL() << "no exception";
    } catch (const EStringListError& error) {
      EXPECT_EQ(error.Message(), "List index exceeds bounds (" + std::to_string(index) + ")");
    }
  }
}

// Reading every line in turn walks the text a fixed number of times, not
// once per line: 40,000 lines cost a small multiple of the text's size,
// where a count or a line read from the front each time costs thousands.
TEST(LineListTest, ReadingEveryLineInTurnWalksTheTextOnce) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "line " + std::to_string(i) + (i % 2 ? "\n" : "\r\n");
  const LineList log(text);
  LineScanTally tally;
  int read = 0;
  for (int i = 0; i < log.Count(); ++i) {
    if (log.Line(i) != "line " + std::to_string(i)) {
      ADD_FAILURE() << "line " << i;
    }
    ++read;
  }
  EXPECT_EQ(read, 40000);
  EXPECT_LE(tally.Bytes(), 3 * text.size());
}

// The list remembers where it read last; every change of its text must
// leave what it reads the same as a fresh split of the whole text.
TEST(LineListTest, ReadsAfterEveryChangeMatchASplitOfTheWholeText) {
  struct Step {
    const char* set;     // nullptr: append instead
    const char* append;
  };
  const Step steps[] = {
      {"a\r\nb\rc", nullptr}, {nullptr, "d"},          {nullptr, ""},
      {"x\r", nullptr},       {nullptr, "y"},          {"", nullptr},
      {nullptr, "first"},     {"one\n\rtwo\n", nullptr}, {nullptr, "three"},
      {"p\r\r\nq", nullptr},   {nullptr, "two\nlines"}, {nullptr, "last"},
  };
  LineList log;
  for (const Step& step : steps) {
    if (step.set != nullptr) {
      log.SetText(step.set);
    } else {
      log.Append(step.append);
    }
    SCOPED_TRACE(log.Text());
    const std::vector<std::string> expected = SplitLines(log.Text());
    // Read from the back, then the front, then one in the middle again:
    // each order starts from wherever the last read ended.
    ASSERT_EQ(log.Count(), static_cast<int>(expected.size()));
    for (int i = log.Count() - 1; i >= 0; --i) EXPECT_EQ(log.Line(i), expected[i]) << i;
    for (int i = 0; i < log.Count(); ++i) EXPECT_EQ(log.Line(i), expected[i]) << i;
    if (!expected.empty()) {
      EXPECT_EQ(log.Line(log.Count() / 2), expected[expected.size() / 2]);
    }
    EXPECT_THROW(log.Line(log.Count()), EStringListError);
  }
}

TEST(ExceptionsTest, ClassTreeAsCallersCatchIt) {
  EXPECT_THROW(throw EWriteError("Stream write error"), EFilerError);
  EXPECT_THROW(throw EWriteError("Stream write error"), EStreamError);
  EXPECT_THROW(throw EFOpenError("x"), EStreamError);
  EXPECT_THROW(throw EFCreateError("x"), EStreamError);
  EXPECT_THROW(throw EStringListError("x"), Exception);
  const EInOutError error("Access denied", IoError::kAccessDenied, "/a/b.txt", "Permission denied");
  EXPECT_EQ(error.ErrorCode(), IoError::kAccessDenied);
  EXPECT_EQ(error.Path(), "/a/b.txt");
  EXPECT_EQ(error.Reason(), "Permission denied");
  EXPECT_STREQ(error.what(), "Access denied");
}

}  // namespace
}  // namespace kw
