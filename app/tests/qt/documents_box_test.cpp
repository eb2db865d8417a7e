// The check box "搜索文档内容": where it stands, what it starts as, that it
// makes the search read documents in their text, that it is disabled
// during a search, and that the window remembers it in "zj-options.ini"
// without touching "zj.ini".
#include <QCheckBox>
#include <QTest>
#include <optional>
#include <string>

#include "app/tests/qt/option_box_window.h"
#include "app/window/option_column.h"
#include "search/tests/document_zip.h"
#include "settings/search_choices.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

namespace {

using kw::testing::ReadWholeFile;

// Takes the bytes as UTF-8, which the Chinese text in the log needs.
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

class DocumentsBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    w_.Tree().File(
        "data/contract.docx",
        kw::testing::Docx("<w:p><w:r><w:t>合同</w:t></w:r><w:r><w:t>编号</w:t></w:r></w:p>"));
    w_.Tree().File("data/note.txt", "合同编号\n");
    w_.Tree().File("run/zj.ini", w_.Tree().Path("data") + "\r\n合同编号\r\n*.*\r\n");
    w_.Enter();
  }
  void cleanup() { w_.Reset(); }

  void theBoxStandsInTheOptionColumn() {
    MakeWindow();
    QCheckBox& box = Box();
    QCOMPARE(box.text(), QString::fromUtf8(kDocumentsBox.text.data(),
                                           static_cast<qsizetype>(kDocumentsBox.text.size())));
    // MakeWindow builds at 96 pixels per inch, where scaling changes nothing, so the table's
    // numbers can be compared as they are.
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
    if (!options.isEmpty()) w_.Tree().File("run/zj-options.ini", options.toStdString());
    MakeWindow();
    QCOMPARE(Box().isChecked(), checked);
    ClickSearch();
    QStringList listed;
    for (const QString& line : Q(w_.Window().Form().Memo1().Text()).split("\r\n")) {
      if (line.startsWith(Q(w_.Tree().Root()))) {
        listed << line.mid(static_cast<qsizetype>(w_.Tree().Root().size()) + 1);
      }
    }
    listed.sort();
    QCOMPARE(listed, found);
  }

  // With the matching lines on too, the window shows a document's lines
  // under its path with their places, and a plain file's with numbers.
  void theLinesOfADocumentShowTheirPlaces() {
    w_.Tree().File("data/book.xlsx",
                kw::testing::Xlsx("S", "<si><t>合同编号 7</t></si>",
                                  "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>0</v></c></row>"));
    w_.Tree().File("run/zj-options.ini", "documents=1\r\nmatching_lines=1\r\n");
    MakeWindow();
    ClickSearch();
    const QStringList log = Q(w_.Window().Form().Memo1().Text()).split("\r\n");
    const auto after = [&](const std::string& path) {
      const qsizetype at = log.indexOf(Q(w_.Tree().Path(path)));
      return at >= 0 && at + 1 < log.size() ? log[at + 1] : QString();
    };
    QCOMPARE(after("data/book.xlsx"), QString::fromUtf8("    S!B3: 合同编号 7"));
    QCOMPARE(after("data/contract.docx"), QString::fromUtf8("    1: 合同编号"));
    QCOMPARE(after("data/note.txt"), QString::fromUtf8("    1: 合同编号"));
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
    QVERIFY(!LoadSearchChoices(platform::NativeFileSystem()).documents);
    MakeWindow();
    QTest::mouseClick(&Box(), Qt::LeftButton);
    QVERIFY(Box().isChecked());
    QVERIFY(w_.Window().close());
    QVERIFY(LoadSearchChoices(platform::NativeFileSystem()).documents);
    QVERIFY(ReadWholeFile("zj-options.ini").find("documents=1\r\n") != std::string::npos);
    QCOMPARE(ReadWholeFile("zj.ini"), settings);
    MakeWindow();
    QVERIFY(Box().isChecked());
  }

 private:
  void MakeWindow() { w_.Make(); }
  void ClickSearch() { w_.ClickSearch(); }
  QCheckBox& Box() { return w_.Box(kDocumentsBox); }

  OptionBoxWindow w_;
};

// Returns the number of failed tests, so 0 means success.
int RunDocumentsBoxTests(int argc, char** argv) {
  DocumentsBoxTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "documents_box_test.moc"
