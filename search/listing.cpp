#include "search/listing.h"

namespace kw {

namespace {
constexpr std::uint32_t kFilterableAttributes = 0x1E;
}

int Listing::Open(const std::string& pattern, std::uint32_t requested_attributes) {
  Close();
  exclusion_mask_ = ~requested_attributes & kFilterableAttributes;
  platform::FindHandle handle;
  if (const int error = file_system_.FindFirst(pattern, &handle, &current_); error != 0) {
    return error;
  }
  handle_ = handle;
  if (const int error = SkipExcluded(); error != 0) {
    Close();
    return error;
  }
  return 0;
}

int Listing::Next() {
  if (handle_ == platform::kInvalidHandle) return -1;
  if (const int error = file_system_.FindNext(handle_, &current_); error != 0) return error;
  return SkipExcluded();
}

void Listing::Close() {
  if (handle_ == platform::kInvalidHandle) return;
  file_system_.FindClose(handle_);
  handle_ = platform::kInvalidHandle;
}

int Listing::SkipExcluded() {
  while ((current_.attributes & exclusion_mask_) != 0) {
    if (const int error = file_system_.FindNext(handle_, &current_); error != 0) return error;
  }
  return 0;
}

}  // namespace kw
