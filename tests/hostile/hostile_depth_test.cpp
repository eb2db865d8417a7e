// A chain of folders deeper than the system's path limit (PATH_MAX). The
// tree is built and removed with mkdirat/openat, one level at a time, as
// no single path can reach its bottom. The walk has no limit of its own:
// the files of the levels the system can reach are found, in order, the
// levels below give nothing, and the search ends without an error.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hostile/child_with_deadline.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::kBoundedTime;
using testing::SearchInChild;
using testing::SearchOutcome;
using testing::TempTree;


void WriteAt(int folder_fd, const char* name, const std::string& content) {
  const int fd = openat(folder_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
}

// RemoveContents empties the folder `folder_fd` level by level, without
// ever building a path.
void RemoveContents(int folder_fd) {
  const int listing_fd = dup(folder_fd);
  DIR* dir = fdopendir(listing_fd);
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    if (unlinkat(folder_fd, name.c_str(), 0) == 0) continue;
    const int sub = openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    RemoveContents(sub);
    close(sub);
    unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
  }
}

class DeepChainTest : public ::testing::Test {
 protected:
  void TearDown() override {
    const int root = open(tree_.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return;
    RemoveContents(root);
    close(root);
  }
  TempTree tree_;
};

TEST_F(DeepChainTest, TheWalkStopsAtThePathLimitAndTheSearchEnds) {
  // Long names reach the limit in a few levels; one-byte names reach it
  // some 2,000 levels down, which is as deep as the walk's recursion goes.
  const struct {
    std::size_t name_length;
    int levels;
  } chains[] = {{200, 45}, {1, 2100}};
  for (const auto& chain : chains) {
    SCOPED_TRACE("names of " + std::to_string(chain.name_length) + " bytes");
    const std::string chain_root = tree_.Path(std::to_string(chain.name_length));
    ASSERT_EQ(mkdir(chain_root.c_str(), 0755), 0);
    // Every level holds hit.txt. Two outcomes are right: the files whose
    // whole path the system takes (a walk that opens by path), or the files
    // of every folder whose path the system takes (a walk that opens files
    // relative to their open folder, so that a file's own path may run a
    // little past the limit). Either way the walk stops where the folders'
    // paths do.
    const std::string level_name(chain.name_length, 'd');
    std::vector<std::string> expected;
    std::vector<std::string> expected_by_folder;
    std::string path = chain_root;
    int folder = open(chain_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (int level = 0; level < chain.levels; ++level) {
      WriteAt(folder, "hit.txt", "needle\n");
      if (path.size() + sizeof "/hit.txt" <= PATH_MAX) expected.push_back(path + "/hit.txt");
      if (path.size() + sizeof "/" <= PATH_MAX) expected_by_folder.push_back(path + "/hit.txt");
      ASSERT_EQ(mkdirat(folder, level_name.c_str(), 0755), 0);
      const int next = openat(folder, level_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(folder);
      ASSERT_GE(next, 0);
      folder = next;
      path += "/" + level_name;
    }
    close(folder);
    ASSERT_GT(path.size(), PATH_MAX + 100u);
    ASSERT_LT(expected.size(), static_cast<std::size_t>(chain.levels));  // some out of reach
    ASSERT_GT(expected.size(), 10u);

    const SearchOutcome outcome = SearchInChild(chain_root, "needle", "*.txt", kBoundedTime);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.error, "");
    // One chain: the walk order is the level order. Every folder whose
    // path the system takes is read, and each file in it is searched,
    // however long the file's own path.
    EXPECT_EQ(outcome.paths, expected_by_folder)
        << "found " << outcome.paths.size() << " files; expected the first "
        << expected_by_folder.size() << " levels' files";
  }
}

}  // namespace
}  // namespace kw
