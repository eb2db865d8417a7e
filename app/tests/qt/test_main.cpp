// The Qt tests run in one KwApplication, set up as the program sets up its
// own, except that the error report's dialog records instead of asking.
#include <QApplication>

#include "app/qt/kw_application.h"
#include "app/qt/start_up.h"
#include "app/tests/qt/test_application.h"

namespace kw::qt::testing {

namespace {
RecordingDialog* test_dialog = nullptr;
KwApplication* test_application = nullptr;
}  // namespace

RecordingDialog& TestDialog() { return *test_dialog; }
ErrorReport& TestReport() { return test_application->Report(); }

}  // namespace kw::qt::testing

int main(int argc, char** argv) {
  using namespace kw::qt::testing;
  kw::qt::UseOwnDpiScaling();
  RecordingDialog dialog;
  kw::qt::KwApplication app(argc, argv, dialog);
  app.setWindowIcon(kw::qt::ApplicationIcon());
  test_dialog = &dialog;
  test_application = &app;

  int failures = 0;
  failures += RunFormBuilderTests(argc, argv);
  failures += RunPlainTextLogTests(argc, argv);
  failures += RunMainWindowTests(argc, argv);
  failures += RunErrorDialogTests(argc, argv);
  failures += RunWindowOptionsTests(argc, argv);
  failures += RunComparisonBoxesTests(argc, argv);
#ifdef KW_TEST_DOCUMENTS
  failures += RunDocumentsBoxTests(argc, argv);
#endif
#ifdef KW_TEST_ARCHIVES
  failures += RunArchivesBoxTests(argc, argv);
#endif
  return failures == 0 ? 0 : 1;
}
