// error_line.h: how kwsearch-cli tells that a search ended at a failing
// file.
//
// FileErrorLine is the line written to stderr: the program's name, the
// file the search failed at, the error's message and, in parentheses, the
// system's reason; where the error names no file, its message alone.
//
//   kwsearch-cli: /data/a.txt: Unknown Run-Time error : 162 (Input/output error)
#pragma once

#include <string>
#include <string_view>

#include "common/exceptions.h"

namespace kw::cli {

std::string FileErrorLine(std::string_view program, const EInOutError& error);

}  // namespace kw::cli
