// The check box "搜索压缩包": where it stands, what it starts as, that it
// makes the search open archives whatever the mask says and search their
// members by the mask, with each matching line under its member's name,
// that the status line counts the members it could not read, that it is
// disabled during a search, and that the window remembers it in
// "zj-options.ini" without touching "zj.ini".
#include <QCheckBox>
#include <QTest>
#include <optional>
#include <string>

#include "app/tests/qt/option_box_window.h"
#include "app/window/option_column.h"
#include "app/window/search_status.h"
#include "search/tests/document_zip.h"
#include "settings/search_choices.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

namespace {

using kw::testing::ReadWholeFile;

QString Q(std::string_view text) { return OptionBoxWindow::Text(text); }

}  // namespace

class ArchivesBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    kw::testing::ZipPart secret{"secret.log", "合同编号 secret\n"};
    secret.encrypted = true;
    // The encrypted member first: the search reads no further than the
    // first member that holds the keyword.
    w_.Tree().File("data/logs.zip", kw::testing::MakeZip({secret,
                                                       {"2024/app.log", "开头\n合同编号 7\n"},
                                                       {"notes.txt", "合同编号 in a text\n"}}));
    w_.Tree().File("data/app.log", "合同编号\n");
    w_.Tree().File("run/zj.ini", w_.Tree().Path("data") + "\r\n合同编号\r\n*.log\r\n");
    w_.Enter();
  }
  void cleanup() { w_.Reset(); }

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
    w_.Tree().File("run/zj-options.ini", "matching_lines=1\r\n");
    MakeWindow();
    ClickSearch();
    QCOMPARE(Log(), (QStringList{Q(w_.Tree().Path("data/app.log")), "    1: 合同编号"}));
    QCOMPARE(Status().indexOf("压缩包"), -1);
    ClickBox();
    QVERIFY(Box().isChecked());
    ClickSearch();
    QStringList log = Log();
    // The folder's two files in the system's order, each with its lines.
    if (log.size() == 4 && log[0].endsWith("logs.zip")) {
      log = QStringList{log[2], log[3], log[0], log[1]};
    }
    QCOMPARE(log, (QStringList{Q(w_.Tree().Path("data/app.log")), "    1: 合同编号",
                               Q(w_.Tree().Path("data/logs.zip")), "    2024/app.log:2: 合同编号 7"}));
    // The encrypted member, which the mask names, could not be read.
    QVERIFY2(Status().contains(Q(ArchiveMembersNote(1, 0))), qPrintable(Status()));
  }

  void theBoxIsDisabledDuringASearch() {
    MakeWindow();
    QCOMPARE(w_.EnabledWhileSearching([&] { return Box().isEnabled(); }),
             std::optional<bool>(false));
    QVERIFY(Box().isEnabled());
  }

  void theWindowRemembersTheBox() {
    const std::string settings = ReadWholeFile("zj.ini");
    MakeWindow();
    QVERIFY(w_.Window().close());
    QVERIFY(!LoadSearchChoices(platform::NativeFileSystem()).archives);
    MakeWindow();
    ClickBox();
    QVERIFY(w_.Window().close());
    QVERIFY(LoadSearchChoices(platform::NativeFileSystem()).archives);
    QVERIFY(ReadWholeFile("zj-options.ini").find("archives=1\r\n") != std::string::npos);
    QCOMPARE(ReadWholeFile("zj.ini"), settings);
    MakeWindow();
    QVERIFY(Box().isChecked());
  }

 private:
  void MakeWindow() { w_.Make(); }
  void ClickSearch() { w_.ClickSearch(); }
  void ClickBox() { OptionBoxWindow::ClickIndicator(Box()); }
  QCheckBox& Box() { return w_.Box(kArchivesBox); }
  QString Status() { return w_.Status(); }
  QStringList Log() { return w_.Log(); }

  OptionBoxWindow w_;
};

int RunArchivesBoxTests(int argc, char** argv) {
  ArchivesBoxTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "archives_box_test.moc"
