#include "app/qt/start_up.h"

#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/kw_application.h"
#include "app/qt/main_window.h"
#include "app/qt/message_box_error_dialog.h"
#include "platform/file_system.h"

namespace kw::qt {

namespace {

constexpr std::array kIconSizes = {16, 20, 24, 32, 40, 48, 128, 256};

constexpr char kNoDisplayLine[] =
    "kwsearch: no display to open the window on: it needs a desktop session (X11 or Wayland); "
    "without one, search with kwsearch-cli FOLDER KEYWORD [MASK]\n";

// SaysNoDisplay writes the one line that tells why the window cannot open.
void SaysNoDisplay() { std::fputs(kNoDisplayLine, stderr); }

// ConnectionMessages holds Qt's messages while the application object
// connects to the window system. Should the connection fail, Qt reports it
// with a few warnings and a fatal message that would abort the process;
// instead the program then says in one line what is missing and ends with
// 1. Once connected, the held messages are written as Qt would have
// written them.
class ConnectionMessages {
 public:
  ConnectionMessages() : previous_(qInstallMessageHandler(&Hold)) {}
  ConnectionMessages(const ConnectionMessages&) = delete;
  ConnectionMessages& operator=(const ConnectionMessages&) = delete;
  ~ConnectionMessages() {
    qInstallMessageHandler(previous_);
    for (const QString& message : held_) std::fprintf(stderr, "%s\n", qPrintable(message));
    held_.clear();
  }

 private:
  static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
      SaysNoDisplay();
      std::_Exit(1);
    }
    held_.push_back(qFormatLogMessage(type, context, message));
  }

  static inline std::vector<QString> held_;
  QtMessageHandler previous_;
};

// DisplayNamed is true when the environment names a display to connect to,
// or a platform plugin chosen by hand (such as "offscreen").
bool DisplayNamed() {
  return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
         !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

void UseOwnDpiScaling() { qputenv("QT_ENABLE_HIGHDPI_SCALING", "0"); }

int ScreenPpi(const FormDescription& form) {
  QScreen* screen = QGuiApplication::screenAt(QPoint(form.left, form.top));
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return form.design_ppi;
  return qRound(screen->logicalDotsPerInch());
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : kIconSizes) {
    icon.addFile(QStringLiteral(":/kwsearch/icons/kwsearch-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

int RunKwsearch(int argc, char** argv) {
  if (!DisplayNamed()) {
    SaysNoDisplay();
    return 1;
  }
  UseOwnDpiScaling();
  MessageBoxErrorDialog dialog;
  std::optional<ConnectionMessages> connecting(std::in_place);
  KwApplication app(argc, argv, dialog);
  connecting.reset();
  app.setWindowIcon(ApplicationIcon());
  return RunMainBody(app.Report(), [&] {
    MainWindow window(app.Report(), platform::NativeFileSystem(), ScreenPpi(kForm1Description));
    // What Qt left of the command line (it takes its own options, such as
    // -platform), as the bytes the system gave: a folder's name need not
    // be UTF-8.
    window.Session().TakeArguments(std::vector<std::string>(argv + 1, argv + argc));
    window.show();
    window.raise();
    window.activateWindow();
    QApplication::exec();
  });
}

}  // namespace kw::qt
