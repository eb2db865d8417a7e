// A long search in the window: a tree of 20,000 files, 400 of them holding
// the keyword. While it runs the window repaints and shows each result as
// it is found, its memory stays flat, and a request to close that arrives
// half-way waits until the search has ended; only then is "zj.ini" saved.
//
// The window searches through a file system that looks in at every file
// opened; every 2,000 files it notes what the window shows and how much
// memory the process holds.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
// From the sanitizers' allocator interface, whose header not every compiler ships.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/qt/kw_application.h"
#include "app/qt/main_window.h"
#include "app/qt/start_up.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 1000;
constexpr int kEveryHit = 50;
constexpr int kFilesPerCheckpoint = 2000;
constexpr int kCloseAtCheckpoint = 5;
// Growth allowed from the first checkpoint to the last; the 400 results
// take a few tens of KiB, a search that kept something per file would take
// far more.
constexpr long kGrowthLimitKiB = 4 * 1024;

// ErrorsKept answers OK to every error and keeps its text.
class ErrorsKept final : public ErrorDialog {
 public:
  ErrorChoice Ask(const std::string&, const std::string& text) override {
    texts.push_back(text);
    return ErrorChoice::kOk;
  }
  std::vector<std::string> texts;
};

ErrorsKept* errors = nullptr;
KwApplication* application = nullptr;

// MemoryKiB is the memory the process holds. Under AddressSanitizer that is
// the heap in use: the sanitizer keeps freed blocks in quarantine (256 MiB
// by default), which swamps the resident size of a program that repaints
// thousands of times.
long MemoryKiB() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
  std::ifstream statm("/proc/self/statm");
  long pages_total = 0;
  long pages_resident = 0;
  statm >> pages_total >> pages_resident;
  return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
#endif
}

// Observed passes every call on to the native file system, running
// `on_open` before each open and `on_replace` before each save.
class Observed final : public platform::FileSystem {
 public:
  std::function<void(const std::string& path)> on_open;
  std::function<void()> on_replace;

  char PathDelimiter() const override { return native_.PathDelimiter(); }
  bool IsPathDelimiter(char c) const override { return native_.IsPathDelimiter(c); }
  int FindFirst(const std::string& pattern, platform::FindHandle* handle,
                platform::FindData* entry) override {
    return native_.FindFirst(pattern, handle, entry);
  }
  int FindNext(platform::FindHandle handle, platform::FindData* entry) override {
    return native_.FindNext(handle, entry);
  }
  void FindClose(platform::FindHandle handle) override { native_.FindClose(handle); }
  int OpenRead(const std::string& path, platform::FileHandle* file) override {
    if (on_open) on_open(path);
    return native_.OpenRead(path, file);
  }
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override {
    return native_.Read(file, buffer, size, bytes_read);
  }
  int Close(platform::FileHandle file) override { return native_.Close(file); }
  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          platform::ReplaceStep* failed_step) override {
    if (on_replace) on_replace();
    return native_.ReplaceFileContents(path, contents, failed_step);
  }
  bool GetFolderId(const std::string& folder, platform::FolderId* id) override {
    return native_.GetFolderId(folder, id);
  }

 private:
  platform::FileSystem& native_ = platform::NativeFileSystem();
};

class PaintCounter final : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// What the window showed when the search was about to open a file.
struct Checkpoint {
  int paints = 0;
  int log_lines = 0;
  int hits_before = 0;
  long memory_kib = 0;
  bool visible = false;
  bool searching = false;
};

}  // namespace

class LongSearchTest : public QObject {
  Q_OBJECT

