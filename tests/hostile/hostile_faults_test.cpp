// Faults a hostile user found, each case as it was found, run on one job
// and on several. The expected answer is always the search itself, run on
// one job with nothing constrained: a result must depend only on the tree
// and the inputs, never on the jobs, the descriptor limit, the spelling of
// the root folder or timing. Every case goes through kwsearch-cli or
// kw::SearchFolder only, so it holds for whichever engine stands behind
// them; the command line runs with the environment as given.
//
//   1  descriptors run short: a low `ulimit -n`, or a caller that holds
//      most of its descriptors
//   2  the root folder, given as "", with links back to "/" in the tree
//   3  an error already decided while later files are slow to read
//   4  a 100 GB sparse file
//   6  memory runs out: "Out of memory", exit status 2
//   7  the kernel's pseudo file systems: files that refuse reading, and
//      /proc/kmsg, whose reading drains the kernel's messages
//
// (Case 5, bytes that are not UTF-8 in the window, is in qt/.)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/exceptions.h"
#include "common/text_lines.h"
#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "search/search.h"
#include "search/walk/mask_source.h"
#include "tests/hostile/child_with_deadline.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::ChildResult;
using testing::kBoundedTime;
using testing::RunInChild;
using testing::SearchInChild;
using testing::SearchOutcome;
using testing::TempTree;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The jobs every case runs with besides one.
const std::vector<int> kSeveralJobs = {2, 8, 64};

// Limits put on the command line's process before it starts.
struct Limits {
  long open_files = 0;        // RLIMIT_NOFILE, soft and hard; 0: as it is
  long held_descriptors = 0;  // descriptors the caller holds open: the program inherits them
  long address_space = 0;     // RLIMIT_AS in bytes; 0: as it is
};

struct CliRun {
  bool finished = false;
  int exit_code = -1;
  std::string out;
  std::string err;
  std::chrono::milliseconds took{0};
};

// RunCli runs kwsearch-cli with `args` in `folder`, under `limits`, in a
// child killed at `deadline`.
CliRun RunCli(const std::vector<std::string>& args, const std::string& folder,
              const Limits& limits, std::chrono::milliseconds deadline = kBoundedTime) {
  TempTree scratch;
  const std::string err_path = scratch.Path("stderr");
  const Clock::time_point start = Clock::now();
  const ChildResult child = RunInChild(
      [&](int out) {
        if (!folder.empty() && chdir(folder.c_str()) != 0) return 90;
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) return 91;
        if (limits.open_files > 0) {
          const rlimit open_files = {static_cast<rlim_t>(limits.open_files),
                                     static_cast<rlim_t>(limits.open_files)};
          if (setrlimit(RLIMIT_NOFILE, &open_files) != 0) return 92;
        }
        // Held without O_CLOEXEC: the program starts with them open.
        for (long held = 0; held < limits.held_descriptors; ++held) {
          if (open("/dev/null", O_RDONLY) < 0) return 93;
        }
        if (limits.address_space > 0) {
          const rlimit space = {static_cast<rlim_t>(limits.address_space),
                                static_cast<rlim_t>(limits.address_space)};
          if (setrlimit(RLIMIT_AS, &space) != 0) return 94;
        }
        std::vector<char*> argv;
        std::string program = KWSEARCH_CLI;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        return 95;
      },
      deadline);
  CliRun run;
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  run.finished = child.finished;
  run.exit_code = child.exit_code;
  run.out = child.out;
  run.err = testing::ReadWholeFile(err_path);
  return run;
}

std::vector<std::string> WithJobs(int jobs, std::vector<std::string> args) {
  args.insert(args.begin(), {"--jobs", std::to_string(jobs)});
  return args;
}

