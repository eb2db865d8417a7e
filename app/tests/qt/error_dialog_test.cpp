/*
 * Drives the real error dialog and checks what it shows and what it answers. Ask blocks until the
 * dialog closes, so a test first schedules its actions with WhenDialogShows and then calls Ask,
 * whose event loop runs them. Further tests check that the application survives an exception from
 * an event handler, how the title is derived from a path, and the images of the icon.
 */
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>

#include "app/qt/kw_application.h"
#include "app/qt/message_box_error_dialog.h"
#include "app/qt/start_up.h"
#include "app/tests/qt/test_application.h"
#include "app/window/error_report.h"
#include "common/exceptions.h"

namespace kw::qt::testing {

namespace {

// WhenDialogShows runs `act` on the message box once it is on screen.
void WhenDialogShows(std::function<void(QMessageBox&)> act) {
  // Must be called before Ask. The timer fires once an event loop runs, and as long as no message
  // box is the active modal widget it tries again every 10 milliseconds.
  QTimer::singleShot(0, [act = std::move(act)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      QTimer::singleShot(10, [act] { WhenDialogShows(act); });
      return;
    }
    act(*box);
  });
}

// Buttons lists the box's buttons from left to right.
QList<QPushButton*> Buttons(QMessageBox& box) {
  QList<QPushButton*> buttons = box.findChildren<QPushButton*>();
  // The order of the child list need not be the order on screen, so the buttons are sorted by the
  // global x of their left edges. This makes sense only once the box is laid out, as it is inside
  // WhenDialogShows.
  std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
    return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
  });
  return buttons;
}

// ThrowingObject throws from its event handler, outside any handler guard.
class ThrowingObject : public QObject {
 public:
  int events = 0;
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ++events;
    // Only the first event throws, so a second one shows whether delivery goes on afterwards.
    if (events == 1) throw Exception("Thrown from an event handler");
    return true;
  }
};

}  // namespace

class ErrorDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void showsCaptionTextIconAndButtons() {
    const std::string text = ErrorDialogText("Access denied");
    QString title, shown, default_button;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    // The values are copied out while the box is open, since it is out of reach once Ask returns.
    // Capturing locals by reference works because Ask returns only after this has run.
    WhenDialogShows([&](QMessageBox& box) {
      title = box.windowTitle();
      shown = box.text();
      icon = box.icon();
      for (QPushButton* button : Buttons(box)) buttons << button->text();
      default_button = box.defaultButton() ? box.defaultButton()->text() : QString();
      // Closes the dialog, without which Ask would never return.
      box.defaultButton()->click();
    });
    MessageBoxErrorDialog dialog;
    QCOMPARE(dialog.Ask("search", text), ErrorChoice::kOk);
    QCOMPARE(title, QString("search"));
    // ErrorDialogText was given "Access denied" without a full stop, so the stop and the two lines
    // of advice come from that function.
    QCOMPARE(shown, QString("Access denied.\n\nPress OK to ignore and risk data corruption.\n"
                            "Press Abort to kill the program."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, (QStringList{"&OK", "Abort"}));
    QCOMPARE(default_button, QString("&OK"));
  }

  void aMessageIsNeverMarkup() {
    QString shown;
    WhenDialogShows([&](QMessageBox& box) {
      shown = box.text();
      QCOMPARE(box.textFormat(), Qt::PlainText);
      box.defaultButton()->click();
    });
    MessageBoxErrorDialog dialog;
    dialog.Ask("kwsearch", ErrorDialogText("<b>not bold</b>"));
    // The tags must come back as literal characters, followed by the added full stop.
    QVERIFY(shown.startsWith("<b>not bold</b>."));
  }

  void answers_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("choice");
    QTest::newRow("click OK") << "click OK" << int(ErrorChoice::kOk);
    QTest::newRow("click Abort") << "click Abort" << int(ErrorChoice::kAbort);
    QTest::newRow("Enter") << "Enter" << int(ErrorChoice::kOk);
    // Escape and the close box count as OK, so of the five ways to answer only a click on Abort
    // yields kAbort.
    QTest::newRow("Escape") << "Escape" << int(ErrorChoice::kOk);
    QTest::newRow("close box") << "close" << int(ErrorChoice::kOk);
  }
  void answers() {
    QFETCH(QString, action);
    QFETCH(int, choice);
    WhenDialogShows([action](QMessageBox& box) {
      // Sorted from left to right, index 0 is OK and index 1 is Abort.
      const QList<QPushButton*> buttons = Buttons(box);
      if (action == "click OK") QTest::mouseClick(buttons.at(0), Qt::LeftButton);
      if (action == "click Abort") QTest::mouseClick(buttons.at(1), Qt::LeftButton);
      // The key goes to the box and not to a button, so this tests the dialog's own default
      // handling.
      if (action == "Enter") QTest::keyClick(&box, Qt::Key_Return);
      if (action == "Escape") QTest::keyClick(&box, Qt::Key_Escape);
      if (action == "close") box.close();
    });
    MessageBoxErrorDialog dialog;
    QCOMPARE(int(dialog.Ask("kwsearch", ErrorDialogText("x"))), choice);
  }

  // What escapes an event handler without a guard of its own reaches the
  // application's report, and the application goes on.
  void theApplicationReportsWhatEscapesAnEvent() {
    // The recording dialog is shared by the tests, so texts left by earlier ones must go first.
    TestDialog().Clear();
    ThrowingObject object;
    // The event queue takes ownership of posted events, so they must be created with new and not
    // deleted here.
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    // Delivers both queued events before returning. The first throws and is reported, and the
    // second must still arrive, which makes the count 2 with a single recorded text.
    QCoreApplication::sendPostedEvents(&object);
    QCOMPARE(object.events, 2);
    QCOMPARE(TestDialog().Texts(),
             std::vector<std::string>{ErrorDialogText("Thrown from an event handler")});
  }

  void theTitleIsTheExecutablesNameWithoutFolderAndExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/kwsearch" << "kwsearch";
    QTest::newRow("extension") << "/opt/kw/search.exe" << "search";
    // Only the part from the last dot on is dropped, so "kw.search.bin" keeps its inner dot.
    QTest::newRow("two dots") << "/opt/kw/kw.search.bin" << "kw.search";
    // A dot in a folder name must not be taken for the start of an extension.
    QTest::newRow("dotted folder") << "/opt/kw.d/kwsearch" << "kwsearch";
    QTest::newRow("relative") << "kwsearch" << "kwsearch";
  }
  void theTitleIsTheExecutablesNameWithoutFolderAndExtension() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(QString::fromStdString(ApplicationTitle(path)), title);
  }

  void theIconHasEightImagesOf32Bits_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 20, 24, 32, 40, 48, 128, 256}) {
      QTest::newRow(QByteArray::number(size).constData()) << size;
    }
  }
  void theIconHasEightImagesOf32Bits() {
    QFETCH(int, size);
    // Checks the embedded picture itself, while the last line of the test checks that the
    // application's icon offers the same size.
    const QImage image(QString(":/kwsearch/icons/kwsearch-%1.png").arg(size));
    QCOMPARE(image.size(), QSize(size, size));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.depth(), 32);
    QVERIFY(ApplicationIcon().availableSizes().contains(QSize(size, size)));
  }
};

int RunErrorDialogTests(int argc, char** argv) {
  ErrorDialogTest test;
  return QTest::qExec(&test, argc, argv);
}

}  // namespace kw::qt::testing

#include "error_dialog_test.moc"
