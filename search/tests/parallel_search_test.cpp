// The search on several threads must say exactly what it says on one: the
// same paths in the same order, and the same error at the same file. These
// tests build real trees, inject failures through the platform interface,
// slow chosen files down so that later ones finish first, and compare every
// run with the run on one thread.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/place_labels.h"
#include "common/exceptions.h"
#include "common/results_log.h"
#include "common/text_lines.h"
#include "platform/forwarding_file_system.h"
#include "search/lines/matching_lines_log.h"
#include "search/search.h"
#include "search/walk/folder_walk.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/batched_scanning.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::FaultyFileSystem;
using testing::ReadWholeFile;
using testing::TempTree;

constexpr const char* kKeyword = "needle";

// SlowFileSystem passes everything on to another FileSystem, but opening a
// chosen path first waits a while: that file then finishes after files that
// come later in the walk.
class SlowFileSystem final : public testing::AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;
  void SlowDown(const std::string& path, int milliseconds) { delays_[path] = milliseconds; }

  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    Wait(path);
    return ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
  }

 private:
  void Wait(const std::string& path) {
    auto it = delays_.find(path);  // read-only while a search runs
    if (it != delays_.end()) std::this_thread::sleep_for(std::chrono::milliseconds(it->second));
  }
  std::map<std::string, int> delays_;
};

// StoppingFileSystem sets a stop flag when a chosen file is opened, as a
// user who presses Stop while the search is at that file.
class StoppingFileSystem final : public testing::AlteringFileSystem {
 public:
  StoppingFileSystem(platform::FileSystem& inner, std::string path, std::atomic<bool>& stop)
      : AlteringFileSystem(inner), path_(std::move(path)), stop_(stop) {}

  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    if (path == path_) stop_.store(true);
    return ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
  }

 private:
  const std::string path_;
  std::atomic<bool>& stop_;
};

// Outcome is everything a search shows: its lines and how it ended.
struct Outcome {
  std::string text;
  std::string error;  // "" when the search ended normally
  int code = 0;       // the EInOutError's code
  std::string path;   // and the file it names
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "text:\n" << o.text << "error: " << o.error << " (" << o.code << ") at " << o.path;
}

Outcome Search(platform::FileSystem& fs, const MaskSource& mask, LineSink& sink,
               const LineList& log, const std::string& folder, SearchOptions options) {
  Outcome outcome;
  try {
    SearchFolder(fs, mask, sink, folder, kKeyword, options);
  } catch (const EInOutError& error) {
    outcome.error = error.Message();
    outcome.code = IoErrorNumber(error.ErrorCode());
    outcome.path = error.Path();
  } catch (const std::exception& error) {
    outcome.error = std::string("other: ") + error.what();
  }
  outcome.text = log.Text();
  return outcome;
}

Outcome Search(platform::FileSystem& fs, const std::string& folder, SearchOptions options) {
  LineList log;
  FixedMask mask("*.txt");
  return Search(fs, mask, log, log, folder, options);
}

// A tree of about 150 files in nested folders; one in three holds the
// keyword (early, late, or after a block boundary), a few are larger than
// one read, and none is listed by another mask than "*.txt".
std::vector<std::string> MakeTree(TempTree& tree) {
  std::uint64_t state = 7;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  std::vector<std::string> folders = {""};
  for (int i = 0; i < 12; ++i) {
    folders.push_back(folders[next() % folders.size()] + "d" + std::to_string(i) + "/");
  }
  std::vector<std::string> files;
  for (int i = 0; i < 150; ++i) {
    const std::string name = folders[next() % folders.size()] + "f" + std::to_string(i) + ".txt";
    std::string content(i % 40 == 0 ? 600'000 : 50 + next() % 3000, 'x');
    for (std::size_t at = 40; at < content.size(); at += 41) content[at] = '\n';
    if (next() % 3 == 0) content.replace(next() % (content.size() - 8), 6, kKeyword);
    tree.File(name, content);
    files.push_back(name);
  }
  tree.File("d0/other.rs", kKeyword);
  return files;
}

// The files in the order the walk hands them on.
std::vector<std::string> WalkOrder(const std::string& root) {
  std::vector<std::string> order;
  FixedMask mask("*.txt");
  WalkFolder(platform::NativeFileSystem(), mask, root,
             [&](const std::string& path) { order.push_back(path); });
  return order;
}

SearchOptions Jobs(int jobs, int max_in_flight) {
  SearchOptions options;
  options.jobs = jobs;
  options.max_in_flight = max_in_flight;
  return options;
}

const SearchOptions kParallelRuns[] = {Jobs(2, 1),  Jobs(2, 2), Jobs(3, 5),
                                       Jobs(4, 64), Jobs(8, 3), Jobs(2, 0)};

std::string Describe(const SearchOptions& options) {
  return "jobs " + std::to_string(options.jobs) + ", in flight " +
         std::to_string(options.max_in_flight);
}

class ParallelSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeTree(tree_);
    order_ = WalkOrder(tree_.Root());
    ASSERT_GT(order_.size(), 100u);
  }
  // Large is the walk index of the n-th file larger than one read.
  std::size_t Large(int n) const {
    for (std::size_t i = 0; i < order_.size(); ++i) {
      if (ReadWholeFile(order_[i]).size() > 300'000 && --n == 0) return i;
    }
    ADD_FAILURE() << "too few large files";
    return 0;
  }
  TempTree tree_;
  std::vector<std::string> order_;
};

