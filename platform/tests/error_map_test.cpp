#include <gtest/gtest.h>

#include <cerrno>

#include "platform/file_system.h"

namespace kw::platform {
namespace {

TEST(IoErrorCodeTest, ErrnoTable) {
  const struct {
    int system_error;
    int io_code;
  } cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4},
      {EACCES, 5}, {EPERM, 5},   {EISDIR, 5},       {EBADF, 6},  {ENXIO, 15},
      {EAGAIN, 33}, {ENOSPC, 101}, {EDQUOT, 101},   {EIO, 162},  {EOVERFLOW, 162},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system_error);
    EXPECT_EQ(IoErrorNumber(IoErrorCode(c.system_error)), c.io_code);
  }
}

TEST(IoErrorCodeTest, PlainIoFailureIsNeverAccessDenied) {
  EXPECT_EQ(IoErrorCode(EIO), IoError::kGeneralFailure);  // errno 5 is not code 5
}

TEST(SystemErrorTextTest, IsTheSystemsTextWithoutLineEnd) {
  const std::string text = SystemErrorText(EACCES);
  EXPECT_EQ(text, "Permission denied");
}

}  // namespace
}  // namespace kw::platform
