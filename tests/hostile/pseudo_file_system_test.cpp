// Pseudo file systems on the real machine: /proc and /sys are told apart
// from stored files, a walk from stored files does not enter them (a
// search of "/" completes), and a walk that starts inside one still lists.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "platform/linux/pseudo_file_systems.h"
#include "search/search.h"
#include "search/walk/folder_walk.h"
#include "tests/hostile/child_with_deadline.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/temp_tree.h"
#include "tests/support/whole_reading.h"

namespace kw {
namespace {

using platform::kAttributeDirectory;
using platform::kAttributeSystem;
using testing::kBoundedTime;
using testing::SearchInChild;
using testing::SearchOutcome;
using testing::TempTree;

bool IsMountedAs(const std::string& mount_point, const std::string& type) {
  std::ifstream table("/proc/self/mounts");
  std::string device, point, kind, rest;
  while (table >> device >> point >> kind && std::getline(table, rest)) {
    if (point == mount_point && kind == type) return true;
  }
  return false;
}

// PseudoOrNot is 1 when `path` lies on a pseudo file system, 0 when not,
// -1 when it cannot be opened.
int PseudoOrNot(const std::string& path) {
  const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  fstat(fd, &info);
  const bool pseudo = platform::IsPseudoFileSystem(fd, info.st_dev);
  close(fd);
  return pseudo ? 1 : 0;
}

// ListAll is the subfolder pass of `base`: name -> attribute word.
std::map<std::string, std::uint32_t> ListAll(const std::string& base) {
  return testing::AsMap(testing::ReadWhole(platform::NativeFileSystem(), base, "*").subfolder_pass);
}

TEST(PseudoFileSystemTest, ProcAndSysArePseudoStoredFilesAreNot) {
  TempTree tree;
  struct Row {
    std::string path;
    int pseudo;
  };
  std::vector<Row> rows = {{"/proc", 1}, {"/proc/self", 1}, {"/sys", 1}, {tree.Root(), 0},
                           {"/usr", 0}};
  if (IsMountedAs("/dev", "devtmpfs")) rows.push_back({"/dev", 1});
  if (IsMountedAs("/dev/shm", "tmpfs")) rows.push_back({"/dev/shm", 0});
  if (IsMountedAs("/sys/fs/cgroup", "cgroup2")) rows.push_back({"/sys/fs/cgroup", 1});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(PseudoOrNot(row.path), row.pseudo);
  }
}

TEST(PseudoFileSystemTest, AFolderLeadingIntoOneIsASystemFolderOnlyFromStoredFiles) {
  TempTree tree;
  tree.Folder("plain");
  tree.Link("proc", "/proc");
  tree.Link("sys", "/sys");
  tree.Link("self", "/proc/self");
  const auto stored = ListAll(tree.Root() + "/");
  EXPECT_EQ(stored.at("plain"), kAttributeDirectory);
  EXPECT_EQ(stored.at("proc"), kAttributeDirectory | kAttributeSystem);
  EXPECT_EQ(stored.at("sys"), kAttributeDirectory | kAttributeSystem);
  EXPECT_EQ(stored.at("self"), kAttributeDirectory | kAttributeSystem);

  // Inside /proc, its own folders are plain folders: a walk that starts
  // there enters them.
  const auto inside = ListAll("/proc/self/");
  ASSERT_TRUE(inside.count("fd"));
  EXPECT_EQ(inside.at("fd"), kAttributeDirectory);
  EXPECT_EQ(inside.at("task"), kAttributeDirectory);
}

TEST(PseudoFileSystemTest, ATreeWithLinksIntoProcAndSysIsSearchedWithoutEnteringThem) {
  TempTree tree;
  tree.File("a.txt", "needle\n");
  tree.File("sub/b.txt", "needle\n");
  tree.Link("proc", "/proc");
  tree.Link("sys", "/sys");
  tree.Link("sub/self", "/proc/self");
  const SearchOutcome outcome = SearchInChild(tree.Root(), "needle", "*", kBoundedTime);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.error, "");
  std::set<std::string> listed(outcome.paths.begin(), outcome.paths.end());
  EXPECT_EQ(listed, (std::set<std::string>{tree.Path("a.txt"), tree.Path("sub/b.txt")}));
}

// EnterPrivateMountNamespace gives the calling child a mount namespace of
// its own, whose mounts go away with it: 0, or 77 or 78 where the system
// refuses (the tests then skip).
int EnterPrivateMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0) return 77;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 78;
  return 0;
}

// MountRefused tells a search whose preparation found no private mount
// namespace, or could not mount in it (see EnterPrivateMountNamespace).
bool MountRefused(const SearchOutcome& outcome) {
  return outcome.error == "prepare: 77" || outcome.error == "prepare: 78" ||
         outcome.error == "prepare: 79";
}

