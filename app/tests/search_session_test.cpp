// The window during a search, free of any toolkit: the search session over
// plain controls, a view that records what it is told to draw, and a real
// tree read through a file system that lets a test act at chosen files
// (the user's click, Escape or close arrives there) — on one job and on
// several.
#include "app/tests/plain_controls.h"
#include "app/window/search_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/window/encoding_choice.h"
#include "app/window/form_description.h"
#include "app/window/result_line.h"
#include "app/window/search_status.h"
#include "common/window_texts.h"
#include "platform/forwarding_file_system.h"
#include "platform/text_codec.h"
#include "search/content/documents/document_scanner.h"
#include "search/content/keyword_scanner.h"
#include "settings/recent_inputs.h"
#include "settings/search_choices.h"
#include "settings/settings_file.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/batched_scanning.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/native_os.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::CurrentFolderScope;
using testing::FaultyFileSystem;
using testing::ReadWholeFile;
using testing::TempTree;

using testing::PlainControls;

// Timeline is one record of what the view drew and the dialog said, in order.
using Timeline = std::vector<std::string>;

class RecordingView final : public SearchView {
 public:
  explicit RecordingView(Timeline& timeline) : timeline_(timeline) {}
  void SetButtonCaption(std::string_view caption) override {
    timeline_.push_back("caption " + std::string(caption));
  }
  void SetInputsReadOnly(bool read_only) override {
    timeline_.push_back(read_only ? "read-only" : "editable");
  }
  void SetStatusText(std::string_view text) override {
    status = std::string(text);
    statuses.push_back(status);
  }
  void ProcessEvents() override {
    ++processed;
    if (on_events) on_events();
  }
  void CloseSoon() override { timeline_.push_back("close soon"); }
  void RecentInputsChanged() override { ++recent_changes; }

  std::function<void()> on_events;  // the user's input that waits there
  int processed = 0;
  int recent_changes = 0;
  std::string status;
  std::vector<std::string> statuses;

 private:
  Timeline& timeline_;
};

class RecordingDialog final : public ErrorDialog {
 public:
  explicit RecordingDialog(Timeline& timeline) : timeline_(timeline) {}
  ErrorChoice Ask(const std::string&, const std::string& text) override {
    timeline_.push_back("dialog " + text);
    return ErrorChoice::kOk;
  }

 private:
  Timeline& timeline_;
};

// Gate passes everything on, and calls `at` with the path and the step
// ("open", "read", "close") of every file operation that reaches it; it
// counts saves of "zj.ini". With `batched` its files are scanned by the
// batched engine, as the window scans them, which opens, reads and closes
// most files without it: only what the engine leaves to the plain way
// reaches the gate then.
class Gate final : public testing::AlteringFileSystem {
 public:
  explicit Gate(FileSystem& inner) : AlteringFileSystem(inner) {}

  std::function<void(const std::string& path, const char* step)> at;
  std::atomic<int> saves{0};
  bool batched = false;

  std::unique_ptr<platform::BatchScanner> NewBatchScanner(
      const platform::ByteScannerFactory& make_scanner, platform::StopFlags stop) override {
    if (batched) return testing::MakeBatchedScanner(*this, make_scanner, stop);
    return AlteringFileSystem::NewBatchScanner(make_scanner, stop);
  }

  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    Step(path, "open");
    const int error = inner().OpenReadIn(folder, path, name_offset, kind, file, size);
    if (error == 0) Remember(*file, path);
    return error;
  }
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override {
    Step(PathOf(file), "read");
    return inner().Read(file, buffer, size, bytes_read);
  }
  int Close(platform::FileHandle file) override {
    const std::string path = PathOf(file);
    const int error = inner().Close(file);
    Step(path, "close");
    return error;
  }
  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          platform::ReplaceStep* failed_step) override {
    if (path == kSettingsFileName) ++saves;
    return inner().ReplaceFileContents(path, contents, failed_step);
  }

 private:
  void Step(const std::string& path, const char* step) {
    if (at) at(path, step);
  }
  void Remember(platform::FileHandle file, const std::string& path) {
    const std::lock_guard lock(mutex_);
    paths_[file] = path;
  }
  std::string PathOf(platform::FileHandle file) {
    const std::lock_guard lock(mutex_);
    return paths_[file];
  }

  std::mutex mutex_;
  std::map<platform::FileHandle, std::string> paths_;
};