TEST_F(ParallelSearchTest, SameOutputAndErrorAsOneJobWithFailuresAtChosenFiles) {
  enum Kind { kRead, kClose };
  struct Failure {
    std::size_t index;  // in walk order; SIZE_MAX: the last file
    Kind kind;
    int system_error;
    int successful_reads = 0;
  };
  const std::size_t last = SIZE_MAX;
  const struct {
    const char* name;
    std::vector<Failure> failures;
    std::vector<std::size_t> slow;  // files that take long, by walk index
  } cases[] = {
      {"no failure", {}, {}},
      {"no failure, early files slow", {}, {0, 3, 4}},
      {"read fails at the first file", {{0, kRead, EIO}}, {}},
      {"read fails in the middle", {{70, kRead, EACCES}}, {}},
      {"read fails in the middle, which is slow", {{70, kRead, EIO}}, {70}},
      {"read fails in the middle, files before it slow", {{70, kRead, EAGAIN}}, {60, 69}},
      {"read fails at the last file", {{last, kRead, EIO}}, {}},
      {"read fails after the first block of a large file", {{Large(1), kRead, EIO, 1}}, {}},
      {"a large file fails late, the next one early",
       {{Large(2), kRead, EIO, 2}, {Large(2) + 1, kRead, EACCES}},
       {}},
      {"close fails", {{40, kClose, ENOSPC}}, {40}},
      {"two failures: the first in walk order wins", {{90, kRead, EIO}, {30, kRead, EACCES}}, {30}},
      {"a late failure is slow, an earlier one fast",
       {{20, kClose, EIO}, {21, kRead, EACCES}},
       {21}},
  };
  for (const auto& c : cases) {
    FaultyFileSystem faulty;
    for (const Failure& f : c.failures) {
      const std::string& path = order_[f.index == last ? order_.size() - 1 : f.index];
      if (f.kind == kRead) faulty.FailReadOf(path, f.system_error, f.successful_reads);
      if (f.kind == kClose) faulty.FailCloseOf(path, f.system_error);
    }
    SlowFileSystem fs(faulty);
    for (std::size_t index : c.slow) fs.SlowDown(order_[index], 20);

    const Outcome one_job = Search(fs, tree_.Root(), Jobs(1, 0));
    if (!c.failures.empty()) {
      EXPECT_NE(one_job.error, "") << c.name;
      // The error names the failing file that comes first in walk order.
      std::size_t first = SIZE_MAX;
      for (const Failure& f : c.failures) {
        first = std::min(first, f.index == last ? order_.size() - 1 : f.index);
      }
      EXPECT_EQ(one_job.path, order_[first]) << c.name;
    }
    for (const SearchOptions& options : kParallelRuns) {
      SCOPED_TRACE(std::string(c.name) + ", " + Describe(options));
      EXPECT_EQ(Search(fs, tree_.Root(), options), one_job);
      EXPECT_EQ(faulty.OpenFiles(), 0);
      EXPECT_EQ(faulty.OpenFolders(), 0);
    }
  }
}

