#include "search/walk/io_error.h"

#include <gtest/gtest.h>

#include "common/exceptions.h"

namespace kw {
namespace {

TEST(IoErrorMessageTest, Table) {
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "Access denied"},
      {6, "Invalid file handle"},
      {15, "Invalid drive specified"},
      {101, "Disk Full"},
      {33, "Unknown Run-Time error : 033"},
      {7, "Unknown Run-Time error : 007"},
      {162, "Unknown Run-Time error : 162"},
      {1234, "Unknown Run-Time error : 1234"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IoErrorMessage(static_cast<IoError>(c.code)), c.message);
  }
}

TEST(IoErrorMessageTest, RaiseCarriesCodeAndMessage) {
  try {
    RaiseInOutError(IoError::kLockViolation, "/data/a.txt", "Resource temporarily unavailable");
    FAIL() << "no exception";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode(), IoError::kLockViolation);
    EXPECT_EQ(error.Message(), "Unknown Run-Time error : 033");
    EXPECT_EQ(error.Path(), "/data/a.txt");
    EXPECT_EQ(error.Reason(), "Resource temporarily unavailable");
  }
}

// Code 1 is the run-time error "out of memory", reported as such.
TEST(IoErrorMessageTest, CodeOneIsOutOfMemory) {
  try {
    RaiseInOutError(IoError::kOutOfMemory);
    FAIL() << "no exception";
  } catch (const EOutOfMemory& error) {
    EXPECT_EQ(error.Message(), "Out of memory");
  }
}

}  // namespace
}  // namespace kw