TEST(PseudoFileSystemTest, AFileSystemMountedInTheTreeIsNotEnteredWhetherMountedBeforeOrDuring) {
  // A procfs mounted on a plain folder of the tree (a mount point, not a
  // link): the walk must not enter it, also when it was mounted after an
  // earlier search of the same process.
  TempTree tree;
  tree.File("a.txt", "needle\n");
  tree.Folder("sub/p");
  tree.File("sub/b.txt", "needle\n");
  const std::string mount_point = tree.Path("sub/p");
  for (int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    const SearchOutcome outcome = SearchInChild(
        tree.Root(), "needle", "*", kBoundedTime,
        [&] {
          if (const int failed = EnterPrivateMountNamespace(); failed != 0) return failed;
          platform::MountPointsIn(0, 0);  // the mount table as it was
          if (mount("proc", mount_point.c_str(), "proc", 0, nullptr) != 0) return 79;
          sleep(2);  // past the time the table is remembered
          return 0;
        },
        jobs);
    if (MountRefused(outcome)) {
      GTEST_SKIP() << "no private mount namespace here (" << outcome.error << ")";
    }
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.error, "");
    std::set<std::string> listed(outcome.paths.begin(), outcome.paths.end());
    EXPECT_EQ(listed, (std::set<std::string>{tree.Path("a.txt"), tree.Path("sub/b.txt")}));
  }
}

TEST(PseudoFileSystemTest, ATreeMountedAgainInsideItselfIsWalkedOnce) {
  // A bind mount of the tree's root onto one of its own folders: behind
  // that folder's entry is the root again, which the walk must tell, as it
  // tells a link back up.
  TempTree tree;
  tree.File("a.txt", "needle\n");
  tree.Folder("sub/loop");
  tree.File("sub/b.txt", "needle\n");
  tree.File("sub/deeper/c.txt", "needle\n");
  const std::string mount_point = tree.Path("sub/loop");
  for (int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    const SearchOutcome outcome = SearchInChild(
        tree.Root(), "needle", "*", kBoundedTime,
        [&] {
          if (const int failed = EnterPrivateMountNamespace(); failed != 0) return failed;
          if (mount(tree.Root().c_str(), mount_point.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return 79;
          }
          return 0;
        },
        jobs);
    if (MountRefused(outcome)) {
      GTEST_SKIP() << "no private mount namespace here (" << outcome.error << ")";
    }
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.paths, (std::vector<std::string>{tree.Path("a.txt"), tree.Path("sub/b.txt"),
                                                       tree.Path("sub/deeper/c.txt")}));
  }
}

// RootOnly lists "/" itself and refuses every folder below it, recording
// which folders the walk tried to enter: enough to see the walk's choices
// at the top without walking the whole machine.
class RootOnly final : public testing::AlteringFileSystem {
 public:
  RootOnly() : AlteringFileSystem(platform::NativeFileSystem()) {}

  std::set<std::string> entered;

  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override {
    if (base != "/") {
      entered.insert(base);
      reading->Clear();
      reading->system_error = ENOENT;
      return;
    }
    ForwardingFileSystem::ReadFolder(base, mask, reading);
  }
  int ReplaceFileContents(const std::string&, std::string_view,
                          platform::ReplaceStep* failed_step) override {
    *failed_step = platform::ReplaceStep::kCreate;
    return EROFS;  // a search writes nothing
  }
};

TEST(PseudoFileSystemTest, ASearchOfTheRootFolderDoesNotEnterProcSysOrDev) {
  RootOnly fs;
  FixedMask mask("kwsearch-no-such-name");
  // The empty folder text: the base "/".
  WalkFolder(fs, mask, "", [](const std::string& path) { FAIL() << "handed on " << path; });
  EXPECT_TRUE(fs.entered.count("/usr/"));
  EXPECT_TRUE(fs.entered.count("/etc/"));
  EXPECT_FALSE(fs.entered.count("/proc/"));
  EXPECT_FALSE(fs.entered.count("/sys/"));
  if (IsMountedAs("/dev", "devtmpfs")) {
    EXPECT_FALSE(fs.entered.count("/dev/"));
  }
}

TEST(PseudoFileSystemTest, ASearchThatStartsInsideProcStillLists) {
  // /proc/self holds "status", whose first line is "Name:\t<program>"; it
  // is handed on in the start folder's own pass, before any subfolder, so
  // the search is stopped at its first result.
  struct FirstResult {};
  class StopAtFirst final : public LineSink {
   public:
    void Append(std::string_view line) override {
      first.assign(line);
      throw FirstResult{};
    }
    std::string first;
  } sink;
  FixedMask mask("status");
  EXPECT_THROW(SearchFolder(platform::NativeFileSystem(), mask, sink, "/proc/self", "Name:"),
               FirstResult);
  EXPECT_EQ(sink.first, "/proc/self/status");
}

}  // namespace
}  // namespace kw