// With matching lines under each path, every jobs setting and engine
// writes the one-job log byte for byte: the lines of each file follow its
// path, in walk order, also where later files finish first. "x" stands on
// nearly every line, so files have their 20 lines and a count of the rest.
TEST_F(ParallelSearchTest, MatchingLinesAreThoseOfOneJob) {
  for (const char* keyword : {kKeyword, "x"}) {
    for (const bool slow : {false, true}) {
      SlowFileSystem fs(platform::NativeFileSystem());
      if (slow) {
        for (std::size_t index : {0, 3, 4, 60}) fs.SlowDown(order_[index], 20);
      }
      const auto search = [&](const SearchOptions& options) {
        LineList log;
        MatchingLinesLog with_lines(
            log, fs,
            MakeMatchingLineReader(CompileQuery(QueryOf(keyword, options.content)),
                                   options.content.documents, {}),
            nullptr, &PlaceLabel);
        SearchFolder(fs, FixedMask("*.txt"), with_lines, tree_.Root(), keyword, options);
        return log.Text();
      };
      const std::string one_job = search(Jobs(1, 0));
      // Lines under paths, and for "x" the count of those beyond 20.
      EXPECT_NE(one_job.find(".txt\r\n    "), std::string::npos);
      EXPECT_EQ(one_job.find("    …还有 ") != std::string::npos, std::string(keyword) == "x");
      for (const SearchOptions& options : kParallelRuns) {
        SCOPED_TRACE(std::string(keyword) + (slow ? ", slow files, " : ", ") + Describe(options));
        EXPECT_EQ(search(options), one_job);
      }
    }
  }
}

TEST_F(ParallelSearchTest, EveryFileFailingInTurnEndsTheSearchAtThatFile) {
  // A failure at each of the first files in turn, and at every tenth later
  // on, with two jobs and a small window: the search must end right there.
  for (std::size_t index = 0; index < order_.size(); index += index < 8 ? 1 : 10) {
    FaultyFileSystem fs;
    fs.FailReadOf(order_[index], testing::ForNativeOs(EIO, 31));  // Windows: general failure
    const Outcome one_job = Search(fs, tree_.Root(), Jobs(1, 0));
    SCOPED_TRACE("failing file " + std::to_string(index));
    EXPECT_EQ(one_job.code, 162);
    EXPECT_EQ(Search(fs, tree_.Root(), Jobs(2, 4)), one_job);
    EXPECT_EQ(Search(fs, tree_.Root(), Jobs(3, 0)), one_job);
    EXPECT_EQ(fs.OpenFiles(), 0);
  }
}

// ThrowingLog fails on its n-th append, as a results log can.
class ThrowingLog final : public LineSink {
 public:
  ThrowingLog(LineList& log, int fail_at) : log_(log), fail_at_(fail_at) {}
  void Append(std::string_view line) override {
    if (++count_ == fail_at_) throw std::runtime_error("log full");
    log_.Append(line);
  }

 private:
  LineList& log_;
  int fail_at_;
  int count_ = 0;
};

TEST_F(ParallelSearchTest, AFailingResultsLogEndsTheSearchAtTheSameLine) {
  for (int fail_at : {1, 2, 5}) {
    FaultyFileSystem fs;
    FixedMask mask("*.txt");
    LineList one_log;
    ThrowingLog one_sink(one_log, fail_at);
    const Outcome one_job = Search(fs, mask, one_sink, one_log, tree_.Root(), Jobs(1, 0));
    ASSERT_EQ(one_job.error, "other: log full");
    for (const SearchOptions& options : kParallelRuns) {
      SCOPED_TRACE("append " + std::to_string(fail_at) + " fails, " + Describe(options));
      LineList log;
      ThrowingLog sink(log, fail_at);
      EXPECT_EQ(Search(fs, mask, sink, log, tree_.Root(), options), one_job);
      EXPECT_EQ(fs.OpenFiles(), 0);
      EXPECT_EQ(fs.OpenFolders(), 0);
    }
  }
}

// CountingMask hands out "*.txt", counts the calls, and fails on the n-th.
class CountingMask final : public MaskSource {
 public:
  explicit CountingMask(int fail_at) : fail_at_(fail_at) {}
  std::string CurrentMask() const override {
    // The walk asks on the calling thread alone; a second thread here is a fault.
    EXPECT_EQ(std::this_thread::get_id(), caller_);
    if (++calls_ == fail_at_) throw std::runtime_error("mask unreadable");
    return "*.txt";
  }
  int calls() const { return calls_; }

 private:
  int fail_at_;
  std::thread::id caller_ = std::this_thread::get_id();
  mutable int calls_ = 0;
};

TEST_F(ParallelSearchTest,
       MaskIsReadOncePerFolderOnTheCallingThreadAndItsFailureEndsTheSearchThere) {
  for (int fail_at : {0, 1, 4, 9}) {  // 0: it never fails
    FaultyFileSystem fs;
    // A failing read that may come before or after the mask's failure. (A
    // search that ends early has read ahead of that point, masks included,
    // so the count of mask reads is compared on a search that runs through.)
    if (fail_at != 0) fs.FailReadOf(order_[order_.size() / 2], EIO);
    CountingMask one_mask(fail_at);
    LineList one_log;
    const Outcome one_job = Search(fs, one_mask, one_log, one_log, tree_.Root(), Jobs(1, 0));
    for (const SearchOptions& options : kParallelRuns) {
      SCOPED_TRACE("mask fails at call " + std::to_string(fail_at) + ", " + Describe(options));
      CountingMask mask(fail_at);
      LineList log;
      EXPECT_EQ(Search(fs, mask, log, log, tree_.Root(), options), one_job);
      if (fail_at == 0) {
        EXPECT_EQ(mask.calls(), one_mask.calls());
      }
      EXPECT_EQ(fs.OpenFiles(), 0);
      EXPECT_EQ(fs.OpenFolders(), 0);
    }
  }
}

