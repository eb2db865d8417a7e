// settings_file.h: remembering the window's three inputs in "zj.ini".
//
// The file holds three lines: the folder, the keyword and the file-name
// mask, UTF-8, each followed by CR LF. It is named relative to the current
// folder, so each folder the program is started from has its own.
//
// Both sequences pass through the results log, as the window does, and so
// leave their traces there:
//
// LoadSettings (when the window is created) loads the file into the log,
// then reads lines 0, 1 and 2 into the folder, keyword and mask boxes, each
// just before it is set, and finally gives the log the welcome line.
// Errors end the sequence where they occur: EFOpenError when the file
// cannot be opened (nothing has changed), EStringListError "List index
// exceeds bounds (i)" when line i is missing (the boxes before it are set,
// the log holds the file's lines, no welcome line).
//
// SaveSettings (when the window is closed) clears the log, appends the
// three box texts, and saves the log to the file. On EFCreateError or
// EWriteError the log keeps those three lines and an existing file is left
// whole.
//
//   kw::LoadSettings(fs, log, folder_box, keyword_box, mask_box, kw::kWelcomeLine);
//   ...
//   kw::SaveSettings(fs, log, folder_box, keyword_box, mask_box);
//
// Loading and saving the log on its own is in log_file.h.
#pragma once

#include <string_view>

#include "common/results_log.h"
#include "common/text_box.h"
#include "platform/file_system.h"
#include "settings/log_file.h"

namespace kw {

inline constexpr char kSettingsFileName[] = "zj.ini";

void LoadSettings(platform::FileSystem& fs, ResultsLog& log, TextBox& folder, TextBox& keyword,
                  TextBox& mask, std::string_view welcome_line);

void SaveSettings(platform::FileSystem& fs, ResultsLog& log, const TextBox& folder,
                  const TextBox& keyword, const TextBox& mask);

}  // namespace kw
