// result_line.h: which lines of the results log name a found file.
//
// The log's context menu ("打开文件", "打开所在文件夹", "复制路径") and a
// double click act on the line under the mouse only when it is a result:
// not one of the program's own lines (start, end, stop, welcome) and the
// path of a file that exists and can be opened for reading now. Text the
// user typed into the log counts only if it names such a file.
//
//   if (kw::IsResultLine(line, kw::platform::NativeFileSystem())) OpenIt(line);
//
// With matching lines shown, a found file's path is followed by its
// matching lines ("    123: text") and maybe "    …还有 N 行"
// (matching_lines_log.h). LogLineTargetAt tells what such a line is about:
// the path line above it, if that is a result.
//
// A line that shows a path with its line breaks marked (log_feed.h) names
// the real file: `shown` tells what the log's lines stand for.
//
//   kw::LogLineTarget target = kw::LogLineTargetAt(log, form.Shown(), 5, fs);
//   if (target.kind == kw::LogLineTarget::kMatchingLine) Open(target.path);
#pragma once

#include <string>
#include <string_view>

#include "app/window/log_feed.h"
#include "common/results_log.h"
#include "platform/file_system.h"

namespace kw {

bool IsResultLine(std::string_view line, platform::FileSystem& file_system);

struct LogLineTarget {
  enum Kind {
    kNone,          // no found file
    kPath,          // the path line of a found file
    kMatchingLine,  // one of its matching lines (`text` holds the line's text)
    kMoreLines,     // its "…还有 N 行" line
  };
  Kind kind = kNone;
  std::string path;
  std::string text;
};

// LogLineTargetAt is what line `index` of `log` names (kNone past its end).
LogLineTarget LogLineTargetAt(const ResultsLog& log, const ShownLines& shown, int index,
                              platform::FileSystem& file_system);

}  // namespace kw
