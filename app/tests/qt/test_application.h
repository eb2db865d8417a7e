// test_application.h: what the Qt tests share: the application's error
// report, with a dialog that records instead of asking, and each test
// class's runner.
#pragma once

#include <string>
#include <vector>

#include "app/window/error_report.h"

namespace kw::qt::testing {

// RecordingDialog answers OK at once and keeps the text of each question.
class RecordingDialog final : public ErrorDialog {
 public:
  ErrorChoice Ask(const std::string& caption, const std::string& text) override {
    captions_.push_back(caption);
    texts_.push_back(text);
    return ErrorChoice::kOk;
  }
  const std::vector<std::string>& Texts() const { return texts_; }
  const std::vector<std::string>& Captions() const { return captions_; }
  void Clear() {
    texts_.clear();
    captions_.clear();
  }

 private:
  std::vector<std::string> captions_;
  std::vector<std::string> texts_;
};

// The dialog and the report of the tests' KwApplication.
RecordingDialog& TestDialog();
ErrorReport& TestReport();

int RunFormBuilderTests(int argc, char** argv);
int RunPlainTextLogTests(int argc, char** argv);
int RunMainWindowTests(int argc, char** argv);
int RunErrorDialogTests(int argc, char** argv);
int RunWindowOptionsTests(int argc, char** argv);
// In a build that reads documents (KW_TEST_DOCUMENTS).
int RunDocumentsBoxTests(int argc, char** argv);
int RunComparisonBoxesTests(int argc, char** argv);
// Where the build has the reader process (KW_TEST_ARCHIVES).
int RunArchivesBoxTests(int argc, char** argv);

}  // namespace kw::qt::testing
