// Start-up at the resolution of the screen. ctest runs this twice, on an
// offscreen screen of 96 and of 144 pixels per inch, and tells the test
// which one through KW_TEST_SCREEN_PPI.
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

#include "app/qt/kw_application.h"
#include "app/qt/main_window.h"
#include "app/qt/start_up.h"
#include "app/tests/qt/test_application.h"
#include "app/window/form_description.h"
#include "platform/file_system.h"
#include "tests/support/temp_tree.h"

namespace kw::qt::testing {

namespace {
// Both pointers refer to objects on the stack of main and are null until main sets them, so
// TestDialog and TestReport may be called only while the tests run.
RecordingDialog* test_dialog = nullptr;
KwApplication* test_application = nullptr;
}  // namespace

RecordingDialog& TestDialog() { return *test_dialog; }
ErrorReport& TestReport() { return test_application->Report(); }

class StartUpDpiTest : public QObject {
  Q_OBJECT

 private slots:
  void theWindowIsScaledToTheScreenBeforeItIsShown() {
    const int ppi = qEnvironmentVariableIntValue("KW_TEST_SCREEN_PPI");
    // An unset or non-numeric variable reads as 0, so a run without it stops here with a clear
    // message.
    QVERIFY2(ppi == 96 || ppi == 144, "run by ctest with KW_TEST_SCREEN_PPI set");
    QCOMPARE(ScreenPpi(kForm1Description), ppi);

    kw::testing::TempTree tree;
    tree.File("zj.ini", "/\r\nneedle\r\n*.rs\r\n");
    kw::testing::CurrentFolderScope in_tree(tree.Root());
    MainWindow window(TestReport(), platform::NativeFileSystem(), ScreenPpi(kForm1Description));
    // Taken before show, so a window that reached its scaled size only on being shown would fail.
    const QSize size_before_show = window.size();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    struct Expected {
      QSize client;
      QRect edit1, memo1, button1, status;
    };
    // The second set is the first times 1.5 with halves rounded up: 599 becomes 898.5 and so 899,
    // and a height of 25 becomes 37.5 and so 38.
    const Expected expected = ppi == 96
        ? Expected{{917, 599}, {116, 8, 572, 25}, {72, 106, 650, 422}, {584, 38, 106, 36},
                   {72, 540, 650, 20}}
        : Expected{{1376, 899}, {174, 12, 858, 38}, {108, 159, 975, 633}, {876, 57, 159, 54},
                   {108, 810, 975, 30}};
    QCOMPARE(size_before_show, expected.client);
    QCOMPARE(window.size(), expected.client);
    QCOMPARE(window.findChild<QLineEdit*>("Edit1")->geometry(), expected.edit1);
    QCOMPARE(window.findChild<QPlainTextEdit*>("Memo1")->geometry(), expected.memo1);
    QCOMPARE(window.findChild<QPushButton*>("Button1")->geometry(), expected.button1);
    QCOMPARE(window.findChild<QLabel*>("StatusBand")->geometry(), expected.status);
    // Qt scales nothing on top, and the fonts follow the screen.
    QCOMPARE(window.devicePixelRatio(), 1.0);
    const QFont font = window.findChild<QLineEdit*>("Edit1")->font();
    // A point is 1/72 inch, so a font of 9 points must measure 12 pixels at 96 and 18 at 144.
    QCOMPARE(QFontInfo(font).pixelSize(), qRound(font.pointSizeF() * ppi / 72.0));
  }
};

}  // namespace kw::qt::testing

int main(int argc, char** argv) {
  using namespace kw::qt::testing;
  // Has to come before the application object, since Qt settles its own high-DPI scaling when that
  // object is constructed.
  kw::qt::UseOwnDpiScaling();
  // Declared before the application that is given it, so it also outlives it.
  RecordingDialog dialog;
  kw::qt::KwApplication app(argc, argv, dialog);
  test_dialog = &dialog;
  test_application = &app;
  StartUpDpiTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "dpi_test.moc"
