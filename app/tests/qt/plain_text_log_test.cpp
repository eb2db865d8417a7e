#include "app/qt/plain_text_log.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <numeric>
#include <string>
#include <vector>

#include "app/tests/qt/test_application.h"
#include "common/exceptions.h"
#include "common/results_log.h"


namespace kw::qt::testing {

namespace {

// Replay runs `steps` on `log`: "=text" sets the whole text, "+line"
// appends, "*a|b" appends the lines a and b in one batch.
void Replay(const QStringList& steps, ResultsLog& log) {
  for (const QString& step : steps) {
    const std::string text = step.mid(1).toStdString();
    if (step.startsWith('=')) log.SetText(text);
    if (step.startsWith('+')) log.Append(text);
    if (step.startsWith('*')) {
      std::string lines;
      for (const QString& line : step.mid(1).split('|')) lines += line.toStdString() + "\r\n";
      log.AppendLines(lines);
    }
  }
}

QStringList Lines(const ResultsLog& log) {
  QStringList lines;
  for (int i = 0; i < log.Count(); ++i) lines << QString::fromStdString(log.Line(i));
  return lines;
}

}  // namespace

class PlainTextLogTest : public QObject {
  Q_OBJECT

 private slots:
  // With CR LF line ends, the box keeps exactly what the plain line list
  // keeps: the same text, the same lines.
  void behavesLikeTheLineList_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("new") << QStringList{};
    QTest::newRow("cleared") << QStringList{"=", "=x", "="};
    QTest::newRow("append to empty") << QStringList{"=", "+搜索开始...."};
    QTest::newRow("append after a text without line end") << QStringList{"=Memo1", "+x"};
    QTest::newRow("append after a line end") << QStringList{"=a\r\n", "+b"};
    QTest::newRow("empty lines") << QStringList{"=a\r\n\r\n", "+", "+c"};
    QTest::newRow("welcome line")
        << QStringList{"=欢迎使用Maruvo文件搜索小工具，我们的网址是https://www.maruvo.example"};
    QTest::newRow("a search") << QStringList{"=old\r\nlines", "=", "+搜索开始....", "+/a/b.rs",
                                             "+/a/c d/e.rs", "+搜索结束...."};
    QTest::newRow("file then welcome") << QStringList{"=f\r\nk\r\nm\r\n", "=welcome"};
    QTest::newRow("spaces kept") << QStringList{"+  both sides  ", "+\t"};
    QTest::newRow("a batch") << QStringList{"=", "+搜索开始....", "*/a/b.rs|/a/c d/e.rs|",
                                            "*/x", "+搜索结束...."};
    QTest::newRow("a batch after a text without line end") << QStringList{"=Memo1", "*x|y"};
    QTest::newRow("a batch of marked paths") << QStringList{"*/a/b␊c.rs|/a/d"};
    QString many = "*";
    for (int i = 0; i < 100; ++i) many += QString("%1/a/%2.rs").arg(i == 0 ? "" : "|").arg(i);
    QTest::newRow("batches of several paragraphs")
        << QStringList{"=", "+搜索开始....", many, "+x", many, "*", "+搜索结束...."};
    QTest::newRow("a batch of exactly one paragraph's lines")
        << QStringList{"*" + QString("a|").repeated(31) + "b", "*c"};
  }
  void behavesLikeTheLineList() {
    QFETCH(QStringList, steps);
    QPlainTextEdit box;
    PlainTextLog log(box);
    log.SetText("");
    LineList expected;
    Replay(steps, log);
    Replay(steps, expected);
    QCOMPARE(QString::fromStdString(log.Text()), QString::fromStdString(expected.Text()));
    QCOMPARE(log.Count(), expected.Count());
    QCOMPARE(Lines(log), Lines(expected));
  }