std::string Log(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The tree's walk order is fixed: the files of a folder come before its
// subfolder, and each folder holds one file.
//   data/first.txt       holds the keyword
//   data/sub/big.txt     8 MiB, the keyword on its last line
//   data/sub/sub/last.txt holds the keyword
// The batched engine opens, reads and closes files without the gate; the
// cases that act at a file's reads run on the plain engine, and
// AClickStopsTheSearchOnEveryEngine stops either.
constexpr const char* kGateIsBlind = "the batched engine reads out of the gate's sight";

// The session's searches run on one job and on three, with the plain engine
// and with the batched one the window gets by default.
struct SessionRun {
  int jobs;
  bool batched;
};

class SearchSessionTest : public ::testing::TestWithParam<SessionRun> {
 protected:
  void SetUp() override {
    if (Batched()) {
      gate_.batched = true;
      if (!testing::MakeBatchedScanner(
              gate_, [] { return std::make_unique<KeywordScanner>(CompileQuery(Query{"x"})); },
              {})) {
        GTEST_SKIP() << "no batched engine here";
      }
    }
    tree_.Folder("run");
    tree_.File("data/first.txt", "a needle\n");
    tree_.File("data/sub/big.txt", std::string(8 << 20, 'x') + "\nneedle\n");
    tree_.File("data/sub/sub/last.txt", "needle\n");
    in_run_.emplace(tree_.Path("run"));
    SearchSessionOptions options;
    options.jobs = GetParam().jobs;
    options.keep_alive_interval = std::chrono::milliseconds(0);
    options.status_interval = std::chrono::milliseconds(0);
    session_.emplace(view_, report_, controls_, gate_, options);
    controls_.edit1.SetText(tree_.Path("data"));
    controls_.edit2.SetText("needle");
    controls_.edit3.SetText("*.txt");
  }
  void TearDown() override {
    session_.reset();
    in_run_.reset();
  }

  std::string Path(const char* relative) { return tree_.Path(relative); }

  // ActAt makes the user act at the `nth` `step` ("open", "read", "close")
  // of the file `path`: `action` runs on the window's thread at the
  // session's next look at its events, and again at each look until it
  // returns true. A scanning thread that got there waits until it has, so
  // the outcome does not hang on how the threads are scheduled.
  void ActAt(const std::string& path, const std::string& step, int nth,
             std::function<bool()> action) {
    gate_.at = [this, path, step, nth, count = 0](const std::string& at_path,
                                                   const char* at_step) mutable {
      if (at_path != path || at_step != step || ++count != nth) return;
      std::unique_lock lock(act_mutex_);
      act_due_ = true;
      if (std::this_thread::get_id() == window_thread_) return;
      acted_.wait_for(lock, std::chrono::seconds(20), [this] { return act_done_; });
    };
    view_.on_events = [this, action] {
      {
        const std::lock_guard lock(act_mutex_);
        if (!act_due_ || act_done_) return;
      }
      if (!action()) return;
      {
        const std::lock_guard lock(act_mutex_);
        act_done_ = true;
      }
      acted_.notify_all();
    };
  }
  std::string LogText() { return controls_.memo1.Text(); }
  bool OneJob() const { return GetParam().jobs == 1; }
  bool Batched() const { return GetParam().batched; }

  // IsStoppedLog tells whether `log` is the start line, the first results
  // of the whole search in their order, and the stop line: what a search
  // stopped after finding them writes.
  bool IsStoppedLog(const std::string& log) {
    const std::vector<std::string> all = {Path("data/first.txt"), Path("data/sub/big.txt"),
                                          Path("data/sub/sub/last.txt")};
    for (std::size_t found = 0; found <= all.size(); ++found) {
      std::string expected = std::string(kStartLine) + "\r\n";
      for (std::size_t i = 0; i < found; ++i) expected += all[i] + "\r\n";
      if (log == expected + std::string(kStopLine) + "\r\n") return true;
    }
    return false;
  }

  TempTree tree_;
  std::optional<CurrentFolderScope> in_run_;
  Timeline timeline_;
  RecordingView view_{timeline_};
  RecordingDialog dialog_{timeline_};
  ErrorReport report_{dialog_, "kwsearch"};
  PlainControls controls_;
  FaultyFileSystem faulty_;
  Gate gate_{faulty_};
  std::optional<SearchSession> session_;
  std::thread::id window_thread_ = std::this_thread::get_id();
  std::mutex act_mutex_;
  std::condition_variable acted_;
  bool act_due_ = false;
  bool act_done_ = false;
};

TEST_P(SearchSessionTest, ASearchThatRunsToItsEndWritesWhatItAlwaysDid) {
  session_->Button1Click();
  EXPECT_EQ(LogText(), Log({std::string(kStartLine), Path("data/first.txt"),
                            Path("data/sub/big.txt"), Path("data/sub/sub/last.txt"),
                            std::string(kEndLine)}));
  EXPECT_EQ(timeline_, (Timeline{"caption 停止", "read-only", "editable", "caption 查找"}));
  EXPECT_EQ(view_.status.rfind("找到 3 个文件，检查了 3 个，用时 ", 0), 0u) << view_.status;
  EXPECT_EQ(faulty_.OpenFiles(), 0);
  EXPECT_FALSE(session_->IsSearching());
  if (OneJob()) {
    // The window's thread reads the 8 MiB file itself, and lets the
    // window's events run between its 128 blocks, whatever engine reads them.
    EXPECT_GE(view_.processed, 100);
  }
}

// The user's click (or Escape) waits in the window's events; the session
// lets them run during the search. The second click of a double click
// finds the search stopping and starts nothing.
TEST_P(SearchSessionTest, AClickOrEscapeBeforeTheFirstFileStopsTheSearch) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape" : "click");
    timeline_.clear();
    view_.on_events = [&] {
      if (escape) {
        session_->Escape();
      } else {
        session_->Button1Click();
        session_->Button1Click();
      }
      view_.on_events = nullptr;
    };
    std::vector<std::string> opened;
    gate_.at = [&](const std::string& path, const char* step) {
      if (std::string(step) == "open") opened.push_back(path);
    };
    session_->Button1Click();
    gate_.at = nullptr;
    EXPECT_EQ(LogText(), Log({std::string(kStartLine), std::string(kStopLine)}));
    if (OneJob()) {
      EXPECT_EQ(opened, std::vector<std::string>{});
    }
    EXPECT_EQ(timeline_, (Timeline{"caption 停止", "read-only", "editable", "caption 查找"}));
    EXPECT_EQ(view_.status.rfind("已停止：找到 0 个文件，", 0), 0u) << view_.status;
    EXPECT_EQ(faulty_.OpenFiles(), 0);
    EXPECT_EQ(faulty_.OpenFolders(), 0);
  }
  // Escape with no search running does nothing; the next click searches
  // afresh, to the end.
  view_.on_events = nullptr;
  session_->Escape();
  EXPECT_FALSE(session_->IsSearching());
  session_->Button1Click();
  EXPECT_EQ(controls_.memo1.Line(controls_.memo1.Count() - 1), std::string(kEndLine));
}

