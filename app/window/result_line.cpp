#include "app/window/result_line.h"

#include <string>

#include "common/window_texts.h"

namespace kw {

bool IsResultLine(std::string_view line, platform::FileSystem& file_system) {
  for (const std::string_view own : {kStartLine, kEndLine, kStopLine, kWelcomeLine}) {
    if (line == own) return false;
  }
  if (line.empty()) return false;
  platform::FileHandle file;
  if (file_system.OpenRead(std::string(line), &file) != 0) return false;
  file_system.Close(file);
  return true;
}

}  // namespace kw
