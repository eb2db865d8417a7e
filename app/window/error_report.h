// error_report.h: how an error that escapes a handler reaches the user.
//
// No handler of the program catches an exception. The front end runs each
// handler through ErrorReport::Run, which hands whatever escapes to Report:
//
//   - Report asks the user through an ErrorDialog, whose text is
//     ErrorDialogText(message). Memory that ran out (std::bad_alloc) is
//     reported as "Out of memory". OK (also Escape and the close box) returns,
//     and the interrupted handler stays abandoned; the program goes on.
//   - Abort ends the process at once with exit code 0: nothing is saved,
//     and no window's close handling runs.
//   - A report requested while another one is being shown (an error raised
//     while the user is being told of the last one) ends the process at
//     once with exit code 0, without a dialog.
//
// ErrorReport is toolkit-neutral; each front end supplies the dialog.
//
//   kw::ErrorReport report(dialog, "kwsearch");
//   report.Run([&] { form.Button1Click(); });   // false when it failed
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kw {

// ErrorDialogText is the dialog's text for an error's `message`: the message,
// with a "." appended unless it is empty or ends in one, then an empty line
// and the two lines that explain the buttons, all lines ended by CR LF:
//   "Access denied.\r\n\r\nPress OK to ignore and risk data corruption.\r\n"
//   "Press Abort to kill the program."
std::string ErrorDialogText(std::string_view message);

enum class ErrorChoice { kOk, kAbort };

// ErrorDialog asks the user what to do about an error: a modal dialog with
// the caption, the text, the error icon and the buttons "&OK" (the default)
// and "Abort", in that order; Escape and the close box count as OK.
class ErrorDialog {
 public:
  virtual ~ErrorDialog() = default;
  virtual ErrorChoice Ask(const std::string& caption, const std::string& text) = 0;
};

class ErrorReport {
 public:
  // `caption` is the application's title: the executable's file name
  // without folder and extension. The dialog must outlive the report.
  ErrorReport(ErrorDialog& dialog, std::string caption)
      : dialog_(dialog), caption_(std::move(caption)) {}
  ErrorReport(const ErrorReport&) = delete;
  ErrorReport& operator=(const ErrorReport&) = delete;

  // Run calls `handler` and reports an exception that escapes it. Returns
  // true when the handler returned normally, false when it was abandoned.
  bool Run(const std::function<void()>& handler);

  // ReportCurrentException reports the exception being handled; call it
  // only inside a catch block.
  void ReportCurrentException();

  // Report shows `message` and returns once the user chose OK.
  void Report(std::string_view message);

  const std::string& Caption() const { return caption_; }

 private:
  ErrorDialog& dialog_;
  std::string caption_;
  bool reporting_ = false;
};

// EndProcessAtOnce ends the process with `exit_code`, running no destructor
// and no exit handler: after Abort nothing of the program may run any more,
// and the window toolkit is not built to be torn down from inside a dialog.
[[noreturn]] void EndProcessAtOnce(int exit_code);

// kExitCodeAfterMainBodyError is the exit code after the user confirmed an
// error that escaped the main body itself, outside every handler.
inline constexpr int kExitCodeAfterMainBodyError = 217;

// RunMainBody runs the program's main body. Returns 0 when it ends
// normally; when an exception escapes it, reports it and returns
// kExitCodeAfterMainBodyError after OK (Abort ends the process with 0).
int RunMainBody(ErrorReport& report, const std::function<void()>& body);

}  // namespace kw
