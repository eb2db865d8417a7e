// A long search in the window: a tree of folders of 1,000 files, one in 50
// of them holding the keyword, searched as the window searches (on one job,
// on four and on every core, the window's thread walking and showing the
// results). While it runs the window repaints and shows the results as they
// are found, its memory stays flat, and a request to close that arrives
// once ten folders' results are due stops the search at once; only then is
// "zj.ini" saved, once, and the window closes. The tree has as many more
// folders as the walk may list ahead of its results, so that on any number
// of jobs the results flow for a while before the close.
//
// The window searches through a file system that looks in whenever the
// walk reads a folder (on the window's thread, also when another thread
// reads the folder); there it notes what the window shows and how much
// memory the process holds. On several jobs every job reads a folder ahead
// at once, so their looks could all land in one turn of the window's event
// loop, however well it repaints; a folder read on another thread therefore
// waits its turn until the log has been painted since the last look. A
// window that did not repaint during the search would leave the jobs
// waiting until they give up, and fail the checks below.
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

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/kw_application.h"
#include "app/qt/main_window.h"
#include "app/qt/start_up.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "search/search.h"
#include "search/walk/walk_scheduler.h"
#include "tests/support/errors_kept.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

using kw::testing::ErrorsKept;

namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

constexpr int kFilesPerFolder = 1000;
constexpr int kEveryHit = 50;
constexpr int kHitsPerFolder = kFilesPerFolder / kEveryHit;
// The folders whose results are due before the close.
constexpr int kFoldersBeforeClose = 10;
// Growth allowed from the checkpoint where the walk ahead is full to the
// last; the results take a few tens of KiB, a search that kept something
// per file would take far more.
constexpr long kGrowthLimitKiB = 4 * 1024;

// FoldersAhead is how many folders the walk may have listed beyond the one
// whose results are being shown: on several jobs it lists folders ahead
// while fewer than kFilesAheadPerJob files per job wait to be reported, and
// each job and the window's thread may start one more listing before that
// count grows.
int FoldersAhead(int jobs) {
  if (jobs <= 1) return 1;
  const int files_ahead = static_cast<int>(kw::WalkScheduler::kFilesAheadPerJob) * jobs;
  return (files_ahead + kFilesPerFolder - 1) / kFilesPerFolder + jobs + 1;
}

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
  // may_look, run on the window's thread, tells whether a folder read on
  // another thread may be looked at now; unset, it always may.
  std::function<bool()> may_look;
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
  // While may_look says no, it asks again; after kGiveUp it is looked at
  // anyway, so that a window that never repaints fails the test instead
  // of hanging it.
  void LookIn() {
    if (QThread::currentThread() == qApp->thread()) return on_read_folder();
    constexpr auto kGiveUp = std::chrono::seconds(30);
    const auto give_up = std::chrono::steady_clock::now() + kGiveUp;
    for (;;) {
      const bool forced = std::chrono::steady_clock::now() >= give_up;
      auto looked = std::make_shared<std::promise<bool>>();
      std::future<bool> done = looked->get_future();
      QMetaObject::invokeMethod(
          &context_,
          [this, looked, forced] {
            const bool turn = forced || !may_look || may_look();
            if (turn) on_read_folder();
            looked->set_value(turn);
          },
          Qt::QueuedConnection);
      if (done.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return;
      if (done.get()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // The looks are queued to this object, made on the window's thread: a
  // look still queued when the test ends goes with it.
  QObject context_;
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
    // painted again within every folder. Several jobs, as the window
    // searches: the window repaints while it waits for the scanning
    // threads, so the log is painted again during the search. Four jobs
    // whatever the machine, so that the jobs reading ahead are tested on
    // one or two cores too.
    QTest::newRow("one job") << 1;
    QTest::newRow("four jobs") << 4;
    QTest::newRow("every core") << DefaultJobs();
  }
  void aLongSearchRepaintsKeepsItsMemoryFlatAndACloseStopsIt() {
    QFETCH(int, jobs);
    const int ahead = FoldersAhead(jobs);
    // Checkpoint 0 is the reading of "data", checkpoint k that of its k-th
    // subfolder; the close comes at this one.
    const int close_at = ahead + kFoldersBeforeClose;
    const int folders = std::max(20, close_at + ahead + 2);
    TempTree tree;
    std::set<std::string> hits;
    for (int folder = 0; folder < folders; ++folder) {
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

    std::vector<Checkpoint> checkpoints;
    file_system.on_read_folder = [&] {
      if (!window.IsSearching()) return;  // a folder read ahead of a stopped search
      checkpoints.push_back({paints.count, window.Form().Memo1().Count(), MemoryKiB(),
                             window.isVisible(), window.IsSearching()});
      if (static_cast<int>(checkpoints.size()) == close_at) {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window.windowHandle());
      }
    };
    // A folder read on another thread is looked at once the log has been
    // painted since the last look. Until then the test asks for a repaint,
    // as the window system does when part of the window comes into view:
    // the window answers it only if it lets its events run during the
    // search.
    file_system.may_look = [&] {
      if (!window.IsSearching() || checkpoints.empty() ||
          paints.count > checkpoints.back().paints) {
        return true;
      }
      memo->viewport()->update();
      return false;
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
    // The close came at checkpoint close_at - 1 (see below), with up to
    // `ahead` folders listed beyond the results.
    QVERIFY(static_cast<int>(listed.size()) >= (close_at - 2 - ahead) * kHitsPerFolder);
    QVERIFY2(errors->texts.empty(), errors->texts.empty() ? "" : errors->texts.front().c_str());

    // It stopped within the folder where the close came, or the next (or
    // as many more as were read ahead).
    QVERIFY(static_cast<int>(checkpoints.size()) >= close_at);
    QVERIFY(static_cast<int>(checkpoints.size()) <= close_at + ahead);
    for (std::size_t k = 1; k < checkpoints.size(); ++k) {
      const Checkpoint& at = checkpoints[k];
      const QByteArray where = "checkpoint " + QByteArray::number(static_cast<int>(k));
      QVERIFY2(at.searching && at.visible, where);
      // The results are in the log as they are found: when the walk comes
      // to its k-th folder, the k-1 folders before hold all their files
      // (the scan runs ahead of the results by far fewer than a folder's
      // 1,000 files), and nothing can come from the k-th yet.
      // On several jobs, up to `ahead` folders are listed beyond them.
      const int lines = at.log_lines - 1;  // the start line
      QVERIFY2(lines >= (static_cast<int>(k) - 1 - ahead) * kHitsPerFolder, where);
      QVERIFY2(lines <= (static_cast<int>(k) - 1) * kHitsPerFolder, where);
      // With one job the log has been painted again since the last checkpoint.
      if (jobs == 1 && k > 1) QVERIFY2(at.paints > checkpoints[k - 1].paints, where);
    }
    // From the checkpoint where the walk ahead is full, the results flow:
    // the log is painted again meanwhile, and the memory stays flat.
    const Checkpoint& full = checkpoints[static_cast<std::size_t>(ahead) + 1];
    QVERIFY2(checkpoints.back().paints > full.paints, "no repaint during the search");
    const long growth = checkpoints.back().memory_kib - full.memory_kib;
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