TEST_F(ParallelSearchTest, KeepAliveRunsOnTheCallingThreadWhileItWaits) {
  FaultyFileSystem faulty;
  SlowFileSystem fs(faulty);
  fs.SlowDown(order_[0], 300);
  const std::thread::id caller = std::this_thread::get_id();
  int calls = 0;
  SearchOptions options = Jobs(2, 0);
  options.keep_alive = [&] {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    ++calls;
  };
  options.keep_alive_interval = std::chrono::milliseconds(10);
  EXPECT_EQ(Search(fs, tree_.Root(), options), Search(fs, tree_.Root(), Jobs(1, 0)));
  EXPECT_GE(calls, 5);
}

TEST_F(ParallelSearchTest, RepeatedRunsGiveTheSameOutput) {
  FaultyFileSystem fs;
  const Outcome one_job = Search(fs, tree_.Root(), Jobs(1, 0));
  ASSERT_NE(one_job.text, "");
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(Search(fs, tree_.Root(), Jobs(2 + run % 3, run % 2 == 0 ? 0 : 2)), one_job);
  }
}

// MemoryShortFileSystem runs out of memory in the search's own work: its
// n-th folder listing of the walk ahead (ReadSubfolder), or its n-th batch
// scanner (a job's ring and buffers), throws std::bad_alloc.
class MemoryShortFileSystem final : public testing::AlteringFileSystem {
 public:
  enum Where { kListing, kBatchScanner };
  MemoryShortFileSystem(platform::FileSystem& inner, Where where, int fail_at)
      : AlteringFileSystem(inner), where_(where), fail_at_(fail_at) {}

  void ReadSubfolder(const std::string& base, const platform::SubfolderToRead& known,
                     const std::string& mask, platform::FolderReading* reading) override {
    if (where_ == kListing && ++calls_ == fail_at_) {
      CloseFolder(known.opened);
      throw std::bad_alloc();
    }
    AlteringFileSystem::ReadSubfolder(base, known, mask, reading);
  }
  std::unique_ptr<platform::BatchScanner> NewBatchScanner(
      const platform::ByteScannerFactory& make_scanner, platform::StopFlags stop) override {
    if (where_ == kBatchScanner && ++calls_ == fail_at_) throw std::bad_alloc();
    return AlteringFileSystem::NewBatchScanner(make_scanner, stop);
  }

 private:
  const Where where_;
  const int fail_at_;
  std::atomic<int> calls_{0};
};

// Memory that runs out in the search's own work on any thread (a listing
// ahead, a job's scanner) is worked around: the search goes on the plain
// way on the calling thread and ends as one job ends, on every setting.
TEST_F(ParallelSearchTest, MemoryThatRunsOutInTheSearchsOwnWorkIsWorkedAround) {
  FaultyFileSystem plain;
  const Outcome one_job = Search(plain, tree_.Root(), Jobs(1, 0));
  ASSERT_NE(one_job.text, "");
  const struct {
    MemoryShortFileSystem::Where where;
    int fail_at;
  } cases[] = {
      {MemoryShortFileSystem::kListing, 1},      {MemoryShortFileSystem::kListing, 2},
      {MemoryShortFileSystem::kListing, 7},      {MemoryShortFileSystem::kBatchScanner, 1},
      {MemoryShortFileSystem::kBatchScanner, 2},
  };
  for (const auto& row : cases) {
    for (const SearchOptions& options : {Jobs(1, 0), Jobs(2, 1), Jobs(3, 5), Jobs(8, 3)}) {
      SCOPED_TRACE(std::string(row.where == MemoryShortFileSystem::kListing ? "listing "
                                                                           : "batch scanner ") +
                   std::to_string(row.fail_at) + ", " + Describe(options));
      FaultyFileSystem native;
      MemoryShortFileSystem fs(native, row.where, row.fail_at);
      EXPECT_EQ(Search(fs, tree_.Root(), options), one_job);
      EXPECT_EQ(native.OpenFiles(), 0);
      EXPECT_EQ(native.OpenFolders(), 0);
    }
  }
}

