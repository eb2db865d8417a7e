// message_box_error_dialog.h: the error dialog as a Qt message box.
//
// Ask shows an application-modal QMessageBox with the caption, the text
// (as plain text, its CR LF line ends shown as line breaks), the critical
// icon and the buttons "&OK" (the default) and "Abort", left to right, and
// waits. Escape and the close box count as OK. The dialog belongs to the
// active window, if there is one.
//
//   kw::qt::MessageBoxErrorDialog dialog;
//   kw::ErrorReport report(dialog, "kwsearch");
#pragma once

#include <QMessageBox>
#include <QString>


#include "app/window/error_report.h"

namespace kw::qt {

class MessageBoxErrorDialog final : public ErrorDialog {
 public:
  ErrorChoice Ask(const std::string& caption, const std::string& text) override;
};

// DisplayText is `text` with its CR LF line ends turned into Qt's LF.
QString DisplayText(const std::string& text);

}  // namespace kw::qt
