// The export's failures that only POSIX sets up for real: a folder that
// may not be written, seen by an unprivileged user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "app/window/result_export.h"
#include "common/exceptions.h"
#include "common/results_log.h"
#include "platform/file_system.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

TEST(ResultExportPosixTest, AReadOnlyFolderGetsNothing) {
  testing::TempTree tree;
  tree.Folder("closed");
  // The other user must be able to pass through the root; otherwise the refusal could come from
  // there and not from the 0555 folder, which lacks write permission.
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree.Path("closed").c_str(), 0555), 0);
  LineList log;
  log.Append("/d/a.txt");
  // The two endings choose the text and the CSV form, so both are tried.
  for (const char* name : {"closed/results.txt", "closed/results.csv"}) {
    SCOPED_TRACE(name);
    const std::string path = tree.Path(name);
    // The outcome comes back as a string, with the exception caught inside the call; no value
    // means there was no user to drop to.
    const std::optional<std::string> outcome = testing::RunWithoutPrivileges([&] {
      try {
        ExportResults(platform::NativeFileSystem(), log, ShownLines(), path);
        return std::string("written");
      } catch (const EFCreateError&) {
        return std::string("refused");
      }
    });
    if (!outcome) GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
    EXPECT_EQ(*outcome, "refused");
  }
  // Any entry fails this, including a partial file left under another name.
  EXPECT_TRUE(std::filesystem::is_empty(tree.Path("closed")));
}

}  // namespace
}  // namespace kw
