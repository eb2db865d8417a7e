// log_file.h: loading the results log from a text file and saving it to one.
//
// LoadLogFromFile reads the whole file, tells its encoding by the byte-order
// mark (see text_encoding.h), splits it into lines (see common/text_lines.h)
// and puts those lines in place of everything the log held. A read that
// fails after the file was opened counts as the end of the file. Raises
// EFOpenError "Unable to open file "<name>": <system text>" when the file
// cannot be opened; the log is then left as it was.
//
// SaveLogToFile writes every line of the log as UTF-8 followed by CR LF, the
// last one too, with no byte-order mark and nothing else. The file is
// replaced all at once, so a failed save leaves an existing file whole.
// Raises EFCreateError "Unable to create file "<name>": <system text>" when
// the file cannot be created or replaced, and EWriteError "Stream write
// error" when its bytes cannot all be written.
//
// The name is handed to the system unchanged; a relative name resolves
// against the current folder. The system text is that of the OS error.
//
//   kw::LineList log;
//   log.Append("C:\\src");
//   kw::platform::FileSystem& fs = kw::platform::NativeFileSystem();
//   kw::SaveLogToFile(fs, log, "zj.ini");    // 8 bytes: C:\src CR LF
//   kw::LoadLogFromFile(fs, log, "zj.ini");  // log.Line(0) == "C:\\src"
#pragma once

#include <string>
#include <string_view>

#include "common/results_log.h"
#include "platform/file_system.h"

namespace kw {

void LoadLogFromFile(platform::FileSystem& fs, ResultsLog& log, const std::string& file_name);

void SaveLogToFile(platform::FileSystem& fs, const ResultsLog& log, const std::string& file_name);

// SaveBytesToFile makes the file hold exactly `bytes`, replaced all at
// once, and raises as SaveLogToFile does.
void SaveBytesToFile(platform::FileSystem& fs, std::string_view bytes,
                     const std::string& file_name);

}  // namespace kw
