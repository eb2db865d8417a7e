// The check box "搜索文档内容": where it stands, what it starts as, that it
// makes the search read documents in their text, that it is disabled
// during a search, and that the window remembers it in "zj-options.ini"
// without touching "zj.ini".
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/qt/main_window.h"
#include "app/tests/qt/test_application.h"
#include "app/window/option_column.h"
#include "search/tests/document_zip.h"
#include "settings/search_choices.h"
#include "tests/support/open_watch.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

QString Q(const std::string& text) { return QString::fromStdString(text); }

using kw::testing::OpenWatch;

}  // namespace

class DocumentsBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    tree_.emplace();
    tree_->Folder("run");
    tree_->File(
        "data/contract.docx",
        kw::testing::Docx("<w:p><w:r><w:t>合同</w:t></w:r><w:r><w:t>编号</w:t></w:r></w:p>"));
    tree_->File("data/note.txt", "合同编号\n");
    tree_->File("run/zj.ini", tree_->Path("data") + "\r\n合同编号\r\n*.*\r\n");
    in_run_.emplace(tree_->Path("run"));
    TestDialog().Clear();
  }
  void cleanup() {
    window_.reset();
    in_run_.reset();
    tree_.reset();
  }

  void theBoxStandsInTheOptionColumn() {
    MakeWindow();
    QCheckBox& box = Box();
    QCOMPARE(box.text(), QString::fromUtf8(kDocumentsBox.text.data(),
                                           static_cast<qsizetype>(kDocumentsBox.text.size())));
    QCOMPARE(box.geometry(), QRect(kDocumentsBox.left, kDocumentsBox.top, kDocumentsBox.width,
                                   kDocumentsBox.height));
    QVERIFY(box.isEnabled());
  }

  void theBoxChoosesHowDocumentsAreSearched_data() {
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QStringList>("found");
    const QString docx = "data/contract.docx";
    const QString txt = "data/note.txt";
    QTest::newRow("no options file: off") << QByteArray() << false << QStringList{txt};
    QTest::newRow("remembered off") << QByteArray("documents=0\r\n") << false << QStringList{txt};
    QTest::newRow("remembered on")
        << QByteArray("documents=1\r\n") << true << QStringList{docx, txt};
  }
  void theBoxChoosesHowDocumentsAreSearched() {
    QFETCH(QByteArray, options);
    QFETCH(bool, checked);
    QFETCH(QStringList, found);
    if (!options.isEmpty()) tree_->File("run/zj-options.ini", options.toStdString());
    MakeWindow();
    QCOMPARE(Box().isChecked(), checked);
    ClickSearch();
    QStringList listed;
    for (const QString& line : Q(window_->Form().Memo1().Text()).split("\r\n")) {
      if (line.startsWith(Q(tree_->Root()))) {
        listed << line.mid(static_cast<qsizetype>(tree_->Root().size()) + 1);
      }
    }
    listed.sort();
    QCOMPARE(listed, found);
  }

  // With the matching lines on too, the window shows a document's lines
  // under its path with their places, and a plain file's with numbers.
  void theLinesOfADocumentShowTheirPlaces() {
    tree_->File("data/book.xlsx",
                kw::testing::Xlsx("S", "<si><t>合同编号 7</t></si>",
                                  "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>0</v></c></row>"));
    tree_->File("run/zj-options.ini", "documents=1\r\nmatching_lines=1\r\n");
    MakeWindow();
    ClickSearch();
    const QStringList log = Q(window_->Form().Memo1().Text()).split("\r\n");
    const auto after = [&](const std::string& path) {
      const qsizetype at = log.indexOf(Q(tree_->Path(path)));
      return at >= 0 && at + 1 < log.size() ? log[at + 1] : QString();
    };
    QCOMPARE(after("data/book.xlsx"), QString::fromUtf8("    S!B3: 合同编号 7"));
    QCOMPARE(after("data/contract.docx"), QString::fromUtf8("    1: 合同编号"));
    QCOMPARE(after("data/note.txt"), QString::fromUtf8("    1: 合同编号"));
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
    QVERIFY(!LoadSearchChoices(platform::NativeFileSystem()).documents);
    MakeWindow();
    QTest::mouseClick(&Box(), Qt::LeftButton);
    QVERIFY(Box().isChecked());
    QVERIFY(window_->close());
    QVERIFY(LoadSearchChoices(platform::NativeFileSystem()).documents);
    QVERIFY(ReadWholeFile("zj-options.ini").find("documents=1\r\n") != std::string::npos);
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
  QCheckBox& Box() {
    return *window_->findChild<QCheckBox*>(QString::fromUtf8(
        kDocumentsBox.name.data(), static_cast<qsizetype>(kDocumentsBox.name.size())));
  }

  std::optional<TempTree> tree_;
  std::optional<CurrentFolderScope> in_run_;
  std::optional<OpenWatch> watch_;
  std::unique_ptr<MainWindow> window_;
};

int RunDocumentsBoxTests(int argc, char** argv) {
  DocumentsBoxTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "documents_box_test.moc"