// The folder picker and a drop on the window fill the folder box, but not
// while a search runs: what a search walks stays what the box said.
TEST_P(SearchSessionTest, APickOrADropFillsTheFolderBoxButNotDuringASearch) {
  std::vector<std::string> starts;
  const auto pick = [&](const std::string& start) {
    starts.push_back(start);
    return Path("data/sub");
  };
  bool dropped_during_search = true;
  view_.on_events = [&] {
    session_->PickFolder(pick);
    dropped_during_search = session_->DropPath(Path("data/sub/sub/last.txt"));
    view_.on_events = nullptr;
  };
  session_->Button1Click();
  EXPECT_TRUE(starts.empty()) << "no dialog during a search";
  EXPECT_FALSE(dropped_during_search);
  EXPECT_EQ(controls_.edit1.Text(), Path("data"));

  session_->PickFolder(pick);
  EXPECT_EQ(starts, std::vector<std::string>{Path("data")});
  EXPECT_EQ(controls_.edit1.Text(), Path("data/sub"));
  session_->PickFolder([](const std::string&) { return std::string(); });  // cancelled
  EXPECT_EQ(controls_.edit1.Text(), Path("data/sub"));
  EXPECT_TRUE(session_->DropPath(Path("data/sub/sub/last.txt")));
  EXPECT_EQ(controls_.edit1.Text(), Path("data/sub/sub"));
  EXPECT_FALSE(session_->DropPath(Path("nowhere/x.txt")));
  EXPECT_EQ(controls_.edit1.Text(), Path("data/sub/sub"));
}

// A click on "停止" that comes while a large file is being read (by
// whichever thread reads it) takes effect within a block or two: the file
// is not listed, nothing after it is, and every file is closed.
TEST_P(SearchSessionTest, AStopInsideALargeFileEndsTheSearchThere) {
  if (Batched()) GTEST_SKIP() << kGateIsBlind;
  const std::string big = Path("data/sub/big.txt");
  std::atomic<bool> stopped{false};
  std::atomic<int> reads_after_stop{0};
  std::atomic<int> opens_after_stop{0};
  ActAt(big, "read", 2, [&] {
    session_->Button1Click();
    stopped = true;
    return true;
  });
  const auto act = gate_.at;
  gate_.at = [&, act](const std::string& path, const char* step) {
    if (stopped && std::string(step) == "open") ++opens_after_stop;
    if (stopped && path == big && std::string(step) == "read") ++reads_after_stop;
    act(path, step);
  };
  session_->Button1Click();
  gate_.at = nullptr;
  const std::string log = LogText();
  if (OneJob()) {
    EXPECT_EQ(log, Log({std::string(kStartLine), Path("data/first.txt"), std::string(kStopLine)}));
  } else {
    // The large file was held when the stop came: neither it nor what
    // follows it is listed.
    EXPECT_TRUE(log == Log({std::string(kStartLine), Path("data/first.txt"), std::string(kStopLine)}) ||
                log == Log({std::string(kStartLine), std::string(kStopLine)}))
        << log;
  }
  EXPECT_TRUE(stopped);
  EXPECT_LE(reads_after_stop.load(), 2);
  if (OneJob()) {
    EXPECT_EQ(opens_after_stop.load(), 0);
  }
  EXPECT_EQ(view_.status.rfind("已停止：", 0), 0u) << view_.status;
  EXPECT_EQ(faulty_.OpenFiles(), 0);
  EXPECT_EQ(faulty_.OpenFolders(), 0);
}

