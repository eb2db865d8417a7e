// Trees that hold what a search must pass over without blocking or looping:
// FIFOs, sockets, devices, links that lead nowhere, in circles or back up.
// Each search runs in a child process with a deadline, so a hang fails the
// test instead of stopping the suite.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// BoundSocket leaves a listening UNIX socket at `path` for its lifetime.
class BoundSocket {
 public:
  explicit BoundSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd_ < 0 || path.size() >= sizeof address.sun_path) return;
    std::copy(path.begin(), path.end(), address.sun_path);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             listen(fd_, 1) == 0;
  }
  ~BoundSocket() {
    if (fd_ >= 0) close(fd_);
  }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(HostileEntriesTest, FifoSocketAndDevicesMatchingTheMaskArePassedOver) {
  TempTree tree;
  tree.File("hit.txt", "a needle here\n");
  tree.File("miss.txt", "nothing\n");
  ASSERT_EQ(mkfifo(tree.Path("fifo.txt").c_str(), 0644), 0);
  tree.Link("fifo-link.txt", "fifo.txt");
  tree.Link("zero.txt", "/dev/zero");
  tree.Link("urandom.txt", "/dev/urandom");
  tree.Link("tty.txt", "/dev/tty");
  tree.File("deeper/hit.txt", "needle\n");
  ASSERT_EQ(mkfifo(tree.Path("deeper/fifo.txt").c_str(), 0644), 0);
  // The socket's path must fit sun_path; the tree lives in the temp folder.
  BoundSocket socket(tree.Path("socket.txt"));
  ASSERT_TRUE(socket.bound());

  for (const int jobs : {1, 4}) {
    for (const char* mask : {"*", "*.txt"}) {
      SCOPED_TRACE(std::string(mask) + " with jobs " + std::to_string(jobs));
      const SearchOutcome outcome =
          SearchInChild(tree.Root(), "needle", mask, kBoundedTime, {}, jobs);
      ASSERT_TRUE(outcome.finished);
      EXPECT_EQ(outcome.error, "");
      EXPECT_EQ(Sorted(outcome.paths),
                Sorted({tree.Path("hit.txt"), tree.Path("deeper/hit.txt")}));
    }
  }
}

TEST(HostileEntriesTest, LinksThatLeadNowhereInCirclesOrBackUpEndAtOnce) {
  TempTree tree;
  tree.File("top.txt", "needle\n");
  tree.Link("self", "self");                    // a link to itself
  tree.Link("ping", "pong");                    // two links to each other
  tree.Link("pong", "ping");
  tree.Link("dangling.txt", "missing.txt");     // a file that is gone
  tree.Link("dangling-folder", "missing/");     // a folder that is gone
  tree.Link("absolute-dangling", "/nonexistent-kwsearch-target/");
  // A chain of links longer than the system follows (ELOOP).
  tree.File("chain-end.txt", "needle\n");
  tree.Link("chain0.txt", "chain-end.txt");
  for (int i = 1; i <= 45; ++i) {
    tree.Link("chain" + std::to_string(i) + ".txt", "chain" + std::to_string(i - 1) + ".txt");
  }
  // A chain of folders where every level holds two links back to the top
  // and one back to its parent: without noticing them the walk would go
  // round until the path limit, doubling its work at every level.
  std::string level;
  std::vector<std::string> expected = {tree.Path("top.txt"), tree.Path("chain-end.txt"),
                                       tree.Path("chain0.txt")};
  for (int depth = 1; depth <= 40; ++depth) {
    level += (level.empty() ? "" : "/") + std::string("d") + std::to_string(depth);
    tree.File(level + "/hit.txt", "needle\n");
    tree.Link(level + "/up-a", tree.Root());
    tree.Link(level + "/up-b", tree.Root() + "/");
    tree.Link(level + "/parent", "..");
    expected.push_back(tree.Path(level + "/hit.txt"));
  }
  // chain1 .. chain39 resolve within the system's limit of 40 links.
  for (int i = 1; i <= 39; ++i) expected.push_back(tree.Path("chain" + std::to_string(i) + ".txt"));

  for (const int jobs : {1, 4}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    const SearchOutcome outcome = SearchInChild(tree.Root(), "needle", "*", kBoundedTime, {}, jobs);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(Sorted(outcome.paths), Sorted(expected));
  }
}

}  // namespace
}  // namespace kw
