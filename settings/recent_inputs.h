// recent_inputs.h: the folders, keywords and masks of recent searches,
// remembered next to "zj.ini".
//
// RecentInputs keeps, for each of the three boxes, the last kMostRecent
// distinct values that a search was started with, newest first. "zj.ini"
// keeps exactly its three lines; the lists live in "zj-recent.ini" in the
// same folder: UTF-8 lines "folder=...", "keyword=..." and "mask=...", each
// ended by CR LF, every list newest first. Lines of another form, unknown
// kinds and entries beyond kMostRecent are ignored, and a missing or
// unreadable file gives empty lists: the lists are never a reason for an
// error dialog. Values are kept byte for byte (a name that is not UTF-8
// included); an empty value, or one holding a line end, is not kept.
//
//   kw::RecentInputs recent = kw::LoadRecentInputs(fs);
//   recent.Use(kw::InputKind::kMask, "*.cpp;*.h");
//   recent.Of(kw::InputKind::kMask).front();   // "*.cpp;*.h"
//   kw::SaveRecentInputs(fs, recent).Saved();   // or skipped, or the OS error
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "settings/side_file.h"

namespace kw {

inline constexpr char kRecentInputsFileName[] = "zj-recent.ini";

// InputKind names the box a value was typed into.
enum class InputKind { kFolder, kKeyword, kMask };

class RecentInputs {
 public:
  static constexpr std::size_t kMostRecent = 20;

  // Of is the list of one box, newest first.
  const std::vector<std::string>& Of(InputKind kind) const { return lists_[Index(kind)]; }

  // Use puts `value` first in its list (taking it from further down if it
  // is there already) and lets the oldest go beyond kMostRecent.
  void Use(InputKind kind, std::string_view value);
  // UseAll is Use for the three inputs of a search.
  void UseAll(std::string_view folder, std::string_view keyword, std::string_view mask);
  // Remove takes `value` out of its list; false if it was not there.
  bool Remove(InputKind kind, std::string_view value);

  friend bool operator==(const RecentInputs&, const RecentInputs&) = default;

 private:
  static std::size_t Index(InputKind kind) { return static_cast<std::size_t>(kind); }
  std::array<std::vector<std::string>, 3> lists_;
};

// LoadRecentInputs reads `file_name`; see above for what it forgives.
// *next_save, if given, tells whether a save would leave the file alone.
RecentInputs LoadRecentInputs(platform::FileSystem& fs,
                              const std::string& file_name = kRecentInputsFileName,
                              SideFileSkip* next_save = nullptr);

// SaveRecentInputs replaces `file_name` with `recent`, all or nothing,
// unless it is to be left alone (SaveSideFile).
SideFileSave SaveRecentInputs(platform::FileSystem& fs, const RecentInputs& recent,
                              const std::string& file_name = kRecentInputsFileName);

}  // namespace kw
