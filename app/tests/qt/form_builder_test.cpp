/*
 * Builds the form from its description into a bare widget and checks the resulting Qt controls,
 * without the main window or a search. Build creates a new form at a given resolution and Control
 * finds one of its controls by name. Tests of geometry and text inspect the form unshown, whereas
 * those of focus, keys, wrapping and resizing show it first, because they depend on live event
 * handling and layout.
 */
#include "app/qt/form_builder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <memory>
#include <string>

#include "app/qt/plain_text_log.h"
#include "app/tests/qt/test_application.h"
#include "app/window/form_description.h"

namespace kw::qt::testing {

namespace {

// The caller owns the window, and the controls are its children, so they are destroyed with it.
// Pointers from Control are valid only while the returned window is held.
std::unique_ptr<QWidget> Build(int ppi) {
  auto window = std::make_unique<QWidget>();
  BuildForm(kForm1Description, ppi, *window);
  return window;
}

// Searches direct children only, because a compound widget such as the log has inner widgets of
// its own. Returns null if no control has that name.
QWidget* Control(QWidget& window, const char* name) {
  return window.findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

}  // namespace

class FormBuilderTest : public QObject {
  Q_OBJECT

 private slots:
  // The designed layout at 96 pixels per inch, and the same times 1.5.
  void controlGeometry_data() {
    QTest::addColumn<int>("ppi");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Edit1 at 96") << 96 << "Edit1" << QRect(116, 8, 572, 25);
    QTest::newRow("Edit2 at 96") << 96 << "Edit2" << QRect(116, 40, 315, 25);
    QTest::newRow("Memo1 at 96") << 96 << "Memo1" << QRect(72, 106, 650, 422);
    QTest::newRow("Button1 at 96") << 96 << "Button1" << QRect(584, 38, 106, 36);
    QTest::newRow("Edit3 at 96") << 96 << "Edit3" << QRect(441, 38, 52, 25);
    QTest::newRow("Edit1 at 144") << 144 << "Edit1" << QRect(174, 12, 858, 38);
    // The width 315 * 1.5 = 472.5 rounds up to 473, and the height 25 * 1.5 = 37.5 to 38.
    QTest::newRow("Edit2 at 144") << 144 << "Edit2" << QRect(174, 60, 473, 38);
    QTest::newRow("Memo1 at 144") << 144 << "Memo1" << QRect(108, 159, 975, 633);
    QTest::newRow("Button1 at 144") << 144 << "Button1" << QRect(876, 57, 159, 54);
    // Here the left edge is rounded, 441 * 1.5 = 661.5 to 662, while the width 52 gives exactly
    // 78.
    QTest::newRow("Edit3 at 144") << 144 << "Edit3" << QRect(662, 57, 78, 38);
  }
  void controlGeometry() {
    QFETCH(int, ppi);
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    const auto window = Build(ppi);
    QWidget* widget = Control(*window, control.toLatin1().constData());
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->geometry(), geometry);
  }

  // Labels take the size of their captions, at the place the table gives.
  void labelsFitTheirCaptions_data() {
    QTest::addColumn<int>("ppi");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("Label1 at 96") << 96 << "Label1" << QPoint(51, 8);
    QTest::newRow("Label2 at 96") << 96 << "Label2" << QPoint(48, 38);
    // 51 * 1.5 = 76.5 rounds up to 77.
    QTest::newRow("Label1 at 144") << 144 << "Label1" << QPoint(77, 12);
    QTest::newRow("Label2 at 144") << 144 << "Label2" << QPoint(72, 57);
  }
  void labelsFitTheirCaptions() {
    QFETCH(int, ppi);
    QFETCH(QString, control);
    QFETCH(QPoint, position);
    const auto window = Build(ppi);
    auto* label = qobject_cast<QLabel*>(Control(*window, control.toLatin1().constData()));
    QVERIFY(label != nullptr);
    QCOMPARE(label->pos(), position);
    // The expected size comes from the label itself, since the extent of a caption depends on the
    // font in use.
    QCOMPARE(label->size(), label->sizeHint());
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
  }

  void window_data() {
    QTest::addColumn<int>("ppi");
    QTest::addColumn<QSize>("client");
    QTest::newRow("96") << 96 << QSize(917, 599);
    QTest::newRow("144") << 144 << QSize(1376, 899);
  }
  void window() {
    QFETCH(int, ppi);
    QFETCH(QSize, client);
    const auto window = Build(ppi);
    QCOMPARE(window->size(), client);
    QCOMPARE(window->pos(), QPoint(351, 145));  // screen pixels: not scaled
    QCOMPARE(window->windowTitle(), QString::fromUtf8("Maruvo的关键词查找系统www.maruvo.example"));
    // A layout would rearrange the controls and override the positions given by the table.
    QVERIFY(window->layout() == nullptr);
  }

