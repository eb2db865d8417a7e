// The batched engine (io_uring) must say exactly what the plain one says:
// the same paths in the same order and the same error at the same file,
// whatever the number of jobs. These tests search real trees with awkward
// files through both, compare every run with the plain search on one job,
// and check that the plain engine takes over where io_uring is refused.
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <liburing.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <mutex>
#include <set>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/exceptions.h"
#include "common/results_log.h"
#include "common/text_lines.h"
#include "platform/batch_scan.h"
#include "platform/forwarding_file_system.h"
#include "platform/linux/uring_batch_scanner.h"
#include "search/content/content_scanner.h"
#include "search/content/keyword_scanner.h"
#include "search/search.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/child_process.h"
#include "tests/support/end_verdict_scanner.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::FaultyFileSystem;
using testing::OpenDescriptors;
using testing::TempTree;

constexpr const char* kKeyword = "needle";

// PlainScanning and BatchedScanning pass everything on to another file
// system, but scan files only the plain way, or only through io_uring.
class PlainScanning final : public testing::AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;
};

class BatchedScanning final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<platform::BatchScanner> NewBatchScanner(
      const platform::ByteScannerFactory& make_scanner, platform::StopFlags stop) override {
    // Folders are closed through the ring only where no wrapper counts them.
    auto batched = platform::MakeUringBatchScanner(
        inner(), make_scanner, stop, &inner() == &platform::NativeFileSystem());
    if (!batched) ADD_FAILURE() << "io_uring refused";
    return batched ? std::move(batched) : inner().NewBatchScanner(make_scanner, stop);
  }
};

// The tests of the batched engine need io_uring from the system.
bool IoUringAvailable() {
  io_uring ring;
  if (io_uring_queue_init(8, &ring, 0) != 0) return false;
  io_uring_queue_exit(&ring);
  return true;
}

#define SKIP_WITHOUT_IO_URING() \
  if (!IoUringAvailable()) GTEST_SKIP() << "this system refuses io_uring"

struct Outcome {
  std::string text;
  std::string error;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "text:\n" << o.text << "error: " << o.error;
}

Outcome Search(platform::FileSystem& fs, const std::string& folder, const std::string& mask_text,
               int jobs, int max_in_flight = 0) {
  Outcome outcome;
  LineList log;
  FixedMask mask(mask_text);
  SearchOptions options;
  options.jobs = jobs;
  options.max_in_flight = max_in_flight;
  try {
    SearchFolder(fs, mask, log, folder, kKeyword, options);
  } catch (const EInOutError& error) {
    outcome.error = error.Message();
  }
  outcome.text = log.Text();
  return outcome;
}

// Content of `size` bytes of short lines, with the keyword at `at` (or none).
std::string Text(std::size_t size, std::size_t at = std::string::npos) {
  std::string content(size, 'x');
  for (std::size_t i = 50; i < size; i += 51) content[i] = '\n';
  if (at != std::string::npos) content.replace(at, 6, kKeyword);
  return content;
}

