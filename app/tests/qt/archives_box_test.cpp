// The check box "搜索压缩包": where it stands, what it starts as, that it
// makes the search open archives whatever the mask says and search their
// members by the mask, with each matching line under its member's name,
// that the status line counts the members it could not read, that it is
// disabled during a search, and that the window remembers it in
// "zj-options.ini" without touching "zj.ini".
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "app/qt/main_window.h"
#include "app/tests/qt/test_application.h"
#include "app/window/form_description.h"
#include "app/window/option_column.h"
#include "app/window/search_status.h"
#include "search/tests/document_zip.h"
#include "settings/search_choices.h"
#include "tests/support/open_watch.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::OpenWatch;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

class ArchivesBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    tree_.emplace();
    tree_->Folder("run");
    kw::testing::ZipPart secret{"secret.log", "合同编号 secret\n"};
    secret.encrypted = true;
    // The encrypted member first: the search reads no further than the
    // first member that holds the keyword.
    tree_->File("data/logs.zip", kw::testing::MakeZip({secret,
                                                       {"2024/app.log", "开头\n合同编号 7\n"},
                                                       {"notes.txt", "合同编号 in a text\n"}}));
    tree_->File("data/app.log", "合同编号\n");
    tree_->File("run/zj.ini", tree_->Path("data") + "\r\n合同编号\r\n*.log\r\n");
    in_run_.emplace(tree_->Path("run"));
    TestDialog().Clear();
  }
  void cleanup() {
    window_.reset();
    in_run_.reset();
    tree_.reset();
  }

  void theBoxStandsBelowTheLastBoxAndStartsOff() {
    MakeWindow();
    QCheckBox& box = Box();
    QCOMPARE(box.text(), Q(kArchivesBox.text));
    QCOMPARE(box.geometry(),
             QRect(kArchivesBox.left, kArchivesBox.top, kArchivesBox.width, kArchivesBox.height));
    QCOMPARE(kArchivesBox.top, kSeveralWordsBox.top + 28);
    QVERIFY(box.isEnabled());
    QVERIFY(!box.isChecked());
  }

  void theBoxOpensArchivesAndSearchesTheirMembersByTheMask() {
    tree_->File("run/zj-options.ini", "matching_lines=1\r\n");
    MakeWindow();
    ClickSearch();
    QCOMPARE(Log(), (QStringList{Q(tree_->Path("data/app.log")), "    1: 合同编号"}));
    QCOMPARE(Status().indexOf("压缩包"), -1);
    ClickBox();
    QVERIFY(Box().isChecked());
    ClickSearch();
    QStringList log = Log();
    // The folder's two files in the system's order, each with its lines.
    if (log.size() == 4 && log[0].endsWith("logs.zip")) {
      log = QStringList{log[2], log[3], log[0], log[1]};
    }
    QCOMPARE(log, (QStringList{Q(tree_->Path("data/app.log")), "    1: 合同编号",
                               Q(tree_->Path("data/logs.zip")), "    2024/app.log:2: 合同编号 7"}));
    // The encrypted member, which the mask names, could not be read.
    QVERIFY2(Status().contains(Q(ArchiveMembersNote(1, 0))), qPrintable(Status()));
  }

  void theBoxIsDisabledDuringASearch() {
    MakeWindow();
    std::optional<bool> enabled_during;
    watch_->on_open = [&] {
      if (!enabled_during) enabled_during = Box().isEnabled();
    };
    ClickSearch();
    QCOMPARE(enabled_during, std::optional<bool>(false));
    QVERIFY(Box().isEnabled());
  }

  void theWindowRemembersTheBox() {
    const std::string settings = ReadWholeFile("zj.ini");
    MakeWindow();
    QVERIFY(window_->close());
    QVERIFY(!LoadSearchChoices(platform::NativeFileSystem()).archives);
    MakeWindow();
    ClickBox();
    QVERIFY(window_->close());
    QVERIFY(LoadSearchChoices(platform::NativeFileSystem()).archives);
    QVERIFY(ReadWholeFile("zj-options.ini").find("archives=1\r\n") != std::string::npos);
    QCOMPARE(ReadWholeFile("zj.ini"), settings);
    MakeWindow();
    QVERIFY(Box().isChecked());
  }

 private:
  void MakeWindow() {
    window_.reset();
    watch_.emplace(platform::NativeFileSystem());
    window_ =
        std::make_unique<MainWindow>(TestReport(), *watch_, 96, std::chrono::milliseconds(0), 1);
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  void ClickSearch() {
    QTest::mouseClick(window_->findChild<QPushButton*>("Button1"), Qt::LeftButton);
  }
  // ClickBox clicks the box's indicator, as a user does (its middle may lie
  // past its short text, where a click does nothing).
  void ClickBox() { QTest::mouseClick(&Box(), Qt::LeftButton, {}, QPoint(8, Box().height() / 2)); }
  QCheckBox& Box() { return *window_->findChild<QCheckBox*>(Q(kArchivesBox.name)); }
  QString Status() { return window_->findChild<QLabel*>(Q(kStatusBand.name))->text(); }
  // Log is the log between its start and end lines.
  QStringList Log() {
    QStringList lines = Q(window_->Form().Memo1().Text()).split("\r\n");
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    if (lines.size() >= 2) lines = lines.mid(1, lines.size() - 2);
    return lines;
  }

  std::optional<TempTree> tree_;
  std::optional<CurrentFolderScope> in_run_;
  std::optional<OpenWatch> watch_;
  std::unique_ptr<MainWindow> window_;
};

int RunArchivesBoxTests(int argc, char** argv) {
  ArchivesBoxTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "archives_box_test.moc"
