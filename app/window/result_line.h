// result_line.h: which lines of the results log name a found file.
//
// The log's context menu ("打开文件", "打开所在文件夹", "复制路径") and a
// double click act on the line under the mouse only when it is a result:
// not one of the program's own lines (start, end, stop, welcome) and the
// path of a file that exists and can be opened for reading now. Text the
// user typed into the log counts only if it names such a file.
//
//   if (kw::IsResultLine(line, kw::platform::NativeFileSystem())) OpenIt(line);
#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace kw {

bool IsResultLine(std::string_view line, platform::FileSystem& file_system);

}  // namespace kw