std::vector<std::string> UniqueLines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The trees of the cases, made once for the whole table.
class HostileFaultsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    trees_ = new TempTree();
    TempTree& tree = *trees_;
    // Case 1: many folders, one file with the keyword in each, so that a
    // search that keeps folders open meets the descriptor limit.
    for (int folder = 0; folder < 300; ++folder) {
      char name[32];
      std::snprintf(name, sizeof name, "wide/d%03d/f.txt", folder);
      tree.File(name, "a needle here\n");
    }
    for (int folder = 0; folder < 30; ++folder) {
      for (int file = 0; file < 30; ++file) {
        char name[32];
        std::snprintf(name, sizeof name, "square/d%02d/f%02d.txt", folder, file);
        tree.File(name, file % 3 == 0 ? "needle\n" : "hay\n");
      }
    }
    // Case 4: a sparse file of 100 GB with data at both ends, the keyword
    // "needle" split by the hole ("nee", hole, "dle").
    tree.File("sparse/a.txt", "needle at the start\n");
    MakeSparse(tree.Path("sparse/big"), "hello nee", 100LL << 30, "dle world\n");
    // Case 3, as found: a first file whose reading fails at once, a later
    // folder with a 50 GB sparse file.
    tree.File("late/a/ok.txt", "needle\n");
    tree.Link("late/a/mem", "/proc/self/mem");
    tree.File("late/b/c.txt", "needle\n");
    MakeSparse(tree.Path("late/b/huge"), "x", 50LL << 30, "needle\n");
  }

  static void TearDownTestSuite() {
    delete trees_;
    trees_ = nullptr;
  }

  static void MakeSparse(const std::string& path, const std::string& head, long long size,
                         const std::string& tail) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    const off_t tail_at = static_cast<off_t>(size) - static_cast<off_t>(tail.size());
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), tail_at), static_cast<ssize_t>(tail.size()));
    close(fd);
  }

  static std::string Path(const std::string& relative) { return trees_->Path(relative); }

  static TempTree* trees_;
};

TempTree* HostileFaultsTest::trees_ = nullptr;

// Each row: a search as the command line gets it, the limits it runs
// under, and the deadline it must meet. The expected output and exit
// status are those of the same search on one job with nothing limited.
struct CliCase {
  const char* name;
  std::vector<std::string> args;  // FOLDER KEYWORD [MASK], the folder relative to the trees
  Limits limits;
  std::chrono::milliseconds deadline;
  int expected_exit;  // of the unconstrained one-job search too
};

TEST_F(HostileFaultsTest, SameResultAsOneUnconstrainedJob) {
  const std::vector<CliCase> cases = {
      // Case 1: the descriptor limit, as found and lower still.
      {"ulimit -n 64", {"wide", "needle"}, {.open_files = 64}, kBoundedTime, 0},
      {"ulimit -n 16", {"wide", "needle"}, {.open_files = 16}, kBoundedTime, 0},
      {"ulimit -n 70, 30 x 30 files", {"square", "needle"}, {.open_files = 70}, kBoundedTime, 0},
      {"a caller holding 960 of 1,024",
       {"wide", "needle"},
       {.open_files = 1024, .held_descriptors = 960},
       kBoundedTime,
       0},
      {"a caller holding all but 16 of 1,024",
       {"square", "needle"},
       {.open_files = 1024, .held_descriptors = 1005},
       kBoundedTime,
       0},
      // Case 3: the first file fails at once (on a pseudo file system, so
      // it is now passed over), a later one is a 50 GB sparse file.
      {"a failing file, then a slow one", {"late", "needle"}, {}, 10s, 0},
      // Case 4: a 100 GB sparse file, read as what it holds.
      {"sparse: keyword after the hole", {"sparse", "world"}, {}, 10s, 0},
      {"sparse: keyword before the hole", {"sparse", "hello"}, {}, 10s, 0},
      {"sparse: keyword split by the hole", {"sparse", "needle", "big"}, {}, 10s, 1},
  };
  for (const CliCase& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = row.args;
    args[0] = Path(args[0]);
    const CliRun expected = RunCli(WithJobs(1, args), "", {}, kBoundedTime);
    ASSERT_TRUE(expected.finished);
    EXPECT_EQ(expected.exit_code, row.expected_exit) << expected.err;
    if (row.expected_exit == 0) {
      const std::vector<std::string> lines = UniqueLines(expected.out);
      EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
    }
    std::vector<int> jobs_list = {1};
    jobs_list.insert(jobs_list.end(), kSeveralJobs.begin(), kSeveralJobs.end());
    for (const int jobs : jobs_list) {
      SCOPED_TRACE("--jobs " + std::to_string(jobs));
      const CliRun run = RunCli(WithJobs(jobs, args), "", row.limits, row.deadline);
      ASSERT_TRUE(run.finished) << "not done within " << row.deadline.count() << " ms";
      EXPECT_EQ(run.exit_code, expected.exit_code) << run.err;
      EXPECT_EQ(run.out, expected.out);
      EXPECT_EQ(run.err, expected.err);
    }
  }
}

