// The plain batch scanner takes several files but scans them one after
// another while it is waited for: it must hand back a failing file at once
// (its error ends the search), give back what it has after the patience,
// and open nothing more once the search is stopped.
#include "platform/batch_scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "search/content/keyword_scanner.h"
#include "tests/support/end_verdict_scanner.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::MemoryFileSystem;

TEST(PlainBatchScanTest, HandsBackFilesAsTheSearchNeedsThem) {
  struct Case {
    const char* name;
    const char* failing;  // the file whose reads fail, or ""
    bool stopped;         // the stop flag raised before the first wait
    std::chrono::milliseconds patience;
    // The names each wait hands back, wait by wait, and what was opened.
    std::vector<std::vector<std::string>> waits;
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      {"all at once", "", false, std::chrono::hours(1), {{"a", "b", "c", "d"}},
       {"r/a", "r/b", "r/c", "r/d"}},
      {"up to a failing file", "r/b", false, std::chrono::hours(1), {{"a", "b"}, {"c", "d"}},
       {"r/a", "r/b", "r/c", "r/d"}},
      {"one at a time once the patience is spent", "", false, std::chrono::milliseconds(0),
       {{"a"}, {"b"}, {"c"}, {"d"}},
       {"r/a", "r/b", "r/c", "r/d"}},
      {"nothing opened once stopped", "", true, std::chrono::hours(1), {{"a", "b", "c", "d"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem fs;
    fs.AddFolder("r");
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    for (const std::string& name : names) fs.AddFile("r", name, "text of " + name);
    if (*c.failing != '\0') fs.FailReadOf(c.failing, EIO);
    std::atomic<bool> stop{c.stopped};
    auto batch = fs.NewBatchScanner(
        [] { return std::make_unique<KeywordScanner>(CompileQuery(Query{"text"})); },
        platform::StopFlags(&stop));
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back("r/" + name);
    std::vector<platform::ScanJob> jobs(paths.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      jobs[i].path = paths[i];
      jobs[i].name_offset = 2;
      ASSERT_LT(batch->InFlight(), batch->Capacity());
      batch->Start(&jobs[i]);
    }

    std::vector<std::vector<std::string>> waits;
    while (batch->InFlight() > 0 && waits.size() < names.size()) {
      std::vector<platform::ScanJob*> done;
      batch->WaitForSome(&done, c.patience);
      std::vector<std::string> wait;
      for (const platform::ScanJob* job : done) {
        wait.push_back(std::string(job->path.substr(job->name_offset)));
        const bool failing = job->path == c.failing;
        EXPECT_EQ(job->outcome, c.stopped  ? platform::ScanJob::kAbandoned
                                : failing ? platform::ScanJob::kNoHit
                                          : platform::ScanJob::kHit)
            << job->path;
        EXPECT_EQ(job->system_error, failing ? EIO : 0) << job->path;
      }
      waits.push_back(wait);
    }
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(fs.Opened(), c.opened);
    EXPECT_EQ(fs.OpenHandles(), 0);
  }
}

// A scanner that decides only at the end of a file gets its Finish once per
// file, after the last block: short files, and files longer than a block.
TEST(PlainBatchScanTest, TheVerdictAtTheEndOfAFileCounts) {
  testing::TempTree tree;
  const std::vector<std::size_t> sizes = {0, 1, 10, 11, 65535, 65536, 65537, 70000, 200001};
  std::vector<std::string> paths;
  for (const std::size_t size : sizes) {
    const std::string name = "f" + std::to_string(size);
    tree.File(name, std::string(size, 'x'));
    paths.push_back(tree.Path(name));
  }
  auto owned = std::make_unique<testing::EndVerdictScanner>();
  const testing::EndVerdictScanner& scanner = *owned;
  auto batch = platform::MakePlainBatchScanner(platform::NativeFileSystem(), std::move(owned),
                                               platform::StopFlags());
  std::vector<platform::ScanJob> jobs(paths.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].path = paths[i];
    jobs[i].name_offset = tree.Root().size() + 1;
    jobs[i].kind = platform::EntryKind::kRegularFile;
    std::vector<platform::ScanJob*> done;
    batch->Start(&jobs[i]);
    batch->WaitForSome(&done, std::chrono::hours(1));
    ASSERT_EQ(done.size(), 1u);
  }
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    SCOPED_TRACE(sizes[i]);
    EXPECT_EQ(jobs[i].outcome,
              sizes[i] % 2 == 1 ? platform::ScanJob::kHit : platform::ScanJob::kNoHit);
  }
  EXPECT_EQ(scanner.Finishes(), static_cast<int>(sizes.size()));
}

}  // namespace
}  // namespace kw
