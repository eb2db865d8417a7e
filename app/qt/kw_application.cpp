/*
 * Sends exceptions that escape event delivery to the error report, so the event loop goes on.
 */
#include "app/qt/kw_application.h"

#include <QFileInfo>

namespace kw::qt {

std::string ApplicationTitle(const QString& executable_path) {
  return QFileInfo(executable_path).completeBaseName().toStdString();
}

// The base class is constructed first; applicationFilePath needs the application object to exist.
KwApplication::KwApplication(int& argc, char** argv, ErrorDialog& dialog)
    : QApplication(argc, argv),
      report_(dialog, ApplicationTitle(QCoreApplication::applicationFilePath())) {}

bool KwApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    report_.ReportCurrentException();
    return false;
  }
}

}  // namespace kw::qt
