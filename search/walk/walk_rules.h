// walk_rules.h: the rules of the walk, shared by every way the search
// walks a tree (the walk of one thread in folder_walk.cpp, the walk ahead
// of the tree search in walk_scheduler.cpp), so that they are written once.
//
//   IsFolderEntry      a mask pass's entry that is a folder: handed on like
//                      any entry, but no file the search counts as checked
//   IsSubfolderToWalk  an entry of the subfolder pass that the walk may
//                      enter: a folder, neither hidden, system nor volume
//                      label, and neither "." nor ".." (SubfolderFilter,
//                      subfolder_filter.h, adds the folders left out)
//   RaiseIfOutOfHandles  a folder that could not be read for want of
//                      handles ends the search (EInOutError "Too many open
//                      files", naming the folder); every other refusal to
//                      list a folder is passed over in silence
//
//   if (!IsFolderEntry(entry)) progress.AddChecked(1);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace kw {

// The subfolder pass leaves out hidden, system and volume-label entries.
inline constexpr std::uint32_t kSubfolderPassExcluded =
    platform::kAttributeHidden | platform::kAttributeSystem | platform::kAttributeVolumeLabel;

inline bool IsFolderEntry(const platform::FolderReading::Entry& entry) {
  return (entry.attributes & platform::kAttributeDirectory) != 0;
}

inline bool IsSubfolderToWalk(const platform::FolderReading::Entry& entry, std::string_view name) {
  return (entry.passes & platform::FolderReading::kSubfolderPass) != 0 &&
         (entry.attributes & kSubfolderPassExcluded) == 0 && IsFolderEntry(entry) &&
         name != "." && name != "..";
}

// RaiseIfOutOfHandles throws for a reading of `base` refused for want of
// handles: its entries would be missed in silence otherwise.
void RaiseIfOutOfHandles(const std::string& base, int system_error);

}  // namespace kw