// Case 1 at the level of the search itself, without the command line:
// the same paths at every descriptor limit down to 16 and every jobs
// setting.
TEST_F(HostileFaultsTest, DescriptorLimitsChangeNothingInTheSearch) {
  const SearchOutcome expected = SearchInChild(Path("square"), "needle", "*", kBoundedTime);
  ASSERT_TRUE(expected.finished);
  ASSERT_EQ(expected.paths.size(), 300u);
  for (const long limit : {16L, 24L, 40L, 70L}) {
    for (const int jobs : {1, 2, 8, 64}) {
      SCOPED_TRACE("limit " + std::to_string(limit) + ", jobs " + std::to_string(jobs));
      const SearchOutcome outcome = SearchInChild(
          Path("square"), "needle", "*", kBoundedTime,
          [limit] {
            const rlimit open_files = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            return setrlimit(RLIMIT_NOFILE, &open_files) == 0 ? 0 : 1;
          },
          jobs);
      EXPECT_TRUE(outcome.finished);
      EXPECT_EQ(outcome.error, "");
      EXPECT_EQ(outcome.paths, expected.paths);
    }
  }
}

// OutOfHandles refuses, for want of descriptors, the open of one file or
// the reading of one folder, as the system does when none is left.
class OutOfHandles final : public testing::AlteringFileSystem {
 public:
  OutOfHandles(platform::FileSystem& inner, std::string refused, bool folder, int error)
      : AlteringFileSystem(inner), refused_(std::move(refused)), folder_(folder), error_(error) {}
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    if (!folder_ && path == refused_) return error_;
    return ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
  }
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override {
    if (folder_ && base == refused_ + "/") {
      reading->Clear();
      reading->system_error = error_;
      return;
    }
    ForwardingFileSystem::ReadFolder(base, mask, reading);
  }

 private:
  std::string refused_;
  bool folder_;
  int error_;
};

// Case 1, when no descriptor can be had (the system has waited for one
// already): reported as "Too many open files", after the paths before it
// and the same on every jobs setting; never taken for a file or a folder
// that cannot be opened.
TEST_F(HostileFaultsTest, NoDescriptorLeftIsReported) {
  TempTree tree;
  tree.File("a/1.txt", "needle\n");
  tree.File("b/2.txt", "needle\n");
  tree.File("c/3.txt", "needle\n");
  tree.File("c/d/4.txt", "needle\n");
  LineList all;
  FixedMask mask("*");
  SearchFolder(platform::NativeFileSystem(), mask, all, tree.Root(), "needle");
  const std::vector<std::string> order = SplitLines(all.Text());
  ASSERT_EQ(order.size(), 4u);
  for (const int error : {EMFILE, ENFILE}) {
    for (std::size_t refused = 0; refused < order.size(); ++refused) {
      for (const bool folder : {false, true}) {
        const std::string path = order[refused];
        const std::string refused_path = folder ? path.substr(0, path.rfind('/')) : path;
        for (const int jobs : {1, 2, 8}) {
          SCOPED_TRACE(refused_path + ", jobs " + std::to_string(jobs));
          OutOfHandles file_system(platform::NativeFileSystem(), refused_path, folder, error);
          LineList results;
          SearchOptions options;
          options.jobs = jobs;
          try {
            SearchFolder(file_system, mask, results, tree.Root(), "needle", options);
            ADD_FAILURE() << "no error";
          } catch (const EInOutError& raised) {
            EXPECT_EQ(raised.Message(), "Too many open files");
          }
          // Everything before the refused entry, nothing after it (a
          // refused folder: nothing from it or after it).
          std::size_t before = refused;
          while (folder && before > 0 && order[before - 1].starts_with(refused_path + "/")) {
            --before;
          }
          const std::vector<std::string> listed = SplitLines(results.Text());
          EXPECT_EQ(listed, std::vector<std::string>(order.begin(), order.begin() + before));
        }
      }
    }
  }
}

