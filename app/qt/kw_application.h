// kw_application.h: the application object of the kwsearch window.
//
// KwApplication is a QApplication with the program's error report: every
// exception that escapes the handling of an event is handed to it instead
// of ending the program. The report's caption is the application's title,
// the executable's file name without folder and extension.
//
// Qt's widget and GUI libraries are built without exception support, so an
// exception must not unwind through their code: the window runs each of
// its handlers through Report().Run, which catches right at the handler.
// notify() is the last resort for anything that escapes all the same.
//
//   kw::qt::MessageBoxErrorDialog dialog;
//   kw::qt::KwApplication app(argc, argv, dialog);
//   app.Report().Run([&] { ... });
#pragma once

#include <QApplication>
#include <QString>

#include "app/window/error_report.h"

namespace kw::qt {

class KwApplication final : public QApplication {
 public:
  // The dialog must outlive the application.
  KwApplication(int& argc, char** argv, ErrorDialog& dialog);

  ErrorReport& Report() { return report_; }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  ErrorReport report_;
};

// ApplicationTitle is the file name of `executable_path` without its folder
// and without its last extension: "/opt/kw/search.exe" gives "search".
std::string ApplicationTitle(const QString& executable_path);

}  // namespace kw::qt
