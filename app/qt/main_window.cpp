#include "app/qt/main_window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QScopedValueRollback>

#include <stdexcept>
#include <string>

#include "app/qt/form_builder.h"
#include "app/window/form_description.h"

namespace kw::qt {

namespace {

// Child finds the control that the form description names. A missing one
// means the window and its description disagree: the window cannot be made.
template <typename T>
T& Child(QWidget& window, std::string_view name) {
  T* child = window.findChild<T*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                                  Qt::FindDirectChildrenOnly);
  if (child == nullptr) {
    throw std::logic_error("The window's description has no control " + std::string(name));
  }
  return *child;
}

QWidget& Built(QWidget& window, int screen_ppi) {
  BuildForm(kForm1Description, screen_ppi, window);
  return window;
}

}  // namespace

MainWindow::Widgets::Widgets(QWidget& window, int screen_ppi) : Widgets(Built(window, screen_ppi)) {}

MainWindow::Widgets::Widgets(QWidget& built_window)
    : edit1(Child<QLineEdit>(built_window, "Edit1")),
      edit2(Child<QLineEdit>(built_window, "Edit2")),
      edit3(Child<QLineEdit>(built_window, "Edit3")),
      memo1(Child<QPlainTextEdit>(built_window, "Memo1")) {}

// With several jobs the window's thread walks and waits while the workers
// scan, and keeps the window painted from there.
SearchOptions MainWindow::SearchOptionsFor(ResponsiveFileSystem& file_system, int jobs) {
  SearchOptions options;
  options.jobs = jobs;
  options.keep_alive = [&file_system] { file_system.KeepAliveIfDue(); };
  return options;
}

MainWindow::MainWindow(ErrorReport& report, platform::FileSystem& file_system, int screen_ppi,
                       std::chrono::milliseconds repaint_interval,
                       int search_jobs)
    : report_(report),
      widgets_(*this, screen_ppi),
      edit1_box_(widgets_.edit1),
      edit2_box_(widgets_.edit2),
      edit3_box_(widgets_.edit3),
      memo1_log_(widgets_.memo1),
      file_system_(file_system, repaint_interval, [this] { KeepAlive(); }),
      form_(*this, file_system_, SearchOptionsFor(file_system_, search_jobs)) {
  BindHandlers();
  // As the window is created: an error is reported, and creation goes on.
  report_.Run([this] { form_.FormCreate(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::BindHandlers() {
  for (const ControlDescription& control : kForm1Description.controls) {
    if (control.on_click == ClickHandler::kButton1Click) {
      connect(&Child<QPushButton>(*this, control.name), &QPushButton::clicked, this,
              &MainWindow::OnButton1Click);
    }
  }
}

void MainWindow::OnButton1Click() {
  {
    const QScopedValueRollback<bool> searching(searching_, true);
    report_.Run([this] { form_.Button1Click(); });
  }
  // A close requested meanwhile waited for the search (and for the error
  // dialog, if the search failed); it now takes its turn.
  if (close_requested_) {
    close_requested_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void MainWindow::KeepAlive() {
  if (!searching_) return;
  // Paint and other window events, but no clicks or keys: those wait in the
  // queue until the search is over.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (searching_) {
    close_requested_ = true;
    event->ignore();
    return;
  }
  CloseAction action = CloseAction::kFree;
  const bool closed = report_.Run([&] { form_.FormClose(action); });
  if (closed && action != CloseAction::kNone) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace kw::qt