// WideTreeFaults injects the faults of a tree of many small folders, which
// the walk ahead lists on many jobs at once: one folder's
// reading refused with a chosen error (a folder the user may not read is
// passed over; one refused for want of handles ends the search there), and
// memory that runs out at the n-th reading of the walk ahead. With
// `batched`, files are scanned by the system's batched engine, which comes
// back through this file system for whatever it does the plain way. With
// ListFromStorage, every reading the walk asks about says it came from
// storage, as on a cold cache, so that the walk grows its jobs midway.
class WideTreeFaults final : public testing::AlteringFileSystem {
 public:
  WideTreeFaults(platform::FileSystem& inner, bool batched)
      : AlteringFileSystem(inner), batched_(batched) {}

  void RefuseReading(const std::string& base, int system_error) {
    refused_ = base;
    refusal_ = system_error;
  }
  void RunOutOfMemoryAtReading(int n) { memory_short_at_ = n; }
  void ListFromStorage() { from_storage_ = true; }
  // The batch scanners made: one for each worker the walk started.
  int Scanners() const { return scanners_.load(); }

  void ReadSubfolder(const std::string& base, const platform::SubfolderToRead& known,
                     const std::string& mask, platform::FolderReading* reading) override {
    if (++readings_ == memory_short_at_) {
      CloseFolder(known.opened);
      throw std::bad_alloc();
    }
    AlteringFileSystem::ReadSubfolder(base, known, mask, reading);
    if (from_storage_ && known.note_storage) reading->from_storage = true;
  }
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override {
    if (base == refused_) {
      reading->Clear();
      reading->system_error = refusal_;
      return;
    }
    ForwardingFileSystem::ReadFolder(base, mask, reading);
  }
  std::unique_ptr<platform::BatchScanner> NewBatchScanner(
      const platform::ByteScannerFactory& make_scanner, platform::StopFlags stop) override {
    ++scanners_;
    if (batched_) {
      if (auto batch = testing::MakeBatchedScanner(*this, make_scanner, stop)) return batch;
    }
    return AlteringFileSystem::NewBatchScanner(make_scanner, stop);
  }

 private:
  const bool batched_;
  bool from_storage_ = false;
  std::atomic<int> scanners_{0};
  std::string refused_;
  int refusal_ = 0;
  int memory_short_at_ = 0;
  std::atomic<int> readings_{0};
};

// StopAtLine asks the search to stop once it has taken `count` results.
class StopAtLine final : public LineSink {
 public:
  StopAtLine(LineList& log, std::size_t count) : log_(log), left_(count) {}
  void Append(std::string_view line) override {
    log_.Append(line);
    if (--left_ == 0) stop.store(true);
  }
  std::atomic<bool> stop{false};

 private:
  LineList& log_;
  std::size_t left_;
};

// A tree of 155 small folders in three levels (the shape of a source
// tree: a few files a folder, so that the workers list folders far more
// often than they wait for files), with faults in the middle of a run of
// small folders: the same output and error as one plain job on either
// engine and every jobs setting, and nothing left open.
class ManySmallFoldersTest : public ::testing::Test {
 protected:
  // The files whose reads fail in some case.
  static constexpr const char* kFailing[] = {"a2/b0/c1/f0.txt", "a1/b1/c1/f0.txt",
                                             "a2/b3/c1/f1.txt", "a3/b1/c1/f0.txt",
                                             "a4/b0/c2/f1.txt"};

  void SetUp() override {
    int n = 0;
    for (int a = 0; a < 5; ++a) {
      const std::string top = "a" + std::to_string(a) + "/";
      tree_.File(top + "top.txt", a % 2 == 0 ? "a needle\n" : "none\n");
      for (int b = 0; b < 5; ++b) {
        const std::string mid = top + "b" + std::to_string(b) + "/";
        for (int c = 0; c < 5; ++c) {
          const std::string leaf = mid + "c" + std::to_string(c) + "/";
          // 0 to 3 files, one in three with the keyword, and one the mask
          // does not take.
          for (int f = 0; f < n % 4; ++f) {
            const std::string file = leaf + "f" + std::to_string(f);
            const char* content = (n + f) % 3 == 0 ? "x\nthe needle\n" : "x\ny\n";
            if (std::find(std::begin(kFailing), std::end(kFailing), file + ".txt") ==
                    std::end(kFailing) ||
                !testing::HasFifosAndLinks()) {
              tree_.File(file + ".txt", content);
            } else {
              // The batched engine reads what a link leads to the plain way,
              // where a failing read is injected.
              tree_.File(file + ".data", content);
              tree_.Link(file + ".txt", "f" + std::to_string(f) + ".data");
            }
          }
          tree_.File(leaf + "other.rs", "needle");
          ++n;
        }
      }
    }
    tree_.Folder("a1/b2/c3/named.txt");  // a folder the mask takes
    order_ = WalkOrder(tree_.Root());
    ASSERT_GT(order_.size(), 100u);
  }
  // The base of a folder of the tree, as the walk spells it.
  std::string Base(const std::string& folder) const {
    return tree_.Path(folder) + testing::ForNativeOs<std::string>("/", "\\");
  }