// A click on "停止" once the status names the large file's folder stops the
// search on either engine: what is listed is what was found before, in the
// walk's order, and everything is closed.
TEST_P(SearchSessionTest, AClickStopsTheSearchOnEveryEngine) {
  bool clicked = false;
  view_.on_events = [&] {
    if (clicked || view_.status.find(" — 正在搜索 " + Path("data/sub")) == std::string::npos) {
      return;
    }
    session_->Button1Click();
    clicked = true;
  };
  session_->Button1Click();
  EXPECT_TRUE(clicked);
  const std::string log = LogText();
  EXPECT_TRUE(IsStoppedLog(log)) << log;
  EXPECT_EQ(view_.status.rfind("已停止：", 0), 0u) << view_.status;
  EXPECT_EQ(faulty_.OpenFiles(), 0);
  EXPECT_EQ(faulty_.OpenFolders(), 0);
}

// A stop between two files: the file just read keeps its line.
TEST_P(SearchSessionTest, AStopAfterAFileKeepsItsResult) {
  if (Batched()) GTEST_SKIP() << kGateIsBlind;
  const std::string first = Path("data/first.txt");
  ActAt(first, "close", 1, [&] {
    session_->Button1Click();
    return true;
  });
  session_->Button1Click();
  const std::string log = LogText();
  if (OneJob()) {
    EXPECT_EQ(log, Log({std::string(kStartLine), first, std::string(kStopLine)}));
  } else {
    // The other threads may have found more before the stop was seen; what
    // is listed is what was found, in the walk's order.
    EXPECT_TRUE(IsStoppedLog(log)) << log;
  }
  EXPECT_EQ(faulty_.OpenFiles(), 0);
}

// A stop that comes after the last file was read changes nothing: the
// search ran to its end.
TEST_P(SearchSessionTest, AStopAfterTheLastFileLeavesTheEndLine) {
  const std::string last = Path("data/sub/sub/last.txt");
  gate_.at = [&](const std::string& path, const char* step) {
    if (path == last && std::string(step) == "close") session_->RequestStop();
  };
  session_->Button1Click();
  const int count = controls_.memo1.Count();
  ASSERT_GE(count, 2);
  // The stop came after every result was found; whether the search still
  // noticed it decides the last line, never the results.
  const std::string end = controls_.memo1.Line(count - 1);
  EXPECT_TRUE(end == kEndLine || end == kStopLine) << end;
  if (OneJob()) {
    EXPECT_EQ(count, 5);
  }
  EXPECT_EQ(faulty_.OpenFiles(), 0);
}

// Closing the window during a search stops it; once it has ended the
// window is asked to close again, and only that close saves, once.
TEST_P(SearchSessionTest, ACloseDuringASearchStopsItThenSavesOnce) {
  bool may_close_during_search = true;
  int saves_during_search = -1;
  view_.on_events = [&] {
    may_close_during_search = session_->RequestClose();
    saves_during_search = gate_.saves;
    view_.on_events = nullptr;
  };
  session_->Button1Click();
  EXPECT_FALSE(may_close_during_search);
  EXPECT_EQ(saves_during_search, 0);
  EXPECT_EQ(controls_.memo1.Line(controls_.memo1.Count() - 1), std::string(kStopLine));
  EXPECT_EQ(timeline_, (Timeline{"caption 停止", "read-only", "editable", "caption 查找",
                                 "close soon"}));
  EXPECT_EQ(gate_.saves, 0);
  // The front end's close that follows.
  EXPECT_TRUE(session_->RequestClose());
  EXPECT_EQ(gate_.saves, 1);
  EXPECT_EQ(ReadWholeFile("zj.ini"), tree_.Path("data") + "\r\nneedle\r\n*.txt\r\n");
  EXPECT_EQ(faulty_.OpenFiles(), 0);
}

