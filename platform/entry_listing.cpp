#include "platform/entry_listing.h"

#include <utility>

namespace kw::platform {

namespace {

// ListingsRest goes through the mask listing and then the listing of "*",
// handing their entries to one part after another. The entry that found a
// part full waits for the next part.
class ListingsRest final : public FolderReading::Rest {
 public:
  ListingsRest(const std::string& base, const std::string& mask, ListingOpener open)
      : base_(base), mask_(mask), open_(std::move(open)) {}

  // Fill adds entries to `reading` until it is full or both listings are
  // over.
  void Fill(FolderReading* reading) {
    while (stage_ != Stage::kOver) {
      if (!listing_ && !OpenStage(reading)) {
        NextStage();
        continue;
      }
      if (!waiting_) waiting_ = listing_->Next(&name_, &attributes_);
      if (!waiting_) {
        NextStage();
        continue;
      }
      const std::uint8_t pass =
          stage_ == Stage::kMask ? FolderReading::kMaskPass : FolderReading::kSubfolderPass;
      if (!reading->Add(name_, attributes_, pass)) return;
      waiting_ = false;
    }
  }

 private:
  enum class Stage { kMask, kSubfolders, kOver };

  // OpenStage opens the listing of the stage; false where there is none.
  bool OpenStage(FolderReading* reading) {
    if (stage_ == Stage::kMask && mask_.empty()) return false;  // it would match nothing
    int error = 0;
    listing_ = open_(base_ + (stage_ == Stage::kMask ? mask_ : std::string("*")), &error);
    if (!listing_ && reading->system_error == 0) reading->system_error = error;
    return listing_ != nullptr;
  }

  void NextStage() {
    listing_.reset();
    stage_ = stage_ == Stage::kMask ? Stage::kSubfolders : Stage::kOver;
  }

  const std::string base_;
  const std::string mask_;
  const ListingOpener open_;
  Stage stage_ = Stage::kMask;
  std::unique_ptr<EntryListing> listing_;
  bool waiting_ = false;  // name_ and attributes_ hold an entry not yet added
  std::string name_;
  std::uint32_t attributes_ = 0;
};

}  // namespace

void ReadByListings(const std::string& base, const std::string& mask, ListingOpener open,
                    FolderReading* reading) {
  reading->Clear();
  auto rest = std::make_unique<ListingsRest>(base, mask, std::move(open));
  rest->Fill(reading);
  if (!reading->complete) reading->SetRest(std::move(rest));
}

void ReadOnByListings(FolderReading* reading) {
  auto* rest = static_cast<ListingsRest*>(reading->GetRest());
  reading->ClearPart();
  if (rest != nullptr) rest->Fill(reading);
  if (reading->complete) reading->SetRest(nullptr);
}

}  // namespace kw::platform
