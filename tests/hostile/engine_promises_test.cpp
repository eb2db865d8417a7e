// The batched engine (io_uring) keeps every promise of the plain one. Each
// case below is a fault once found in the batched engine (the FUSE one and
// the long path in the plain one too), run through kwsearch-cli with each
// engine forced (KWSEARCH_ENGINE) and several --jobs, against the same
// search on one plain job with nothing in the way (or, on FUSE, against
// what the files hold):
//
//   a FIFO in the place of a file the folder's listing saw: never read,
//     never waited on
//   a seccomp filter that refuses io_uring_enter after the ring was set up
//   a file whose full path is 4,096 bytes or longer, under several
//     descriptor limits and in a folder read in parts
//   a bind mount of the tree inside itself that the mount table does not
//     show to the searching user
//   one descriptor left free
//   an address-space limit (ulimit -v) that leaves too little for every
//     job: never an abort, the same outcome run after run; documents read
//     under it are read, or the search runs out of memory, on every jobs
//     setting alike
//   FUSE files that hold more than their sizes say
//   Ctrl-C and SIGTERM: the paths found so far are written
//
// Cases that need root (mounts, a private mount namespace, FUSE) skip where
// the machine refuses them. (A file replaced by rename while it is read is
// in search/tests/batched_engine_test.cpp.)
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(KW_TEST_DOCUMENTS)
#include "search/tests/document_zip.h"
#endif
#include "tests/hostile/child_with_deadline.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using testing::ChildResult;
using testing::RunInChild;
using testing::TempTree;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

const char* const kEngines[] = {"plain", "io_uring"};
const int kJobs[] = {1, 2, 4};

// The exit code of a child whose preparation failed: the case is skipped.
constexpr int kCannotPrepare = 77;

struct CliRun {
  bool finished = false;
  int exit_code = -1;
  std::string out;
  std::string err;
  std::chrono::milliseconds took{0};
};