// Case 2: the root folder given as "", in a tree whose links lead back to
// "/". The search runs in a child whose root folder is a temporary tree
// (chroot), so "" means that tree. Every match is listed once, under the
// path that does not pass through a link to the root.
TEST_F(HostileFaultsTest, RootFolderIsNotWalkedAgainThroughLinksToIt) {
  TempTree root;
  root.File("etc/needle.conf", "needle\n");
  root.File("a/b/needle.txt", "needle\n");
  root.Link("rootlink", "/");
  root.Link("a/b/up", "/");
  root.Link("a/dosdevices/z:", "/");
  const std::vector<std::string> expected = {"/a/b/needle.txt", "/etc/needle.conf"};
  for (const std::string folder : {"", "/"}) {
    for (const int jobs : {1, 2, 8}) {
      SCOPED_TRACE("folder \"" + folder + "\", jobs " + std::to_string(jobs));
      const SearchOutcome outcome = SearchInChild(
          folder, "needle", "*", kBoundedTime,
          [&root] {
            if (chroot(root.Root().c_str()) != 0) return 1;
            return chdir("/") == 0 ? 0 : 2;
          },
          jobs);
      if (outcome.error == "prepare: 1") GTEST_SKIP() << "chroot needs root";
      EXPECT_TRUE(outcome.finished);
      EXPECT_EQ(outcome.error, "");
      std::vector<std::string> sorted = outcome.paths;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, expected);
    }
  }
}

// SlowFileSystem reads one file a byte at a time, 10 ms a byte: a file on
// a slow disk, or a huge one. The search may give it up between reads.
// FinishedSlowFiles counts the slow files read to their end.
class SlowFileSystem final : public testing::AlteringFileSystem {
 public:
  SlowFileSystem(platform::FileSystem& inner, std::string slow_name)
      : AlteringFileSystem(inner), slow_name_(std::move(slow_name)) {}

  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    const int error = ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
    if (error == 0 && path.ends_with(slow_name_)) {
      std::lock_guard lock(mutex_);
      slow_files_.insert(*file);
      *size = platform::kUnknownFileSize;
    }
    return error;
  }
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override {
    {
      std::lock_guard lock(mutex_);
      if (slow_files_.count(file) == 0) {
        return ForwardingFileSystem::Read(file, buffer, size, bytes_read);
      }
    }
    std::this_thread::sleep_for(10ms);
    const int error =
        ForwardingFileSystem::Read(file, buffer, std::min<std::size_t>(size, 1), bytes_read);
    if (error == 0 && *bytes_read == 0) finished_slow_files_.fetch_add(1);
    return error;
  }
  int Close(platform::FileHandle file) override {
    {
      std::lock_guard lock(mutex_);
      slow_files_.erase(file);
    }
    return ForwardingFileSystem::Close(file);
  }
  int FinishedSlowFiles() const { return finished_slow_files_.load(); }

 private:
  std::string slow_name_;
  std::mutex mutex_;
  std::set<platform::FileHandle> slow_files_;
  std::atomic<int> finished_slow_files_{0};
};

// Case 3 with a failure on stored files: the first file's read fails at
// once, and the 600 files after it are slow to read (twenty seconds each,
// a byte every 10 ms), enough to fill what several jobs keep in flight.
// One job ends at the first file; several jobs must end there too, before
// any slow file has been read to its end, not once a batch of them is
// done. (Counted, not timed: a slow file cannot end in less than its
// twenty seconds of reads, however busy the machine.)
TEST_F(HostileFaultsTest, ErrorAtTheHeadIsRaisedAtOnce) {
  TempTree tree;
  tree.File("first.txt", "no keyword\n");
  for (int i = 0; i < 600; ++i) {
    tree.File("b/f" + std::to_string(i) + ".slow", std::string(2000, 'x') + "\nneedle\n");
  }
  for (const int jobs : {1, 2, 4}) {
    SCOPED_TRACE(jobs);
    const ChildResult child = RunInChild(
        [&](int out) {
          testing::FaultyFileSystem faulty;
          faulty.FailReadOf(tree.Path("first.txt"), EIO);
          SlowFileSystem slow(faulty, ".slow");
          LineList results;
          FixedMask mask("*");
          SearchOptions options;
          options.jobs = jobs;
          std::string message = "no error";
          try {
            SearchFolder(slow, mask, results, tree.Root(), "needle", options);
          } catch (const Exception& error) {
            message = error.Message();
          }
          message += "|" + results.Text() + "|" + std::to_string(slow.FinishedSlowFiles());
          return write(out, message.data(), message.size()) ==
                         static_cast<ssize_t>(message.size())
                     ? 0
                     : 1;
        },
        60s);
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.out, "Unknown Run-Time error : 162||0");
  }
}