// Sizes around the engine's first read (64 KiB) and the scanner's block,
// with the keyword before, across and after each border.
void MakeAwkwardTree(TempTree& tree) {
  constexpr std::size_t k = 64 * 1024;
  constexpr std::size_t block = KeywordScanner::kDefaultBlockSize;
  tree.File("empty.txt", "");
  tree.File("one.txt", "needle");
  tree.File("eof-mark.txt", "abc\x1A" "needle");
  tree.File("mark-after.txt", "needle\x1A");
  tree.File("first-read-exact.txt", Text(k));
  tree.File("first-read-exact-hit.txt", Text(k, k - 6));
  tree.File("first-read-plus-one.txt", Text(k + 1));
  tree.File("across-first-read.txt", Text(k + 100, k - 3));
  tree.File("after-first-read.txt", Text(3 * k, 2 * k));
  tree.File("across-block.txt", Text(600'000, 3 * block - 2));
  tree.File("at-the-end.txt", Text(900'000, 900'000 - 6));
  tree.File("large-no-hit.txt", Text(700'000));
  tree.File("mark-in-second-block.txt", Text(300'000, 290'000).replace(100'000, 1, "\x1A"));
  for (int i = 0; i < 120; ++i) {
    tree.File("many/d" + std::to_string(i % 17) + "/f" + std::to_string(i) + ".txt",
              Text(100 + 37 * i, i % 3 == 0 ? 20 + i : std::string::npos));
  }
  tree.Folder("sub.txt");  // a folder that the mask matches
  tree.Link("link-to-file.txt", "one.txt");
  tree.Link("link-to-folder", "many");
  tree.Link("dangling.txt", "missing");
  tree.Link("loop", ".");
  mkfifo(tree.Path("fifo.txt").c_str(), 0644);
}

// The rest of a file larger than the ring's first read comes from the same
// open file, handed over by the kernel, or, where it cannot, from the file
// opened again by name: both are checked.
class BatchedEngineHandOverTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { setenv("KWSEARCH_RING_HANDOVER", GetParam(), 1); }
  void TearDown() override { unsetenv("KWSEARCH_RING_HANDOVER"); }
};

TEST_P(BatchedEngineHandOverTest, SameResultsAsThePlainScanOnAwkwardFiles) {
  SKIP_WITHOUT_IO_URING();
  TempTree tree;
  MakeAwkwardTree(tree);
  platform::FileSystem& native = platform::NativeFileSystem();
  PlainScanning plain(native);
  BatchedScanning batched(native);
  // Folders closed through the ring are closed all the same.
  const int descriptors_before = OpenDescriptors();
  for (const char* mask : {"*", "*.txt", "f1*"}) {
    const Outcome expected = Search(plain, tree.Root(), mask, 1);
    ASSERT_NE(expected.text, "") << mask;
    for (int jobs : {1, 2, 4}) {
      for (int in_flight : {0, 3}) {
        SCOPED_TRACE(std::string(mask) + ", jobs " + std::to_string(jobs) + ", in flight " +
                     std::to_string(in_flight));
        EXPECT_EQ(Search(batched, tree.Root(), mask, jobs, in_flight), expected);
      }
    }
  }
  EXPECT_EQ(OpenDescriptors(), descriptors_before);
}

INSTANTIATE_TEST_SUITE_P(Ways, BatchedEngineHandOverTest, ::testing::Values("1", "0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "1" ? "HandedOver"
                                                                 : "OpenedAgain";
                         });

TEST(BatchedEngineTest, AKernelFileThatRefusesReadingIsPassedOverAsInThePlainScan) {
  SKIP_WITHOUT_IO_URING();
  // Reached through links from stored files: the batched engine must look
  // at what they lead to before it reads them (kmsg would be drained).
  TempTree tree;
  tree.File("a/1.txt", "nothing");
  tree.File("a/2.txt", "needle");
  tree.Link("b/mem.txt", "/proc/self/mem");  // opens, but every read fails
  tree.Link("b/kmsg.txt", "/proc/kmsg");      // never read
  tree.File("c/3.txt", "needle");
  platform::FileSystem& native = platform::NativeFileSystem();
  PlainScanning plain(native);
  BatchedScanning batched(native);
  const Outcome expected = Search(plain, tree.Root(), "*.txt", 1);
  ASSERT_EQ(expected.error, "");
  // Both other hits, in listing order, and nothing else.
  ASSERT_EQ(expected.text.size(), tree.Path("a/2.txt").size() + tree.Path("c/3.txt").size() + 4);
  ASSERT_NE(expected.text.find(tree.Path("a/2.txt") + "\r\n"), std::string::npos);
  ASSERT_NE(expected.text.find(tree.Path("c/3.txt") + "\r\n"), std::string::npos);
  for (int jobs : {1, 2, 3}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    EXPECT_EQ(Search(batched, tree.Root(), "*.txt", jobs), expected);
  }
}

TEST(BatchedEngineTest, FailuresOfFilesReadThePlainWayEndTheSearchAsInThePlainScan) {
  SKIP_WITHOUT_IO_URING();
  // The ring hands what it does not open itself (here a file reached
  // through a link) to the file system given, so a failing read or close
  // there ends the search at that file, as in the plain scan, also after
  // the first block.
  TempTree tree;
  tree.File("a.txt", Text(1000, 10));
  tree.File("big", Text(900'000));
  tree.Link("big.txt", "big");
  tree.File("c.txt", Text(1000, 10));
  const struct {
    const char* name;
    bool read_fails;
    int successful_reads;
  } cases[] = {
      {"read fails at once", true, 0},
      {"read fails after one block", true, 1},
      {"close fails", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem faulty;
    if (c.read_fails) {
      faulty.FailReadOf(tree.Path("big.txt"), EIO, c.successful_reads);
    } else {
      faulty.FailCloseOf(tree.Path("big.txt"), EIO);
    }
    PlainScanning plain(faulty);
    BatchedScanning batched(faulty);
    const Outcome expected = Search(plain, tree.Root(), "*.txt", 1);
    ASSERT_NE(expected.error, "");
    for (int jobs : {1, 2}) EXPECT_EQ(Search(batched, tree.Root(), "*.txt", jobs), expected);
    EXPECT_EQ(faulty.OpenFiles(), 0);
    EXPECT_EQ(faulty.OpenFolders(), 0);
  }
}

// ReplaceWhenOpened puts another version in place of a file (by rename)
// right before the file system given opens it, once per path: the file is
// replaced between any two opens of it by name.
class ReplaceWhenOpened final : public testing::AlteringFileSystem {
 public:
  ReplaceWhenOpened(platform::FileSystem& inner, std::string other_version, std::string scratch)
      : AlteringFileSystem(inner),
        other_version_(std::move(other_version)),
        scratch_(std::move(scratch)) {}
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    {
      std::lock_guard lock(mutex_);
      if (replaced_.insert(path).second) {
        unlink(scratch_.c_str());
        if (link(other_version_.c_str(), scratch_.c_str()) != 0 ||
            rename(scratch_.c_str(), path.c_str()) != 0) {
          ADD_FAILURE() << "could not replace " << path;
        }
      }
    }
    return ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
  }

 private:
  std::string other_version_;
  std::string scratch_;
  std::mutex mutex_;
  std::set<std::string> replaced_;
};

// A file replaced by rename while it is read is read as one version or the
// other, never as the start of one and the rest of the other: every engine
// reads the rest of a file from the open file it began with.
TEST(BatchedEngineTest, AFileReplacedWhileItIsReadIsReadAsOneVersion) {
  SKIP_WITHOUT_IO_URING();
  constexpr std::size_t k = 64 * 1024;
  // The keyword "needle" split across the engine's first read: "nee" ends
  // the first version's first 64 KiB, "dle" starts the second version's
  // second; neither holds the keyword.
  std::string first = Text(2 * k);
  first.replace(k - 3, 3, "nee");
  std::string second = Text(2 * k);
  second.replace(k, 3, "dle");
  second[k - 1] = 'x';
  TempTree tree;
  tree.File("versions/second", second);
  platform::FileSystem& native = platform::NativeFileSystem();
  for (const bool batched_engine : {false, true}) {
    for (const int jobs : {1, 2}) {
      SCOPED_TRACE(std::string(batched_engine ? "batched" : "plain") + ", jobs " +
                   std::to_string(jobs));
      for (int i = 0; i < 20; ++i) {
        // A new file each time: the one in place is the other version itself.
        unlink(tree.Path("t/f" + std::to_string(i)).c_str());
        tree.File("t/f" + std::to_string(i), first);
      }
      ReplaceWhenOpened replacing(native, tree.Path("versions/second"), tree.Path("fresh"));
      PlainScanning plain(replacing);
      BatchedScanning batched(replacing);
      platform::FileSystem& fs = batched_engine ? static_cast<platform::FileSystem&>(batched)
                                                : static_cast<platform::FileSystem&>(plain);
      EXPECT_EQ(Search(fs, tree.Path("t"), "f*", jobs), Outcome{});
    }
  }
}

// StopAfter asks the search to stop once it has taken `count` results.
class StopAfter final : public LineSink {
 public:
  explicit StopAfter(int count) : left_(count) {}
  void Append(std::string_view) override {
    if (--left_ <= 0) stop.store(true);
  }
  std::atomic<bool> stop{false};

 private:
  int left_;
};

TEST(BatchedEngineTest, AStopLeavesNoFolderOrFileOpen) {
  SKIP_WITHOUT_IO_URING();
  // Folders opened ahead and folder closes held in the rings are in flight
  // when the stop comes.
  TempTree tree;
  for (int folder = 0; folder < 60; ++folder) {
    for (int file = 0; file < 4; ++file) {
      tree.File("d" + std::to_string(folder % 7) + "/e" + std::to_string(folder) + "/f" +
                    std::to_string(file) + ".txt",
                Text(200 + 97 * file, 20));
    }
  }
  const int descriptors_before = OpenDescriptors();
  for (int jobs : {1, 2, 4}) {
    for (int stop_after : {1, 30, 150}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs) + ", stop after " + std::to_string(stop_after));
      StopAfter results(stop_after);
      FixedMask mask("*");
      SearchOptions options;
      options.jobs = jobs;
      options.stop = &results.stop;
      EXPECT_EQ(SearchFolder(platform::NativeFileSystem(), mask, results, tree.Root(), kKeyword,
                             options),
                SearchEnd::kStopped);
      EXPECT_EQ(OpenDescriptors(), descriptors_before);
    }
  }
}

// InstallFilter puts a seccomp filter on this process (for good: tests
// call it in a child).
bool InstallFilter(sock_filter* filter, std::size_t length) {
  sock_fprog program{static_cast<unsigned short>(length), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// RefuseIoUring makes every io_uring_setup of this process fail with EPERM,
// as a container's seccomp profile does.
bool RefuseIoUring() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return InstallFilter(filter, std::size(filter));
}

TEST(BatchedEngineTest, ThePlainScanTakesOverWhereIoUringIsRefused) {
  SKIP_WITHOUT_IO_URING();
  TempTree tree;
  MakeAwkwardTree(tree);
  PlainScanning plain(platform::NativeFileSystem());
  const Outcome expected = Search(plain, tree.Root(), "*.txt", 1);
  const std::string seen = testing::RunInChildProcess([&] {
    if (!RefuseIoUring()) return std::string("no seccomp filter");
    auto scanner = platform::NativeFileSystem().NewBatchScanner(
        [] { return std::make_unique<KeywordScanner>(CompileQuery(Query{std::string(kKeyword)})); },
        nullptr);
    std::string report = std::string("engine ") + scanner->Engine();
    for (int jobs : {1, 2}) {
      const Outcome outcome = Search(platform::NativeFileSystem(), tree.Root(), "*.txt", jobs);
      report += outcome == expected ? ", same" : ", differs";
    }
    return report;
  });
  EXPECT_EQ(seen, "engine plain, same, same");
}

// RefuseRegisterOperation makes every io_uring_register of this process
// with the operation `refused` fail with ENOMEM, as a locked-memory limit
// does for buffers.
bool RefuseRegisterOperation(unsigned refused) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_register, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, refused, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOMEM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return InstallFilter(filter, std::size(filter));
}

TEST(BatchedEngineTest, RefusedReadBuffersLeaveTheRingReadingPlainly) {
  SKIP_WITHOUT_IO_URING();
  TempTree tree;
  MakeAwkwardTree(tree);
  PlainScanning plain(platform::NativeFileSystem());
  const Outcome expected = Search(plain, tree.Root(), "*.txt", 1);
  const struct {
    const char* name;
    unsigned refused;
  } cases[] = {
      {"no table of buffers", IORING_REGISTER_BUFFERS2},
      {"no buffer in the table", IORING_REGISTER_BUFFERS_UPDATE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string seen = testing::RunInChildProcess([&] {
      if (!RefuseRegisterOperation(c.refused)) return std::string("no seccomp filter");
      BatchedScanning batched(platform::NativeFileSystem());
      std::string report;
      for (int jobs : {1, 2}) {
        report += Search(batched, tree.Root(), "*.txt", jobs) == expected ? "same " : "differs ";
      }
      return report;
    });
    EXPECT_EQ(seen, "same same ");
  }
}

TEST(BatchedEngineTest, NativeFileSystemBatchesWhereTheSystemAllows) {
  SKIP_WITHOUT_IO_URING();
  auto scanner = platform::NativeFileSystem().NewBatchScanner(
      [] { return std::make_unique<KeywordScanner>(CompileQuery(Query{std::string(kKeyword)})); },
      nullptr);
  const std::string expected =
      platform::ChosenScanEngine() == platform::ScanEngine::kPlain ? "plain" : "io_uring";
  EXPECT_EQ(scanner->Engine(), expected);
}

// A scanner that decides only at the end of a file gets its Finish from the
// ring too: for a file the first read holds whole, an empty one, and one
// read on the plain way past the first 64 KiB.
TEST(BatchedEngineTest, TheVerdictAtTheEndOfAFileCounts) {
  SKIP_WITHOUT_IO_URING();
  TempTree tree;
  const std::vector<std::size_t> sizes = {0, 1, 10, 11, 65535, 65536, 65537, 70000, 200001};
  std::vector<std::string> paths;
  for (const std::size_t size : sizes) {
    const std::string name = "f" + std::to_string(size);
    tree.File(name, std::string(size, 'x'));
    paths.push_back(tree.Path(name));
  }
  auto batch = platform::MakeUringBatchScanner(
      platform::NativeFileSystem(), [] { return std::make_unique<testing::EndVerdictScanner>(); },
      platform::StopFlags(), true);
  ASSERT_TRUE(batch);
  std::vector<platform::ScanJob> jobs(paths.size());
  std::size_t started = 0;
  std::size_t finished = 0;
  while (finished < jobs.size()) {
    while (started < jobs.size() && batch->InFlight() < batch->Capacity()) {
      jobs[started].path = paths[started];
      jobs[started].name_offset = tree.Root().size() + 1;
      jobs[started].kind = platform::EntryKind::kRegularFile;
      batch->Start(&jobs[started++]);
    }
    std::vector<platform::ScanJob*> done;
    batch->WaitForSome(&done, std::chrono::milliseconds(100));
    finished += done.size();
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(jobs[i].outcome,
              sizes[i] % 2 == 1 ? platform::ScanJob::kHit : platform::ScanJob::kNoHit);
    EXPECT_EQ(jobs[i].system_error, 0);
  }
}

// ScanAll scans `jobs` through `batch` to the end.
void ScanAll(platform::BatchScanner& batch, std::vector<platform::ScanJob>& jobs) {
  std::size_t started = 0;
  std::size_t finished = 0;
  while (finished < jobs.size()) {
    while (started < jobs.size() && batch.FilesInFlight() < batch.Capacity()) {
      batch.Start(&jobs[started++]);
    }
    std::vector<platform::ScanJob*> done;
    batch.WaitForSome(&done, std::chrono::milliseconds(100));
    finished += done.size();
  }
}

// The entries the ring leaves to the plain way (the mask pass's folders,
// "." and "..", entries of unknown kind) come back in one wait, as the
// plain engine's files do: a wait each had the walk take its lock again
// for each of them. As there, a file whose read fails ends the wait, and
// what is behind it comes with the next.
TEST(BatchedEngineTest, EntriesLeftToThePlainWayComeBackInOneWait) {
  SKIP_WITHOUT_IO_URING();
  TempTree tree;
  tree.Folder("sub");
  tree.File("one.txt", "a needle");
  tree.File("two.txt", "no");
  tree.File("bad.txt", "unread");
  FaultyFileSystem faulty;
  faulty.FailReadOf(tree.Path("bad.txt"), EIO);
  const platform::ByteScannerFactory make_scanner = []() -> std::unique_ptr<platform::ByteScanner> {
    return MakeContentScanner(CompileQuery(Query{std::string(kKeyword)}), false);
  };
  auto batch = platform::MakeUringBatchScanner(faulty, make_scanner, platform::StopFlags(), true);
  ASSERT_TRUE(batch);
  const struct {
    const char* name;
    platform::EntryKind kind;
  } entries[] = {
      {"bad.txt", platform::EntryKind::kUnknown}, {".", platform::EntryKind::kFolder},
      {"..", platform::EntryKind::kFolder},       {"sub", platform::EntryKind::kFolder},
      {"one.txt", platform::EntryKind::kUnknown}, {"two.txt", platform::EntryKind::kUnknown},
  };
  std::vector<std::string> paths;
  for (const auto& entry : entries) paths.push_back(tree.Path(entry.name));
  std::vector<platform::ScanJob> jobs(std::size(entries));
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].path = paths[i];
    jobs[i].name_offset = tree.Root().size() + 1;
    jobs[i].kind = entries[i].kind;
  }
  // The failing file first: the rest are before it in the wait.
  for (std::size_t i = 1; i < jobs.size(); ++i) batch->Start(&jobs[i]);
  std::vector<platform::ScanJob*> done;
  batch->WaitForSome(&done, std::chrono::seconds(10));
  EXPECT_EQ(done.size(), jobs.size() - 1);
  EXPECT_EQ(batch->InFlight(), 0u);
  EXPECT_EQ(jobs[4].outcome, platform::ScanJob::kHit);
  for (const std::size_t i : {1, 2, 3, 5}) {
    SCOPED_TRACE(entries[i].name);
    EXPECT_NE(jobs[i].outcome, platform::ScanJob::kHit);
    EXPECT_EQ(jobs[i].system_error, 0);
  }
  // Now behind two others: the wait ends at it.
  jobs[4].outcome = jobs[5].outcome = platform::ScanJob::kAbandoned;
  batch->Start(&jobs[4]);
  batch->Start(&jobs[0]);
  batch->Start(&jobs[5]);
  done.clear();
  batch->WaitForSome(&done, std::chrono::seconds(10));
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done.back(), &jobs[0]);
  EXPECT_EQ(jobs[0].system_error, EIO);
  done.clear();
  batch->WaitForSome(&done, std::chrono::seconds(10));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0], &jobs[4]);
  EXPECT_EQ(jobs[4].outcome, platform::ScanJob::kHit);
}

// Entries left to the plain way and files of the ring, started together
// and waited for until none is in flight, each come back once, with the
// outcome of the plain scan: larger files (read on after the ring's first
// read), small ones, folders. A scanner let go while it holds larger files
// closes what they were opened or handed over as.
TEST(BatchedEngineTest, FilesAmongPlainEntriesComeBackOnceAndCloseOnTeardown) {
  SKIP_WITHOUT_IO_URING();
  TempTree tree;
  constexpr std::size_t k = 64 * 1024;
  const struct {
    const char* name;
    std::string content;  // empty: a folder
    platform::ScanJob::Outcome outcome;
  } entries[] = {
      {"large-hit-late.txt", Text(5 * k, 5 * k - 10), platform::ScanJob::kHit},
      {"sub", "", platform::ScanJob::kSkipped},
      {"small-hit.txt", Text(100, 10), platform::ScanJob::kHit},
      {"large-no-hit.txt", Text(3 * k), platform::ScanJob::kNoHit},
      {"small-no-hit.txt", Text(200), platform::ScanJob::kNoHit},
      {"large-hit-early.txt", Text(2 * k, 10), platform::ScanJob::kHit},
  };
  for (const auto& entry : entries) {
    if (entry.content.empty()) {
      tree.Folder(entry.name);
    } else {
      tree.File(entry.name, entry.content);
    }
  }
  const int folder = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  std::vector<std::string> paths;
  for (const auto& entry : entries) paths.push_back(tree.Path(entry.name));
  const auto jobs_for = [&] {
    std::vector<platform::ScanJob> jobs(paths.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].folder = platform::FolderHandle{folder};
      jobs[i].path = paths[i];
      jobs[i].name_offset = tree.Root().size() + 1;
      jobs[i].kind = entries[i].content.empty() ? platform::EntryKind::kFolder
                                                : platform::EntryKind::kRegularFile;
      jobs[i].outcome = platform::ScanJob::kAbandoned;
    }
    return jobs;
  };
  const platform::ByteScannerFactory make_scanner = [] {
    return MakeContentScanner(CompileQuery(Query{std::string(kKeyword)}), false);
  };
  const int descriptors_before = OpenDescriptors();
  for (const bool handed_over : {true, false}) {
    SCOPED_TRACE(handed_over ? "handed over" : "opened again");
    setenv("KWSEARCH_RING_HANDOVER", handed_over ? "1" : "0", 1);
    std::vector<platform::ScanJob> jobs = jobs_for();
    std::vector<platform::ScanJob> extras(2, jobs_for()[1]);  // the folder again
    std::size_t next_extra = 0;
    {
      auto batch = platform::MakeUringBatchScanner(platform::NativeFileSystem(), make_scanner,
                                                   platform::StopFlags(), true);
      ASSERT_TRUE(batch);
      for (platform::ScanJob& job : jobs) batch->Start(&job);
      batch->Start(&extras[next_extra++]);
      std::vector<int> seen(jobs.size(), 0);
      for (int round = 0; round < 100 && batch->InFlight() > 0; ++round) {
        std::vector<platform::ScanJob*> done;
        batch->WaitForSome(&done, std::chrono::milliseconds(100));
        for (platform::ScanJob* job : done) {
          if (job >= jobs.data() && job < jobs.data() + jobs.size()) ++seen[job - jobs.data()];
        }
      }
      EXPECT_EQ(batch->InFlight(), 0u);
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_EQ(seen[i], 1);
        EXPECT_EQ(jobs[i].outcome, entries[i].outcome);
        EXPECT_EQ(jobs[i].system_error, 0);
      }
    }
    {
      // Let go with larger files in flight, some of them perhaps handed
      // over already.
      std::vector<platform::ScanJob> more = jobs_for();
      auto batch = platform::MakeUringBatchScanner(platform::NativeFileSystem(), make_scanner,
                                                   platform::StopFlags(), true);
      ASSERT_TRUE(batch);
      for (platform::ScanJob& job : more) batch->Start(&job);
      batch->Start(&extras[next_extra++]);
      for (int round = 0; round < 2; ++round) {
        std::vector<platform::ScanJob*> done;
        batch->WaitForSome(&done, std::chrono::milliseconds(100));
      }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors_before);
  }
  unsetenv("KWSEARCH_RING_HANDOVER");
  close(folder);
}

