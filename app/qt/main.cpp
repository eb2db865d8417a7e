// kwsearch: the window that finds the files in a folder tree whose text
// holds a keyword.
#include "app/qt/start_up.h"

int main(int argc, char** argv) { return kw::qt::RunKwsearch(argc, argv); }
