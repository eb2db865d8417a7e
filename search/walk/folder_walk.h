// folder_walk.h: the walk over a folder tree, in the order the search
// reports its results.
//
// WalkFolder hands every entry of `folder` whose name matches the mask to
// `visit_entry` as base + name, where the base is the folder with one
// trailing delimiter ensured; then it walks each subfolder that is neither
// hidden nor system, in listing order, but those whose names match a
// pattern of `excluded_folders` (see subfolder_filter.h). So the order is
// pre-order, depth first: a folder's own matching entries, then each
// subfolder's subtree. The mask is read from `mask` at the start of every
// folder; a mask holding ";" is a list of patterns (platform/
// mask_patterns.h).
//
// Each folder is read once for both passes (FileSystem::ReadFolder): the
// mask pass takes the entries that match the mask, every one of them; the
// subfolder pass those of all entries that carry the directory bit and
// neither hidden, system nor volume-label, other than "." and "..". A
// folder with more entries than a reading holds is read in parts
// (FileSystem::ReadFolderOn), so memory does not grow with the size of a
// folder.
//
// Every refusal of the system to list a folder is silent: that folder gives
// nothing. The one exception is a refusal for want of handles
// (platform::IsOutOfHandles), which raises EInOutError: the folder may
// well hold entries. A folder that is already being walked higher up (a
// link back to an ancestor, the start folder included, also when it is
// the root given as the empty text) is not entered again. An exception from
// the visitor ends the whole walk; every reading and open folder is closed
// on its way out.
//
//   WalkFolder(fs, mask, "/src", [](const std::string& path) { Use(path); });
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/owned_handles.h"
#include "search/walk/mask_source.h"

namespace kw {

// OpenFolder keeps a folder of the walk open, so that its files can be
// opened relative to it (FileSystem::OpenReadIn); the last owner closes it.
class OpenFolder {
 public:
  // `open_count` counts the walk's open folders; it outlives the walk.
  OpenFolder(platform::OwnedFolder folder, std::shared_ptr<std::atomic<int>> open_count);
  ~OpenFolder();
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  platform::FolderHandle Handle() const { return folder_.Get(); }

 private:
  platform::OwnedFolder folder_;
  std::shared_ptr<std::atomic<int>> open_count_;
};

// WalkEntry is one entry of a mask pass, with what opening it fast takes.
// `folder` is null where the folder is not kept open; OpenEntry copes.
struct WalkEntry {
  const std::string& path;
  std::size_t name_offset;  // where the entry's name starts in `path`
  platform::EntryKind kind;
  const std::shared_ptr<const OpenFolder>& folder;
  // is_folder is true for a folder the mask matched ("." and ".." too): it
  // is handed on like any entry, but is no file the search checks
  // (IsFolderEntry, walk_rules.h).
  bool is_folder = false;
};

using EntryVisitor = std::function<void(const std::string& path)>;
using WalkEntryVisitor = std::function<void(const WalkEntry& entry)>;

void WalkFolder(platform::FileSystem& file_system, const MaskSource& mask,
                const std::string& folder, const EntryVisitor& visit_entry,
                std::string_view excluded_folders = {});

// WalkFolderEntries is WalkFolder for the search: each entry comes with its
// open folder. At most `max_open_folders` folders are kept open at once by
// the visitor's copies of `folder`; past that, entries come without one.
// `ancestors` are folders already being walked above `folder`: a link back
// to one of them is not entered either.
void WalkFolderEntries(platform::FileSystem& file_system, const MaskSource& mask,
                       const std::string& folder, const WalkEntryVisitor& visit_entry,
                       int max_open_folders = 64,
                       const std::vector<platform::FolderId>& ancestors = {},
                       std::string_view excluded_folders = {});

// OpenEntry opens a WalkEntry for reading, like FileSystem::OpenReadIn.
int OpenEntry(platform::FileSystem& file_system, const WalkEntry& entry, platform::FileHandle* file,
              std::uint64_t* size);

// FolderBase is `folder` with one trailing delimiter ensured; the empty
// folder gives the delimiter alone.
std::string FolderBase(const platform::FileSystem& file_system, const std::string& folder);

}  // namespace kw