  TempTree tree_;
  std::vector<std::string> order_;
};

TEST_F(ManySmallFoldersTest, FaultsAmongSmallFoldersEndTheSearchAsOnOneJob) {
  const int no_handle_left = testing::ForNativeOs(EMFILE, 4);  // ERROR_TOO_MANY_OPEN_FILES
  const int access_denied = testing::ForNativeOs(EACCES, 5);   // ERROR_ACCESS_DENIED
  const struct {
    const char* name;
    const char* refused_folder;  // "" for none
    int refusal;
    const char* failing_file;  // whose read fails; "" for none
    const char* excluded;
    int memory_short_at;  // the n-th reading of the walk ahead; 0: never
    bool error;  // the one-job search ends in an error, at one of the faults
  } cases[] = {
      {"no fault", "", 0, "", "", 0, false},
      {"a folder amid small ones cannot be read", "a2/b1/c2", access_denied, "", "", 0, false},
      {"a folder with subfolders cannot be read", "a1/b3", access_denied, "", "", 0, false},
      {"a folder amid small ones is refused for want of handles", "a2/b1/c2", no_handle_left, "",
       "", 0, true},
      {"a read fails amid small folders", "", 0, "a2/b0/c1/f0.txt", "", 0, true},
      // Two faults: the first in walk order ends the search.
      {"a read fails and a folder is refused", "a3/b0/c1", no_handle_left, "a1/b1/c1/f0.txt", "",
       0, true},
      {"a folder is refused and a read fails", "a0/b2/c2", no_handle_left, "a2/b3/c1/f1.txt", "",
       0, true},
      {"folders left out and a read fails", "", 0, "a3/b1/c1/f0.txt", "b2;c4", 0, true},
      {"memory runs out amid the walk ahead", "", 0, "", "", 30, false},
      {"memory runs out and a read fails", "", 0, "a4/b0/c2/f1.txt", "", 60, true},
  };
  for (const auto& c : cases) {
    FaultyFileSystem faulty;
    if (*c.failing_file != '\0') {
      faulty.FailReadOf(tree_.Path(c.failing_file), testing::ForNativeOs(EIO, 31));
    }
    const auto make = [&](bool batched) {
      auto fs = std::make_unique<WideTreeFaults>(faulty, batched);
      if (*c.refused_folder != '\0') fs->RefuseReading(Base(c.refused_folder), c.refusal);
      return fs;
    };
    const auto options_for = [&](int jobs, int in_flight, int jobs_when_cold = 0) {
      SearchOptions options = Jobs(jobs, in_flight);
      options.jobs_when_cold = jobs_when_cold;
      options.excluded_folders = c.excluded;
      return options;
    };
    const Outcome one_job = Search(*make(false), tree_.Root(), options_for(1, 0));
    ASSERT_NE(one_job.text, "") << c.name;
    if (!c.error) {
      EXPECT_EQ(one_job.error, "") << c.name;
    } else {
      const bool at_folder = *c.refused_folder != '\0' &&
                             one_job.path.rfind(tree_.Path(c.refused_folder), 0) == 0;
      const bool at_file = *c.failing_file != '\0' && one_job.path == tree_.Path(c.failing_file);
      EXPECT_TRUE(at_folder || at_file) << c.name << ": " << one_job;
      if (at_folder) {
        EXPECT_EQ(one_job.error, "Too many open files") << c.name;
      }
    }
    for (const bool batched : {false, true}) {
      for (const auto& [jobs, in_flight] :
           {std::pair{2, 0}, {3, 0}, {4, 0}, {8, 0}, {16, 0}, {4, 3}, {8, 40}}) {
        SCOPED_TRACE(std::string(c.name) + (batched ? ", batched" : ", plain") + ", jobs " +
                     std::to_string(jobs) + ", in flight " + std::to_string(in_flight));
        // Memory running out on one job is the one-job search's own case.
        auto fs = make(batched);
        if (c.memory_short_at != 0) fs->RunOutOfMemoryAtReading(c.memory_short_at);
        EXPECT_EQ(Search(*fs, tree_.Root(), options_for(jobs, in_flight)), one_job);
        EXPECT_EQ(faulty.OpenFiles(), 0);
        EXPECT_EQ(faulty.OpenFolders(), 0);
      }
      // On a cold cache the jobs grow midway, the results stay those of
      // one job. Without a fault that ends it early, the walk lists every
      // folder and so always grows: one scanner for every worker.
      for (const auto& [jobs, in_flight, when_cold] :
           {std::tuple{2, 0, 6}, {3, 0, 9}, {4, 3, 12}, {8, 40, 16}, {2, 1, 2}}) {
        SCOPED_TRACE(std::string(c.name) + (batched ? ", batched" : ", plain") + ", cold, jobs " +
                     std::to_string(jobs) + " growing to " + std::to_string(when_cold) +
                     ", in flight " + std::to_string(in_flight));
        auto fs = make(batched);
        fs->ListFromStorage();
        if (c.memory_short_at != 0) fs->RunOutOfMemoryAtReading(c.memory_short_at);
        EXPECT_EQ(Search(*fs, tree_.Root(), options_for(jobs, in_flight, when_cold)), one_job);
        if (!c.error && c.memory_short_at == 0 && *c.refused_folder == '\0') {
          EXPECT_EQ(fs->Scanners(), when_cold);
        }
        EXPECT_LE(fs->Scanners(), when_cold);
        EXPECT_EQ(faulty.OpenFiles(), 0);
        EXPECT_EQ(faulty.OpenFolders(), 0);
      }
    }
  }
}

