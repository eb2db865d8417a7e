#include "settings/settings_file.h"

namespace kw {

void LoadSettings(platform::FileSystem& fs, ResultsLog& log, TextBox& folder, TextBox& keyword,
                  TextBox& mask, std::string_view welcome_line) {
  LoadLogFromFile(fs, log, kSettingsFileName);
  // One box at a time: a missing line stops here with the earlier boxes set.
  folder.SetText(log.Line(0));
  keyword.SetText(log.Line(1));
  mask.SetText(log.Line(2));
  log.SetText(welcome_line);
}

void SaveSettings(platform::FileSystem& fs, ResultsLog& log, const TextBox& folder,
                  const TextBox& keyword, const TextBox& mask) {
  log.SetText("");
  log.Append(folder.Text());
  log.Append(keyword.Text());
  log.Append(mask.Text());
  SaveLogToFile(fs, log, kSettingsFileName);
}

}  // namespace kw