TEST_P(SearchSessionTest, ASearchIsRememberedAmongTheRecentInputsAndLeavesOutTheChosenFolders) {
  // Beside a good "zj.ini", an options file that leaves "sub" out and a
  // recent-inputs file of noise: ignored, without a dialog, and the noise is
  // somebody else's, never to be overwritten, as the status text says.
  tree_.File("run/zj.ini", "/nowhere\r\nold\r\n*.old\r\n");
  tree_.File("run/zj-options.ini", "exclude= SUB \r\n");
  const std::string noise("\xff\xfe\x00\x01noise\r\n\x1a", 12);
  tree_.File("run/zj-recent.ini", noise);
  session_->Create();
  EXPECT_EQ(session_->Choices().exclude, " SUB ");
  EXPECT_TRUE(session_->Recent().Of(InputKind::kFolder).empty());
  const std::string not_ours = SideFileNote("zj-recent.ini", SideFileSkip::kNotOurs);
  EXPECT_EQ(view_.status, not_ours);
  controls_.edit1.SetText(tree_.Path("data"));
  controls_.edit2.SetText("needle");
  controls_.edit3.SetText("*.txt");
  session_->Button1Click();
  EXPECT_EQ(LogText(), Log({std::string(kStartLine), Path("data/first.txt"),
                            std::string(kEndLine)}));
  EXPECT_EQ(view_.recent_changes, 1);

  // The user empties the box of folders left out, searches for another mask.
  session_->Choices().exclude = "";
  controls_.edit3.SetText("*.txt;*.md");
  session_->Button1Click();
  EXPECT_EQ(LogText(), Log({std::string(kStartLine), Path("data/first.txt"),
                            Path("data/sub/big.txt"), Path("data/sub/sub/last.txt"),
                            std::string(kEndLine)}));
  RecentInputs expected;
  expected.UseAll(Path("data"), "needle", "*.txt");
  expected.Use(InputKind::kMask, "*.txt;*.md");
  EXPECT_EQ(session_->Recent(), expected);
  for (const std::string& line : timeline_) EXPECT_EQ(line.rfind("dialog", 0), std::string::npos);

  // Closing saves the options beside "zj.ini", and leaves the noise as it
  // was, without saying so twice.
  const std::size_t statuses = view_.statuses.size();
  EXPECT_TRUE(session_->RequestClose());
  EXPECT_EQ(ReadWholeFile("zj-recent.ini"), noise);
  EXPECT_EQ(view_.statuses.size(), statuses);
  EXPECT_EQ(std::count(view_.statuses.begin(), view_.statuses.end(), not_ours), 1);
  EXPECT_EQ(LoadSearchChoices(platform::NativeFileSystem()), SearchChoices{});
  EXPECT_EQ(ReadWholeFile("zj.ini"), tree_.Path("data") + "\r\nneedle\r\n*.txt;*.md\r\n");

  // Once the noise is gone, the next close remembers the recent inputs.
  std::filesystem::remove("zj-recent.ini");
  EXPECT_TRUE(session_->RequestClose());
  EXPECT_EQ(LoadRecentInputs(platform::NativeFileSystem()), expected);
}

TEST_P(SearchSessionTest, AFailedSearchNamesItsFileAndIsReportedOnceTheWindowIsIdle) {
  if (Batched()) GTEST_SKIP() << kGateIsBlind;
  faulty_.FailReadOf(Path("data/sub/big.txt"), EIO, 1);
  session_->Button1Click();
  EXPECT_EQ(LogText(), Log({std::string(kStartLine), Path("data/first.txt")}));
  EXPECT_EQ(view_.status, "搜索在此文件出错：" + Path("data/sub/big.txt"));
  ASSERT_EQ(timeline_.size(), 5u);
  EXPECT_EQ(Timeline(timeline_.begin(), timeline_.begin() + 4),
            (Timeline{"caption 停止", "read-only", "editable", "caption 查找"}));
  EXPECT_EQ(timeline_[4].rfind("dialog ", 0), 0u);
  EXPECT_EQ(faulty_.OpenFiles(), 0);
  EXPECT_FALSE(session_->IsSearching());
}

TEST_P(SearchSessionTest, AFolderThatIsNotThereIsNamedInTheStatus) {
  for (const char* folder : {"data/missing", "data/first.txt"}) {
    SCOPED_TRACE(folder);
    controls_.edit1.SetText(Path(folder));
    session_->Button1Click();
    EXPECT_EQ(LogText(), Log({std::string(kStartLine), std::string(kEndLine)}));
    EXPECT_EQ(view_.status, kFolderMissingStatus);
  }
  // A folder that is there but holds nothing that matches is no such case.
  controls_.edit3.SetText("*.none");
  controls_.edit1.SetText(Path("data"));
  session_->Button1Click();
  EXPECT_EQ(view_.status.rfind("找到 0 个文件，检查了 0 个，用时 ", 0), 0u) << view_.status;
}

TEST_P(SearchSessionTest, TheStatusShowsTheSearchGoingOn) {
  if (Batched()) GTEST_SKIP() << kGateIsBlind;
  // The large file is held until the window has shown a folder.
  ActAt(Path("data/sub/big.txt"), "read", 1,
        [&] { return view_.status.find(" — 正在搜索 ") != std::string::npos; });
  session_->Button1Click();
  // Shown while searching: the counts so far, and the folder being walked
  // (while the large file is read, with one job, the folder that holds it).
  const std::string folder = OneJob() ? Path("data/sub") : Path("data");
  bool saw_folder = false;
  for (const std::string& status : view_.statuses) {
    if (status.find(" — 正在搜索 " + folder) != std::string::npos) saw_folder = true;
  }
  EXPECT_TRUE(saw_folder) << ::testing::PrintToString(view_.statuses);
  EXPECT_EQ(view_.statuses.front(), "已检查 0 个文件，找到 0 个");
}

