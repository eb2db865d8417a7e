#include "app/window/error_report.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "common/exceptions.h"

namespace kw {

std::string ErrorDialogText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && text.back() != '.') text += '.';
  text += "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";
  return text;
}

bool ErrorReport::Run(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (...) {
    ReportCurrentException();
    return false;
  }
}

void ErrorReport::ReportCurrentException() {
  try {
    throw;
  } catch (const Exception& error) {
    Report(error.Message());
  } catch (const std::bad_alloc&) {
    Report(kOutOfMemoryMessage);
  } catch (const std::exception& error) {
    Report(error.what());
  } catch (...) {
    // An exception that carries no message is still shown: the user must
    // learn that the handler was abandoned.
    Report("");
  }
}

void ErrorReport::Report(std::string_view message) {
  if (reporting_) EndProcessAtOnce(0);
  reporting_ = true;
  ErrorChoice choice = ErrorChoice::kAbort;
  try {
    choice = dialog_.Ask(caption_, ErrorDialogText(message));
  } catch (...) {
    EndProcessAtOnce(0);  // an error while reporting one: end without a word
  }
  if (choice == ErrorChoice::kAbort) EndProcessAtOnce(0);
  reporting_ = false;
}

void EndProcessAtOnce(int exit_code) {
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

int RunMainBody(ErrorReport& report, const std::function<void()>& body) {
  if (report.Run(body)) return 0;
  return kExitCodeAfterMainBodyError;
}

}  // namespace kw
