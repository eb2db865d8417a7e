// A file and a folder the user may not read. The search runs as an
// unprivileged user: as root (as in CI) a child process drops to the user
// "nobody" (65534) before it searches, since root may read everything.
// Where that cannot be done (no right to change user, or the tree is out
// of that user's reach) the test is skipped and says why.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/hostile/child_with_deadline.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::kBoundedTime;
using testing::SearchInChild;
using testing::SearchOutcome;
using testing::TempTree;

constexpr uid_t kNobody = 65534;
constexpr int kCannotDropPrivileges = 1;
constexpr int kTreeOutOfReach = 2;
constexpr int kStillPrivileged = 3;

// Becomes an unprivileged user who can reach `root` but has no rights that
// override the permission bits. Returns 0 or one of the codes above.
int BecomeUnprivileged(const std::string& root) {
  if (geteuid() == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
      return kCannotDropPrivileges;
    }
  }
  if (access(root.c_str(), R_OK | X_OK) != 0) return kTreeOutOfReach;
  // The locked file must really be locked for us, or the test shows nothing.
  if (access((root + "/secret.txt").c_str(), R_OK) == 0) return kStillPrivileged;
  return 0;
}

std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(HostilePermissionsTest, UnreadableFileAndFolderArePassedOverInSilence) {
  TempTree tree;
  tree.File("readable.txt", "needle\n");
  tree.File("secret.txt", "needle\n");
  tree.File("locked/inside.txt", "needle\n");
  tree.File("listable-only/inside.txt", "needle\n");  // readable, not searchable
  tree.File("after/late.txt", "needle\n");
  tree.File("locked-start/inside.txt", "needle\n");
  // The files the unprivileged user may read, in folders it may enter.
  for (const char* path : {"", "/readable.txt", "/after", "/after/late.txt"}) {
    chmod((tree.Root() + path).c_str(), strchr(path, '.') ? 0644 : 0755);
  }
  ASSERT_EQ(chmod(tree.Path("secret.txt").c_str(), 0), 0);
  ASSERT_EQ(chmod(tree.Path("locked").c_str(), 0), 0);
  ASSERT_EQ(chmod(tree.Path("listable-only").c_str(), 0744), 0);
  ASSERT_EQ(chmod(tree.Path("locked-start").c_str(), 0), 0);

  const auto prepare = [&] { return BecomeUnprivileged(tree.Root()); };
  const SearchOutcome outcome =
      SearchInChild(tree.Root(), "needle", "*", kBoundedTime, prepare, /*jobs=*/4);
  if (outcome.error == "prepare: " + std::to_string(kCannotDropPrivileges)) {
    GTEST_SKIP() << "running as root without the right to become user 65534";
  }
  if (outcome.error == "prepare: " + std::to_string(kTreeOutOfReach)) {
    GTEST_SKIP() << "user 65534 cannot reach the temporary folder " << tree.Root();
  }
  ASSERT_NE(outcome.error, "prepare: " + std::to_string(kStillPrivileged))
      << "the unprivileged user still reads a file with mode 000";
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.error, "");
  EXPECT_EQ(Sorted(outcome.paths), Sorted({tree.Path("readable.txt"), tree.Path("after/late.txt")}));

  // A start folder the user may not list gives nothing and no error.
  const SearchOutcome locked =
      SearchInChild(tree.Path("locked-start"), "needle", "*", kBoundedTime, prepare);
  ASSERT_TRUE(locked.finished);
  EXPECT_EQ(locked.error, "");
  EXPECT_TRUE(locked.paths.empty());
}

}  // namespace
}  // namespace kw