// The window's choice of documents reaches the search, and the documents
// it could not read are counted in the closing status.
TEST_P(SearchSessionTest, TheDocumentsChoiceReachesTheSearchAndItsCountTheStatus) {
  tree_.File("data/broken.docx", std::string("PK\x03\x04", 4) + "not a zip after all");
  controls_.edit3.SetText("*.docx");
  session_->Button1Click();
  EXPECT_EQ(view_.status.find("文档无法读取"), std::string::npos) << view_.status;
  session_->Choices().documents = true;
  session_->Button1Click();
  const std::string note = DocumentsSupported() ? UnreadableDocumentsNote(1) : "";
  EXPECT_EQ(view_.status.rfind("找到 0 个文件，检查了 1 个，用时 ", 0), 0u) << view_.status;
  EXPECT_EQ(view_.status.substr(view_.status.size() - note.size()), note) << view_.status;
  EXPECT_EQ(view_.status.find("文档无法读取") != std::string::npos, DocumentsSupported());
}

// The option column's choices are held once: whatever writes them (the
// front end's controls, Create from "zj-options.ini"), the next search runs
// with them, and the status names the encoding of the search that ran.
TEST_P(SearchSessionTest, EveryChoiceTheOptionColumnHoldsReachesTheNextSearch) {
  if (!platform::TextCodecProblem().empty()) GTEST_SKIP() << platform::TextCodecProblem();
  tree_.File("data/wide.txt", std::string("n\0e\0e\0d\0l\0e\0\n\0", 14));
  controls_.edit3.SetText("wide.txt");
  session_->Button1Click();
  EXPECT_EQ(LogText(), Log({std::string(kStartLine), std::string(kEndLine)}));

  session_->Choices().encoding = "utf-16le";
  session_->Button1Click();
  EXPECT_EQ(LogText(),
            Log({std::string(kStartLine), Path("data/wide.txt"), std::string(kEndLine)}));

  session_->Choices().matching_lines = true;
  session_->Button1Click();
  EXPECT_EQ(LogText(), Log({std::string(kStartLine), Path("data/wide.txt"), "    1: needle",
                            std::string(kEndLine)}));

  // A keyword that Big5 cannot store: the search that ran says so.
  session_->Choices().encoding = "big5";
  controls_.edit2.SetText("关键词");
  session_->Button1Click();
  EXPECT_EQ(view_.status.rfind(KeywordNotHeldStatus(TextEncoding::kBig5), 0), 0u) << view_.status;
  session_->Choices().encoding = "utf-8";
  session_->Button1Click();
  EXPECT_EQ(view_.status.find(KeywordNotHeldStatus(TextEncoding::kBig5)), std::string::npos)
      << view_.status;
}

INSTANTIATE_TEST_SUITE_P(Runs, SearchSessionTest,
                         ::testing::Values(SessionRun{1, false}, SessionRun{3, false},
                                           SessionRun{1, true}, SessionRun{3, true}),
                         [](const ::testing::TestParamInfo<SessionRun>& info) {
                           return std::string(info.param.jobs == 1 ? "OneJob" : "ThreeJobs") +
                                  (info.param.batched ? "Batched" : "Plain");
                         });

// EngineWatch passes everything on, and notes which fast paths of the file
// system it wraps reach it, and on which thread the batch scanners are made.
class EngineWatch final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  void ReadSubfolder(const std::string& base, const platform::SubfolderToRead& known,
                     const std::string& mask, platform::FolderReading* reading) override {
    ++subfolder_readings;
    ForwardingFileSystem::ReadSubfolder(base, known, mask, reading);
  }
  std::unique_ptr<platform::BatchScanner> NewBatchScanner(
      const platform::ByteScannerFactory& make_scanner, platform::StopFlags stop) override {
    if (std::this_thread::get_id() == window_thread) ++scanners_on_window_thread;
    ++scanners;
    return ForwardingFileSystem::NewBatchScanner(make_scanner, stop);
  }
  std::atomic<int> subfolder_readings{0};
  std::atomic<int> scanners{0};
  std::atomic<int> scanners_on_window_thread{0};
  std::thread::id window_thread = std::this_thread::get_id();
};

// The window searches with the file system's own engine: its wrappers hand
// on the subfolder readings and the batch scanners (on one job the window's
// thread scans with it, on several the other threads do).
TEST(SearchSessionEngineTest, TheWindowSearchesWithTheFileSystemsOwnEngine) {
  TempTree tree;
  for (int i = 0; i < 5; ++i) tree.File("data/d" + std::to_string(i) + "/f.txt", "needle\n");
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    Timeline timeline;
    RecordingView view(timeline);
    RecordingDialog dialog(timeline);
    ErrorReport report(dialog, "kwsearch");
    PlainControls controls;
    controls.edit1.SetText(tree.Path("data"));
    controls.edit2.SetText("needle");
    controls.edit3.SetText("*.txt");
    EngineWatch watch(platform::NativeFileSystem());
    SearchSessionOptions options;
    options.jobs = jobs;
    SearchSession session(view, report, controls, watch, options);
    session.Button1Click();
    EXPECT_EQ(controls.memo1.Count(), 7);
    EXPECT_EQ(watch.subfolder_readings.load(), 6);  // "data" and its five folders
    EXPECT_GE(watch.scanners.load(), 1);
    EXPECT_EQ(watch.scanners_on_window_thread.load() > 0, jobs == 1);
  }
}

