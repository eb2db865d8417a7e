#include "app/qt/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/byte_text.h"
#include "app/qt/plain_text_log.h"
#include "app/tests/qt/test_application.h"
#include "app/window/error_report.h"
#include "app/window/log_feed.h"
#include "app/window/option_column.h"
#include "app/window/preview.h"
#include "app/window/result_export.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "platform/forwarding_file_system.h"
#include "search/walk/io_error.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::FaultyFileSystem;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Log(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + "\r\n";
  return text;
}

// WatchedFileSystem passes everything on to another file system, and lets
// a test look in while the search runs: `on_open` runs before each open,
// and the mask of every listing is kept.
class WatchedFileSystem final : public kw::testing::AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;

  std::function<void(const std::string& path)> on_open;
  std::function<void(const std::string& path)> on_replace;
  std::vector<std::string> masks;

  void ReadFolder(const std::string& base, const std::string& mask,
                  platform::FolderReading* reading) override {
    masks.push_back(mask);
    ForwardingFileSystem::ReadFolder(base, mask, reading);
  }
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    if (on_open) on_open(path);
    return ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
  }
  int ReplaceFileContents(const std::string& path, std::string_view contents,
                          platform::ReplaceStep* failed_step) override {
    if (on_replace) on_replace(path);
    return ForwardingFileSystem::ReplaceFileContents(path, contents, failed_step);
  }
};

// RecordingActions keeps what the log asked of the desktop.
class RecordingActions final : public FoundFileActions {
 public:
  void ShowInFolder(const std::string& path) override { calls << "show " + Q(path); }
  void Open(const std::string& path) override { calls << "open " + Q(path); }
  void CopyPath(const std::string& path) override { calls << "copy " + Q(path); }
  void CopyText(const std::string& text) override { calls << "copy text " + Q(text); }
  QStringList calls;
};