 private slots:
  void aLongSearchRepaintsKeepsItsMemoryFlatAndPutsOffAClose() {
    TempTree tree;
    std::set<std::string> hits;
    for (int folder = 0; folder < kFolders; ++folder) {
      for (int file = 0; file < kFilesPerFolder; ++file) {
        const std::string path =
            "data/f" + std::to_string(folder) + "/file" + std::to_string(file) + ".txt";
        const bool hit = (folder * kFilesPerFolder + file) % kEveryHit == 0;
        tree.File(path, hit ? "some text\nwith the needle\n" : "some text\nwithout it\n");
        if (hit) hits.insert(tree.Path(path));
      }
    }
    tree.File("run/zj.ini", tree.Path("data") + "\r\nneedle\r\n*.txt\r\n");
    CurrentFolderScope in_run(tree.Path("run"));

    Observed file_system;
    // The window lets Qt repaint at every step of the search (not only
    // every 50 ms), so that what it shows at a checkpoint does not depend
    // on the machine's speed.
    MainWindow window(application->Report(), file_system, 96, std::chrono::milliseconds(0));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* memo = window.findChild<QPlainTextEdit*>("Memo1");
    auto* button = window.findChild<QPushButton*>("Button1");
    QVERIFY(memo != nullptr && button != nullptr);
    PaintCounter paints;
    memo->viewport()->installEventFilter(&paints);

    std::vector<Checkpoint> checkpoints;
    int opened = 0;
    int hits_opened = 0;
    file_system.on_open = [&](const std::string& path) {
      if (++opened % kFilesPerCheckpoint == 0) {
        checkpoints.push_back({paints.count, window.Form().Memo1().Count(), hits_opened,
                               MemoryKiB(), window.isVisible(), window.IsSearching()});
        if (checkpoints.size() == kCloseAtCheckpoint) {
          QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
              window.windowHandle());
        }
      }
      if (hits.count(path)) ++hits_opened;
    };
    bool saved_while_searching = true;
    bool saved = false;
    file_system.on_replace = [&] {
      saved = true;
      saved_while_searching = window.IsSearching();
    };

    QTest::mouseClick(button, Qt::LeftButton);

    // The search listed every hit once, between the start and end lines.
    const std::vector<std::string> lines = SplitLog(window.Form().Memo1().Text());
    QCOMPARE(static_cast<int>(lines.size()), static_cast<int>(hits.size()) + 2);
    QCOMPARE(lines.front(), std::string(kStartLine));
    QCOMPARE(lines.back(), std::string(kEndLine));
    QCOMPARE(std::set<std::string>(lines.begin() + 1, lines.end() - 1), hits);
    QVERIFY(errors->texts.empty());

    QCOMPARE(static_cast<int>(checkpoints.size()), kFolders * kFilesPerFolder / kFilesPerCheckpoint);
    for (std::size_t i = 0; i < checkpoints.size(); ++i) {
      const Checkpoint& at = checkpoints[i];
      const QByteArray where = "checkpoint " + QByteArray::number(static_cast<int>(i));
      // Each result is in the log as soon as its file has been read.
      QVERIFY2(at.log_lines == 1 + at.hits_before, where);
      QVERIFY2(at.searching && at.visible, where);
      // The log has been painted again since the last checkpoint.
      if (i > 0) QVERIFY2(at.paints > checkpoints[i - 1].paints, where);
    }
    const long growth = checkpoints.back().memory_kib - checkpoints.front().memory_kib;
    qInfo("memory growth over the search: %ld KiB", growth);
    QVERIFY2(growth < kGrowthLimitKiB, "the window's memory grew with the search");

    // The close that came half-way takes effect now, and saves the inputs.
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(saved);
    QVERIFY(!saved_while_searching);
    QCOMPARE(ReadWholeFile("zj.ini"), tree.Path("data") + "\r\nneedle\r\n*.txt\r\n");
  }

 private:
  static std::vector<std::string> SplitLog(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
};

}  // namespace kw::qt::testing

int main(int argc, char** argv) {
  using namespace kw::qt::testing;
  kw::qt::UseOwnDpiScaling();
  ErrorsKept dialog;
  kw::qt::KwApplication app(argc, argv, dialog);
  errors = &dialog;
  application = &app;
  LongSearchTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "long_search_test.moc"