// The status text changes at most once per status interval while a search
// runs, however often the search lets the window's events run.
TEST(SearchSessionStatusTest, ChangesAtMostOncePerInterval) {
  TempTree tree;
  for (int i = 0; i < 200; ++i) tree.File("data/f" + std::to_string(i) + ".txt", "x\n");
  Timeline timeline;
  RecordingView view(timeline);
  RecordingDialog dialog(timeline);
  ErrorReport report(dialog, "kwsearch");
  PlainControls controls;
  controls.edit1.SetText(tree.Path("data"));
  controls.edit2.SetText("needle");
  controls.edit3.SetText("*.txt");
  // A clock that moves 10 ms each time it is read.
  std::chrono::steady_clock::time_point now{};
  SearchSessionOptions options;
  options.keep_alive_interval = std::chrono::milliseconds(0);
  options.status_interval = std::chrono::milliseconds(100);
  options.now = [&] { return now += std::chrono::milliseconds(10); };
  SearchSession session(view, report, controls, platform::NativeFileSystem(), options);
  session.Button1Click();
  const auto elapsed = now.time_since_epoch();
  const auto running = static_cast<long>(view.statuses.size()) - 1;  // less the final one
  EXPECT_GT(view.processed, 100);
  EXPECT_GE(running, 2);
  EXPECT_LE(running, elapsed / std::chrono::milliseconds(100) + 1);
}

