#include "app/qt/start_up.h"

#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QtGlobal>

#include <array>

#include "app/qt/kw_application.h"
#include "app/qt/main_window.h"
#include "app/qt/message_box_error_dialog.h"
#include "platform/file_system.h"

namespace kw::qt {

namespace {

constexpr std::array kIconSizes = {16, 20, 24, 32, 40, 48, 128, 256};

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
  UseOwnDpiScaling();
  MessageBoxErrorDialog dialog;
  KwApplication app(argc, argv, dialog);
  app.setWindowIcon(ApplicationIcon());
  return RunMainBody(app.Report(), [&] {
    MainWindow window(app.Report(), platform::NativeFileSystem(), ScreenPpi(kForm1Description));
    window.show();
    window.raise();
    window.activateWindow();
    QApplication::exec();
  });
}

}  // namespace kw::qt