  void texts_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::newRow("Edit1") << "Edit1" << "D:\\salvo";
    QTest::newRow("Edit2") << "Edit2" << "fn main";
    QTest::newRow("Edit3") << "Edit3" << "*.rs";
    QTest::newRow("Memo1") << "Memo1" << "Memo1";
    QTest::newRow("Button1") << "Button1" << QString::fromUtf8("查找");
    QTest::newRow("Label1") << "Label1" << QString::fromUtf8("路径");
    QTest::newRow("Label2") << "Label2" << QString::fromUtf8("关键词");
  }
  void texts() {
    QFETCH(QString, control);
    QFETCH(QString, text);
    const auto window = Build(96);
    QWidget* widget = Control(*window, control.toLatin1().constData());
    QVERIFY(widget != nullptr);
    // None of the four classes derives from another, so at most one cast succeeds. For a control
    // of some other class the string stays empty.
    QString actual;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) actual = edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) actual = memo->toPlainText();
    if (auto* button = qobject_cast<QPushButton*>(widget)) actual = button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) actual = label->text();
    QCOMPARE(actual, text);
  }

  void tabVisitsKeywordLogButtonThenMask() {
    const auto window = Build(96);
    window->show();
    window->activateWindow();
    // Keyboard focus requires an active window, and without one focusWidget would be null in the
    // loop below.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    Control(*window, "Edit1")->setFocus();
    // Starting from Edit1, five presses visit the other four controls and return to Edit1, which
    // shows that the cycle closes and skips the labels.
    const QStringList expected = {"Edit2", "Memo1", "Button1", "Edit3", "Edit1"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
      // The key goes to whichever control has the focus. When that is Memo1, Tab must move on
      // rather than be taken as input.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
  }

  void enterAndEscapeClickNothing() {
    const auto window = Build(96);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* button = qobject_cast<QPushButton*>(Control(*window, "Button1"));
    QSignalSpy clicks(button, &QPushButton::clicked);
    for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
      QWidget* edit = Control(*window, name);
      edit->setFocus();
      // Key_Return is the main key and Key_Enter the one on the keypad, so the three edits receive
      // nine presses in total.
      for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(edit, key);
      }
    }
    QCOMPARE(clicks.count(), 0);
    QVERIFY(!button->isDefault());
    // In a dialog Qt can make an auto-default button react to Enter, so this property must be off
    // as well.
    QVERIFY(!button->autoDefault());
  }

  void theLogWrapsLongLinesAndShowsOnlyTheVerticalBar() {
    const auto window = Build(96);
    auto* memo = qobject_cast<QPlainTextEdit*>(Control(*window, "Memo1"));
    QVERIFY(memo != nullptr);
    // Wrapping depends on the real width of the log, so the window is shown before the line is
    // added.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    PlainTextLog log(*memo);
    // The path has no space to break at and is far wider than the 650 pixels of the log.
    const std::string path = "/home/someone/" + std::string(300, 'x') + "/and/a/file.rs";
    // Removes the initial text "Memo1", which would otherwise count as a line.
    log.SetText("");
    log.Append(path);
    QApplication::processEvents();
    // Wrapping is display only: the path remains one line for the log and comes back unbroken,
    // though the document lays it out in several rows.
    QCOMPARE(log.Count(), 1);
    QCOMPARE(log.Line(0), path);
    QVERIFY(memo->document()->firstBlock().layout()->lineCount() > 1);
    QVERIFY(!memo->horizontalScrollBar()->isVisible());
    // The vertical bar must show even with this single entry.
    QVERIFY(memo->verticalScrollBar()->isVisible());
  }

  void resizingMovesNothing() {
    const auto window = Build(96);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QMap<QString, QRect> before;
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      before[child->objectName()] = child->geometry();
    }
    // The map is keyed by name, so two controls sharing a name would also make this count fall
    // short.
    QCOMPARE(before.size(), 7);
    // One size is smaller than the designed 917 by 599 and one larger. At 400 by 300, Button1 with
    // its left edge at 584 lies outside the window and must still stay where it is.
    for (const QSize size : {QSize(400, 300), QSize(1600, 1000)}) {
      window->resize(size);
      QApplication::processEvents();
      for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // An unknown name yields a null rectangle, so a control that appeared during the resize
        // would normally fail here too.
        QCOMPARE(child->geometry(), before.value(child->objectName()));
      }
    }
  }
};

int RunFormBuilderTests(int argc, char** argv) {
  FormBuilderTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "form_builder_test.moc"
