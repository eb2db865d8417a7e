// listing.h: one open enumeration of a wildcard pattern, with the attribute
// filter the walk relies on.
//
// A listing is opened with a requested attribute set R; entries whose
// attribute word shares a bit with the exclusion mask (NOT R) AND 0x1E
// (hidden, system, volume label, directory) are skipped. Open and Next
// return 0 when they reached an entry (then Current() is valid) and the
// system's error number otherwise; the end of the listing is such a failure.
// The handle is closed by Close or by the destructor, on every way out.
//
//   Listing listing(fs);
//   for (int r = listing.Open(base + "*", 0x10); r == 0; r = listing.Next()) {
//     Use(listing.Current());
//   }
#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace kw {

class Listing {
 public:
  explicit Listing(platform::FileSystem& file_system) : file_system_(file_system) {}
  ~Listing() { Close(); }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  int Open(const std::string& pattern, std::uint32_t requested_attributes);
  int Next();
  // Close does nothing when no handle is open, so it may be called twice.
  void Close();

  const platform::FindData& Current() const { return current_; }

 private:
  int SkipExcluded();

  platform::FileSystem& file_system_;
  platform::FindHandle handle_ = platform::kInvalidHandle;
  platform::FindData current_;
  std::uint32_t exclusion_mask_ = 0;
};

}  // namespace kw
