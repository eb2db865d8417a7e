// A tree that changes while it is searched: files deleted and created
// again, replaced by a rename, by a folder or by a FIFO, truncated and
// growing, folders removed and made again. One child process does this as
// fast as it can while other child processes search the tree again and
// again. What must hold: every search ends, none fails, every
// path it lists is one the tree can hold, and the files that never change
// are always listed.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/hostile/child_with_deadline.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::kBoundedTime;
using testing::SearchOutcome;
using testing::TempTree;

constexpr int kSearches = 30;
constexpr std::size_t kGrowLimit = 32 << 20;  // the growing file starts over at 32 MiB

void WriteFile(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t ignored = write(fd, content.data(), content.size());
  close(fd);
}

// Mutate changes the "moving" part of the tree, round after round, until
// `stop_fd` reports its other end closed; after the third round it writes
// one byte to `ready_fd`.
void Mutate(const std::string& moving, int stop_fd, int ready_fd) {
  const int grow = open((moving + "/grow.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                        0644);
  const std::string chunk(4096, 'x');
  std::size_t grown = 0;
  for (int round = 0;; ++round) {
    pollfd stop = {stop_fd, POLLIN, 0};
    if (poll(&stop, 1, 0) > 0) break;
    if (round == 3) {
      [[maybe_unused]] const ssize_t written = write(ready_fd, "r", 1);
    }

    const std::string churn = moving + "/churn" + std::to_string(round % 8) + ".txt";
    unlink(churn.c_str());
    WriteFile(churn, "needle\n");

    WriteFile(moving + "/new.tmp", round % 2 ? "needle\n" : "other\n");
    std::rename((moving + "/new.tmp").c_str(), (moving + "/replaced.txt").c_str());

    const std::string shape = moving + "/shape.txt";  // a file, a folder, a FIFO in turn
    unlink(shape.c_str());
    rmdir(shape.c_str());
    switch (round % 3) {
      case 0: WriteFile(shape, "needle\n"); break;
      case 1: mkdir(shape.c_str(), 0755); break;
      case 2: mkfifo(shape.c_str(), 0644); break;
    }

    const std::string folder = moving + "/folder";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder + "/inner", ignored);
    WriteFile(folder + "/inner/f.txt", "needle\n");

    WriteFile(moving + "/truncated.txt", std::string(64 * 1024, 'y') + "needle\n");
    truncate((moving + "/truncated.txt").c_str(), 10);

    for (int i = 0; i < 16 && grow >= 0; ++i) {
      [[maybe_unused]] const ssize_t written = write(grow, chunk.data(), chunk.size());
      grown += chunk.size();
    }
    if (grown > kGrowLimit) {
      [[maybe_unused]] const int cut = ftruncate(grow, 0);
      grown = 0;
    }
  }
  if (grow >= 0) close(grow);
}

// MutatorProcess runs Mutate in a child process for its lifetime. A process,
// not a thread: the searches are forked from this process, and a fork must
// not catch another thread holding the allocator's lock.
class MutatorProcess {
 public:
  explicit MutatorProcess(const std::string& moving) {
    int stop[2];
    int ready[2];
    if (pipe2(stop, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(stop[1]);
      close(ready[0]);
      Mutate(moving, stop[0], ready[1]);
      _exit(0);
    }
    close(stop[0]);
    close(ready[1]);
    stop_fd_ = stop[1];
    char byte;
    running_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~MutatorProcess() {
    if (stop_fd_ >= 0) close(stop_fd_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  MutatorProcess(const MutatorProcess&) = delete;
  MutatorProcess& operator=(const MutatorProcess&) = delete;

  // running is true once the tree has been changed a few times.
  bool running() const { return running_; }

 private:
  pid_t pid_ = -1;
  int stop_fd_ = -1;
  bool running_ = false;
};

TEST(HostileMutationTest, SearchesOfAChangingTreeEndAndListOnlyWhatTheTreeCanHold) {
  TempTree tree;
  std::vector<std::string> stable;
  for (int folder = 0; folder < 5; ++folder) {
    for (int file = 0; file < 20; ++file) {
      const std::string path = "stable" + std::to_string(folder) + "/f" + std::to_string(file);
      tree.File(path + ".txt", file % 4 == 0 ? "before\nneedle\n" : "nothing\n");
      if (file % 4 == 0) stable.push_back(tree.Path(path + ".txt"));
    }
  }
  tree.Folder("moving");
  std::set<std::string> possible(stable.begin(), stable.end());
  for (int i = 0; i < 8; ++i) possible.insert(tree.Path("moving/churn" + std::to_string(i) + ".txt"));
  for (const char* name : {"replaced.txt", "shape.txt", "folder/inner/f.txt", "truncated.txt"}) {
    possible.insert(tree.Path("moving/") + name);
  }

  std::vector<SearchOutcome> outcomes;
  {
    MutatorProcess mutator(tree.Path("moving"));
    ASSERT_TRUE(mutator.running());
    for (int i = 0; i < kSearches; ++i) {
      // Every other search scans four files at once.
      outcomes.push_back(
          testing::SearchInChild(tree.Root(), "needle", "*.txt", kBoundedTime, {}, i % 2 ? 4 : 1));
    }
  }

  for (int i = 0; i < kSearches; ++i) {
    SCOPED_TRACE("search " + std::to_string(i));
    const SearchOutcome& outcome = outcomes[static_cast<std::size_t>(i)];
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.error, "");
    std::multiset<std::string> listed;
    for (const std::string& path : outcome.paths) {
      EXPECT_TRUE(possible.count(path)) << "not a path the tree can hold: " << path;
      listed.insert(path);
    }
    // A file deleted and made again may be listed again; one that stays put
    // is listed exactly once.
    for (const std::string& path : stable) EXPECT_EQ(listed.count(path), 1u) << path;
  }
}

}  // namespace
}  // namespace kw
