/*
 * Joins a line edit to one QCompleter over a string-list model, and handles keys from both the box
 * and the popup in a single event filter. Byte strings become QStrings on their way into the model
 * and turn back into bytes for remove_. The filter never edits the model itself: a deleted value
 * disappears once the callback calls SetValues.
 */
#include "app/qt/recent_completer.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QScrollBar>

#include "app/qt/byte_text.h"

namespace kw::qt {

RecentCompleter::RecentCompleter(QLineEdit& box, RemoveValue remove)
    : QObject(&box),
      box_(box),
      remove_(std::move(remove)),
      model_(new QStringListModel(this)),
      completer_(new QCompleter(model_, this)) {
  completer_->setCompletionMode(QCompleter::PopupCompletion);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setModelSorting(QCompleter::UnsortedModel);  // newest first, as given
  completer_->setMaxVisibleItems(10);
  box_.setCompleter(completer_);
  box_.installEventFilter(this);
  // Installed after the completer's own filter, so it sees Delete first.
  completer_->popup()->installEventFilter(this);
}

void RecentCompleter::SetValues(const std::vector<std::string>& values) {
  QStringList list;
  list.reserve(static_cast<qsizetype>(values.size()));
  for (const std::string& value : values) list.append(ToQString(value));
  model_->setStringList(list);
}

void RecentCompleter::ShowAll() {
  completer_->setCompletionPrefix(QString());
  completer_->complete();
}

void RecentCompleter::WidenPopup() {
  QAbstractItemView* popup = completer_->popup();
  const int frame = 2 * popup->frameWidth();
  const int bar = popup->verticalScrollBar()->isVisible()
                      ? popup->verticalScrollBar()->sizeHint().width()
                      : 0;
  // The popup only grows: with a 150 pixel column, a frame of 1 on either side and a 14 pixel bar,
  // wanted is 166, and a popup already 200 wide stays as it is.
  const int wanted = popup->sizeHintForColumn(0) + frame + bar;
  if (popup->width() < wanted) popup->resize(wanted, popup->height());
}

bool RecentCompleter::eventFilter(QObject* watched, QEvent* event) {
  // The list is at least as wide as its longest entry, so that a narrow
  // box (the mask's) shows its values whole.
  if (event->type() == QEvent::Show && watched == completer_->popup()) WidenPopup();
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (watched == &box_ && key->key() == Qt::Key_Down &&
      key->modifiers() == Qt::AltModifier && !box_.isReadOnly()) {
    ShowAll();
    return true;
  }
  QAbstractItemView* popup = completer_->popup();
  if (watched == popup && key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
    const QModelIndex current = popup->currentIndex();
    if (!current.isValid()) return true;
    // The text is taken out before remove_ runs, because a SetValues call in there resets the
    // model and leaves current stale.
    const QString value = current.data(Qt::DisplayRole).toString();
    remove_(FromQString(value));
    // This counts matches for the current prefix, so the list also closes when values remain but
    // none of them match.
    if (completer_->completionCount() == 0) popup->hide();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kw::qt