// A stop while many small folders are being listed ends the search with a
// prefix of its results and leaves nothing open.
TEST_F(ManySmallFoldersTest, AStopAmongSmallFoldersLeavesAPrefixAndNothingOpen) {
  FaultyFileSystem faulty;
  const Outcome whole = Search(*std::make_unique<WideTreeFaults>(faulty, false), tree_.Root(),
                               Jobs(1, 0));
  const std::size_t results = SplitLines(whole.text).size();
  ASSERT_GT(results, 20u);
  for (const std::size_t stop_at : {std::size_t{1}, results / 2, results - 1}) {
    for (const bool batched : {false, true}) {
      for (const int jobs : {1, 2, 4, 8}) {
        SCOPED_TRACE("stop at result " + std::to_string(stop_at) +
                     (batched ? ", batched" : ", plain") + ", jobs " + std::to_string(jobs));
        WideTreeFaults fs(faulty, batched);
        LineList log;
        StopAtLine sink(log, stop_at);
        SearchOptions options = Jobs(jobs, 0);
        options.stop = &sink.stop;
        FixedMask mask("*.txt");
        EXPECT_EQ(SearchFolder(fs, mask, sink, tree_.Root(), kKeyword, options),
                  SearchEnd::kStopped);
        EXPECT_EQ(log.Text(), whole.text.substr(0, log.Text().size()));
        EXPECT_EQ(static_cast<std::size_t>(log.Count()), stop_at);
        EXPECT_EQ(faulty.OpenFiles(), 0);
        EXPECT_EQ(faulty.OpenFolders(), 0);
      }
    }
  }
}

// MeetingFileSystem holds each open until `wanted` opens are under way at
// once, and counts the most there ever were; an open that waits in vain
// for the others (they are not scanned at the same time) gives up after
// kPatience, and those after it do not wait.
class MeetingFileSystem final : public testing::AlteringFileSystem {
 public:
  MeetingFileSystem(platform::FileSystem& inner, int wanted)
      : AlteringFileSystem(inner), wanted_(wanted) {}

  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      most_ = std::max(most_, ++inside_);
      met_.notify_all();
      if (!gave_up_ &&
          !met_.wait_for(lock, kPatience, [&] { return most_ >= wanted_; })) {
        gave_up_ = true;
      }
    }
    const int result = ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
    std::lock_guard<std::mutex> lock(mutex_);
    --inside_;
    return result;
  }

  int Most() {
    std::lock_guard<std::mutex> lock(mutex_);
    return most_;
  }

 private:
  static constexpr std::chrono::seconds kPatience{30};
  const int wanted_;
  std::mutex mutex_;
  std::condition_variable met_;
  int inside_ = 0;
  int most_ = 0;
  bool gave_up_ = false;
};

