// The settings file's tests that only POSIX can set up: a write that fails
// part way through a file size limit, and refusals by file permissions,
// seen by an unprivileged user. On Windows, the read-only attribute and a
// file held open are tested in platform/win32/tests/windows_settings_test.cpp.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "settings/settings_file.h"
#include "settings/tests/settings_file_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using namespace std::string_view_literals;
using settings_testing::FolderEntries;
using settings_testing::kDesignFolder;
using settings_testing::kDesignKeyword;
using settings_testing::kDesignLog;
using settings_testing::kDesignMask;
using settings_testing::kOldFile;
using settings_testing::Lines;
using settings_testing::SettingsFileTest;
using testing::CurrentFolderScope;
using testing::FaultyFileSystem;
using testing::ReadWholeFile;
using testing::TempTree;

std::string CreateErrorText(int system_error) {
  return "Unable to create file \"zj.ini\": " + std::string(std::strerror(system_error));
}

// A write that fails part way, for real: the file size limit lets the first
// bytes through and then makes write() fail with EFBIG.
TEST_F(SettingsFileTest, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
  tree_.File("zj.ini", kOldFile);
  const std::string seen = testing::RunInChildProcess([this] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{10, 10};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    SetBoxes({"/a/folder/longer/than/ten/bytes", "keyword", "*"});
    try {
      Save();
      return std::string("saved");
    } catch (const EWriteError& error) {
      return error.Message() + "|" + log_.Text();
    }
  });
  EXPECT_EQ(seen, "Stream write error|/a/folder/longer/than/ten/bytes\r\nkeyword\r\n*\r\n");
  EXPECT_EQ(ReadWholeFile("zj.ini"), kOldFile);
  EXPECT_EQ(FolderEntries("."), std::vector<std::string>{"zj.ini"});
}

// Root passes every permission check, so these run as an unprivileged user.
class SettingsPermissionTest : public SettingsFileTest {
 protected:
  // Save in a child without privileges; returns the error message or "saved",
  // and what the log held afterwards.
  std::string SaveWithoutPrivileges() {
    const std::optional<std::string> seen = testing::RunWithoutPrivileges([this] {
      try {
        Save();
        return "saved|" + log_.Text();
      } catch (const EFCreateError& error) {
        return error.Message() + "|" + log_.Text();
      }
    });
    if (!seen) return "skip";
    return *seen;
  }

  void SetUp() override {
    SettingsFileTest::SetUp();
    // The child works in the tree's root, which it must be able to enter.
    chmod(tree_.Root().c_str(), 0755);
    SetBoxes({"new folder", "new keyword", "new mask"});
  }

  // GiveRootToTheUnprivilegedUser makes the tree's root the folder of the
  // user the child runs as (as root, "nobody"), a folder of the user's own.
  void GiveRootToTheUnprivilegedUser() {
    const passwd* const nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (nobody != nullptr) chown(tree_.Root().c_str(), nobody->pw_uid, static_cast<gid_t>(-1));
  }

  static constexpr char kNewLog[] = "new folder\r\nnew keyword\r\nnew mask\r\n";
};

TEST_F(SettingsPermissionTest, AReadOnlyFileIsRefusedUntilItIsWritableAgain) {
  tree_.File("zj.ini", kOldFile);
  GiveRootToTheUnprivilegedUser();
  chmod("zj.ini", 0444);
  const std::string refused = SaveWithoutPrivileges();
  if (refused == "skip") GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
  EXPECT_EQ(refused, CreateErrorText(EACCES) + "|" + kNewLog);
  EXPECT_EQ(ReadWholeFile("zj.ini"), kOldFile);
  EXPECT_EQ(FolderEntries("."), std::vector<std::string>{"zj.ini"});

  chmod("zj.ini", 0666);
  EXPECT_EQ(SaveWithoutPrivileges(), std::string("saved|") + kNewLog);
  EXPECT_EQ(ReadWholeFile("zj.ini"), kNewLog);
}

TEST_F(SettingsPermissionTest, AFolderWithoutWriteAccessIsRefused) {
  struct Case {
    const char* name;
    bool file_exists;
  };
  // An existing, writable file is refused too: it could only be overwritten
  // in place, and a failed overwrite would lose it.
  const Case cases[] = {{"no file yet", false}, {"writable file", true}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    chmod(tree_.Root().c_str(), 0755);
    std::filesystem::remove("zj.ini");
    if (row.file_exists) {
      tree_.File("zj.ini", kOldFile);
      chmod("zj.ini", 0666);
    }
    chmod(tree_.Root().c_str(), 0555);
    const std::string refused = SaveWithoutPrivileges();
    if (refused == "skip") GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
    EXPECT_EQ(refused, CreateErrorText(EACCES) + "|" + kNewLog);
    EXPECT_EQ(ReadWholeFile("zj.ini"), row.file_exists ? kOldFile : "");
    EXPECT_EQ(FolderEntries(".").size(), row.file_exists ? 1u : 0u);
  }
}

}  // namespace
}  // namespace kw
