// folder_walk.h: the walk over a folder tree, in the order the search
// reports its results.
//
// WalkFolder hands every entry of `folder` whose name matches the mask to
// `visit_entry` as base + name, where the base is the folder with one
// trailing delimiter ensured; then it walks each subfolder that is neither
// hidden nor system, in listing order. So the order is pre-order, depth
// first: a folder's own matching entries, then each subfolder's subtree.
// The mask is read from `mask` at the start of every folder.
//
// Every refusal of the system to list a folder is silent: that folder gives
// nothing. A folder that is already being walked higher up (a link back to
// an ancestor) is not entered again. An exception from `visit_entry` ends
// the whole walk; every listing is closed on its way out.
#pragma once

#include <functional>
#include <string>

#include "platform/file_system.h"
#include "search/mask_source.h"

namespace kw {

using EntryVisitor = std::function<void(const std::string& path)>;

void WalkFolder(platform::FileSystem& file_system, const MaskSource& mask,
                const std::string& folder, const EntryVisitor& visit_entry);

// FolderBase is `folder` with one trailing delimiter ensured; the empty
// folder gives the delimiter alone.
std::string FolderBase(const platform::FileSystem& file_system, const std::string& folder);

}  // namespace kw