// A few files listed together (large documents, say, each read whole before
// its verdict) are scanned on as many jobs at once: a job takes its share
// of the files waiting, not as many as its scanner has room for (one job
// took them all and scanned them one after another).
TEST(ParallelSearchSharingTest, AFewFilesListedTogetherAreScannedOnSeveralJobsAtOnce) {
  TempTree tree;
  for (int i = 0; i < 4; ++i) tree.File("f" + std::to_string(i) + ".txt", "a needle\n");
  FaultyFileSystem native;
  const Outcome one_job = Search(native, tree.Root(), Jobs(1, 0));
  for (const int jobs : {2, 4}) {
    SCOPED_TRACE(jobs);
    MeetingFileSystem fs(native, 2);
    EXPECT_EQ(Search(fs, tree.Root(), Jobs(jobs, 0)), one_job);
    EXPECT_GE(fs.Most(), 2);
  }
}

TEST_F(ParallelSearchTest, AStopEndsTheSearchWithAPrefixOfItsResultsAndClosesEverything) {
  // The stop is set while a chosen file is being opened: before any file,
  // in the middle, and at the last file; on one job and on several.
  FaultyFileSystem faulty;
  const Outcome whole = Search(faulty, tree_.Root(), Jobs(1, 0));
  ASSERT_NE(whole.text, "");
  for (std::size_t index : {std::size_t{0}, order_.size() / 2, order_.size() - 1}) {
    for (int jobs : {1, 2, 4}) {
      SCOPED_TRACE("stop at file " + std::to_string(index) + ", jobs " + std::to_string(jobs));
      std::atomic<bool> stop{false};
      StoppingFileSystem fs(faulty, order_[index], stop);
      SearchOptions options = Jobs(jobs, 0);
      options.stop = &stop;
      SearchProgress progress;
      options.progress = &progress;
      LineList log;
      FixedMask mask("*.txt");
      const SearchEnd end = SearchFolder(fs, mask, log, tree_.Root(), kKeyword, options);
      EXPECT_EQ(end, SearchEnd::kStopped);
      EXPECT_EQ(whole.text.compare(0, log.Text().size(), log.Text()), 0) << log.Text();
      EXPECT_EQ(progress.FilesFound(), static_cast<std::uint64_t>(log.Count()));
      // The file being opened at the stop is not reported, nor any after it.
      EXPECT_LE(progress.FilesChecked(), index);
      EXPECT_EQ(faulty.OpenFiles(), 0);
      EXPECT_EQ(faulty.OpenFolders(), 0);
    }
  }
}

TEST_F(ParallelSearchTest, ProgressCountsWhatASearchThatRunsThroughChecked) {
  FaultyFileSystem fs;
  for (int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    SearchOptions options = Jobs(jobs, 0);
    SearchProgress progress;
    options.progress = &progress;
    LineList log;
    FixedMask mask("*.txt");
    EXPECT_EQ(SearchFolder(fs, mask, log, tree_.Root(), kKeyword, options),
              SearchEnd::kCompleted);
    EXPECT_EQ(progress.FilesChecked(), order_.size());
    EXPECT_EQ(progress.FilesFound(), static_cast<std::uint64_t>(log.Count()));
    EXPECT_NE(progress.CurrentFolder(), "");
  }
}

// "检查了 N 个" counts each file whose name matched the mask once: not ".",
// "..", nor a folder the mask matched; the same for every number of jobs
// and either engine.
TEST(ProgressCountTest, CountsEachMatchingFileOnce) {
  TempTree tree;
  // 10 files in 4 folders, and a folder whose name matches "*.txt".
  for (const char* file : {"a.txt", "b.md", "c", "sub/d.txt", "sub/e.txt", "sub/f.rs",
                           "sub/deep/g.txt", "sub/deep/h", "other/i.txt", "other/j.txt.bak"}) {
    tree.File(file, "x\n");
  }
  tree.Folder("named.txt");
  const struct {
    const char* mask;
    std::uint64_t checked;
  } cases[] = {{"*", 10}, {"*.*", 10}, {"*.txt", 5}, {"?", 2}, {"*.none", 0}};
  FaultyFileSystem plain;  // scans the plain way through itself
  for (const auto& c : cases) {
    for (const bool batched : {false, true}) {
      for (const int jobs : {1, 2, 8}) {
        SCOPED_TRACE(std::string(c.mask) + (batched ? ", engine's own" : ", plain") + ", jobs " +
                     std::to_string(jobs));
        SearchOptions options = Jobs(jobs, 0);
        SearchProgress progress;
        options.progress = &progress;
        LineList log;
        FixedMask mask(c.mask);
        platform::FileSystem& fs =
            batched ? platform::NativeFileSystem() : static_cast<platform::FileSystem&>(plain);
        SearchFolder(fs, mask, log, tree.Root(), "x", options);
        EXPECT_EQ(progress.FilesChecked(), c.checked);
        EXPECT_EQ(progress.FilesFound(), c.checked);
      }
    }
  }
}

}  // namespace
}  // namespace kw
