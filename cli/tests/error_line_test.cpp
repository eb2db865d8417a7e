#include "cli/error_line.h"

#include <gtest/gtest.h>

namespace kw::cli {
namespace {

TEST(FileErrorLineTest, NamesTheFileTheMessageAndTheReason) {
  const struct {
    const char* name;
    EInOutError error;
    std::string line;
  } cases[] = {
      {"a failed read",
       EInOutError("Unknown Run-Time error : 162", IoError::kGeneralFailure, "/data/a.txt",
                   "Input/output error"),
       "kwsearch-cli: /data/a.txt: Unknown Run-Time error : 162 (Input/output error)"},
      {"no reason from the system",
       EInOutError("Access denied", IoError::kAccessDenied, "/data/b.txt"),
       "kwsearch-cli: /data/b.txt: Access denied"},
      {"no file", EInOutError("Disk Full", IoError::kDiskFull), "Disk Full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileErrorLine("kwsearch-cli", c.error), c.line);
  }
}

}  // namespace
}  // namespace kw::cli
