/*
 * Checks that replacing a file's contents either takes effect whole or leaves the old file as it
 * was, with no extra name left in the folder. Each case goes through Replace, which turns the
 * error and the step it came from into one string that the tests compare. The tests then read the
 * disk back: contents, permission bits, links and the folder's list of names. The cases that need
 * a file size limit or fewer privileges run through helpers that hand the outcome string back to
 * the test.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_tree.h"

namespace kw::platform {
namespace {

using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

// kOld is 40 bytes and kNew is 5, so writing over the old file without cutting it short would
// leave 35 old bytes behind and fail the comparison.
constexpr char kOld[] = "old contents, longer than the new ones\r\n";
constexpr char kNew[] = "new\r\n";

// Lists one level only. The directory iterator leaves out "." and ".." but gives hidden names, so
// a temporary file left behind shows up under whatever name it has.
std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// stat follows links, so this is the mode of the target. The mask 07777 drops the file type and
// keeps the permission bits with set-user-ID, set-group-ID and sticky.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// umask can only be read by setting it, so the old value is put back at once. In between the whole
// process has a mask of 0, so no other thread may create files meanwhile.
mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Replace runs ReplaceFileContents and describes the outcome as
// "ok" or "<step> <strerror>".
std::string Replace(const std::string& path, std::string_view contents) {
  // Starts as kCreate, so a failure that left the step unset would be described as a "create"
  // failure.
  ReplaceStep step = ReplaceStep::kCreate;
  const int error = NativeFileSystem().ReplaceFileContents(path, contents, &step);
  if (error == 0) return "ok";
  return std::string(step == ReplaceStep::kCreate ? "create " : "write ") + std::strerror(error);
}

// Builds the same text as Replace does for a failure at the create step. Taking the words from
// strerror keeps the expectations independent of the C library's wording.
std::string CreateFailure(int error) { return std::string("create ") + std::strerror(error); }

TEST(ReplaceFileContentsTest, MakesANewFileLikeAnyNewFile) {
  TempTree tree;
  EXPECT_EQ(Replace(tree.Path("zj.ini"), kNew), "ok");
  EXPECT_EQ(ReadWholeFile(tree.Path("zj.ini")), kNew);
  // With a umask of 022, for example, this expects 0644. A temporary file's tighter mode must not
  // carry over to the result.
  EXPECT_EQ(ModeOf(tree.Path("zj.ini")), 0666 & ~CurrentUmask());
  EXPECT_EQ(FolderEntries(tree.Root()), std::set<std::string>{"zj.ini"});
}

TEST(ReplaceFileContentsTest, ReplacesAnExistingFileWholeAndKeepsItsPermissions) {
  TempTree tree;
  tree.File("zj.ini", kOld);
  // Under a umask of 022 a new file would get 0644, so 0640 afterwards shows that the mode came
  // from the old file.
  ASSERT_EQ(chmod(tree.Path("zj.ini").c_str(), 0640), 0);
  EXPECT_EQ(Replace(tree.Path("zj.ini"), kNew), "ok");
  EXPECT_EQ(ReadWholeFile(tree.Path("zj.ini")), kNew);
  EXPECT_EQ(ModeOf(tree.Path("zj.ini")), 0640u);
  // Empty contents leave an existing file of length 0; they do not remove it.
  EXPECT_EQ(Replace(tree.Path("zj.ini"), ""), "ok");
  EXPECT_EQ(ReadWholeFile(tree.Path("zj.ini")), "");
  EXPECT_EQ(FolderEntries(tree.Root()), std::set<std::string>{"zj.ini"});
}

// The name has no "/", so there is no folder part to take from it. `in_here` must outlive the
// call, because the name resolves against the current folder.
TEST(ReplaceFileContentsTest, ARelativeNameResolvesInTheCurrentFolder) {
  TempTree tree;
  tree.Folder("here");
  kw::testing::CurrentFolderScope in_here(tree.Path("here"));
  EXPECT_EQ(Replace("zj.ini", kNew), "ok");
  EXPECT_EQ(ReadWholeFile(tree.Path("here/zj.ini")), kNew);
  EXPECT_EQ(FolderEntries(tree.Path("here")), std::set<std::string>{"zj.ini"});
}

// `chain.ini` leads to `link.ini` and on to `real/settings.txt`. Replacing the name that was
// passed, rather than the final target, would turn a link into a regular file and leave the real
// one old.
TEST(ReplaceFileContentsTest, WritesThroughLinks) {
  TempTree tree;
  tree.File("real/settings.txt", kOld);
  tree.Link("link.ini", "real/settings.txt");
  tree.Link("chain.ini", "link.ini");
  tree.Link("dangling.ini", "real/created.txt");

  EXPECT_EQ(Replace(tree.Path("chain.ini"), kNew), "ok");
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("chain.ini")));
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("link.ini")));
  EXPECT_EQ(ReadWholeFile(tree.Path("real/settings.txt")), kNew);

  // A dangling link names the file to create, as opening it would.
  EXPECT_EQ(Replace(tree.Path("dangling.ini"), kNew), "ok");
  EXPECT_TRUE(std::filesystem::is_symlink(tree.Path("dangling.ini")));
  EXPECT_EQ(ReadWholeFile(tree.Path("real/created.txt")), kNew);
  EXPECT_EQ(FolderEntries(tree.Path("real")),
            (std::set<std::string>{"settings.txt", "created.txt"}));
}

TEST(ReplaceFileContentsTest, RefusesWhatCannotBeCreatedAndLeavesItAlone) {
  TempTree tree;
  tree.File("folder.ini/inside.txt", "x");
  tree.Link("loop.ini", "loop.ini");
  tree.File("file", "x");
  ASSERT_EQ(mkfifo(tree.Path("fifo.ini").c_str(), 0600), 0);
  // ENXIO is what a non-blocking open for writing reports on a FIFO that has no reader. Renaming a
  // new file over the FIFO would succeed, so the kind of the target has to be checked before that.
  const struct {
    const char* name;
    std::string path;
    std::string outcome;
  } cases[] = {
      {"a folder", tree.Path("folder.ini"), CreateFailure(EISDIR)},
      {"a FIFO is not replaced", tree.Path("fifo.ini"), CreateFailure(ENXIO)},
      {"a link to itself", tree.Path("loop.ini"), CreateFailure(ELOOP)},
      {"a missing folder", tree.Path("missing/zj.ini"), CreateFailure(ENOENT)},
      {"under a file", tree.Path("file/zj.ini"), CreateFailure(ENOTDIR)},
  };
  // Taken after the whole tree is built, so any name added or lost by a refused replacement shows
  // as a difference.
  const std::set<std::string> before = FolderEntries(tree.Root());
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Replace(row.path, kNew), row.outcome);
  }
  EXPECT_EQ(FolderEntries(tree.Root()), before);
  EXPECT_EQ(ReadWholeFile(tree.Path("folder.ini/inside.txt")), "x");
  EXPECT_TRUE(std::filesystem::is_fifo(tree.Path("fifo.ini")));
}

// A real write failure part way: the file size limit lets the first bytes
// through, then write() fails with EFBIG.
TEST(ReplaceFileContentsTest, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
  TempTree tree;
  tree.File("zj.ini", kOld);
  const std::string path = tree.Path("zj.ini");
  // The size limit and the ignored signal belong to the process, so they are set in a child and do
  // not reach the other tests.
  const std::string outcome = kw::testing::RunInChildProcess([&] {
    // By default SIGXFSZ ends the process. Once it is ignored, write() returns EFBIG instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are 8 bytes: of the 100 bytes to write, 8 can be stored
    // before the failure.
    const rlimit limit{8, 8};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    return Replace(path, std::string(100, 'n'));
  });
  EXPECT_EQ(outcome, std::string("write ") + std::strerror(EFBIG));
  EXPECT_EQ(ReadWholeFile(path), kOld);
  EXPECT_EQ(FolderEntries(tree.Root()), std::set<std::string>{"zj.ini"});
}

// Root passes every permission check, so these run without privileges.
TEST(ReplaceFileContentsTest, PermissionsRefuseAsCreatingWould) {
  TempTree tree;
  // The user that the cases run as must be able to pass through the root folder; otherwise EACCES
  // would come from there and not from the permissions under test.
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  tree.File("open/read-only.ini", kOld);
  tree.File("closed/writable.ini", kOld);
  ASSERT_EQ(chmod(tree.Path("open").c_str(), 0777), 0);
  ASSERT_EQ(chmod(tree.Path("open/read-only.ini").c_str(), 0444), 0);
  ASSERT_EQ(chmod(tree.Path("closed/writable.ini").c_str(), 0666), 0);
  // The folder is closed last, since no file can be created in it without privileges afterwards.
  ASSERT_EQ(chmod(tree.Path("closed").c_str(), 0555), 0);
  // Replacing needs both a writable file and a folder that takes new names. The open folder would
  // allow a rename over the read-only file, yet that is refused; the writable file is refused
  // because its folder is closed.
  const struct {
    const char* name;
    std::string path;
    std::string outcome;
  } cases[] = {
      {"read-only file", tree.Path("open/read-only.ini"), CreateFailure(EACCES)},
      {"new file in a closed folder", tree.Path("closed/new.ini"), CreateFailure(EACCES)},
      {"writable file in a closed folder", tree.Path("closed/writable.ini"), CreateFailure(EACCES)},
      {"new file in an open folder", tree.Path("open/new.ini"), "ok"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::optional<std::string> outcome =
        kw::testing::RunWithoutPrivileges([&] { return Replace(row.path, kNew); });
    // An empty result means the call was not run at all, so the test is skipped rather than
    // counted as passed.
    if (!outcome) GTEST_SKIP() << "running as root without a user \"nobody\" to drop to";
    EXPECT_EQ(*outcome, row.outcome);
  }
  EXPECT_EQ(ReadWholeFile(tree.Path("open/read-only.ini")), kOld);
  EXPECT_EQ(ReadWholeFile(tree.Path("closed/writable.ini")), kOld);
  EXPECT_EQ(ReadWholeFile(tree.Path("open/new.ini")), kNew);
  EXPECT_EQ(FolderEntries(tree.Path("open")), (std::set<std::string>{"read-only.ini", "new.ini"}));
  EXPECT_EQ(FolderEntries(tree.Path("closed")), std::set<std::string>{"writable.ini"});
}

}  // namespace
}  // namespace kw::platform
