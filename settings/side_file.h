// side_file.h: the small files kept beside "zj.ini" ("zj-options.ini",
// "zj-recent.ini"), read and written the same careful way.
//
// Each holds UTF-8 "key=value" lines of the program's own. A file of that
// name that another program wrote, or that somebody put there, must not be
// destroyed only because the program remembers something beside "zj.ini":
// a file reads as ours when it is missing or cannot be opened, holds no
// line (nothing to lose), or is text (no NUL byte) with at least one line
// that its reader recognises. One that does not read as ours is never
// overwritten, and neither is one that the file system refuses to replace
// for where it leads (a link, folder or file of another user; see
// FileSystem::RefusesToReplace): the save of that file is skipped, and the
// window says so in its status line. The files are never a reason for an
// error dialog.
//
//   kw::SideFileSkip skip = kw::ReadSideFile(fs, "zj-options.ini", [&](std::string_view line) {
//     return TakeLine(line);                    // true for a line of ours
//   });
//   kw::SideFileSave saved = kw::SaveSideFile(fs, "zj-options.ini", text, IsOurLine);
//   if (saved.skipped != kw::SideFileSkip::kNone) ...   // left as it was
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kw {

// SideFileSkip says whether, and why, a save of the file leaves it alone.
enum class SideFileSkip {
  kNone,          // it may be replaced
  kNotOurs,       // it does not read as ours
  kRefusedPlace,  // it leads where another user could change it
};

// OurLine is true for a line (without its line end) that the file's reader
// recognises as its own.
using OurLine = std::function<bool(std::string_view line)>;

// ReadSideFile hands each line of `file_name`, in order, to `take`, and
// tells whether a save would leave the file alone. The whole file is read
// at once and walked once, whatever its size; a missing or unreadable file
// has no lines.
SideFileSkip ReadSideFile(platform::FileSystem& fs, const std::string& file_name,
                          const OurLine& take);

// SideFileSave is what became of a save: skipped (nothing written), or
// written, with the OS error of a write that failed (0 when it succeeded).
struct SideFileSave {
  SideFileSkip skipped = SideFileSkip::kNone;
  int error = 0;
  bool Saved() const { return skipped == SideFileSkip::kNone && error == 0; }
};

// SaveSideFile replaces `file_name` with `text`, all or nothing
// (FileSystem::ReplaceFileContents), unless the file as it is now would be
// left alone (ReadSideFile with `ours`).
SideFileSave SaveSideFile(platform::FileSystem& fs, const std::string& file_name,
                          std::string_view text, const OurLine& ours);

}  // namespace kw