// An entry the listing called a regular file may be something else by
// the time it is opened: a FIFO (with another program's data in it), a
// folder, a link. The ring reads none of them, and each gets the outcome
// the plain scan gives it; the FIFO's data stays where it is.
TEST(BatchedEngineTest, EntriesThatChangedSinceTheListingGetThePlainScansOutcome) {
  SKIP_WITHOUT_IO_URING();
  TempTree tree;
  tree.File("plain.txt", "a needle");
  tree.File("target.txt", "the needle");
  tree.Folder("folder.txt");
  tree.Link("link.txt", "target.txt");
  const std::string fifo = tree.Path("fifo.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const int holder = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(write(holder, "needle held\n", 12), 12);
  tree.Link("link-to-fifo.txt", "fifo.txt");
  const int folder = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);

  const std::vector<std::string> names = {"plain.txt", "fifo.txt", "folder.txt", "link.txt",
                                          "link-to-fifo.txt"};
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(tree.Path(name));
  auto jobs_for = [&] {
    std::vector<platform::ScanJob> jobs(paths.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].folder = platform::FolderHandle{folder};
      jobs[i].path = paths[i];
      jobs[i].name_offset = tree.Root().size() + 1;
      jobs[i].kind = platform::EntryKind::kRegularFile;  // as a stale listing says
    }
    return jobs;
  };
  const platform::ByteScannerFactory make_scanner = [] {
    return MakeContentScanner(CompileQuery(Query{std::string(kKeyword)}), false);
  };
  std::vector<platform::ScanJob> plain = jobs_for();
  ScanAll(*platform::MakePlainBatchScanner(platform::NativeFileSystem(), make_scanner(),
                                           platform::StopFlags()),
          plain);
  std::vector<platform::ScanJob> batched = jobs_for();
  {
    auto batch = platform::MakeUringBatchScanner(platform::NativeFileSystem(), make_scanner,
                                                 platform::StopFlags(), true);
    ASSERT_TRUE(batch);
    ScanAll(*batch, batched);
  }
  EXPECT_EQ(plain[0].outcome, platform::ScanJob::kHit);
  EXPECT_EQ(plain[1].outcome, platform::ScanJob::kSkipped);
  EXPECT_EQ(plain[3].outcome, platform::ScanJob::kHit);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(batched[i].outcome, plain[i].outcome);
    EXPECT_EQ(batched[i].system_error, plain[i].system_error);
  }
  char held[32] = {};
  EXPECT_EQ(read(holder, held, sizeof held), 12);
  EXPECT_EQ(std::string(held), "needle held\n");
  close(holder);
  close(folder);
}

}  // namespace
}  // namespace kw
