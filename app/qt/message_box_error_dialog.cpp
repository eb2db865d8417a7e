#include "app/qt/message_box_error_dialog.h"

#include <QApplication>
#include <QPushButton>

#include "app/qt/byte_text.h"

namespace kw::qt {

QString DisplayText(const std::string& text) {
  QString display = ToQString(text);  // a path in it may hold any bytes
  display.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return display;
}

ErrorChoice MessageBoxErrorDialog::Ask(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), DisplayText(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  // A message may hold anything, a path with "<" included: never markup.
  box.setTextFormat(Qt::PlainText);
  // Both buttons share one role, so every platform's button order keeps
  // them as added: "&OK" first, then "Abort".
  QPushButton* ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
  QPushButton* abort = box.addButton(QStringLiteral("Abort"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  return box.clickedButton() == abort ? ErrorChoice::kAbort : ErrorChoice::kOk;
}

}  // namespace kw::qt
