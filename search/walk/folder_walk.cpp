#include "search/walk/folder_walk.h"

#include <vector>

#include "search/walk/io_error.h"
#include "search/walk/subfolder_filter.h"
#include "search/walk/walk_rules.h"

namespace kw {

namespace {

class Walker {
 public:
  Walker(platform::FileSystem& file_system, const MaskSource& mask, const WalkEntryVisitor& visit,
         int max_open_folders, const std::vector<platform::FolderId>& ancestors,
         std::string_view excluded_folders)
      : file_system_(file_system),
        mask_(mask),
        visit_(visit),
        max_open_folders_(max_open_folders),
        subfolders_(excluded_folders),
        descent_(ancestors) {}

  void Walk(const std::string& folder, std::size_t depth) {
    // The folder is identified through its base, so that the empty folder
    // text is the root folder "/" here too: a link back to the root is then
    // known as one.
    const std::string base = FolderBase(file_system_, folder);
    platform::FolderId id;
    const bool identified = file_system_.GetFolderId(base, &id);
    if (identified) {
      for (const platform::FolderId& ancestor : descent_) {
        if (ancestor == id) return;  // a link back up: this subtree is being walked already
      }
      descent_.push_back(id);
    }

    // A reading in parts gives the whole mask pass before the subfolder
    // pass, so taking each part's own entries of either pass keeps the
    // order of a whole reading.
    platform::FolderReading& reading = ReadingAt(depth);
    file_system_.ReadFolder(base, mask_.CurrentMask(), &reading);
    for (;;) {
      RaiseIfOutOfHandles(base, reading.system_error);
      VisitMatchingEntries(base, reading);
      WalkSubfolders(base, reading, depth);
      if (reading.complete) break;
      file_system_.ReadFolderOn(&reading);
    }

    if (identified) descent_.pop_back();
  }

 private:
  // One reading per level, reused by every folder at that level.
  platform::FolderReading& ReadingAt(std::size_t depth) {
    while (readings_.size() <= depth)
      readings_.push_back(std::make_unique<platform::FolderReading>());
    return *readings_[depth];
  }

  std::shared_ptr<const OpenFolder> KeepOpen(platform::FolderReading& reading) {
    platform::OwnedFolder folder = platform::TakeFolder(file_system_, reading);
    if (!folder.IsOpen() || open_folders_->load() >= max_open_folders_) return nullptr;
    return std::make_shared<const OpenFolder>(std::move(folder), open_folders_);
  }

  void VisitMatchingEntries(const std::string& base, platform::FolderReading& reading) {
    const std::shared_ptr<const OpenFolder> folder = KeepOpen(reading);
    for (std::size_t i = 0; i < reading.Size(); ++i) {
      const platform::FolderReading::Entry& entry = reading.At(i);
      if ((entry.passes & platform::FolderReading::kMaskPass) == 0) continue;
      path_.assign(base).append(reading.Name(entry));
      visit_(WalkEntry{path_, base.size(), entry.kind, folder, IsFolderEntry(entry)});
    }
  }

  void WalkSubfolders(const std::string& base, const platform::FolderReading& reading,
                      std::size_t depth) {
    for (std::size_t i = 0; i < reading.Size(); ++i) {
      const platform::FolderReading::Entry& entry = reading.At(i);
      const std::string_view name = reading.Name(entry);
      if (subfolders_.Enters(entry, name)) Walk(base + std::string(name), depth + 1);
    }
  }

  platform::FileSystem& file_system_;
  const MaskSource& mask_;
  const WalkEntryVisitor& visit_;
  const int max_open_folders_;
  const SubfolderFilter subfolders_;
  // Copies of the walk's open folders may outlive the walk, so the count
  // of them is shared.
  std::shared_ptr<std::atomic<int>> open_folders_ = std::make_shared<std::atomic<int>>(0);
  std::vector<platform::FolderId> descent_;  // folders on the current path down
  std::vector<std::unique_ptr<platform::FolderReading>> readings_;
  std::string path_;  // the path handed to the visitor, reused
};

}  // namespace

void RaiseIfOutOfHandles(const std::string& base, int system_error) {
  if (platform::IsOutOfHandles(system_error)) RaiseFileError(base, system_error);
}

OpenFolder::OpenFolder(platform::OwnedFolder folder, std::shared_ptr<std::atomic<int>> open_count)
    : folder_(std::move(folder)), open_count_(std::move(open_count)) {
  ++*open_count_;
}

OpenFolder::~OpenFolder() {
  folder_.Reset();
  --*open_count_;
}

std::string FolderBase(const platform::FileSystem& file_system, const std::string& folder) {
  if (!folder.empty() && file_system.IsPathDelimiter(folder.back())) return folder;
  std::string base;
  base.reserve(folder.size() + 1);  // one allocation: a base is made for every folder
  base.append(folder).push_back(file_system.PathDelimiter());
  return base;
}

void WalkFolderEntries(platform::FileSystem& file_system, const MaskSource& mask,
                       const std::string& folder, const WalkEntryVisitor& visit_entry,
                       int max_open_folders, const std::vector<platform::FolderId>& ancestors,
                       std::string_view excluded_folders) {
  Walker(file_system, mask, visit_entry, max_open_folders, ancestors, excluded_folders)
      .Walk(folder, 0);
}

void WalkFolder(platform::FileSystem& file_system, const MaskSource& mask,
                const std::string& folder, const EntryVisitor& visit_entry,
                std::string_view excluded_folders) {
  WalkFolderEntries(
      file_system, mask, folder, [&](const WalkEntry& entry) { visit_entry(entry.path); }, 64, {},
      excluded_folders);
}

int OpenEntry(platform::FileSystem& file_system, const WalkEntry& entry, platform::FileHandle* file,
              std::uint64_t* size) {
  const platform::FolderHandle folder =
      entry.folder ? entry.folder->Handle() : platform::kInvalidHandle;
  return file_system.OpenReadIn(folder, entry.path, entry.name_offset, entry.kind, file, size);
}

}  // namespace kw
