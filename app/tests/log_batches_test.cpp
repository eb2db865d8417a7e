// The window's log during a search that finds many files: the results go
// in batches, at most one per log_interval and only at a look at the
// window's events, yet every path is there once, in walk order, and a stop
// leaves the paths found before it and the stop line. The session's clock
// is the test's: it moves on by one millisecond at each file opened, so
// what is due when does not hang on the machine's speed.
// A real tree, as the window searches on several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/counting_log.h"
#include "app/window/error_report.h"
#include "app/window/search_session.h"
#include "common/text_box.h"
#include "common/text_lines.h"
#include "common/window_texts.h"
#include "platform/forwarding_file_system.h"
#include "search/search.h"
#include "search/walk/mask_source.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using Clock = SearchSessionOptions::Clock;

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 150;

using testing::CountingLog;

struct Controls final : FormControls {
  TextBox& Edit1() override { return edit1; }
  TextBox& Edit2() override { return edit2; }
  TextBox& Edit3() override { return edit3; }
  ResultsLog& Memo1() override { return memo1; }
  PlainTextBox edit1{""};
  PlainTextBox edit2{"needle"};
  PlainTextBox edit3{"*.txt"};
  CountingLog memo1;
};

// View counts the looks at the window's events and the inserts seen there,
// and clicks the button at the first look once the clock reads
// `click_after` milliseconds.
class View final : public SearchView {
 public:
  explicit View(CountingLog& log) : log_(log) {}
  void SetButtonCaption(std::string_view) override {}
  void SetInputsReadOnly(bool) override {}
  void SetStatusText(std::string_view) override {}
  void ProcessEvents() override {
    ++looks;
    // At most one batch between two looks: each went in right before one.
    if (looks > 1 && log_.inserts > inserts_at_last_look + 1) ++looks_after_several_inserts;
    inserts_at_last_look = log_.inserts;
    if (click_after >= 0 && clock() >= click_after && !clicked) {
      clicked = true;
      session->Button1Click();
    }
  }
  void CloseSoon() override {}

  SearchSession* session = nullptr;
  std::function<long()> clock;
  long click_after = -1;
  bool clicked = false;
  int looks = 0;
  int inserts_at_last_look = 0;
  int looks_after_several_inserts = 0;

 private:
  CountingLog& log_;
};

class NoDialog final : public ErrorDialog {
 public:
  ErrorChoice Ask(const std::string&, const std::string& text) override {
    ADD_FAILURE() << text;
    return ErrorChoice::kOk;
  }
};

// Ticking moves the test's clock on by a millisecond at each file opened,
// on whatever thread opens it; every file is opened through it (the
// plain scanner, not a batched engine that opens files on its own).
class Ticking final : public platform::ForwardingFileSystem {
 public:
  explicit Ticking(FileSystem& inner) : ForwardingFileSystem(inner) {}
  std::unique_ptr<platform::BatchScanner> NewBatchScanner(
      const platform::ByteScannerFactory& make_scanner, platform::StopFlags stop) override {
    return FileSystem::NewBatchScanner(make_scanner, stop);
  }
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    milliseconds.fetch_add(1);
    return ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
  }
  Clock::time_point Now() const { return Clock::time_point(std::chrono::milliseconds(milliseconds)); }
  std::atomic<long> milliseconds{0};
};

class LogBatchesTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    for (int folder = 0; folder < kFolders; ++folder) {
      for (int file = 0; file < kFilesPerFolder; ++file) {
        // Every third file is no result.
        tree_.File("t/d" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt",
                   file % 3 != 0 ? "a\nthe needle\n" : "nothing\n");
      }
    }
    controls_.edit1.SetText(tree_.Path("t"));
    // The order of the walk is the system's listing order: the answer is
    // the search on one job, into a plain log.
    LineList plain;
    FixedMask mask("*.txt");
    SearchFolder(platform::NativeFileSystem(), mask, plain, tree_.Path("t"), "needle");
    walk_order_ = SplitLines(plain.Text());
    ASSERT_EQ(walk_order_.size(), static_cast<std::size_t>(kFolders * kFilesPerFolder * 2 / 3));

    SearchSessionOptions options;
    options.jobs = GetParam();
    options.keep_alive_interval = std::chrono::milliseconds(5);
    options.log_interval = std::chrono::milliseconds(40);
    options.now = [this] { return ticking_.Now(); };
    session_.emplace(view_, report_, controls_, ticking_, options);
    view_.session = &*session_;
    view_.clock = [this] { return ticking_.milliseconds.load(); };
  }

  std::vector<std::string> LogLines() { return SplitLines(controls_.memo1.Text()); }

  testing::TempTree tree_;
  Ticking ticking_{platform::NativeFileSystem()};
  Controls controls_;
  View view_{controls_.memo1};
  NoDialog dialog_;
  ErrorReport report_{dialog_, "kwsearch"};
  std::optional<SearchSession> session_;
  std::vector<std::string> walk_order_;
};

TEST_P(LogBatchesTest, EveryPathOnceInWalkOrderInBatches) {
  session_->Button1Click();
  std::vector<std::string> expected = {std::string(kStartLine)};
  expected.insert(expected.end(), walk_order_.begin(), walk_order_.end());
  expected.push_back(std::string(kEndLine));
  EXPECT_EQ(LogLines(), expected);

  const int results = static_cast<int>(walk_order_.size());
  const long elapsed = ticking_.milliseconds;  // one per file opened: 3,000
  const int inserts = controls_.memo1.inserts;
  ASSERT_EQ(elapsed, kFolders * kFilesPerFolder);
  // The start line, at most one batch per 40 ms of the clock, the rest at
  // the end: a few dozen inserts for 2,000 results, not one each.
  EXPECT_LE(inserts, 1 + elapsed / 40 + 1) << results << " results";
  EXPECT_EQ(view_.looks_after_several_inserts, 0);
  if (GetParam() == 1) {
    // The window's thread opens every file itself and looks at its events
    // between them: the results came in many batches while the search ran.
    EXPECT_GE(inserts, 10);
  }
}

TEST_P(LogBatchesTest, AStopKeepsThePathsFoundBeforeItThenTheStopLine) {
  // Early, so that even on several jobs the window looks again before the
  // other threads have scanned the rest.
  view_.click_after = 300;
  session_->Button1Click();
  const std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), kStartLine);
  EXPECT_EQ(lines.back(), kStopLine);
  const std::vector<std::string> paths(lines.begin() + 1, lines.end() - 1);
  // The first paths of the walk, each once; the search got some way.
  ASSERT_LE(paths.size(), walk_order_.size() - 1);
  EXPECT_EQ(paths, std::vector<std::string>(walk_order_.begin(),
                                            walk_order_.begin() + static_cast<long>(paths.size())));
  if (GetParam() == 1) {
    EXPECT_GE(paths.size(), 100u);
  }
  // After the stop, a search of its own again writes everything.
  view_.click_after = -1;
  session_->Button1Click();
  EXPECT_EQ(LogLines().size(), walk_order_.size() + 2);
}

INSTANTIATE_TEST_SUITE_P(Jobs, LogBatchesTest, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 1 ? std::string("OneJob")
                                                  : std::string("ThreeJobs");
                         });

}  // namespace
}  // namespace kw