// The status line and the dialog name the file the search failed at: the
// first failing one in walk order, whichever failed first in time. Here the
// failing file is slow to open and fails late, after its first block, while
// a later file fails at once and slow files stand between them.
TEST(SearchSessionFailureTest, NamesTheFailingFileOnEveryNumberOfJobs) {
  TempTree tree;
  tree.File("data/a.txt", "x\n");
  tree.File("data/b_late.txt", std::string(300'000, 'x') + "\nneedle\n");
  for (int i = 0; i < 20; ++i) tree.File("data/c/slow" + std::to_string(i) + ".txt", "needle\n");
  tree.File("data/d/early.txt", "needle\n");
  const std::string late = tree.Path("data/b_late.txt");
  for (const int jobs : {1, 2, 8}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    Timeline timeline;
    RecordingView view(timeline);
    RecordingDialog dialog(timeline);
    ErrorReport report(dialog, "kwsearch");
    PlainControls controls;
    controls.edit1.SetText(tree.Path("data"));
    controls.edit2.SetText("needle");
    controls.edit3.SetText("*.txt");
    FaultyFileSystem faulty;
    faulty.FailReadOf(late, testing::ForNativeOs(EIO, 31), 1);  // Windows: general failure
    faulty.FailReadOf(tree.Path("data/d/early.txt"), testing::ForNativeOs(EIO, 31));
    Gate gate(faulty);
    gate.at = [&](const std::string& path, const char* step) {
      if (std::string(step) != "open") return;
      if (path == late) std::this_thread::sleep_for(std::chrono::milliseconds(150));
      if (path.find("/slow") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    };
    SearchSessionOptions options;
    options.jobs = jobs;
    SearchSession session(view, report, controls, gate, options);
    session.Button1Click();
    EXPECT_EQ(view.status, "搜索在此文件出错：" + late);
    ASSERT_FALSE(timeline.empty());
    // The dialog's text is the error's message alone, as it always was.
    EXPECT_EQ(timeline.back(), "dialog " + ErrorDialogText("Unknown Run-Time error : 162"));
    EXPECT_EQ(faulty.OpenFiles(), 0);
  }
}

// A window over plain controls that runs in `folder`, as the one that the
// user starts there: it loads what lies there, and closes to save it.
struct WindowIn {
  explicit WindowIn(const std::string& folder) : in_folder(folder) {
    controls.edit1.SetText("/src");
    controls.edit2.SetText("needle");
    controls.edit3.SetText("*.txt");
  }
  CurrentFolderScope in_folder;
  Timeline timeline;
  RecordingView view{timeline};
  RecordingDialog dialog{timeline};
  ErrorReport report{dialog, "kwsearch"};
  PlainControls controls;
  SearchSession session{view, report, controls, platform::NativeFileSystem()};
};

constexpr char kSavedSettings[] = "/src\r\nneedle\r\n*.txt\r\n";

// A file beside "zj.ini" that does not read as the program's own is never
// overwritten, only named once in the status line; one that reads as ours,
// or holds nothing to lose, is replaced as always.
TEST(SideFilesSessionTest, AFileThatIsNotOursIsLeftAsItIsAndNamedInTheStatus) {
  const struct {
    const char* what;
    std::string content;
    bool ours;
  } cases[] = {
      {"another program's settings", "[Window]\r\nColour=blue\r\n", false},
      {"a key of ours inside binary bytes", std::string("exclude=a\0\x01\x02", 13), false},
      {"UTF-16 without a line of ours", std::string("\xff\xfe" "a\0=\0b\0", 8), false},
      {"plain text", "just some words\n", false},
      {"empty", "", true},
      {"line ends only", "\r\n\r\n", true},
      {"ours among other lines", "# mine\r\nexclude=x\r\nfolder=/x\r\nmask=*\r\n", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    TempTree tree;
    tree.File("zj.ini", kSavedSettings);
    tree.File("zj-options.ini", row.content);
    tree.File("zj-recent.ini", row.content);
    WindowIn window(tree.Root());
    window.session.Create();
    // Something to save in each.
    window.session.Choices().documents = !window.session.Choices().documents;
    window.session.Recent().Use(InputKind::kFolder, "/src");
    const std::size_t shown = window.view.statuses.size();
    EXPECT_TRUE(window.session.RequestClose());
    EXPECT_EQ(ReadWholeFile(tree.Path("zj.ini")), kSavedSettings);
    for (const char* file : {"zj-options.ini", "zj-recent.ini"}) {
      SCOPED_TRACE(file);
      if (row.ours) {
        EXPECT_NE(ReadWholeFile(tree.Path(file)), row.content);
      } else {
        EXPECT_EQ(ReadWholeFile(tree.Path(file)), row.content);
      }
    }
    const std::string note = SideFileNote("zj-options.ini", SideFileSkip::kNotOurs) + "；" +
                             SideFileNote("zj-recent.ini", SideFileSkip::kNotOurs);
    // Said as the window was created, and not again as it closed.
    EXPECT_EQ(window.view.statuses,
              row.ours ? std::vector<std::string>{} : std::vector<std::string>{note});
    EXPECT_EQ(window.view.statuses.size(), shown);
    for (const std::string& line : window.timeline) {
      EXPECT_EQ(line.rfind("dialog", 0), std::string::npos) << line;
    }
  }
  // Somebody else's file put there while the window was open is left too,
  // and said as the window closes.
  TempTree tree;
  tree.File("zj.ini", kSavedSettings);
  WindowIn window(tree.Root());
  window.session.Create();
  EXPECT_TRUE(window.view.statuses.empty());
  tree.File("zj-recent.ini", "[Window]\r\n");
  EXPECT_TRUE(window.session.RequestClose());
  EXPECT_EQ(ReadWholeFile(tree.Path("zj-recent.ini")), "[Window]\r\n");
  EXPECT_EQ(window.view.status, SideFileNote("zj-recent.ini", SideFileSkip::kNotOurs));
}

TEST(SearchStatusTest, SideFileNotes) {
  EXPECT_EQ(SideFileNote("zj-recent.ini", SideFileSkip::kNone), "");
  EXPECT_EQ(SideFileNote("zj-recent.ini", SideFileSkip::kRefusedPlace),
            "不保存 zj-recent.ini：它是其他用户的链接，或在其他用户能改动的位置");
  EXPECT_EQ(SideFileNote("zj-options.ini", SideFileSkip::kNotOurs),
            "不保存 zj-options.ini：它不是本程序的设置文件，原样保留");
}

TEST(ResultLineTest, OnlyFilesThatAreThereAndNotTheProgramsOwnLines) {
  TempTree tree;
  tree.File("data/found.txt", "needle\n");
  tree.Folder("data/folder");
  struct Case {
    std::string line;
    bool result;
  };
  for (const Case& c : {Case{tree.Path("data/found.txt"), true},
                        Case{std::string(kStartLine), false}, Case{std::string(kEndLine), false},
                        Case{std::string(kStopLine), false}, Case{std::string(kWelcomeLine), false},
                        Case{"", false}, Case{"typed by the user", false},
                        Case{tree.Path("data/gone.txt"), false},
                        Case{tree.Path("data/folder"), false}}) {
    SCOPED_TRACE(c.line);
    FaultyFileSystem fs;
    EXPECT_EQ(IsResultLine(c.line, fs), c.result);
    EXPECT_EQ(fs.OpenFiles(), 0);
  }
}

TEST(SearchStatusTest, Texts) {
  struct Case {
    std::uint64_t number;
    const char* grouped;
  };
  for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"},
                        Case{48213, "48,213"}, Case{1234567, "1,234,567"}}) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(GroupedNumber(c.number), c.grouped);
  }
  EXPECT_EQ(FinishedStatus(12, 48213, std::chrono::milliseconds(3249), false),
            "找到 12 个文件，检查了 48,213 个，用时 3.2 秒");
  EXPECT_EQ(FinishedStatus(0, 5, std::chrono::milliseconds(61000), true),
            "已停止：找到 0 个文件，检查了 5 个，用时 61.0 秒");
  EXPECT_EQ(RunningStatus("/src/", 1500, 2), "已检查 1,500 个文件，找到 2 个 — 正在搜索 /src/");
  EXPECT_EQ(FailedStatus("/a b/c"), "搜索在此文件出错：/a b/c");
  EXPECT_EQ(FailedStatus(""), "搜索出错");
  EXPECT_EQ(UnreadableDocumentsNote(0), "");
  EXPECT_EQ(UnreadableDocumentsNote(1234), "，1,234 个文档无法读取，已按字节搜索");
}

}  // namespace
}  // namespace kw
