// A long search in the window: a tree of 20 folders of 1,000 files, 400 of
// them holding the keyword, searched as the window searches (on every core,
// the window's thread walking and showing the results). While it runs the
// window repaints and shows the results as they are found, its memory stays
// flat, and a request to close that arrives half-way stops the search at
// once; only then is "zj.ini" saved, once, and the window closes.
//
// The window searches through a file system that looks in whenever the
// walk reads a folder (on the window's thread, also when another thread
// reads the folder); there it notes what the window shows and how much
// memory the process holds.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
// From the sanitizers' allocator interface, whose header not every compiler ships.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/qt/kw_application.h"
#include "app/qt/main_window.h"
#include "app/qt/start_up.h"
#include "search/search.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "tests/support/errors_kept.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

using kw::testing::ErrorsKept;

namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 1000;
constexpr int kEveryHit = 50;
constexpr int kHitsPerFolder = kFilesPerFolder / kEveryHit;
constexpr int kCloseAtCheckpoint = 10;
// Growth allowed from the first checkpoint to the last; the 400 results
// take a few tens of KiB, a search that kept something per file would take
// far more.
constexpr long kGrowthLimitKiB = 4 * 1024;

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

// Observed passes every call on to the native file system, fast folder
// reading and the batched engine included, running `on_read_folder` before each folder is read
// and `on_replace` before each save.
class Observed final : public platform::ForwardingFileSystem {
 public:
  Observed() : ForwardingFileSystem(platform::NativeFileSystem()) {}

  std::function<void()> on_read_folder;
  std::function<void(const std::string& path)> on_replace;

  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          platform::ReplaceStep* failed_step) override {
    if (on_replace) on_replace(path);
    return ForwardingFileSystem::ReplaceFileContents(path, contents, failed_step);
  }
  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override {
    if (on_read_folder) LookIn();
    ForwardingFileSystem::ReadFolder(base, mask, reading);
  }
  void ReadSubfolder(const std::string& base, const platform::SubfolderToRead& known,
                     const std::string& mask, platform::FolderReading* reading) override {
    if (on_read_folder) LookIn();
    ForwardingFileSystem::ReadSubfolder(base, known, mask, reading);
  }

 private:
  // LookIn runs on_read_folder on the window's thread. A search on every
  // core reads folders ahead on its other threads: the folder waits there
  // until the window's thread, which lets its events run while it shows
  // the results, has looked (or for two seconds, once the search is over).
  void LookIn() {
    if (QThread::currentThread() == qApp->thread()) return on_read_folder();
    auto looked = std::make_shared<std::promise<void>>();
    std::future<void> done = looked->get_future();
    QMetaObject::invokeMethod(
        qApp,
        [this, looked] {
          on_read_folder();
          looked->set_value();
        },
        Qt::QueuedConnection);
    done.wait_for(std::chrono::seconds(2));
  }
};

class PaintCounter final : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// What the window showed when the walk was about to read a folder.
struct Checkpoint {
  int paints = 0;
  int log_lines = 0;
  long memory_kib = 0;
  bool visible = false;
  bool searching = false;
};

}  // namespace

class LongSearchTest : public QObject {
  Q_OBJECT

