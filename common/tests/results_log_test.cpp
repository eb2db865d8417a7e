#include "common/results_log.h"

#include <gtest/gtest.h>

#include "common/exceptions.h"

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
