#include "app/window/result_line.h"

#include <cstdint>
#include <string>

#include "common/window_texts.h"
#include "search/lines/matching_lines_log.h"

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

LogLineTarget LogLineTargetAt(const ResultsLog& log, const ShownLines& shown, int index,
                              platform::FileSystem& file_system) {
  LogLineTarget target;
  if (index < 0 || index >= log.Count()) return target;
  const std::string line = shown.RealLine(log, index);
  if (IsResultLine(line, file_system)) {
    target.kind = LogLineTarget::kPath;
    target.path = line;
    return target;
  }
  ParsedLogLine parsed;
  if (!ParseMatchingLogLine(line, &parsed)) return target;
  // Up past the file's other matching lines to its path.
  ParsedLogLine above;
  for (int i = index - 1; i >= 0; --i) {
    const std::string candidate = shown.RealLine(log, i);
    if (IsResultLine(candidate, file_system)) {
      target.kind = parsed.kind == ParsedLogLine::kMoreLines ? LogLineTarget::kMoreLines
                                                             : LogLineTarget::kMatchingLine;
      target.path = candidate;
      target.text = parsed.text;
      return target;
    }
    if (!ParseMatchingLogLine(candidate, &above)) break;
  }
  return target;
}

}  // namespace kw
