#include "app/qt/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeySequence>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPalette>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>

#include <stdexcept>
#include <string>

#include "app/qt/byte_text.h"
#include "app/qt/form_builder.h"
#include "app/window/form_description.h"
#include "app/window/result_line.h"

namespace kw::qt {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Child finds the control that the form description names. A missing one
// means the window and its description disagree: the window cannot be made.
template <typename T>
T& Child(QWidget& window, std::string_view name) {
  T* child = window.findChild<T*>(FromUtf8(name), Qt::FindDirectChildrenOnly);
  if (child == nullptr) {
    throw std::logic_error("The window's description has no control " + std::string(name));
  }
  return *child;
}

// Built builds the seven controls and the status band, which takes no
// focus and is not in the tab order.
QWidget& Built(QWidget& window, int screen_ppi) {
  BuildForm(kForm1Description, screen_ppi, window);
  const ControlDescription& band = kStatusBand;
  const auto scale = [&](int pixels) {
    return ScaleToPpi(pixels, screen_ppi, kForm1Description.design_ppi);
  };
  auto* status = new QLabel(FromUtf8(band.text), &window);
  status->setObjectName(FromUtf8(band.name));
  status->setTextFormat(Qt::PlainText);
  status->setFocusPolicy(Qt::NoFocus);
  status->setGeometry(scale(band.left), scale(band.top), scale(band.width), scale(band.height));
  return window;
}

}  // namespace

MainWindow::Widgets::Widgets(QWidget& window, int screen_ppi)
    : edit1(Child<QLineEdit>(Built(window, screen_ppi), "Edit1")),
      edit2(Child<QLineEdit>(window, "Edit2")),
      edit3(Child<QLineEdit>(window, "Edit3")),
      memo1(Child<QPlainTextEdit>(window, "Memo1")),
      button1(Child<QPushButton>(window, "Button1")),
      status(Child<QLabel>(window, kStatusBand.name)) {}

SearchSessionOptions MainWindow::SessionOptions(std::chrono::milliseconds repaint_interval,
                                                int jobs) {
  SearchSessionOptions options;
  options.jobs = jobs;
  options.keep_alive_interval = repaint_interval;
  return options;
}

MainWindow::MainWindow(ErrorReport& report, platform::FileSystem& file_system, int screen_ppi,
                       std::chrono::milliseconds repaint_interval, int search_jobs)
    : report_(report),
      file_system_(file_system),
      widgets_(*this, screen_ppi),
      edit1_box_(widgets_.edit1),
      edit2_box_(widgets_.edit2),
      edit3_box_(widgets_.edit3),
      memo1_log_(widgets_.memo1),
      session_(*this, report, *this, file_system, SessionOptions(repaint_interval, search_jobs)) {
  BindHandlers();
  // As the window is created: an error is reported, and creation goes on.
  session_.Create();
}

MainWindow::~MainWindow() = default;

void MainWindow::BindHandlers() {
  for (const ControlDescription& control : kForm1Description.controls) {
    if (control.on_click == ClickHandler::kButton1Click) {
      connect(&Child<QPushButton>(*this, control.name), &QPushButton::clicked, this,
              [this] { report_.Run([this] { session_.Button1Click(); }); });
    }
  }
  // Escape anywhere in the window stops a search; otherwise it does nothing.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] { session_.Escape(); });

  widgets_.memo1.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&widgets_.memo1, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
    QMenu* menu = LogMenuAt(at);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup, not exec: a menu opened during a search does not hold it up.
    menu->popup(widgets_.memo1.viewport()->mapToGlobal(at));
  });
  widgets_.memo1.viewport()->installEventFilter(this);
}

std::string MainWindow::ResultAt(QPoint at) {
  // The log's text holds a name's bytes that are not UTF-8 as lone
  // surrogates: they go back to those bytes, so the real file is acted on.
  const std::string line = FromQString(widgets_.memo1.cursorForPosition(at).block().text());
  return IsResultLine(line, file_system_) ? line : std::string();
}

QMenu* MainWindow::LogMenuAt(QPoint at) {
  QMenu* menu = widgets_.memo1.createStandardContextMenu(at);
  const std::string path = ResultAt(at);
  menu->addSeparator();
  const auto add = [&](const char* text, void (FoundFileActions::*act)(const std::string&)) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setEnabled(!path.empty());
    connect(action, &QAction::triggered, this, [this, path, act] { (actions_->*act)(path); });
  };
  add(kOpenFileAction, &FoundFileActions::Open);
  add(kShowInFolderAction, &FoundFileActions::ShowInFolder);
  add(kCopyPathAction, &FoundFileActions::CopyPath);
  return menu;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widgets_.memo1.viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const std::string path = ResultAt(mouse->position().toPoint());
      if (!path.empty()) {
        actions_->ShowInFolder(path);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::SetButtonCaption(std::string_view caption) {
  widgets_.button1.setText(FromUtf8(caption));
}

void MainWindow::SetInputsReadOnly(bool read_only) {
  for (QLineEdit* box : {&widgets_.edit1, &widgets_.edit2, &widgets_.edit3}) {
    box->setReadOnly(read_only);
    // Shown as read-only: the box takes the window's background, as the
    // system's read-only boxes do.
    if (read_only) {
      QPalette palette = box->palette();
      palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
      box->setPalette(palette);
    } else {
      box->setPalette(QPalette());
    }
  }
  widgets_.memo1.setReadOnly(read_only);
  if (read_only) {
    // Selecting and copying by keyboard too, as in an editable box.
    widgets_.memo1.setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
  }
}

void MainWindow::SetStatusText(std::string_view text) { widgets_.status.setText(FromUtf8(text)); }

void MainWindow::ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void MainWindow::CloseSoon() {
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (session_.RequestClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace kw::qt
