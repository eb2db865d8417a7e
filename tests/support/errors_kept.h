// errors_kept.h: the error dialog of the window tests (both front ends),
// which answers OK to every error and keeps its text for the test to look
// at.
#pragma once

#include <string>
#include <vector>

#include "app/window/error_report.h"

namespace kw::testing {

class ErrorsKept final : public ErrorDialog {
 public:
  ErrorChoice Ask(const std::string&, const std::string& text) override {
    texts.push_back(text);
    return ErrorChoice::kOk;
  }
  std::vector<std::string> texts;
};

}  // namespace kw::testing
