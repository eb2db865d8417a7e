#include "app/window/result_line.h"

#include <cstdint>
#include <string>

#include "common/window_texts.h"

namespace kw {

bool IsResultLine(std::string_view line, platform::FileSystem& file_system) {
  for (const std::string_view own : {kStartLine, kEndLine, kStopLine, kWelcomeLine}) {
    if (line == own) return false;
  }
  if (line.empty()) return false;
  platform::FileHandle file;
  std::uint64_t size;
  if (file_system.OpenReadIn(platform::kInvalidHandle, std::string(line), 0,
                             platform::EntryKind::kUnknown, &file, &size) != 0) {
    return false;
  }
  file_system.Close(file);
  return true;
}

}  // namespace kw
