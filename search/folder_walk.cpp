/*
 * Walks a folder tree depth first, listing each folder twice: once for the entries that match the
 * mask, which go to the visitor, and once with "*" for the subfolders, which are entered by
 * recursion. The passes are separate because a subfolder whose name misses the mask must still be
 * entered. The identities of the folders on the way down are kept to recognise a link back to an
 * ancestor.
 */
#include "search/folder_walk.h"

#include <vector>

#include "search/listing.h"

namespace kw {

namespace {

// The mask pass lists every entry; the subfolder pass leaves out hidden,
// system and volume-label entries.
constexpr std::uint32_t kMaskPassAttributes = 0x1FF;
constexpr std::uint32_t kSubfolderPassAttributes = platform::kAttributeDirectory;

class Walker {
 public:
  Walker(platform::FileSystem& file_system, const MaskSource& mask, const EntryVisitor& visit)
      : file_system_(file_system), mask_(mask), visit_(visit) {}

  void Walk(const std::string& folder) {
    platform::FolderId id;
    // A folder without an identity is walked without the link check and never put on descent_, so
    // the pop at the end depends on the same flag.
    const bool identified = file_system_.GetFolderId(folder, &id);
    if (identified) {
      for (const platform::FolderId& ancestor : descent_) {
        if (ancestor == id) return;  // a link back up: this subtree is being walked already
      }
      descent_.push_back(id);
    }

    const std::string base = FolderBase(file_system_, folder);
    VisitMatchingEntries(base);
    WalkSubfolders(base);

    if (identified) descent_.pop_back();
  }

 private:
  void VisitMatchingEntries(const std::string& base) {
    Listing listing(file_system_);
    std::string path;
    for (int r = listing.Open(base + mask_.CurrentMask(), kMaskPassAttributes); r == 0;
         r = listing.Next()) {
      path.assign(base).append(listing.Current().name);
      visit_(path);
    }
  }

  void WalkSubfolders(const std::string& base) {
    Listing listing(file_system_);
    for (int r = listing.Open(base + "*", kSubfolderPassAttributes); r == 0; r = listing.Next()) {
      const platform::FindData& entry = listing.Current();
      if (entry.name == "." || entry.name == "..") continue;
      if ((entry.attributes & platform::kAttributeDirectory) == 0) continue;
      // This folder's listing stays open while the subtree is walked, so a deep tree holds one
      // open listing for each level above.
      Walk(base + entry.name);
    }
  }

  platform::FileSystem& file_system_;
  const MaskSource& mask_;
  const EntryVisitor& visit_;
  std::vector<platform::FolderId> descent_;  // folders on the current path down
};

}  // namespace

std::string FolderBase(const platform::FileSystem& file_system, const std::string& folder) {
  if (!folder.empty() && file_system.IsPathDelimiter(folder.back())) return folder;
  return folder + file_system.PathDelimiter();
}

void WalkFolder(platform::FileSystem& file_system, const MaskSource& mask,
                const std::string& folder, const EntryVisitor& visit_entry) {
  Walker(file_system, mask, visit_entry).Walk(folder);
}

}  // namespace kw
