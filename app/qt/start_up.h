// start_up.h: how the kwsearch window program starts and ends.
//
// RunKwsearch is the whole program, in this order:
//   0. without a display to open the window on (none named in the
//      environment, or none that answers), say so in one line on stderr
//      and return 1;
//   1. UseOwnDpiScaling, before the application object exists;
//   2. the application object, with the error dialog and the icon;
//   3. the main window, created at the screen's resolution (its creation
//      runs FormCreate, whose errors are shown before the window is); then
//      the command line: `kwsearch FOLDER` puts FOLDER into the folder box,
//      more than one word is an error shown before the window
//      (SearchSession::TakeArguments);
//   4. show the window and run the event loop until the window is closed.
// It returns the process's exit code: 1 without a display, 0 when the
// window was closed, 217 after OK on an error that escaped all this
// outside every handler. Abort in the error dialog ends the process at
// once with 0.
//
//   int main(int argc, char** argv) { return kw::qt::RunKwsearch(argc, argv); }
#pragma once

#include <QIcon>

#include "app/window/form_description.h"

namespace kw::qt {

int RunKwsearch(int argc, char** argv);

// UseOwnDpiScaling turns Qt's own high-DPI scaling off. The window scales
// its layout itself, once, by the screen's resolution divided by 96, in
// whole pixels, before it is first shown; Qt would otherwise scale
// everything a second time by the screen's device pixel ratio. Fonts are
// sized in points and follow the screen's resolution either way.
void UseOwnDpiScaling();

// ScreenPpi is the logical resolution of the screen on which the form's
// window opens (the primary screen when none holds its position).
int ScreenPpi(const FormDescription& form);

// ApplicationIcon is the program's icon in all its sizes.
QIcon ApplicationIcon();

}  // namespace kw::qt
