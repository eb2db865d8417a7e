/*
 * Joins a file error's parts into one string; the caller adds the line end.
 */
#include "cli/error_line.h"

namespace kw::cli {

// With an empty path, even a non-empty reason is dropped.
std::string FileErrorLine(std::string_view program, const EInOutError& error) {
  if (error.Path().empty()) return error.Message();
  std::string line = std::string(program) + ": " + error.Path() + ": " + error.Message();
  if (!error.Reason().empty()) line += " (" + error.Reason() + ")";
  return line;
}

}  // namespace kw::cli
