/*
 * Checks the error mapper on the running system: a table of codes goes through IoErrorCode, and
 * SystemErrorText is tried with codes that have a system text and with one that has none.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace kw::platform {
namespace {

struct ErrorCase {
  int system_error;
  int io_error;
};

TEST(Win32ErrorMap, MapsSystemCodesToIoCodes) {
  // The rows stand on both sides of the shifted range: 18 stays 18, 19 (ERROR_WRITE_PROTECT) gives
  // 19 + 131 = 150, 31 (ERROR_GEN_FAILURE) gives 162, and 32 is past the range and gives 5.
  const ErrorCase cases[] = {
      {ERROR_FILE_NOT_FOUND, 2},        {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},   {ERROR_ACCESS_DENIED, 5},
      {ERROR_INVALID_HANDLE, 6},        {ERROR_NOT_ENOUGH_MEMORY, 8},
      {ERROR_INVALID_DRIVE, 15},        {18, 18},
      {ERROR_WRITE_PROTECT, 150},       {20, 151},
      {ERROR_CRC, 154},                 {ERROR_READ_FAULT, 161},
      {ERROR_GEN_FAILURE, 162},         {ERROR_SHARING_VIOLATION, 5},
      {ERROR_LOCK_VIOLATION, 33},       {ERROR_HANDLE_EOF, 38},
      {ERROR_HANDLE_DISK_FULL, 39},     {ERROR_DISK_FULL, 101},
      {ERROR_DIR_NOT_EMPTY, 5},         {ERROR_ALREADY_EXISTS, 5},
      {ERROR_FILENAME_EXCED_RANGE, 3},  {ERROR_NETNAME_DELETED, 64},
      {ERROR_NO_SYSTEM_RESOURCES, 1450},
  };
  for (const ErrorCase& row : cases) {
    SCOPED_TRACE(row.system_error);
    EXPECT_EQ(IoErrorNumber(IoErrorCode(row.system_error)), row.io_error);
  }
}

TEST(Win32ErrorMap, SystemTextHasNoLineEndAtItsEnd) {
  for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
    SCOPED_TRACE(code);
    const std::string text = SystemErrorText(code);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
  }
}

TEST(Win32ErrorMap, CodeWithoutSystemTextGivesEmptyText) {
  // FormatMessageW reports length 0 for a code it has no text for, which comes back as an empty
  // string.
  EXPECT_EQ(SystemErrorText(0x1FFFFFFF), "");
}

}  // namespace
}  // namespace kw::platform
