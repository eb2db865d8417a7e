// form_builder.h: builds a Qt window from a form description.
//
// BuildForm gives `window` the description's caption, position and client
// size and creates its controls as children, in the description's order,
// each named after its control (objectName "Edit1", ...) and placed at
// absolute positions: no layout, so resizing the window moves nothing.
// Every size and position within the window is scaled from the design
// resolution to `screen_ppi` (the window's own Left and Top are not);
// fonts scale by themselves, since Qt sizes them in points. The focus
// chain follows the tab order; labels take no focus. Handlers are not
// bound here: the window connects them by the names the description gives.
//
// Control classes: an edit box is a QLineEdit, a memo a QPlainTextEdit
// (Tab leaves it, as in the other boxes), a button a QPushButton and a label
// a QLabel.
//
//   QWidget window;
//   kw::qt::BuildForm(kw::kForm1Description, 144, window);
//   auto* folder = window.findChild<QLineEdit*>("Edit1");
#pragma once

#include <QWidget>

#include "app/window/form_description.h"

namespace kw::qt {

void BuildForm(const FormDescription& form, int screen_ppi, QWidget& window);

}  // namespace kw::qt