// Case 4: a 100 GB sparse file is searched in well under a second, and the
// data on the two sides of its hole never run together.
TEST_F(HostileFaultsTest, SparseFileIsSearchedWithoutReadingItsHole) {
  struct Row {
    const char* keyword;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"world", {Path("sparse/big")}},
      {"hello", {Path("sparse/big")}},
      {"needle", {Path("sparse/a.txt")}},  // "nee", hole, "dle" is no hit
      {"dle world", {Path("sparse/big")}},
      {"hello nee", {Path("sparse/big")}},
  };
  for (const Row& row : rows) {
    for (const int jobs : {1, 4}) {
      SCOPED_TRACE(std::string(row.keyword) + ", jobs " + std::to_string(jobs));
      const SearchOutcome outcome =
          SearchInChild(Path("sparse"), row.keyword, "*", 1000ms, {}, jobs);
      ASSERT_TRUE(outcome.finished) << "not done within a second";
      EXPECT_EQ(outcome.error, "");
      EXPECT_EQ(outcome.paths, row.expected);
    }
  }
}

// Case 6: memory that runs out is the error "Out of memory", exit status
// 2, never an abort: a "zj.ini" far larger than the memory the program
// may take. (AddressSanitizer reserves terabytes of address space and
// aborts on a failed allocation by design, so this row needs a build
// without it.)
TEST_F(HostileFaultsTest, OutOfMemoryIsReportedNotAnAbort) {
  if (kAddressSanitizer) GTEST_SKIP() << "needs a build without AddressSanitizer";
  TempTree folder;
  std::string settings = folder.Root() + "\r\nneedle\r\n*\r\n";
  settings.append(std::size_t{256} << 20, 'x');
  folder.File("zj.ini", settings);
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(jobs);
    const CliRun run = RunCli(WithJobs(jobs, {}), folder.Root(),
                              {.address_space = 192L << 20}, kBoundedTime);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "Out of memory\n");
  }
}

// Case 6 within the search: memory that runs out on any thread reaches the
// caller as std::bad_alloc, after the paths before it, on every jobs
// setting (the front ends then report it as "Out of memory").
class MemoryExhaustingSink final : public LineSink {
 public:
  void Append(std::string_view line) override {
    if (++appended == 3) throw std::bad_alloc();
    lines.emplace_back(line);
  }
  int appended = 0;
  std::vector<std::string> lines;
};

TEST_F(HostileFaultsTest, OutOfMemoryInTheSearchReachesTheCaller) {
  std::vector<std::string> first_two;
  for (const int jobs : {1, 2, 8}) {
    SCOPED_TRACE(jobs);
    MemoryExhaustingSink sink;
    FixedMask mask("*");
    SearchOptions options;
    options.jobs = jobs;
    EXPECT_THROW(SearchFolder(platform::NativeFileSystem(), mask, sink, Path("square"), "needle",
                              options),
                 std::bad_alloc);
    ASSERT_EQ(sink.lines.size(), 2u);
    if (first_two.empty()) first_two = sink.lines;
    EXPECT_EQ(sink.lines, first_two);
  }
}

// Case 7: searches inside the kernel's pseudo file systems, as found. Files
// that refuse reading are passed over, so the search ends as on stored
// files, the same on every jobs setting.
TEST_F(HostileFaultsTest, PseudoFilesThatRefuseReadingArePassedOver) {
  // (Not /sys/devices: its links to one another make a walk of it endless
  // in practice, whatever it reads.)
  for (const std::string folder : {"/proc/sys", "/sys/module", "/sys/kernel"}) {
    SCOPED_TRACE(folder);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) continue;
    const SearchOutcome expected =
        SearchInChild(folder, "kwsearch-\x01-never-there", "*", kBoundedTime, {}, 1);
    ASSERT_TRUE(expected.finished);
    EXPECT_EQ(expected.error, "");
    EXPECT_EQ(expected.paths, std::vector<std::string>{});
    for (const int jobs : kSeveralJobs) {
      SCOPED_TRACE(jobs);
      const SearchOutcome outcome =
          SearchInChild(folder, "kwsearch-\x01-never-there", "*", kBoundedTime, {}, jobs);
      EXPECT_TRUE(outcome.finished);
      EXPECT_EQ(outcome.error, "");
      EXPECT_EQ(outcome.paths, expected.paths);
    }
  }
}

