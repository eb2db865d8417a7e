// search_choices.h: the window's options beyond its three inputs,
// remembered next to "zj.ini".
//
// "zj.ini" keeps exactly its three lines (folder, keyword, mask), so that a
// file written now still loads in an older version and one written by an
// older version loads now. Everything the window offers beyond them is
// kept in "zj-options.ini" in the same folder: UTF-8 lines "key=value",
// each ended by CR LF. Lines that are not of that form, unknown keys and
// values that make no sense are ignored; a missing or unreadable file gives
// the defaults. A file without a line of a key of ours is somebody else's,
// and is left alone as side_file.h says. The choices are never a reason
// for an error dialog.
//
//   kw::SearchChoices choices = kw::LoadSearchChoices(fs);
//   choices.documents = true;
//   kw::SaveSearchChoices(fs, choices).Saved();   // or skipped, or the OS error
#pragma once

#include <string>

#include "platform/file_system.h"
#include "settings/side_file.h"

namespace kw {

inline constexpr char kSearchChoicesFileName[] = "zj-options.ini";

// SearchChoices holds the options, each at its default (the plain search
// that the three inputs alone describe) unless the file says otherwise.
struct SearchChoices {
  // encoding is a TextEncodingName ("utf-8", "auto", "gb18030", ...).
  std::string encoding = "utf-8";
  // documents: Office and OpenDocument files are searched in their text.
  bool documents = false;
  // archives: the files inside archives are searched ("搜索压缩包").
  bool archives = false;
  // matching_lines: each found file is followed by its matching lines.
  bool matching_lines = false;
  // exclude: a ";" list of folder-name patterns not entered.
  std::string exclude;
  // Patterns and several words. regex: the keyword is a regular
  // expression; several_words: the keyword is a query of words.
  bool regex = false;
  bool several_words = false;
  // preview: a pane under the log shows the selected result's text.
  bool preview = false;

  // How the keyword's characters are compared (search/query/query.h):
  // ignore_case ("不区分大小写"), fold_width ("不区分全半角"), fold_chinese
  // ("不区分简繁"), whole_words ("全字匹配").
  bool ignore_case = false;
  bool fold_width = false;
  bool fold_chinese = false;
  bool whole_words = false;

  friend bool operator==(const SearchChoices&, const SearchChoices&) = default;
};

// LoadSearchChoices reads `file_name`; see above for what it forgives.
// *next_save, if given, tells whether a save would leave the file alone.
SearchChoices LoadSearchChoices(platform::FileSystem& fs,
                                const std::string& file_name = kSearchChoicesFileName,
                                SideFileSkip* next_save = nullptr);

// SaveSearchChoices replaces `file_name` with `choices`, all or nothing,
// unless it is to be left alone (SaveSideFile).
SideFileSave SaveSearchChoices(platform::FileSystem& fs, const SearchChoices& choices,
                               const std::string& file_name = kSearchChoicesFileName);

}  // namespace kw
