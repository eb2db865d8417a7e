// entry_listing.h: FolderReadings for a system that lists a folder entry by
// entry, one listing per wildcard pattern (Windows, and the file systems
// that tests and fuzz targets hold in memory).
//
// Such an implementation provides only its listing, an EntryListing opened
// by a ListingOpener, and reads through ReadByListings and
// ReadOnByListings: the mask pass is the listing of base + mask, the
// subfolder pass the listing of base + "*". A mask that is a list of
// patterns (mask_patterns.h) is listed once per pattern; its mask pass
// gives the entries of those listings in the order of the listing of "*",
// each once (a pattern holding a delimiter matches nothing there). A folder whose two listings fit
// in one reading is read whole, with the listings closed on return; a
// larger one in parts (see FolderReading), its open listing kept in the
// reading's Rest.
//
//   void ReadFolder(const std::string& base, const std::string& mask,
//                   FolderReading* reading) override {
//     ReadByListings(base, mask, [this](const std::string& pattern, int* error) {
//       return OpenMyListing(pattern, error);
//     }, reading);
//   }
//   void ReadFolderOn(FolderReading* reading) override { ReadOnByListings(reading); }
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace kw::platform {

// EntryListing is one open listing; it closes itself when it goes.
class EntryListing {
 public:
  virtual ~EntryListing() = default;
  // Next stores the next entry's UTF-8 name (without folder) and attribute
  // word; false at the end of the listing, or at an error, which ends it
  // as well.
  virtual bool Next(std::string* name, std::uint32_t* attributes) = 0;
};

// ListingOpener opens the listing of `pattern` (a folder with its trailing
// delimiter, then a wildcard mask). A listing that matches nothing is an
// empty listing; a folder that cannot be listed gives null and its OS
// error in *system_error. It is kept in the Rest of a reading in parts, so
// what it refers to must outlive the reading.
using ListingOpener =
    std::function<std::unique_ptr<EntryListing>(const std::string& pattern, int* system_error)>;

// ReadByListings fills `reading` for `base` and `mask` (FileSystem::
// ReadFolder) through the listings `open` opens. An empty mask is not
// listed: it matches nothing. system_error is the first error of an open.
void ReadByListings(const std::string& base, const std::string& mask, ListingOpener open,
                    FolderReading* reading);

// ReadOnByListings is FileSystem::ReadFolderOn for a reading that
// ReadByListings began.
void ReadOnByListings(FolderReading* reading);

}  // namespace kw::platform