// A pseudo file that does refuse reading stands beside files that do not;
// a read failing on a stored file still ends the search.
TEST_F(HostileFaultsTest, ReadFailuresEndTheSearchOnlyOnStoredFiles) {
  TempTree tree;
  tree.File("a.txt", "needle\n");
  tree.Link("b-mem", "/proc/self/mem");
  tree.File("c.txt", "needle\n");
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    const SearchOutcome passed = SearchInChild(tree.Root(), "needle", "*", kBoundedTime, {}, jobs);
    EXPECT_TRUE(passed.finished);
    EXPECT_EQ(passed.error, "");
    std::vector<std::string> sorted = passed.paths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{tree.Path("a.txt"), tree.Path("c.txt")}));

    testing::FaultyFileSystem faulty;
    faulty.FailReadOf(tree.Path("a.txt"), EIO);
    LineList results;
    FixedMask mask("a.txt");
    SearchOptions options;
    options.jobs = jobs;
    EXPECT_THROW(SearchFolder(faulty, mask, results, tree.Root(), "needle", options),
                 EInOutError);
  }
}

// OpenWatcher records every file the search managed to open. It shows the
// walk the start folder only: in /proc every process's "root" and "cwd"
// lead back to stored files, which this test has no use for.
class OpenWatcher final : public testing::AlteringFileSystem {
 public:
  OpenWatcher(platform::FileSystem& inner, std::string start)
      : AlteringFileSystem(inner), start_base_(std::move(start) + "/") {}
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override {
    if (base == start_base_) return ForwardingFileSystem::ReadFolder(base, mask, reading);
    reading->Clear();
  }
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    const int error = ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
    if (error == 0) Record(path);
    return error;
  }
  std::set<std::string> Opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  void Record(const std::string& path) {
    std::lock_guard lock(mutex_);
    opened_.insert(path);
  }
  std::string start_base_;
  std::mutex mutex_;
  std::set<std::string> opened_;
};

// Case 7: files whose reading drains data (/proc/kmsg, the trace pipes) or
// never ends in practice (/proc/kcore, pagemap) are never opened for a
// search, as root too; other files beside them are searched.
TEST_F(HostileFaultsTest, FilesWhoseReadingConsumesAreNeverRead) {
  struct Row {
    std::string folder;
    std::string mask;
    std::string never_read;
    std::string read;  // a file beside it that is read; "" if none
  };
  const std::vector<Row> rows = {
      {"/proc", "k*", "/proc/kmsg", "/proc/kallsyms"},
      {"/proc", "k*", "/proc/kcore", ""},
      {"/proc/self", "*", "/proc/self/pagemap", "/proc/self/status"},
      {"/sys/kernel/tracing", "trace*", "/sys/kernel/tracing/trace_pipe",
       "/sys/kernel/tracing/trace"},
      {"/sys/kernel/debug/tracing", "trace*", "/sys/kernel/debug/tracing/trace_pipe",
       "/sys/kernel/debug/tracing/trace"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.never_read);
    struct stat info;
    if (stat(row.never_read.c_str(), &info) != 0) continue;  // not on this machine
    for (const int jobs : {1, 4}) {
      OpenWatcher watcher(platform::NativeFileSystem(), row.folder);
      LineList results;
      FixedMask mask(row.mask);
      SearchOptions options;
      options.jobs = jobs;
      EXPECT_NO_THROW(
          SearchFolder(watcher, mask, results, row.folder, "kwsearch-\x01-never", options));
      const std::set<std::string> opened = watcher.Opened();
      EXPECT_EQ(opened.count(row.never_read), 0u);
      if (!row.read.empty() && access(row.read.c_str(), R_OK) == 0) {
        EXPECT_EQ(opened.count(row.read), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace kw