// PaintCounter counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    tree_.emplace();
    tree_->Folder("run");
    tree_->File("data/a.rs", "fn main() {}\n");
    tree_->File("data/b.txt", "fn main\n");
    tree_->File("data/sub/c.rs", "// c\nfn main() {}\n");
    tree_->File("data/sub/d.rs", "fn helper() {}\n");
    in_run_.emplace(tree_->Path("run"));
    faulty_.emplace();
    watched_.emplace(*faulty_);
    TestDialog().Clear();
  }
  void cleanup() {
    window_.reset();
    watched_.reset();
    faulty_.reset();
    in_run_.reset();
    tree_.reset();
  }

  void creation_data() {
    QTest::addColumn<bool>("has_file");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("error");
    QTest::newRow("good") << true << QByteArray("C:\\src\r\nmain\r\n*.txt\r\n")
                          << QStringList{"C:\\src", "main", "*.txt"} << Q(kWelcomeLine) << "";
    QTest::newRow("short") << true << QByteArray("only\r\n")
                           << QStringList{"only", "fn main", "*.rs"} << "only\r\n"
                           << "List index exceeds bounds (1)";
    QTest::newRow("empty") << true << QByteArray() << QStringList{"D:\\salvo", "fn main", "*.rs"}
                           << "" << "List index exceeds bounds (0)";
    QTest::newRow("missing") << false << QByteArray()
                             << QStringList{"D:\\salvo", "fn main", "*.rs"} << "Memo1"
                             << QString("Unable to open file \"zj.ini\": ") + std::strerror(ENOENT);
  }
  void creation() {
    QFETCH(bool, has_file);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, boxes);
    QFETCH(QString, log);
    QFETCH(QString, error);
    if (has_file) tree_->File("run/zj.ini", file.toStdString());
    MakeWindow();
    QCOMPARE(Boxes(), boxes);
    QCOMPARE(LogText(), log);
    if (error.isEmpty()) {
      QVERIFY(TestDialog().Texts().empty());
    } else {
      QCOMPARE(TestDialog().Texts(),
               std::vector<std::string>{ErrorDialogText(error.toStdString())});
      QCOMPARE(TestDialog().Captions().at(0), std::string("qt_window_tests"));
    }
  }

  // The window's own searches run on several threads; the rows with one job
  // are what the tests that step into the search (below) rely on.
  void aClickSearchesIntoTheLog_data() { JobsColumn(); }
  void aClickSearchesIntoTheLog() {
    QFETCH(int, jobs);
    WriteSettings("fn main", "*.rs");
    MakeWindow(jobs);
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/a.rs"), Path("data/sub/c.rs"), Q(kEndLine)}));
    QVERIFY(TestDialog().Texts().empty());
  }

  void aSecondSearchClearsWhatTheUserTyped() {
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    ClickSearch();
    Memo().setFocus();
    QTest::keyClicks(&Memo(), "typed");
    Edit("Edit2").setText("held by no file");
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Q(kEndLine)}));
  }

  void aFailedSearchIsReportedAndTheWindowGoesOn_data() { JobsColumn(); }
  void aFailedSearchIsReportedAndTheWindowGoesOn() {
    QFETCH(int, jobs);
    faulty_->FailReadOf(tree_->Path("data/sub/c.rs"), EIO);
    WriteSettings("fn main", "*.rs");
    MakeWindow(jobs);
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/a.rs")}));
    QCOMPARE(TestDialog().Texts(), std::vector<std::string>{ErrorDialogText(
                                       IoErrorMessage(platform::IoErrorCode(EIO)))});
    QVERIFY(window_->isVisible());
    QVERIFY(!window_->IsSearching());

    Edit("Edit3").setText("a*");
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/a.rs"), Q(kEndLine)}));
  }

  void closing_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("error");
    QTest::newRow("saved") << "" << "";
    QTest::newRow("zj.ini is a folder")
        << "folder" << QString("Unable to create file \"zj.ini\": ") + std::strerror(EISDIR);
    QTest::newRow("zj.ini is read-only")
        << "read-only" << QString("Unable to create file \"zj.ini\": ") + std::strerror(EACCES);
    QTest::newRow("the disk is full") << "disk full" << "Stream write error";
  }
  void closing() {
    QFETCH(QString, obstacle);
    QFETCH(QString, error);
    WriteSettings("fn main", "*.rs");
    const std::string old_file = ReadWholeFile("zj.ini");
    // Root may write a read-only file, so a refusal is what the test injects.
    if (obstacle == "read-only") faulty_->FailReplaceOf("zj.ini", platform::ReplaceStep::kCreate, EACCES);
    if (obstacle == "disk full") faulty_->FailReplaceOf("zj.ini", platform::ReplaceStep::kWrite, ENOSPC);
    MakeWindow();
    if (obstacle == "folder") {
      std::remove("zj.ini");
      tree_->Folder("run/zj.ini");
    }
    Edit("Edit1").setText("C:\\src");
    Edit("Edit2").setText("main");
    Edit("Edit3").setText("*.txt");

    const bool closed = window_->close();
    if (error.isEmpty()) {
      QVERIFY(closed);
      QVERIFY(!window_->isVisible());
      QVERIFY(TestDialog().Texts().empty());
      QCOMPARE(QByteArray::fromStdString(ReadWholeFile("zj.ini")),
               QByteArray("C:\\src\r\nmain\r\n*.txt\r\n"));
    } else {
      QVERIFY(!closed);
      QVERIFY(window_->isVisible());
      QCOMPARE(TestDialog().Texts(), std::vector<std::string>{ErrorDialogText(error.toStdString())});
      QCOMPARE(LogText(), QString("C:\\src\r\nmain\r\n*.txt\r\n"));
      if (obstacle != "folder") QCOMPARE(ReadWholeFile("zj.ini"), old_file);
    }
  }

  // The log shows each result as it comes and repaints while the search
  // runs.
  void resultsShowWhileTheSearchRuns() {
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    PaintCounter paints;
    Memo().viewport()->installEventFilter(&paints);
    int paints_at_first_open = -1;
    QString log_at_c;
    watched_->on_open = [&](const std::string& path) {
      if (paints_at_first_open < 0) paints_at_first_open = paints.count;
      if (path == tree_->Path("data/sub/c.rs")) log_at_c = LogText();
    };
    ClickSearch();
    QCOMPARE(log_at_c, Log({Q(kStartLine), Path("data/a.rs")}));
    QVERIFY2(paints.count > paints_at_first_open, "the log did not repaint during the search");
  }

  // During a search the button reads "停止" and the boxes and the log are
  // read-only; afterwards all is as before.
  void theWindowShowsASearchRunning() {
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    QCOMPARE(Status().text(), QString());
    QStringList during;
    watched_->on_open = [&](const std::string&) {
      if (!during.isEmpty()) return;
      during << Button().text();
      for (const char* box : {"Edit1", "Edit2", "Edit3"}) {
        during << (Edit(box).isReadOnly() ? "read-only" : "editable");
      }
      during << (Memo().isReadOnly() ? "read-only" : "editable");
      during << Status().text().left(4);
    };
    ClickSearch();
    QCOMPARE(during, (QStringList{"停止", "read-only", "read-only", "read-only", "read-only", "已检查 "}));
    QCOMPARE(Button().text(), QString("查找"));
    for (const char* box : {"Edit1", "Edit2", "Edit3"}) QVERIFY(!Edit(box).isReadOnly());
    QVERIFY(!Memo().isReadOnly());
    QVERIFY(Memo().textInteractionFlags() & Qt::TextEditable);
    QVERIFY2(Status().text().startsWith("找到 2 个文件，检查了 3 个，用时 "), qPrintable(Status().text()));
  }

  // Clicks and keys given during a search act on it at once: a key typed
  // into a box is dropped (the box is read-only) and never replayed, and
  // the click stops the search instead of waiting to start a second one.
  void inputDuringTheSearchStopsItAndIsNotReplayed() {
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    Edit("Edit3").setFocus();
    QWindow* native = window_->windowHandle();
    auto& button = Button();
    const QPointF centre = button.geometry().center();
    std::vector<bool> searching_at_press;
    connect(&button, &QPushButton::pressed, [&] { searching_at_press.push_back(window_->IsSearching()); });
    bool queued = false;
    watched_->on_open = [&](const std::string&) {
      if (queued) return;
      queued = true;
      QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
          native, QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
      QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
          native, QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
      QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          native, centre, native->mapToGlobal(centre.toPoint()), Qt::LeftButton, Qt::LeftButton,
          QEvent::MouseButtonPress);
      QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          native, centre, native->mapToGlobal(centre.toPoint()), Qt::NoButton, Qt::LeftButton,
          QEvent::MouseButtonRelease);
    };
    button.click();
    QVERIFY(queued);
    // Stopped at the first file, which was opened but not read.
    QCOMPARE(LogText(), Log({Q(kStartLine), Q(kStopLine)}));
    QCOMPARE(searching_at_press, (std::vector<bool>{false, true}));
    QVERIFY2(Status().text().startsWith("已停止："), qPrintable(Status().text()));
    // Nothing waits to be replayed: no key, no second search.
    QTest::qWait(200);
    QCOMPARE(Edit("Edit3").text(), QString("*.rs"));
    QCOMPARE(LogText(), Log({Q(kStartLine), Q(kStopLine)}));
    QCOMPARE(searching_at_press, (std::vector<bool>{false, true}));
    QCOMPARE(Button().text(), QString("查找"));
  }

  // Escape stops a search wherever the focus is; with no search it does
  // nothing.
  void escapeStopsTheSearch_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("folder box") << "Edit1";
    QTest::newRow("log") << "Memo1";
    QTest::newRow("button") << "Button1";
  }
  void escapeStopsTheSearch() {
    QFETCH(QString, focus);
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    window_->findChild<QWidget*>(focus)->setFocus();
    QWindow* native = window_->windowHandle();
    bool queued = false;
    watched_->on_open = [&](const std::string&) {
      if (queued) return;
      queued = true;
      QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
          native, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
          native, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    };
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Q(kStopLine)}));
    watched_->on_open = nullptr;
    // Without a search Escape does nothing.
    const QString after = LogText();
    QTest::keyClick(window_->findChild<QWidget*>(focus), Qt::Key_Escape);
    QCOMPARE(LogText(), after);
    QVERIFY(window_->isVisible());
  }

  // A request to close that arrives during a search stops it, then closes
  // the window and saves once: whether it comes from the window system or
  // reaches the window directly, as when a session manager closes every
  // window.
  void aCloseDuringTheSearchStopsItThenCloses_data() {
    QTest::addColumn<bool>("direct");
    QTest::newRow("from the window system") << false;
    QTest::newRow("direct call") << true;
  }
  void aCloseDuringTheSearchStopsItThenCloses() {
    QFETCH(bool, direct);
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    bool requested = false;
    int saves = 0;
    bool saved_while_searching = false;
    watched_->on_open = [&](const std::string&) {
      if (requested) return;
      requested = true;
      if (direct) {
        QVERIFY(!window_->close());
      } else {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window_->windowHandle());
      }
    };
    watched_->on_replace = [&](const std::string& path) {
      if (path != "zj.ini") return;  // the files beside it are saved too
      ++saves;
      saved_while_searching = window_->IsSearching();
    };
    ClickSearch();
    QVERIFY(requested);
    // The log ended with the stop line before FormClose put the three
    // inputs into it.
    QTRY_VERIFY(!window_->isVisible());
    QCOMPARE(saves, 1);
    QVERIFY(!saved_while_searching);
    QCOMPARE(QByteArray::fromStdString(ReadWholeFile("zj.ini")),
             QByteArray::fromStdString(tree_->Path("data") + "\r\nfn main\r\n*.rs\r\n"));
  }

  void aFolderThatIsNotThereIsSaidInTheStatus() {
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    Edit("Edit1").setText(Path("no such folder"));
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Q(kEndLine)}));
    QCOMPARE(Status().text(), QString("路径不存在"));
  }

  // The status band lies below the log, inside the window, overlapping no
  // control, and takes no focus.
  void theStatusBandHasItsOwnPlace() {
    MakeWindow();
    QCOMPARE(Status().geometry(), QRect(72, 540, 650, 20));
    QCOMPARE(Status().focusPolicy(), Qt::NoFocus);
    QVERIFY(window_->rect().contains(Status().geometry()));
    for (QWidget* control : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (control == &Status()) continue;
      QVERIFY2(!control->geometry().intersects(Status().geometry()),
               qPrintable(control->objectName()));
    }
  }

  // The encoding drop-down sits in its place of the option column, after
  // the form's controls in the tab order, and shows the choice remembered
  // in "zj-options.ini" (UTF-8 where there is none or it names none).
  void theEncodingDropDown_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no options file") << QByteArray() << "UTF-8";
    QTest::newRow("gb18030") << QByteArray("encoding=gb18030\r\n") << "GB18030 (GBK)";
    QTest::newRow("auto among others")
        << QByteArray("documents=1\r\nencoding=AUTO\r\nexclude=.git\r\n") << "自动";
    QTest::newRow("a name no version knows") << QByteArray("encoding=ebcdic\r\n") << "UTF-8";
  }
  void theEncodingDropDown() {
    QFETCH(QByteArray, options);
    QFETCH(QString, shown);
    if (!options.isEmpty()) tree_->File("run/zj-options.ini", options.toStdString());
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    QComboBox& box = EncodingBox();
    QCOMPARE(box.currentText(), shown);
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    QCOMPARE(items, (QStringList{"UTF-8", "自动", "GB18030 (GBK)", "UTF-16 LE", "UTF-16 BE", "Big5"}));
    QCOMPARE(box.geometry(), QRect(730, 125, 170, 25));
    auto* label = window_->findChild<QLabel*>("EncodingLabel");
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), QString("编码"));
    QCOMPARE(label->geometry(), QRect(730, 106, 170, 17));
    QVERIFY(window_->rect().contains(box.geometry()));
    Edit("Edit3").setFocus();
    QTest::keyClick(&Edit("Edit3"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&box));
  }

  // Each choice reads the files' text in its encoding; the drop-down is
  // disabled while the search runs.
  void aSearchReadsTheChosenEncoding_data() {
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("UTF-8") << "UTF-8" << QStringList{"data/u8.txt"};
    QTest::newRow("auto") << "自动" << QStringList{"data/gb.txt", "data/u8.txt", "data/w.txt"};
    QTest::newRow("GB18030") << "GB18030 (GBK)" << QStringList{"data/gb.txt"};
    QTest::newRow("UTF-16 LE") << "UTF-16 LE" << QStringList{"data/w.txt"};
    QTest::newRow("UTF-16 BE") << "UTF-16 BE" << QStringList{};
  }
  void aSearchReadsTheChosenEncoding() {
    QFETCH(QString, encoding);
    QFETCH(QStringList, found);
    tree_->File("data/gb.txt", "\xD6\xD0\xCE\xC4\r\n");
    tree_->File("data/u8.txt", "\xE4\xB8\xAD\xE6\x96\x87\n");
    tree_->File("data/w.txt", std::string("\xFF\xFE\x2D\x4E\x87\x65", 6));
    WriteSettings("中文", "*.txt");
    MakeWindow();
    EncodingBox().setCurrentText(encoding);
    QCOMPARE(EncodingBox().currentText(), encoding);
    bool enabled_during = true;
    watched_->on_open = [&](const std::string&) { enabled_during = EncodingBox().isEnabled(); };
    ClickSearch();
    QVERIFY(!enabled_during);
    QVERIFY(EncodingBox().isEnabled());
    QStringList lines = LogText().split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.takeFirst(), Q(kStartLine));
    QCOMPARE(lines.takeLast(), Q(kEndLine));
    lines.sort();
    QStringList expected;
    for (const QString& name : found) expected << Path(name.toUtf8().constData());
    QCOMPARE(lines, expected);
  }

  // A keyword Big5 cannot store finds nothing there, and the status says
  // why once; closing remembers the choice beside "zj.ini", whose three
  // lines stay as they were.
  void theChoiceIsSaidAndRemembered() {
    tree_->File("run/zj-options.ini", "documents=1\r\nexclude=build\r\n");
    WriteSettings("关键词", "*.txt");
    MakeWindow();
    EncodingBox().setCurrentText("Big5");
    ClickSearch();
    QVERIFY2(Status().text().startsWith("关键词含有 Big5 无法表示的字符；找到 0 个文件"),
             qPrintable(Status().text()));
    EncodingBox().setCurrentText("GB18030 (GBK)");
    ClickSearch();
    QVERIFY2(Status().text().startsWith("找到 0 个文件"), qPrintable(Status().text()));
    const std::string settings = ReadWholeFile(tree_->Path("run/zj.ini"));
    QVERIFY(window_->close());
    QCOMPARE(ReadWholeFile(tree_->Path("run/zj.ini")), settings);
    QCOMPARE(Q(ReadWholeFile(tree_->Path("run/zj-options.ini"))),
             QString("encoding=gb18030\r\ndocuments=1\r\nmatching_lines=0\r\nexclude=build\r\n"
                     "ignore_case=0\r\nfold_width=0\r\nfold_chinese=0\r\nwhole_words=0\r\n"));
  }

  // The log's context menu offers the three actions on result lines only,
  // and they act on the line under the mouse; a double click on a result
  // shows it in its folder.
  void theLogActsOnTheFilesFound() {
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    RecordingActions actions;
    window_->UseFoundFileActions(actions);
    ClickSearch();
    Memo().appendPlainText("typed by the user");
    const QString found = Path("data/a.rs");
    struct Row {
      int line;
      bool result;
    };
    for (const Row row : {Row{0, false}, Row{1, true}, Row{2, true}, Row{3, false}, Row{4, false}}) {
      const QByteArray where = "line " + QByteArray::number(row.line);
      std::unique_ptr<QMenu> menu(window_->LogMenuAt(PointOfLine(row.line)));
      QStringList entries;
      for (QAction* action : menu->actions()) {
        if (action->text() == kOpenFileAction || action->text() == kShowInFolderAction ||
            action->text() == kCopyPathAction) {
          entries << action->text();
          QVERIFY2(action->isEnabled() == row.result, where);
        }
      }
      QCOMPARE(entries, (QStringList{kOpenFileAction, kShowInFolderAction, kCopyPathAction}));
      // The usual editing actions are still there.
      QVERIFY2(menu->actions().size() > 3, where);
    }
    std::unique_ptr<QMenu> menu(window_->LogMenuAt(PointOfLine(1)));
    for (QAction* action : menu->actions()) {
      if (action->text() == kOpenFileAction || action->text() == kShowInFolderAction ||
          action->text() == kCopyPathAction) {
        action->trigger();
      }
    }
    QCOMPARE(actions.calls, (QStringList{"open " + found, "show " + found, "copy " + found}));

    actions.calls.clear();
    QTest::mouseDClick(Memo().viewport(), Qt::LeftButton, {}, PointOfLine(0));
    QTest::mouseDClick(Memo().viewport(), Qt::LeftButton, {}, PointOfLine(2));
    QCOMPARE(actions.calls, (QStringList{"show " + Path("data/sub/c.rs")}));
  }

  // "显示匹配行": off at first, so the log is the plain one; when ticked,
  // each path is followed by its matching lines; read-only during a
  // search; remembered in "zj-options.ini" beside "zj.ini".
  void matchingLinesFollowTheirPaths_data() { JobsColumn(); }
  void matchingLinesFollowTheirPaths() {
    QFETCH(int, jobs);
    WriteSettings("fn main", "*.rs");
    MakeWindow(jobs);
    QCheckBox& box = *window_->findChild<QCheckBox*>(Q(kMatchingLinesBox.name));
    QCOMPARE(box.text(), Q(kMatchingLinesBox.text));
    QVERIFY(!box.isChecked());
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/a.rs"), Path("data/sub/c.rs"), Q(kEndLine)}));

    box.setChecked(true);
    // The search's threads open files beside the window's, which reads the
    // lines of the files found: the record takes turns.
    std::mutex record;
    std::vector<bool> enabled_during_search;
    // So is the pattern's box: read-only during a search.
    QCheckBox& regex = *window_->findChild<QCheckBox*>(Q(kRegexBox.name));
    watched_->on_open = [&](const std::string&) {
      const bool enabled = box.isEnabled() || regex.isEnabled();
      const std::lock_guard<std::mutex> lock(record);
      enabled_during_search.push_back(enabled);
    };
    ClickSearch();
    watched_->on_open = nullptr;
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/a.rs"), "    1: fn main() {}",
                             Path("data/sub/c.rs"), "    2: fn main() {}", Q(kEndLine)}));
    QVERIFY(!enabled_during_search.empty());
    QVERIFY(std::none_of(enabled_during_search.begin(), enabled_during_search.end(),
                         [](bool on) { return on; }));
    QVERIFY(box.isEnabled());
    QVERIFY(regex.isEnabled());

    QVERIFY(window_->close());
    QCOMPARE(QByteArray::fromStdString(ReadWholeFile("zj.ini")),
             QByteArray::fromStdString(tree_->Path("data") + "\r\nfn main\r\n*.rs\r\n"));
    QVERIFY(ReadWholeFile("zj-options.ini").find("matching_lines=1\r\n") != std::string::npos);
    MakeWindow(jobs);
    QVERIFY(window_->findChild<QCheckBox*>(Q(kMatchingLinesBox.name))->isChecked());
  }

  // Each hit of a matching line is bold on a light background, as the
  // search's matcher found it: every hit of the line, multi-byte text and a
  // pattern's matches of their own lengths; paths and other text are plain,
  // and a copy of the log is its plain text.
  void matchingLinesMarkTheirHits_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("a keyword") << "合同" << false << QStringList{"合同", "合同", "合同"};
    QTest::newRow("a pattern") << "合同\\d+" << true << QStringList{"合同1", "合同22", "合同3"};
  }
  void matchingLinesMarkTheirHits() {
    QFETCH(QString, keyword);
    QFETCH(bool, regex);
    QFETCH(QStringList, marked);
    tree_->File("data/e.rs", "甲方 合同1 和 合同22\n合同3\n");
    WriteSettings(keyword.toStdString(), "e.rs");
    MakeWindow();
    window_->findChild<QCheckBox*>(Q(kMatchingLinesBox.name))->setChecked(true);
    window_->findChild<QCheckBox*>(Q(kRegexBox.name))->setChecked(regex);
    ClickSearch();
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/e.rs"), "    1: 甲方 合同1 和 合同22",
                             "    2: 合同3", Q(kEndLine)}));
    // The marked runs of every line, with what stands in them.
    const auto bold = [&] {
      QStringList runs;
      for (QTextBlock block = Memo().document()->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
          if (range.format.fontWeight() != int(QFont::Bold) ||
              range.format.background().color() != QColor::fromRgb(kHitBackground)) {
            runs << "not marked as a hit";
          }
          runs << block.text().mid(range.start, range.length);
        }
      }
      return runs;
    };
    QCOMPARE(bold(), marked);
    Memo().selectAll();
    Memo().copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copied != nullptr);
    QCOMPARE(copied->formats(), QStringList{"text/plain"});
    QCOMPARE(copied->text(), Memo().toPlainText());
    // The lines the user changes lose their marks (here the batch's
    // paragraph, which holds both matching lines); the path keeps its text.
    QTextCursor typing = LogLineCursor(*Memo().document(), 2);
    typing.insertText("x");
    QCOMPARE(bold(), QStringList{});
    QCOMPARE(Q(window_->Form().Memo1().Line(1)), Path("data/e.rs"));
  }

  // "预览": off at first; when ticked, a pane under the log shows the
  // selected result's lines with their hits marked and its path and line
  // on top; F3 and Shift+F3 go from hit to hit; remembered.
  void thePreviewShowsTheSelectedResult() {
    tree_->File("data/e.rs", "甲方 合同1 和 合同22\n无关\n合同3\n");
    WriteSettings("合同", "e.rs");
    MakeWindow();
    QCheckBox& box = *window_->findChild<QCheckBox*>(Q(kPreviewBox.name));
    QCOMPARE(box.text(), Q(kPreviewBox.text));
    QVERIFY(!box.isChecked());
    auto& pane = *window_->findChild<QPlainTextEdit*>(Q(kPreviewText.name));
    auto& header = *window_->findChild<QLabel*>(Q(kPreviewHeader.name));
    QVERIFY(!pane.isVisible());
    const int log_height = Memo().height();
    window_->findChild<QCheckBox*>(Q(kMatchingLinesBox.name))->setChecked(true);
    box.setChecked(true);
    QVERIFY(pane.isVisible());
    QVERIFY(Memo().height() < log_height);
    QVERIFY(Memo().geometry().bottom() < pane.geometry().top());
    ClickSearch();
    QCoreApplication::processEvents();  // the log's caret goes to its end
    // The matching line "    3: 合同3".
    Memo().setTextCursor(LogLineCursor(*Memo().document(), 3));
    QCoreApplication::processEvents();
    QCOMPARE(header.text(), Path("data/e.rs") + " — 第 3 行");
    QCOMPARE(pane.toPlainText(), QString("1: 甲方 合同1 和 合同22\n2: 无关\n3: 合同3\n"));
    QStringList marked;
    for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
      for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        marked << block.text().mid(range.start, range.length);
      }
    }
    QCOMPARE(marked, (QStringList{"合同", "合同", "合同"}));
    // The selected line's hit first, then round the others.
    QCOMPARE(pane.textCursor().selectedText(), QString("合同"));
    QCOMPARE(pane.textCursor().selectionStart(), 26);
    QTest::keyClick(window_.get(), Qt::Key_F3);
    QCOMPARE(pane.textCursor().selectionStart(), 6);
    QTest::keyClick(window_.get(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(pane.textCursor().selectionStart(), 26);
    window_->findChild<QPushButton*>(Q(kPreviousHitButton.name))->click();
    QCOMPARE(pane.textCursor().selectionStart(), 12);
    // A path: the file's lines.
    Memo().setTextCursor(LogLineCursor(*Memo().document(), 1));
    QCoreApplication::processEvents();
    QCOMPARE(header.text(), Path("data/e.rs"));
    // A file gone since the search says so.
    std::remove(tree_->Path("data/e.rs").c_str());
    Memo().setTextCursor(LogLineCursor(*Memo().document(), 2));
    QCoreApplication::processEvents();
    QCOMPARE(pane.toPlainText(), Q(kPreviewVanished) + "\n");

    QVERIFY(window_->close());
    QVERIFY(ReadWholeFile("zj-options.ini").find("preview=1\r\n") != std::string::npos);
    MakeWindow();
    QVERIFY(window_->findChild<QCheckBox*>(Q(kPreviewBox.name))->isChecked());
  }

  // On a matching line the file entries act on its file, "复制匹配行"
  // copies its text and a double click opens the file; "导出结果…" writes
  // what the chosen name asks for, and a failed export is an error dialog.
  void theLogActsOnMatchingLinesAndExports() {
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    RecordingActions actions;
    window_->UseFoundFileActions(actions);
    window_->findChild<QCheckBox*>(Q(kMatchingLinesBox.name))->setChecked(true);
    ClickSearch();
    const QString a = Path("data/a.rs");
    const auto trigger = [&](int line, const char* text) {
      std::unique_ptr<QMenu> menu(window_->LogMenuAt(PointOfLine(line)));
      for (QAction* action : menu->actions()) {
        if (action->text() == text) {
          if (!action->isEnabled()) return false;
          action->trigger();
          return true;
        }
      }
      return false;
    };
    QVERIFY(trigger(2, kOpenFileAction));
    QVERIFY(trigger(2, kCopyMatchingLineAction));
    QVERIFY(!trigger(1, kCopyMatchingLineAction));  // a path line
    QVERIFY(!trigger(0, kCopyMatchingLineAction));  // the start line
    QTest::mouseDClick(Memo().viewport(), Qt::LeftButton, {}, PointOfLine(4));
    QTest::mouseDClick(Memo().viewport(), Qt::LeftButton, {}, PointOfLine(1));
    QCOMPARE(actions.calls, (QStringList{"open " + a, "copy text fn main() {}",
                                         "open " + Path("data/sub/c.rs"), "show " + a}));

    std::string chosen = tree_->Path("run/results.csv");
    window_->UseExportFileChooser([&] { return chosen; });
    QVERIFY(trigger(0, kExportResultsAction));
    QCOMPARE(QByteArray::fromStdString(ReadWholeFile(chosen)),
             QByteArray::fromStdString(ResultsCsv(window_->Form().Memo1(), window_->Form().Shown())));
    QVERIFY(ReadWholeFile(chosen).find(",1,fn main() {}\r\n") != std::string::npos);
    chosen = tree_->Path("run/results.txt");
    QVERIFY(trigger(3, kExportResultsAction));
    QCOMPARE(Q(ReadWholeFile(chosen)),
             Log({a, "    1: fn main() {}", Path("data/sub/c.rs"), "    2: fn main() {}"}));
    QVERIFY(TestDialog().Texts().empty());

    chosen = tree_->Path("run/missing/results.txt");
    QVERIFY(trigger(0, kExportResultsAction));
    QCOMPARE(TestDialog().Texts(),
             std::vector<std::string>{ErrorDialogText("Unable to create file \"" + chosen +
                                                      "\": " + std::strerror(ENOENT))});
    QVERIFY(window_->isVisible());
  }

  // A found file whose name holds a line break is one line of the log, the
  // break shown as "␊"; a double click and the menu act on the real file;
  // the CSV export holds its real name, the text export the log's line.
  void aNameWithALineBreakIsOneResult() {
    tree_->File("data/sub/nl/two\nlines.rs", "fn main() {}\n");
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    RecordingActions actions;
    window_->UseFoundFileActions(actions);
    ClickSearch();
    const QString shown = Path("data/sub/nl/two") + "␊lines.rs";
    const QString real = Path("data/sub/nl/two") + "\nlines.rs";
    QCOMPARE(LogText(), Log({Q(kStartLine), Path("data/a.rs"), Path("data/sub/c.rs"), shown,
                             Q(kEndLine)}));
    QCOMPARE(Q(window_->Form().Memo1().Line(3)), shown);
    QTest::mouseDClick(Memo().viewport(), Qt::LeftButton, {}, PointOfLine(3));
    std::unique_ptr<QMenu> menu(window_->LogMenuAt(PointOfLine(3)));
    for (QAction* action : menu->actions()) {
      if (action->text() == kOpenFileAction) action->trigger();
    }
    QCOMPARE(actions.calls, (QStringList{"show " + real, "open " + real}));

    std::string chosen = tree_->Path("run/results.csv");
    window_->UseExportFileChooser([&] { return chosen; });
    window_->ExportResults(chosen);
    QVERIFY(ReadWholeFile(chosen).find("\r\n\"" + tree_->Path("data/sub/nl/two") +
                                       "\nlines.rs\",,\r\n") != std::string::npos);
    chosen = tree_->Path("run/results.txt");
    window_->ExportResults(chosen);
    QCOMPARE(Q(ReadWholeFile(chosen)), Log({Path("data/a.rs"), Path("data/sub/c.rs"), shown}));
  }

  // `kwsearch FOLDER`: the folder box shows the folder as the system named
  // it (spaces, CJK, bytes that are not UTF-8), a search reads it, and a
  // close saves it byte for byte.
  void aFolderFromTheCommandLine() {
    const std::string folder = tree_->Path("my files/合同 lat\xE9");
    tree_->File("my files/合同 lat\xE9/x.rs", "fn main() {}\n");
    WriteSettings("fn main", "*.rs");
    MakeWindow();
    window_->Session().TakeArguments({folder});
    QCOMPARE(Edit("Edit1").text(), ToQString(folder));
    QCOMPARE(Edit("Edit2").text(), QString("fn main"));
    ClickSearch();
    QCOMPARE(LogText(), Q(std::string(kStartLine) + "\r\n" + folder + "/x.rs\r\n" +
                          std::string(kEndLine) + "\r\n"));
    QVERIFY(window_->close());
    QCOMPARE(QByteArray::fromStdString(ReadWholeFile("zj.ini")),
             QByteArray::fromStdString(folder + "\r\nfn main\r\n*.rs\r\n"));
  }

 private:
  void WriteSettings(const std::string& keyword, const std::string& mask) {
    tree_->File("run/zj.ini", tree_->Path("data") + "\r\n" + keyword + "\r\n" + mask + "\r\n");
  }

  void JobsColumn() {
    QTest::addColumn<int>("jobs");
    QTest::newRow("one job") << 1;
    QTest::newRow("two jobs") << 2;
  }

  // MakeWindow creates the window in the current folder, shows it and
  // waits until it can take input. Its search keeps the window alive at
  // every step. With one job every file operation comes from the window's
  // thread, so the tests may act on the window from inside them.
  void MakeWindow(int jobs = 1) {
    window_ = std::make_unique<MainWindow>(TestReport(), *watched_, 96, std::chrono::milliseconds(0),
                                           jobs);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }

  void ClickSearch() { QTest::mouseClick(&Button(), Qt::LeftButton); }

  QLineEdit& Edit(const char* name) { return *window_->findChild<QLineEdit*>(name); }
  QPlainTextEdit& Memo() { return *window_->findChild<QPlainTextEdit*>("Memo1"); }
  QPushButton& Button() { return *window_->findChild<QPushButton*>("Button1"); }
  QLabel& Status() { return *window_->findChild<QLabel*>("StatusBand"); }
  QComboBox& EncodingBox() { return *window_->findChild<QComboBox*>("EncodingBox"); }
  QPoint PointOfLine(int line) {
    return Memo().cursorRect(LogLineCursor(*Memo().document(), line)).center() + QPoint(2, 0);
  }
  QStringList Boxes() { return {Edit("Edit1").text(), Edit("Edit2").text(), Edit("Edit3").text()}; }
  QString LogText() { return Q(window_->Form().Memo1().Text()); }
  QString Path(const char* relative) { return Q(tree_->Path(relative)); }

  std::optional<TempTree> tree_;
  std::optional<CurrentFolderScope> in_run_;
  std::optional<FaultyFileSystem> faulty_;
  std::optional<WatchedFileSystem> watched_;
  std::unique_ptr<MainWindow> window_;
};

int RunMainWindowTests(int argc, char** argv) {
  MainWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "main_window_test.moc"
