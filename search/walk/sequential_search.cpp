#include "search/walk/sequential_search.h"

#include <memory>

#include "platform/owned_handles.h"
#include "search/content/file_scan.h"
#include "search/walk/folder_walk.h"
#include "search/walk/walk_rules.h"

namespace kw {

void SearchAlone(platform::FileSystem& file_system, const MaskSource& masks,
                 const std::string& folder, const std::vector<platform::FolderId>& ancestors,
                 std::string_view excluded_folders, platform::ByteScanner& scanner,
                 const std::atomic<bool>* stop, Reporter& reporter, std::size_t skip) {
  std::string last_base;
  WalkFolderEntries(
      file_system, masks, folder,
      [&](const WalkEntry& entry) {
        reporter.KeepAliveIfDue();
        reporter.CheckStop();
        if (skip > 0) {
          --skip;
          return;
        }
        const platform::ScanJob scan = ScanEntry(file_system, entry, scanner, stop);
        if (scan.outcome == platform::ScanJob::kAbandoned) throw StopRequested();
        const std::string_view base(entry.path.data(), entry.name_offset);
        if (base != last_base) {
          last_base.assign(base);
          reporter.SetFolder(base);
        }
        reporter.Report(entry.path, scan, !entry.is_folder);
      },
      1, ancestors, excluded_folders);
}

void SearchMaskPassAgain(platform::FileSystem& file_system, const std::string& base,
                         const std::string& mask, platform::ByteScanner& scanner,
                         const std::atomic<bool>* stop, Reporter& reporter) {
  platform::FolderReading reading;
  file_system.ReadFolder(base, mask, &reading);
  platform::TakeFolder(file_system, reading).Reset();
  const std::shared_ptr<const OpenFolder> no_folder;
  std::string path;
  for (;;) {
    RaiseIfOutOfHandles(base, reading.system_error);
    // Parts give the subfolder pass only after the whole mask pass: the
    // first entry of that pass ends what there is to scan.
    bool mask_pass_over = false;
    for (std::size_t i = 0; i < reading.Size(); ++i) {
      const platform::FolderReading::Entry& entry = reading.At(i);
      if ((entry.passes & platform::FolderReading::kMaskPass) == 0) {
        mask_pass_over = true;
        continue;
      }
      reporter.CheckStop();
      path.assign(base).append(reading.Name(entry));
      const platform::ScanJob scan =
          ScanEntry(file_system,
                    WalkEntry{path, base.size(), entry.kind, no_folder, IsFolderEntry(entry)},
                    scanner, stop);
      if (scan.outcome == platform::ScanJob::kAbandoned) throw StopRequested();
      reporter.Report(path, scan, !IsFolderEntry(entry));
    }
    if (reading.complete || mask_pass_over) return;
    file_system.ReadFolderOn(&reading);
  }
}

}  // namespace kw