 private slots:
  void aLongSearchRepaintsKeepsItsMemoryFlatAndACloseStopsIt_data() {
    QTest::addColumn<int>("jobs");
    // One job: the window lets Qt repaint after every file, so the log is
    // painted again within every folder. Every core, as the window searches:
    // the window repaints while it waits for the scanning threads, every
    // 50 ms, so the log is painted again during the search.
    QTest::newRow("one job") << 1;
    QTest::newRow("every core") << DefaultJobs();
  }
  void aLongSearchRepaintsKeepsItsMemoryFlatAndACloseStopsIt() {
    QFETCH(int, jobs);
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
    // The window lets Qt repaint at every step of the search that runs on
    // its thread (not only every 50 ms), so that what it shows at a
    // checkpoint depends as little as can be on the machine's speed.
    MainWindow window(application->Report(), file_system, 96, std::chrono::milliseconds(0), jobs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* memo = window.findChild<QPlainTextEdit*>("Memo1");
    auto* button = window.findChild<QPushButton*>("Button1");
    QVERIFY(memo != nullptr && button != nullptr);
    PaintCounter paints;
    memo->viewport()->installEventFilter(&paints);

    // Checkpoint 0 is the reading of "data", checkpoint k that of its k-th
    // subfolder.
    std::vector<Checkpoint> checkpoints;
    file_system.on_read_folder = [&] {
      if (!window.IsSearching()) return;  // a folder read ahead of a stopped search
      checkpoints.push_back({paints.count, window.Form().Memo1().Count(), MemoryKiB(),
                             window.isVisible(), window.IsSearching()});
      if (checkpoints.size() == kCloseAtCheckpoint) {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window.windowHandle());
      }
    };
    bool saved_while_searching = true;
    int saves = 0;
    file_system.on_replace = [&](const std::string& path) {
      if (path != "zj.ini") return;  // the files beside it are saved too
      ++saves;
      saved_while_searching = window.IsSearching();
    };

    QTest::mouseClick(button, Qt::LeftButton);

    // The close stopped the search: the hits of the folders before it are
    // listed, each once, then the stop line.
    const std::vector<std::string> lines = SplitLog(window.Form().Memo1().Text());
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.front(), std::string(kStartLine));
    QCOMPARE(lines.back(), std::string(kStopLine));
    const std::set<std::string> listed(lines.begin() + 1, lines.end() - 1);
    QCOMPARE(listed.size(), lines.size() - 2);
    for (const std::string& path : listed) QVERIFY2(hits.count(path) == 1, path.c_str());
    // The close came at checkpoint kCloseAtCheckpoint - 1 (see below); on
    // several jobs, each job and the window's thread may have been reading
    // a folder ahead.
    const int ahead = jobs > 1 ? jobs + 1 : 1;
    QVERIFY(static_cast<int>(listed.size()) >= (kCloseAtCheckpoint - 2 - ahead) * kHitsPerFolder);
    QVERIFY(errors->texts.empty());

    // It stopped within the folder where the close came, or the next (or
    // as many more as were read ahead).
    QVERIFY(static_cast<int>(checkpoints.size()) >= kCloseAtCheckpoint);
    QVERIFY(static_cast<int>(checkpoints.size()) <= kCloseAtCheckpoint + ahead);
    for (std::size_t k = 1; k < checkpoints.size(); ++k) {
      const Checkpoint& at = checkpoints[k];
      const QByteArray where = "checkpoint " + QByteArray::number(static_cast<int>(k));
      QVERIFY2(at.searching && at.visible, where);
      // The results are in the log as they are found: when the walk comes
      // to its k-th folder, the k-1 folders before hold all their files
      // (the scan runs ahead of the results by far fewer than a folder's
      // 1,000 files), and nothing can come from the k-th yet.
      // On several jobs, the folders are read ahead by every job at once.
      const int lines = at.log_lines - 1;  // the start line
      QVERIFY2(lines >= (static_cast<int>(k) - 1 - ahead) * kHitsPerFolder, where);
      QVERIFY2(lines <= (static_cast<int>(k) - 1) * kHitsPerFolder, where);
      // With one job the log has been painted again since the last checkpoint.
      if (jobs == 1 && k > 1) QVERIFY2(at.paints > checkpoints[k - 1].paints, where);
    }
    QVERIFY2(checkpoints.back().paints > checkpoints[1].paints, "no repaint during the search");
    const long growth = checkpoints.back().memory_kib - checkpoints[1].memory_kib;
    qInfo("memory growth over the search: %ld KiB", growth);
    QVERIFY2(growth < kGrowthLimitKiB, "the window's memory grew with the search");

    // The close that came half-way takes effect now, and saves the inputs.
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(saves, 1);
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