// RunCli runs kwsearch-cli with `args` and the engine forced, in a child
// that first runs `prepare` (kCannotPrepare: the machine refuses).
CliRun RunCli(const std::string& engine, std::vector<std::string> args,
              const std::function<bool()>& prepare = {},
              std::chrono::milliseconds deadline = 30s) {
  TempTree scratch;
  const std::string err_path = scratch.Path("stderr");
  const Clock::time_point start = Clock::now();
  const ChildResult child = RunInChild(
      [&](int out) {
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) return 91;
        if (prepare && !prepare()) return kCannotPrepare;
        setenv("KWSEARCH_ENGINE", engine.c_str(), 1);
        std::vector<char*> argv;
        std::string program = KWSEARCH_CLI;
        argv.push_back(program.data());
        for (std::string& arg : args) argv.push_back(arg.data());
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

// ExpectSameOnEveryEngine runs `args` on every engine and jobs setting
// after `prepare`, and compares each run with `expected`.
void ExpectSameOnEveryEngine(const std::vector<std::string>& args, const CliRun& expected,
                             const std::function<bool()>& prepare,
                             std::chrono::milliseconds deadline = 30s) {
  for (const char* engine : kEngines) {
    for (const int jobs : kJobs) {
      SCOPED_TRACE(std::string(engine) + ", --jobs " + std::to_string(jobs));
      const CliRun run = RunCli(engine, WithJobs(jobs, args), prepare, deadline);
      if (run.exit_code == kCannotPrepare) GTEST_SKIP() << "this machine refuses the setup";
      ASSERT_TRUE(run.finished) << "not done within " << deadline.count() << " ms";
      EXPECT_EQ(run.exit_code, expected.exit_code) << run.err;
      EXPECT_EQ(run.out, expected.out);
      EXPECT_EQ(run.err, expected.err);
    }
  }
}

// A private mount namespace for the child, so that its mounts go with it.
bool PrivateMounts() {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A FIFO bound over a file that the folder's listing calls a regular file,
// with another program holding it open with data in it: the search passes
// it over at once, on every engine, and the data stays where it is.
TEST(EnginePromisesTest, AFifoInThePlaceOfAListedFileIsNeitherReadNorWaitedOn) {
  TempTree tree;
  tree.File("t/file.txt", "x\n");
  tree.File("t/real.txt", "KWxyz\n");
  const std::string fifo = tree.Path("ff");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const int holder = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(write(holder, "KWxyz held\n", 11), 11);
  const CliRun expected = RunCli("plain", WithJobs(1, {tree.Path("t"), "KWxyz"}));
  ASSERT_EQ(expected.exit_code, 0);
  ASSERT_EQ(expected.out, tree.Path("t/real.txt") + "\n");
  const std::string target = tree.Path("t/file.txt");
  ExpectSameOnEveryEngine({tree.Path("t"), "KWxyz"}, expected,
                          [&] {
                            return PrivateMounts() && mount(fifo.c_str(), target.c_str(), nullptr,
                                                            MS_BIND, nullptr) == 0;
                          },
                          10s);
  char held[32] = {};
  EXPECT_EQ(read(holder, held, sizeof held), 11);
  EXPECT_EQ(std::string(held), "KWxyz held\n");
  close(holder);
}

// RefuseIoUringEnter makes every io_uring_enter fail with `error`, after
// the ring could be set up (as a seccomp profile may allow one and not the
// other).
bool RefuseIoUringEnter(int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_enter, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(EnginePromisesTest, ARingWhoseCallsAreRefusedHandsTheSearchToThePlainWay) {
  TempTree tree;
  for (int i = 0; i < 200; ++i) {
    tree.File("d" + std::to_string(i % 13) + "/f" + std::to_string(i) + ".txt",
              i % 7 == 0 ? "a needle\n" : std::string(70'000 + i, 'x'));
  }
  const CliRun expected = RunCli("plain", WithJobs(1, {tree.Root(), "needle"}));
  ASSERT_EQ(expected.exit_code, 0);
  for (const int error : {EPERM, ENOSYS}) {
    SCOPED_TRACE(error);
    ExpectSameOnEveryEngine({tree.Root(), "needle"}, expected,
                            [error] { return RefuseIoUringEnter(error); }, 10s);
  }
}

// MakeChain makes folders under `top` (in `root_fd`) until the folder's
// path (from `top_path`) is `length` bytes long, one level at a time (the
// system takes no such path whole), and returns the deepest one, open.
int MakeChain(int root_fd, const std::string& top, const std::string& top_path,
              std::size_t length) {
  if (mkdirat(root_fd, top.c_str(), 0755) != 0) return -1;
  int folder = openat(root_fd, top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::size_t size = top_path.size();
  while (folder >= 0 && size + 1 < length) {
    const std::string name(std::min<std::size_t>(200, length - size - 1), 'd');
    if (mkdirat(folder, name.c_str(), 0755) != 0) return -1;
    const int next = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(folder);
    folder = next;
    size += 1 + name.size();
  }
  return folder;
}

bool WriteAt(int folder_fd, const std::string& name, const std::string& content) {
  const int fd = openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, content.data(), content.size()) ==
                       static_cast<ssize_t>(content.size());
  return close(fd) == 0 && written;
}

// RemoveContents empties the folder `folder_fd` level by level, without
// ever building a path.
void RemoveContents(int folder_fd) {
  DIR* dir = fdopendir(dup(folder_fd));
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

bool LimitDescriptors(long limit) {
  if (limit == 0) return true;
  const rlimit open_files = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  return setrlimit(RLIMIT_NOFILE, &open_files) == 0;
}

// One rule, whatever the limit, jobs, engine and folder size: a file whose
// full path is 4,096 bytes or longer, in a folder whose path is shorter, is
// searched like any other (a folder whose path is that long is not read).
TEST(EnginePromisesTest, AFileWithAPathOfAPageOrMoreIsListedUnderEveryLimit) {
  TempTree tree;
  const int root = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  const std::string name(200, 'f');
  struct Top {
    std::string name;
    int extra_entries;  // enough to have the folder read in parts
  };
  for (const Top& top : {Top{"small", 0}, Top{"large", 8200}}) {
    SCOPED_TRACE(top.name);
    const std::string top_path = tree.Path(top.name);
    const int folder = MakeChain(root, top.name, top_path, 3999);
    ASSERT_GE(folder, 0);
    ASSERT_TRUE(WriteAt(folder, name, "needle\n"));
    for (int i = 0; i < top.extra_entries; ++i) {
      ASSERT_TRUE(WriteAt(folder, "e" + std::to_string(i), ""));
    }
    close(folder);
    const CliRun expected = RunCli("plain", WithJobs(1, {top_path, "needle"}));
    ASSERT_EQ(expected.exit_code, 0);
    ASSERT_GE(expected.out.size(), 4096u + 1);
    ASSERT_TRUE(expected.out.ends_with("/" + name + "\n"));
    for (const long limit : {0L, 20L, 24L, 32L}) {
      SCOPED_TRACE("ulimit -n " + std::to_string(limit));
      ExpectSameOnEveryEngine({top_path, "needle"}, expected,
                              [limit] { return LimitDescriptors(limit); });
    }
  }
  RemoveContents(root);
  close(root);
}

// A tree bound into its own subfolder, searched by a user who cannot reach
// the folder above the tree (so the mount table names a mount point that
// user cannot look at), or by root once another mount covers the path
// above the tree: the tree is walked once.
TEST(EnginePromisesTest, ABindMountBackUpThatTheMountTableHidesIsWalkedOnce) {
  TempTree tree;
  tree.File("above/t/a.txt", "needle\n");
  tree.Folder("above/t/sub");
  ASSERT_EQ(chmod(tree.Root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree.Path("above").c_str(), 0700), 0);
  const std::string top = tree.Path("above/t");
  const std::string sub = tree.Path("above/t/sub");
  const std::string above = tree.Path("above");
  const CliRun expected = RunCli("plain", WithJobs(1, {".", "needle"}),
                                 [&] { return chdir(top.c_str()) == 0; });
  ASSERT_EQ(expected.out, "./a.txt\n");
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || geteuid() != 0) GTEST_SKIP() << "needs root and the user nobody";
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  const struct {
    const char* name;
    bool as_nobody;
  } cases[] = {{"a user who cannot reach the folder above", true},
               {"root, the path above covered by another mount", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameOnEveryEngine({".", "needle"}, expected, [&] {
      if (!PrivateMounts() || mount(top.c_str(), sub.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          chdir(top.c_str()) != 0) {
        return false;
      }
      if (c.as_nobody) return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
      return mount("none", above.c_str(), "tmpfs", 0, nullptr) == 0;
    });
  }
}

// With one descriptor free (a caller holds all the others), every
// engine finds everything, quickly: the ring takes none it cannot spare.
TEST(EnginePromisesTest, OneDescriptorFreeIsEnoughForEveryEngine) {
  TempTree tree;
  for (int i = 0; i < 60; ++i) {
    tree.File("d" + std::to_string(i % 9) + "/f" + std::to_string(i) + ".txt",
              i % 4 == 0 ? "needle\n" : "hay\n");
  }
  const CliRun expected = RunCli("plain", WithJobs(1, {tree.Root(), "needle"}));
  ASSERT_EQ(expected.exit_code, 0);
  for (const int left_free : {3, 2, 1}) {
    // The sanitizers' checks open files of their own.
    if (left_free == 1 && kSanitized) continue;
    SCOPED_TRACE(std::to_string(left_free) + " free");
    const auto all_but = [left_free] {
      if (!LimitDescriptors(64)) return false;
      std::vector<int> held;
      for (;;) {  // held without O_CLOEXEC: the program starts with them open
        const int fd = open("/dev/null", O_RDONLY);
        if (fd < 0) break;
        held.push_back(fd);
      }
      for (int i = 0; i < left_free && !held.empty(); ++i) {
        close(held.back());
        held.pop_back();
      }
      return !held.empty();
    };
    ExpectSameOnEveryEngine({tree.Root(), "needle"}, expected, all_but, 10s);
  }
}

// Memory short for every job asked for (ulimit -v, 16 jobs: their stacks
// alone take most of it): the search never aborts, and each engine and
// jobs setting ends the same way run after run. Where one plain job finds
// everything under the limit, every setting does: a search whose own work
// runs out of memory goes on the plain way, one file at a time.
TEST(EnginePromisesTest, UnderAMemoryLimitTheSearchNeverAbortsAndEndsTheSameWayEveryRun) {
  if (kSanitized) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  TempTree tree;
  for (int i = 0; i < 4200; ++i) {
    tree.File("d" + std::to_string(i / 210) + "/s" + std::to_string(i / 7 % 30) + "/f" +
                  std::to_string(i % 7) + ".txt",
              i % 97 == 0 ? "line\na needle\n" : "line\nline\nline\n");
  }
  const auto limit_memory = [] {
    const rlim_t bytes = rlim_t{150'000} * 1024;
    const rlimit address_space = {bytes, bytes};
    return setrlimit(RLIMIT_AS, &address_space) == 0;
  };
  const std::vector<std::string> args = {tree.Root(), "needle"};
  const CliRun unlimited = RunCli("plain", WithJobs(1, args));
  ASSERT_EQ(unlimited.exit_code, 0);
  const CliRun alone = RunCli("plain", WithJobs(1, args), limit_memory);
  ASSERT_TRUE(alone.finished);
  const bool alone_finds_all = alone.exit_code == 0 && alone.out == unlimited.out;
  constexpr int kRuns = 4;
  for (const char* engine : kEngines) {
    for (const int jobs : {1, 4, 16}) {
      SCOPED_TRACE(std::string(engine) + ", --jobs " + std::to_string(jobs));
      CliRun first;
      for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const CliRun limited = RunCli(engine, WithJobs(jobs, args), limit_memory);
        ASSERT_TRUE(limited.finished);
        ASSERT_NE(limited.exit_code, -1) << "ended by a signal: " << limited.err;
        if (run == 0) {
          first = limited;
          continue;
        }
        EXPECT_EQ(limited.exit_code, first.exit_code) << limited.err;
        EXPECT_EQ(limited.out, first.out);
        EXPECT_EQ(limited.err, first.err);
      }
      if (alone_finds_all) {
        EXPECT_EQ(first.exit_code, 0) << first.err;
        EXPECT_EQ(first.out, unlimited.out);
      }
    }
  }
}

// Documents under an address-space limit (ulimit -v 1000000; on 16 jobs
// the threads' stacks and their malloc arenas take most of it): memory that
// runs out while a document is read is memory that ran out, so no document
// is ever "could not be read" for it, and where one job reads them all under
// the limit, every engine and jobs setting does (the search's own work
// gives way to the plain search on the calling thread). 30 copies of a
// 15 MB Word document whose last paragraph holds the keyword.
TEST(EnginePromisesTest, UnderAMemoryLimitDocumentsAreReadAlikeOnEveryJobsSetting) {
#if !defined(KW_TEST_DOCUMENTS)
  GTEST_SKIP() << "built without documents";
#else
  if (kSanitized) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
  TempTree tree;
  std::mt19937 random(11);
  std::string body;
  std::string text(400, ' ');
  while (body.size() < (20u << 20)) {
    for (char& c : text) c = static_cast<char>('a' + random() % 26);
    body += "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
  }
  body += "<w:p><w:r><w:t>the needle is here</w:t></w:r></w:p>";
  tree.File("docs/d0.docx", testing::Docx(body));
  body.clear();
  body.shrink_to_fit();
  for (int i = 1; i < 30; ++i) {
    const std::string copy = tree.Path("docs/d" + std::to_string(i) + ".docx");
    ASSERT_EQ(link(tree.Path("docs/d0.docx").c_str(), copy.c_str()), 0);
  }
  const auto limit_memory = [] {
    const rlim_t bytes = rlim_t{1'000'000} * 1024;
    const rlimit address_space = {bytes, bytes};
    return setrlimit(RLIMIT_AS, &address_space) == 0;
  };
  const std::vector<std::string> args = {"--documents", tree.Path("docs"), "needle"};
  const CliRun unlimited = RunCli("plain", WithJobs(1, args), {}, 120s);
  ASSERT_EQ(unlimited.exit_code, 0) << unlimited.err;
  ASSERT_EQ(std::count(unlimited.out.begin(), unlimited.out.end(), '\n'), 30);
  const CliRun alone = RunCli("plain", WithJobs(1, args), limit_memory, 120s);
  ASSERT_TRUE(alone.finished);
  const bool alone_reads_all = alone.exit_code == 0 && alone.out == unlimited.out;
  for (const char* engine : kEngines) {
    for (const int jobs : {1, 4, 16}) {
      for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(std::string(engine) + ", --jobs " + std::to_string(jobs) + ", run " +
                     std::to_string(run + 1));
        const CliRun limited = RunCli(engine, WithJobs(jobs, args), limit_memory, 120s);
        ASSERT_TRUE(limited.finished);
        ASSERT_NE(limited.exit_code, -1) << "ended by a signal: " << limited.err;
        EXPECT_EQ(limited.err.find("could not be read"), std::string::npos) << limited.err;
        if (alone_reads_all) {
          EXPECT_EQ(limited.exit_code, 0) << limited.err;
          EXPECT_EQ(limited.out, unlimited.out);
        } else {
          EXPECT_TRUE(limited.exit_code == 0 || limited.err.find("Out of memory") != std::string::npos)
              << limited.err;
        }
      }
    }
  }
#endif
}

// FUSE with direct I/O: a file whose size says 0 but which holds 500
// bytes, and one whose size says 4,096 but which holds 10,000 (in reads of
// 4 KiB), are read to their ends on every engine.
TEST(EnginePromisesTest, FilesThatHoldMoreThanTheirSizesSayAreReadToTheirEnds) {
#if !defined(ODD_SIZES_FS)
  GTEST_SKIP() << "built without libfuse3";
#else
  if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
    GTEST_SKIP() << "needs root and /dev/fuse";
  }
  TempTree tree;
  tree.Folder("mnt");
  const std::string mount_point = tree.Path("mnt");
  const pid_t server = fork();
  if (server == 0) {
    execl(ODD_SIZES_FS, ODD_SIZES_FS, mount_point.c_str(), static_cast<char*>(nullptr));
    _exit(95);
  }
  ASSERT_GT(server, 0);
  struct stat info;
  bool mounted = false;
  for (int i = 0; i < 100 && !mounted; ++i) {
    mounted = stat((mount_point + "/zero.txt").c_str(), &info) == 0;
    if (!mounted) std::this_thread::sleep_for(50ms);
  }
  if (mounted) {
    const std::string expected =
        mount_point + "/zero.txt\n" + mount_point + "/short.txt\n";
    for (const char* engine : kEngines) {
      for (const int jobs : kJobs) {
        SCOPED_TRACE(std::string(engine) + ", --jobs " + std::to_string(jobs));
        const CliRun run = RunCli(engine, WithJobs(jobs, {mount_point, "needle"}), {}, 20s);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, expected);
      }
    }
  }
  umount2(mount_point.c_str(), MNT_DETACH);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  if (!mounted) GTEST_SKIP() << "this machine refuses the FUSE mount";
#endif
}

// RunAndSignal starts kwsearch-cli with `args`, sends it `signal_number`
// after `delay`, and returns what it wrote and its exit status.
CliRun RunAndSignal(const std::string& engine, const std::vector<std::string>& args,
                    int signal_number, std::chrono::milliseconds delay) {
  int pipe_ends[2];
  CliRun run;
  if (pipe(pipe_ends) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], 1);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    setenv("KWSEARCH_ENGINE", engine.c_str(), 1);
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    std::string program = KWSEARCH_CLI;
    argv.push_back(program.data());
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(95);
  }
  close(pipe_ends[1]);
  std::this_thread::sleep_for(delay);
  kill(child, signal_number);
  const Clock::time_point sent = Clock::now();
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(pipe_ends[0], buffer, sizeof buffer);
    if (count <= 0) break;
    run.out.append(buffer, static_cast<std::size_t>(count));
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
  run.finished = WIFEXITED(status);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Ctrl-C (or SIGTERM) in the middle of a long search: the paths found so
// far are written, whole, and the status says which signal stopped it.
TEST(EnginePromisesTest, AnInterruptWritesThePathsFoundSoFar) {
  TempTree tree;
  // The keyword is made here, so that no file on the machine holds it.
  const std::string keyword = "kw-interrupt-" + std::to_string(getpid()) + "-" +
                              std::to_string(Clock::now().time_since_epoch().count());
  tree.File("t/a.txt", keyword + "\n");
  tree.File("t/b.txt", keyword + "\n");
  // After them, a search that does not end: a ladder of folders, each
  // with two links to the next, is 2^30 paths long.
  for (int level = 0; level < 30; ++level) {
    const std::string next = "../d" + std::to_string(level + 1);
    tree.Link("t/d" + std::to_string(level) + "/l1", next);
    tree.Link("t/d" + std::to_string(level) + "/l2", next);
  }
  tree.Folder("t/d30");
  // Both come first, in the order the system lists them.
  const std::string first = tree.Path("t/a.txt") + "\n" + tree.Path("t/b.txt") + "\n";
  const std::string first_other_way = tree.Path("t/b.txt") + "\n" + tree.Path("t/a.txt") + "\n";
  for (const char* engine : kEngines) {
    for (const int jobs : {1, 2}) {
      for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(std::string(engine) + ", --jobs " + std::to_string(jobs) + ", signal " +
                     std::to_string(signal_number));
        const CliRun run = RunAndSignal(engine, WithJobs(jobs, {tree.Path("t"), keyword, "*.txt"}),
                                        signal_number, 2000ms);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exit_code, 128 + signal_number);
        // What was found stands, and every line is whole.
        EXPECT_TRUE(run.out.starts_with(first) || run.out.starts_with(first_other_way))
            << run.out;
        EXPECT_TRUE(run.out.ends_with("\n"));
      }
    }
  }
}

}  // namespace
}  // namespace kw
