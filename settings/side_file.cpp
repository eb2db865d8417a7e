#include "settings/side_file.h"

#include "common/exceptions.h"
#include "common/results_log.h"
#include "settings/log_file.h"

namespace kw {

SideFileSkip ReadSideFile(platform::FileSystem& fs, const std::string& file_name,
                          const OurLine& take) {
  LineList lines;
  try {
    LoadLogFromFile(fs, lines, file_name);
  } catch (const Exception&) {
    // Missing or unreadable: no lines, and nothing of anyone's to lose here.
  }
  bool text = true;
  bool anything = false;  // a line that is not empty
  bool any_of_ours = false;
  // The list counts its lines once and reads on from the last line read,
  // so this loop walks the file once.
  const int count = lines.Count();
  for (int i = 0; i < count; ++i) {
    const std::string line = lines.Line(i);
    if (!line.empty()) anything = true;
    if (line.find('\0') != std::string::npos) text = false;
    if (take(line)) any_of_ours = true;
  }
  if (fs.RefusesToReplace(file_name)) return SideFileSkip::kRefusedPlace;
  if (anything && (!text || !any_of_ours)) return SideFileSkip::kNotOurs;
  return SideFileSkip::kNone;
}

SideFileSave SaveSideFile(platform::FileSystem& fs, const std::string& file_name,
                          std::string_view text, const OurLine& ours) {
  SideFileSave save;
  save.skipped = ReadSideFile(fs, file_name, ours);
  if (save.skipped != SideFileSkip::kNone) return save;
  platform::ReplaceStep step;
  save.error = fs.ReplaceFileContents(file_name, text, &step);
  return save;
}

}  // namespace kw