  // Other line ends split the same lines and come back as CR LF.
  void otherLineEndsBecomeCrLf_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("LF") << "a\nb" << "a\r\nb";
    QTest::newRow("CR") << "a\rb\r" << "a\r\nb\r\n";
    // LF CR counts as one line end, but CR CR as two, which leaves an empty line between "a" and
    // "b".
    QTest::newRow("LF CR") << "a\n\rb" << "a\r\nb";
    QTest::newRow("CR CR") << "a\r\rb" << "a\r\n\r\nb";
  }
  void otherLineEndsBecomeCrLf() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QPlainTextEdit box;
    PlainTextLog log(box);
    LineList expected(text.toStdString());
    log.SetText(text.toStdString());
    QCOMPARE(QString::fromStdString(log.Text()), shown);
    QCOMPARE(Lines(log), Lines(expected));
  }

  void aMissingLineIsAListIndexError_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::newRow("empty log, line 0") << "" << 0;
    QTest::newRow("one line, line 1") << "a\r\n" << 1;
    QTest::newRow("two lines, line 2") << "a\r\nb" << 2;
    QTest::newRow("negative") << "a" << -1;
  }
  void aMissingLineIsAListIndexError() {
    QFETCH(QString, text);
    QFETCH(int, index);
    QPlainTextEdit box;
    PlainTextLog log(box);
    log.SetText(text.toStdString());
    try {
      log.Line(index);
      QFAIL("no error");
    } catch (const EStringListError& error) {
      // The message carries the index asked for, not the count: the "negative" row expects "(-1)".
      QCOMPARE(QString::fromStdString(error.Message()),
               QString("List index exceeds bounds (%1)").arg(index));
    }
  }

  // After appends, the caret and the view follow the last line.
  void appendsBringTheLastLineIntoView() {
    QPlainTextEdit box;
    box.resize(300, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    PlainTextLog log(box);
    log.SetText("");
    for (int i = 0; i < 200; ++i) log.Append("line " + std::to_string(i));
    // Without this, a text that fits the view would pass the next check with no scrolling at all.
    QVERIFY(box.verticalScrollBar()->maximum() > 0);
    // cursorRect is in viewport coordinates, so it lies inside the viewport's rectangle only when
    // the caret is in view.
    QTRY_VERIFY(box.viewport()->rect().contains(box.cursorRect()));
    QVERIFY(box.verticalScrollBar()->value() > 0);
    QVERIFY(box.textCursor().atEnd());
  }

  // A batch of lines is one change of the box's document, however many
  // lines it holds: the box lays out and redraws once for it.
  void aBatchIsOneChangeOfTheDocument() {
    QPlainTextEdit box;
    PlainTextLog log(box);
    log.SetText("");
    log.Append("搜索开始....");
    int changes = 0;
    QObject::connect(box.document(), &QTextDocument::contentsChange,
                     [&changes](int, int, int) { ++changes; });
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "/a/" + std::to_string(i) + ".rs\r\n";
    log.AppendLines(lines);
    QCOMPARE(changes, 1);
    QCOMPARE(log.Count(), 1001);
    QCOMPARE(QString::fromStdString(log.Line(1000)), QString("/a/999.rs"));
  }

  // Every line of batches of many paragraphs is found where the box shows
  // it, and the box's place of each line is that line.
  void eachLineIsFoundWhereTheBoxShowsIt() {
    QPlainTextEdit box;
    PlainTextLog log(box);
    log.SetText("");
    log.Append("搜索开始....");
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "/a/" + std::to_string(i) + ".rs\r\n";
    log.AppendLines(lines);
    log.AppendLines(lines);
    QCOMPARE(log.Count(), 201);
    for (int line = 0; line < log.Count(); ++line) {
      const QTextCursor at = LogLineCursor(*box.document(), line);
      QCOMPARE(LogLineAt(at), line);
      QTextCursor in_line = at;
      in_line.movePosition(QTextCursor::EndOfLine);
      QCOMPARE(LogLineAt(in_line), line);
      in_line.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
      QCOMPARE(QString::fromStdString(log.Line(line)), in_line.selectedText());
    }
    QVERIFY(LogLineCursor(*box.document(), 201).atEnd());
  }

  // The scroll bar spans every line of a large batch, before the box has
  // drawn them and after it lays them out anew at another width.
  void theScrollBarSpansEveryLine() {
    QPlainTextEdit box;
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    box.resize(300, 200);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    PlainTextLog log(box);
    log.SetText("");
    std::string lines;
    for (int i = 0; i < 3000; ++i) lines += "/a/" + std::to_string(i) + ".rs\r\n";
    log.AppendLines(lines);
    QCoreApplication::processEvents();
    const int rows_shown = box.verticalScrollBar()->pageStep();
    QVERIFY(box.verticalScrollBar()->maximum() >= 3000 - rows_shown);
    box.resize(400, 300);
    QCoreApplication::processEvents();
    QVERIFY(box.verticalScrollBar()->maximum() >= 3000 - box.verticalScrollBar()->pageStep());
    box.verticalScrollBar()->setValue(1500);
    QCoreApplication::processEvents();
    QCOMPARE(LogLineAt(box.cursorForPosition(QPoint(5, 5))), 1500);
  }

  // A paragraph the user edits loses its marks; the other paragraphs keep
  // theirs, in place.
  void anEditedParagraphLosesItsMarksAlone() {
    QPlainTextEdit box;
    PlainTextLog log(box);
    log.SetText("");
    std::string lines;
    std::vector<LineMark> marks;
    for (std::size_t line = 0; line < 40; ++line) {
      lines += "a:xy\r\n";
      marks.push_back({line, {2, 4}});
    }
    log.AppendMarkedLines(lines, marks);
    const auto marked_lines = [&] {
      QList<int> marked;
      for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
          if (block.text().mid(range.start, range.length) != "xy") marked << -1;
          QTextCursor at(box.document());
          at.setPosition(block.position() + range.start);
          marked << LogLineAt(at);
        }
      }
      return marked;
    };
    QList<int> every(40);
    std::iota(every.begin(), every.end(), 0);
    QCOMPARE(marked_lines(), every);
    QTextCursor typing = LogLineCursor(*box.document(), 1);
    typing.insertText("typed ");
    QList<int> kept(8);
    std::iota(kept.begin(), kept.end(), 32);
    QCOMPARE(marked_lines(), kept);
    QCOMPARE(QString::fromStdString(log.Line(1)), QString("typed a:xy"));
  }

  // What the user types into the box is part of the log.
  void typedTextCounts() {
    QPlainTextEdit box;
    PlainTextLog log(box);
    log.SetText("");
    QTest::keyClicks(&box, "ab");
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClicks(&box, "c");
    QCOMPARE(QString::fromStdString(log.Text()), QString("ab\r\nc"));
    log.Append("d");
    QCOMPARE(QString::fromStdString(log.Text()), QString("ab\r\nc\r\nd\r\n"));
    // A line break typed inside a batch's paragraph is a line end too.
    log.AppendLines("e\r\nf\r\n");
    QTextCursor in_e = LogLineCursor(*box.document(), 3);
    in_e.movePosition(QTextCursor::EndOfLine);
    box.setTextCursor(in_e);
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(QString::fromStdString(log.Text()), QString("ab\r\nc\r\nd\r\ne\r\n\r\nf\r\n"));
    QCOMPARE(log.Count(), 6);
  }
};

int RunPlainTextLogTests(int argc, char** argv) {
  PlainTextLogTest test;
  // The result is 0 only when no test failed.
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "plain_text_log_test.moc"
