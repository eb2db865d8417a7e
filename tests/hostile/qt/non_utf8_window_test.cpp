// Bytes that are not UTF-8 in the window. On Linux a name is bytes, and
// "zj.ini" may hold any: the window carries them through its boxes and its
// log unchanged, so that a folder it shows can be searched, a result it
// lists can be used again, and a "zj.ini" the user did not edit is saved
// byte for byte.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>
#include <string>
#include <vector>

#include "app/qt/byte_text.h"
#include "app/qt/kw_application.h"
#include "app/qt/line_edit_box.h"
#include "app/qt/main_window.h"
#include "app/qt/plain_text_log.h"
#include "app/qt/start_up.h"
#include "app/window/found_file_actions.h"
#include "common/window_texts.h"
#include "platform/file_system.h"
#include "tests/support/errors_kept.h"
#include "tests/support/temp_tree.h"

Q_DECLARE_METATYPE(std::string)

namespace kw::qt::testing {

using kw::testing::ErrorsKept;

namespace {

using kw::testing::CurrentFolderScope;
using kw::testing::ReadWholeFile;
using kw::testing::TempTree;

ErrorsKept* errors = nullptr;
KwApplication* application = nullptr;

// The byte strings of the table: each that is not UTF-8 in its own way.
void AddByteRows() {
  QTest::addColumn<std::string>("bytes");
  QTest::addColumn<bool>("well_formed");
  QTest::newRow("Latin-1 letter") << std::string("/tmp/x/lat\xE9") << false;
  QTest::newRow("lone continuation") << std::string("a\x80z") << false;
  QTest::newRow("bytes never in UTF-8") << std::string("\xFF\xFE\xC0\xC1\xF5") << false;
  QTest::newRow("overlong slash") << std::string("\xC0\xAF") << false;
  QTest::newRow("encoded surrogate") << std::string("\xED\xA0\x80\xED\xB3\xA9") << false;
  QTest::newRow("past U+10FFFF") << std::string("\xF4\x90\x80\x80") << false;
  QTest::newRow("cut short") << std::string("\xE6\x90") << false;
  QTest::newRow("cut short before ASCII") << std::string("\xE6\x90z") << false;
  QTest::newRow("mixed") << std::string("d\xE9/\xE6\x90\x9C/\x80.txt") << false;
  QTest::newRow("paragraph separator") << std::string("a\xE2\x80\xA9z") << false;
  QTest::newRow("document marker") << std::string("a\xEF\xB7\x90z") << false;
  QTest::newRow("Chinese") << std::string("\xE6\x90\x9C\xE7\xB4\xA2") << true;
  QTest::newRow("outside the BMP") << std::string("\xF0\x9F\x98\x80") << true;
  QTest::newRow("ASCII") << std::string("/tmp/x/*.txt") << true;
  QTest::newRow("empty") << std::string() << true;
}

// RecordingActions keeps what the log asked of the desktop, bytes and all.
class RecordingActions final : public FoundFileActions {
 public:
  void ShowInFolder(const std::string& path) override { calls.push_back("show " + path); }
  void Open(const std::string& path) override { calls.push_back("open " + path); }
  void CopyPath(const std::string& path) override { calls.push_back("copy " + path); }
  std::vector<std::string> calls;
};

}  // namespace

class NonUtf8WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The conversion itself: every byte string comes back whole, and
  // well-formed UTF-8 is plain Qt text.
  void conversionKeepsEveryByte_data() { AddByteRows(); }
  void conversionKeepsEveryByte() {
    QFETCH(std::string, bytes);
    QFETCH(bool, well_formed);
    const QString text = ToQString(bytes);
    QCOMPARE(FromQString(text), bytes);
    if (well_formed) {
      QCOMPARE(text, QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
  }

  // A text typed into a box is UTF-8; a lone surrogate that no byte stands
  // for becomes U+FFFD.
  void typedTextIsUtf8() {
    QCOMPARE(FromQString(QStringLiteral("搜索 ab")), std::string("\xE6\x90\x9C\xE7\xB4\xA2 ab"));
    QCOMPARE(FromQString(QString(QChar(0xD800))), std::string("\xEF\xBF\xBD"));
    QCOMPARE(FromQString(QString(QChar(0xDC41))), std::string("\xEF\xBF\xBD"));
  }

  // The boxes and the log keep the bytes, line by line.
  void boxesAndLogKeepBytes_data() { AddByteRows(); }
  void boxesAndLogKeepBytes() {
    QFETCH(std::string, bytes);
    QLineEdit edit;
    LineEditBox box(edit);
    box.SetText(bytes);
    QCOMPARE(box.Text(), bytes);

    QPlainTextEdit memo;
    PlainTextLog log(memo);
    log.SetText("first\r\n" + bytes + "\r\n");
    log.Append(bytes);
    QCOMPARE(log.Count(), 3);
    QCOMPARE(log.Line(1), bytes);
    QCOMPARE(log.Line(2), bytes);
    QCOMPARE(log.Text(), "first\r\n" + bytes + "\r\n" + bytes + "\r\n");
  }

  // A "zj.ini" that is not UTF-8 fills the boxes with its bytes, and closing
  // the window saves it byte for byte.
  void settingsFileRoundTripsByteForByte_data() {
    QTest::addColumn<std::string>("folder");
    QTest::addColumn<std::string>("keyword");
    QTest::addColumn<std::string>("mask");
    QTest::newRow("folder in Latin-1") << std::string("/tmp/x/lat\xE9") << std::string("hello")
                                       << std::string("*");
    QTest::newRow("every box") << std::string("/d\xFF\xFE") << std::string("k\x80\xE6\x90")
                               << std::string("*.\xE9");
    QTest::newRow("well-formed") << std::string("/tmp/\xE6\x90\x9C") << std::string("main")
                                 << std::string("*.txt");
  }
  void settingsFileRoundTripsByteForByte() {
    QFETCH(std::string, folder);
    QFETCH(std::string, keyword);
    QFETCH(std::string, mask);
    TempTree tree;
    const std::string saved = folder + "\r\n" + keyword + "\r\n" + mask + "\r\n";
    tree.File("zj.ini", saved);
    const CurrentFolderScope in_tree(tree.Root());
    errors->texts.clear();
    {
      MainWindow window(application->Report(), platform::NativeFileSystem(), 96);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QCOMPARE(window.Form().Edit1().Text(), folder);
      QCOMPARE(window.Form().Edit2().Text(), keyword);
      QCOMPARE(window.Form().Edit3().Text(), mask);
      QVERIFY(window.close());
    }
    QCOMPARE(errors->texts, std::vector<std::string>{});
    QCOMPARE(ReadWholeFile(tree.Path("zj.ini")), saved);
  }

  // A result whose name is not UTF-8 is listed with its bytes, and the
  // log's text, put into the folder box as a user would copy it there,
  // names the folder again: a second search finds the same file.
  void resultNameGoesFromLogToBoxAndBack() {
    TempTree tree;
    const std::string folder_name = "caf\xE9-\xFF";
    tree.File(folder_name + "/n\xE9.txt", "a needle\n");
    const std::string found = tree.Path(folder_name + "/n\xE9.txt");
    const CurrentFolderScope in_tree(tree.Root());
    errors->texts.clear();
    MainWindow window(application->Report(), platform::NativeFileSystem(), 96);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    errors->texts.clear();  // no "zj.ini" here: its error is not this test's
    window.Form().Edit1().SetText(tree.Root());
    window.Form().Edit2().SetText("needle");
    window.Form().Edit3().SetText("*");
    window.Form().Button1Click();
    QCOMPARE(window.Form().Memo1().Line(1), found);

    // From the log's own text to the folder box, through Qt text only.
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    auto* edit1 = window.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    QVERIFY(memo != nullptr && edit1 != nullptr);
    const QString line = memo->document()->findBlockByNumber(1).text();
    edit1->setText(line.left(line.lastIndexOf(QLatin1Char('/'))));
    QCOMPARE(window.Form().Edit1().Text(), tree.Path(folder_name));
    window.Form().Button1Click();
    QCOMPARE(window.Form().Memo1().Line(1), found);
    QCOMPARE(errors->texts, std::vector<std::string>{});
  }

  // The log's actions and its double click act on the real file of a
  // result whose name is not UTF-8: its bytes, never U+FFFD or "?".
  void resultActionsActOnTheRealFile() {
    TempTree tree;
    tree.File("caf\xE9/n\xE9\xFF.txt", "a needle\n");
    const std::string found = tree.Path("caf\xE9/n\xE9\xFF.txt");
    const CurrentFolderScope in_tree(tree.Root());
    MainWindow window(application->Report(), platform::NativeFileSystem(), 96);
    RecordingActions actions;
    window.UseFoundFileActions(actions);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    errors->texts.clear();
    window.Form().Edit1().SetText(tree.Root());
    window.Form().Edit2().SetText("needle");
    window.Form().Edit3().SetText("*");
    window.Form().Button1Click();
    QCOMPARE(window.Form().Memo1().Line(1), found);

    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    QVERIFY(memo != nullptr);
    QTextCursor cursor(memo->document()->findBlockByNumber(1));
    const QPoint line = memo->cursorRect(cursor).center();
    std::unique_ptr<QMenu> menu(window.LogMenuAt(line));
    int enabled = 0;
    for (QAction* action : menu->actions()) {
      const QString text = action->text();
      if (text != QString::fromUtf8(kOpenFileAction) &&
          text != QString::fromUtf8(kShowInFolderAction) &&
          text != QString::fromUtf8(kCopyPathAction)) {
        continue;
      }
      QVERIFY2(action->isEnabled(), qPrintable(text));
      ++enabled;
      action->trigger();
    }
    QCOMPARE(enabled, 3);
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, line);
    QCOMPARE(actions.calls,
             (std::vector<std::string>{"open " + found, "show " + found, "copy " + found,
                                       "show " + found}));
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
  NonUtf8WindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "non_utf8_window_test.moc"
