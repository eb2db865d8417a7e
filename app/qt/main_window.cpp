#include "app/qt/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeySequence>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPalette>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextOption>
#include <QUrl>

#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>

#include "app/qt/byte_text.h"
#include "app/qt/form_builder.h"
#include "app/window/comparison_boxes.h"
#include "app/window/encoding_choice.h"
#include "app/window/form_description.h"
#include "app/window/option_column.h"
#include "app/window/result_export.h"
#include "app/window/result_line.h"
#include "app/window/window_layout.h"
#include "app/window/window_wiring.h"
#include "common/window_texts.h"
#include "search/content/archives/archive_scanner.h"
#include "search/content/documents/document_scanner.h"

namespace kw::qt {

namespace {

// Child is the control that the form description names (FindControl).
template <typename T>
T& Child(QWidget& window, std::string_view name) {
  return *FindControl<T*>(name, [&window](std::string_view wanted) {
    return window.findChild<T*>(FromUtf8(wanted), Qt::FindDirectChildrenOnly);
  });
}

void Place(QWidget* control, const ControlPlace& place) {
  control->setGeometry(place.left, place.top, place.width, place.height);
}

// Built builds the seven controls and the status band, which takes no
// focus and is not in the tab order.
QWidget& Built(QWidget& window, int screen_ppi) {
  BuildForm(kForm1Description, screen_ppi, window);
  const ControlDescription& band = kStatusBand;
  auto* status = new QLabel(FromUtf8(band.text), &window);
  status->setObjectName(FromUtf8(band.name));
  status->setTextFormat(Qt::PlainText);
  status->setFocusPolicy(Qt::NoFocus);
  Place(status, ScaledPlace(band, screen_ppi));

  // The encoding and the folders left out, in the option column, and the
  // folder picker.
  const auto place = [&](QWidget* control, const OptionPlace& at) {
    control->setObjectName(FromUtf8(at.name));
    Place(control, ScaledPlace(at, screen_ppi));
  };
  auto* encoding_label = new QLabel(FromUtf8(kEncodingLabel.text), &window);
  encoding_label->setTextFormat(Qt::PlainText);
  place(encoding_label, kEncodingLabel);
  auto* encoding = new QComboBox(&window);
  for (const EncodingItem& item : kEncodingItems) encoding->addItem(FromUtf8(item.label));
  place(encoding, kEncodingBox);
  encoding_label->setBuddy(encoding);
  auto* exclude_label = new QLabel(FromUtf8(kExcludeLabel.text), &window);
  exclude_label->setTextFormat(Qt::PlainText);
  place(exclude_label, kExcludeLabel);
  auto* exclude = new QLineEdit(&window);
  exclude->setMaxLength(std::numeric_limits<int>::max());
  exclude->setPlaceholderText(QStringLiteral("node_modules;build"));
  place(exclude, kExcludeBox);
  auto* pick = new QPushButton(FromUtf8(kFolderPickButton.text), &window);
  pick->setAutoDefault(false);
  place(pick, kFolderPickButton);
  // Searching documents: disabled in a build that reads none.
  auto* documents = new QCheckBox(FromUtf8(kDocumentsBox.text), &window);
  place(documents, kDocumentsBox);
  documents->setEnabled(DocumentsSupported());
  place(new QCheckBox(FromUtf8(kMatchingLinesBox.text), &window), kMatchingLinesBox);
  for (const ComparisonBox& box : kComparisonBoxes) {
    place(new QCheckBox(FromUtf8(box.place->text), &window), *box.place);
  }
  // Patterns and several words.
  place(new QCheckBox(FromUtf8(kRegexBox.text), &window), kRegexBox);
  place(new QCheckBox(FromUtf8(kSeveralWordsBox.text), &window), kSeveralWordsBox);
  // Archives, where this build reads them.
  auto* archives = new QCheckBox(FromUtf8(kArchivesBox.text), &window);
  place(archives, kArchivesBox);
  archives->setEnabled(ArchivesSupported());
  // The preview: its box, and the pane that LayOut places while it is on.
  place(new QCheckBox(FromUtf8(kPreviewBox.text), &window), kPreviewBox);
  auto* header = new QLabel(&window);
  header->setObjectName(FromUtf8(kPreviewHeader.name));
  header->setTextFormat(Qt::PlainText);
  auto* text = new LogBox(&window);
  text->setObjectName(FromUtf8(kPreviewText.name));
  text->setReadOnly(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  auto* previous = new QPushButton(FromUtf8(kPreviousHitButton.text), &window);
  previous->setObjectName(FromUtf8(kPreviousHitButton.name));
  previous->setAutoDefault(false);
  auto* next = new QPushButton(FromUtf8(kNextHitButton.text), &window);
  next->setObjectName(FromUtf8(kNextHitButton.name));
  next->setAutoDefault(false);
  for (QWidget* pane : std::initializer_list<QWidget*>{header, text, previous, next}) pane->hide();
  QWidget::setTabOrder(text, previous);
  QWidget::setTabOrder(previous, next);
  return window;
}

// ChainOptionTabOrder puts the option column's controls, those the window
// has, after the form's last tab stop, in their tab order.
void ChainOptionTabOrder(QWidget& window) {
  const ControlDescription* last_stop = nullptr;
  for (const ControlDescription& control : kForm1Description.controls) {
    if (last_stop == nullptr || control.tab_order > last_stop->tab_order) last_stop = &control;
  }
  QWidget* last = &Child<QWidget>(window, last_stop->name);
  for (const OptionPlace& option : kOptionColumn) {
    if (option.tab_order < 0) continue;
    QWidget* next = window.findChild<QWidget*>(FromUtf8(option.name), Qt::FindDirectChildrenOnly);
    if (next == nullptr) continue;
    QWidget::setTabOrder(last, next);
    last = next;
  }
}

}  // namespace

MainWindow::Widgets::Widgets(QWidget& window, int screen_ppi)
    : edit1(Child<QLineEdit>(Built(window, screen_ppi), "Edit1")),
      edit2(Child<QLineEdit>(window, "Edit2")),
      edit3(Child<QLineEdit>(window, "Edit3")),
      memo1(Child<QPlainTextEdit>(window, "Memo1")),
      button1(Child<QPushButton>(window, "Button1")),
      status(Child<QLabel>(window, kStatusBand.name)),
      encoding(Child<QComboBox>(window, kEncodingBox.name)),
      exclude(Child<QLineEdit>(window, kExcludeBox.name)),
      pick_folder(Child<QPushButton>(window, kFolderPickButton.name)),
      documents(Child<QCheckBox>(window, kDocumentsBox.name)),
      matching_lines(Child<QCheckBox>(window, kMatchingLinesBox.name)),
      regex(Child<QCheckBox>(window, kRegexBox.name)),
      several_words(Child<QCheckBox>(window, kSeveralWordsBox.name)),
      archives(Child<QCheckBox>(window, kArchivesBox.name)),
      preview(Child<QCheckBox>(window, kPreviewBox.name)),
      preview_header(Child<QLabel>(window, kPreviewHeader.name)),
      preview_text(Child<QPlainTextEdit>(window, kPreviewText.name)),
      previous_hit(Child<QPushButton>(window, kPreviousHitButton.name)),
      next_hit(Child<QPushButton>(window, kNextHitButton.name)) {}

MainWindow::MainWindow(ErrorReport& report, platform::FileSystem& file_system, int screen_ppi,
                       std::chrono::milliseconds repaint_interval, int search_jobs)
    : report_(report),
      file_system_(file_system),
      widgets_(*this, screen_ppi),
      edit1_box_(widgets_.edit1),
      edit2_box_(widgets_.edit2),
      edit3_box_(widgets_.edit3),
      memo1_log_(widgets_.memo1),
      preview_log_(widgets_.preview_text),
      screen_ppi_(screen_ppi),
      session_(*this, report, *this, file_system,
               WindowSessionOptions(repaint_interval, search_jobs)),
      pick_folder_([](QWidget* parent, const QString& start) {
        return QFileDialog::getExistingDirectory(parent, FromUtf8(kPickFolderTitle), start);
      }),
      designed_size_(size()) {
  ChainOptionTabOrder(*this);
  BindHandlers();
  // As the window is created: an error is reported, and creation goes on.
  session_.Create();
  BindOptionControls();
  setAcceptDrops(true);
  widgets_.matching_lines.setChecked(session_.Choices().matching_lines);
  connect(&widgets_.matching_lines, &QCheckBox::toggled, this,
          [this](bool on) { session_.SetMatchingLines(on); });
  for (const ComparisonBox& box : kComparisonBoxes) {
    auto& check = Child<QCheckBox>(*this, box.place->name);
    check.setChecked(session_.Choices().*box.choice);
    connect(&check, &QCheckBox::toggled, this,
            [this, choice = box.choice](bool on) { session_.Choices().*choice = on; });
  }
  QWidget::setTabOrder(&widgets_.preview, &widgets_.preview_text);
  widgets_.preview.setChecked(session_.Choices().preview);
  connect(&widgets_.preview, &QCheckBox::toggled, this, [this](bool on) {
    session_.Choices().preview = on;
    preview_.Forget();
    LayOut();
    UpdatePreview();
  });
  connect(&widgets_.memo1, &QPlainTextEdit::cursorPositionChanged, this,
          [this] { UpdatePreview(); });
  connect(&widgets_.next_hit, &QPushButton::clicked, this, [this] { ShowHit(preview_.Next()); });
  connect(&widgets_.previous_hit, &QPushButton::clicked, this,
          [this] { ShowHit(preview_.Previous()); });
  auto* next = new QShortcut(QKeySequence(Qt::Key_F3), this);
  connect(next, &QShortcut::activated, this, [this] {
    if (session_.Choices().preview) ShowHit(preview_.Next());
  });
  auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
  connect(previous, &QShortcut::activated, this, [this] {
    if (session_.Choices().preview) ShowHit(preview_.Previous());
  });
  LayOut();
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

void MainWindow::BindOptionControls() {
  const auto apply_encoding = [this](int index) { session_.SetEncoding(EncodingAt(index)); };
  widgets_.encoding.setCurrentIndex(EncodingIndex(ChosenEncoding(session_.Choices())));
  apply_encoding(widgets_.encoding.currentIndex());
  connect(&widgets_.encoding, &QComboBox::currentIndexChanged, this, apply_encoding);
  widgets_.exclude.setText(ToQString(session_.Choices().exclude));
  connect(&widgets_.exclude, &QLineEdit::textChanged, this,
          [this](const QString& text) { session_.Choices().exclude = FromQString(text); });
  connect(&widgets_.pick_folder, &QPushButton::clicked, this, [this] { PickFolder(); });
  widgets_.documents.setChecked(session_.Choices().documents);
  connect(&widgets_.documents, &QCheckBox::toggled, this,
          [this](bool on) { session_.Choices().documents = on; });
  widgets_.regex.setChecked(session_.Choices().regex);
  connect(&widgets_.regex, &QCheckBox::toggled, this,
          [this](bool on) { session_.Choices().regex = on; });
  widgets_.several_words.setChecked(session_.Choices().several_words);
  connect(&widgets_.several_words, &QCheckBox::toggled, this,
          [this](bool on) { session_.Choices().several_words = on; });
  widgets_.archives.setChecked(session_.Choices().archives);
  connect(&widgets_.archives, &QCheckBox::toggled, this,
          [this](bool on) { session_.Choices().archives = on; });

  for (const RecentInputBox& box : kRecentInputBoxes) {
    recent_lists_[box.kind] = std::make_unique<RecentCompleter>(
        Child<QLineEdit>(*this, box.control),
        [this, kind = box.kind](const std::string& value) { session_.ForgetRecent(kind, value); });
  }
  RecentInputsChanged();
  // The boxes take the drops of files as the window does.
  for (QWidget* target : {static_cast<QWidget*>(&widgets_.edit1),
                          static_cast<QWidget*>(&widgets_.edit2),
                          static_cast<QWidget*>(&widgets_.edit3),
                          static_cast<QWidget*>(&widgets_.exclude)}) {
    target->installEventFilter(this);
  }
}

void MainWindow::RecentInputsChanged() {
  for (const auto& [kind, list] : recent_lists_) list->SetValues(session_.Recent().Of(kind));
}

void MainWindow::PickFolder() {
  session_.PickFolder([this](const std::string& start) {
    return FromQString(pick_folder_(this, ToQString(start)));
  });
}

std::string MainWindow::DroppedPath(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::string();
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return FromQString(url.toLocalFile());
  }
  return std::string();
}

bool MainWindow::TakesDrop(const QMimeData* mime) {
  return !session_.IsSearching() && !DroppedFolder(file_system_, DroppedPath(mime)).empty();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (TakesDrop(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (session_.DropPath(DroppedPath(event->mimeData()))) event->acceptProposedAction();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void MainWindow::LayOut() {
  const WindowGrowth growth = GrowthBeyond(width(), height(), designed_size_.width(),
                                           designed_size_.height());
  for (QObject* child : children()) {
    auto* control = qobject_cast<QWidget*>(child);
    if (control == nullptr || control->isWindow() || control->objectName().isEmpty()) continue;
    const std::string name = control->objectName().toStdString();
    if (GrowthOf(name) == Growth::kStays) continue;
    const QRect designed =
        designed_places_.try_emplace(control->objectName(), control->geometry()).first->second;
    const ControlPlace place = PlaceFor(
        name, {designed.x(), designed.y(), designed.width(), designed.height()}, growth);
    control->setGeometry(place.left, place.top, place.width, place.height);
  }
  const bool preview = session_.Choices().preview;
  for (QWidget* pane :
       std::initializer_list<QWidget*>{&widgets_.preview_header, &widgets_.preview_text,
                                       &widgets_.previous_hit, &widgets_.next_hit}) {
    pane->setVisible(preview);
  }
  if (!preview) return;
  const QRect log = widgets_.memo1.geometry();
  const PreviewPlaces places = PreviewPlacesIn({log.x(), log.y(), log.width(), log.height()},
                                               ScaleToPpi(25, screen_ppi_));
  const auto set = [](QWidget& control, const ControlPlace& place) {
    control.setGeometry(place.left, place.top, place.width, place.height);
  };
  set(widgets_.memo1, places.log);
  set(widgets_.preview_header, places.header);
  set(widgets_.previous_hit, places.previous);
  set(widgets_.next_hit, places.next);
  set(widgets_.preview_text, places.text);
}

void MainWindow::UpdatePreview() {
  if (!session_.Choices().preview || session_.IsSearching()) return;
  const int index = LogLineAt(widgets_.memo1.textCursor());
  if (!preview_.ShowLine(index, session_.Form().Searched(), memo1_log_, session_.Form().Shown(),
                         file_system_, report_)) {
    return;
  }
  const Preview& shown = preview_.Shown();
  widgets_.preview_header.setText(ToQString(shown.header));
  const MarkedText marked = MarkedTextOf(shown);
  preview_log_.SetText("");
  if (!shown.text.empty()) preview_log_.AppendMarkedLines(marked.lines, marked.marks);
  widgets_.previous_hit.setEnabled(shown.hits.size() > 1);
  widgets_.next_hit.setEnabled(shown.hits.size() > 1);
  // After the box has moved its caret to its end, as it does after an insert.
  QMetaObject::invokeMethod(
      &widgets_.preview_text, [this] { ShowHit(preview_.Current()); }, Qt::QueuedConnection);
}

void MainWindow::ShowHit(TextSpan hit) {
  const std::string& text = preview_.Shown().text;
  if (hit.end <= hit.begin || hit.end > text.size()) return;
  const auto at = [&](std::size_t byte) {
    return static_cast<int>(ToQString(std::string_view(text).substr(0, byte)).size());
  };
  QTextCursor cursor(widgets_.preview_text.document());
  cursor.setPosition(at(hit.begin));
  cursor.setPosition(at(hit.end), QTextCursor::KeepAnchor);
  widgets_.preview_text.setTextCursor(cursor);
  widgets_.preview_text.ensureCursorVisible();
}

LogLineTarget MainWindow::TargetAt(QPoint at) {
  return LogLineTargetAt(memo1_log_, session_.Form().Shown(),
                         LogLineAt(widgets_.memo1.cursorForPosition(at)), file_system_);
}

std::string MainWindow::ChooseExportFile() {
  if (choose_export_file_) return choose_export_file_();
  return FromQString(QFileDialog::getSaveFileName(
      this, FromUtf8(kExportResultsAction), QString(),
      QStringLiteral("文本文件 (*.txt);;CSV (*.csv);;所有文件 (*)")));
}

void MainWindow::ExportResults(const std::string& file_name) {
  report_.Run(
      [&] { kw::ExportResults(file_system_, memo1_log_, session_.Form().Shown(), file_name); });
}

QMenu* MainWindow::LogMenuAt(QPoint at) {
  QMenu* menu = widgets_.memo1.createStandardContextMenu(at);
  const LogLineTarget target = TargetAt(at);
  const std::string& path = target.path;
  menu->addSeparator();
  for (const FoundFileMenuEntry& entry : kFoundFileMenu) {
    QAction* action = menu->addAction(QString::fromUtf8(entry.text));
    action->setEnabled(!path.empty());
    connect(action, &QAction::triggered, this,
            [this, path, act = entry.act] { (actions_->*act)(path); });
  }
  QAction* copy_line = menu->addAction(FromUtf8(kCopyMatchingLineAction));
  copy_line->setEnabled(target.kind == LogLineTarget::kMatchingLine);
  connect(copy_line, &QAction::triggered, this,
          [this, text = target.text] { actions_->CopyText(text); });
  menu->addSeparator();
  // Not while a search runs: the dialog would hold it up.
  QAction* export_results = menu->addAction(FromUtf8(kExportResultsAction));
  export_results->setEnabled(!session_.IsSearching());
  connect(export_results, &QAction::triggered, this, [this] {
    const std::string file_name = ChooseExportFile();
    if (!file_name.empty()) ExportResults(file_name);
  });
  return menu;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A file dropped on a box or the log goes to the window, not into the text.
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
      event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (!DroppedPath(drop->mimeData()).empty()) {
      if (event->type() == QEvent::Drop) {
        dropEvent(drop);
      } else if (TakesDrop(drop->mimeData())) {
        drop->acceptProposedAction();
      }
      return true;
    }
  }
  if (watched == widgets_.memo1.viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const LogLineTarget target = TargetAt(mouse->position().toPoint());
      if (target.kind == LogLineTarget::kPath) {
        actions_->ShowInFolder(target.path);
        return true;
      }
      // A matching line opens its file.
      if (target.kind != LogLineTarget::kNone) {
        actions_->Open(target.path);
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
  for (QLineEdit* box : {&widgets_.edit1, &widgets_.edit2, &widgets_.edit3, &widgets_.exclude}) {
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
  widgets_.pick_folder.setEnabled(!read_only);
  widgets_.documents.setEnabled(!read_only && DocumentsSupported());
  widgets_.matching_lines.setEnabled(!read_only);
  for (const ComparisonBox& box : kComparisonBoxes) {
    Child<QCheckBox>(*this, box.place->name).setEnabled(!read_only);
  }
  widgets_.regex.setEnabled(!read_only);
  widgets_.several_words.setEnabled(!read_only);
  widgets_.archives.setEnabled(!read_only && ArchivesSupported());
  widgets_.preview.setEnabled(!read_only);
  widgets_.memo1.setReadOnly(read_only);
  // A search that ended may have changed what the selected line names.
  if (!read_only) {
    preview_.Forget();
    UpdatePreview();
  }
  widgets_.encoding.setEnabled(!read_only);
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
