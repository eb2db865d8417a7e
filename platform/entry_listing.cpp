#include "platform/entry_listing.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/mask_patterns.h"

namespace kw::platform {

namespace {

// ListingsRest goes through the mask listing and then the listing of "*",
// handing their entries to one part after another. The entry that found a
// part full waits for the next part.
//
// A mask that is a list of patterns (mask_patterns.h) is listed once per
// pattern, and the mask pass goes through the listing of "*" for the
// system's order: an entry is taken when it is the next one of some
// pattern's listing, since each of those lists its entries in that same
// order. So every entry comes once, however many patterns match it, and
// nothing beyond one entry per listing is held.
class ListingsRest final : public FolderReading::Rest {
 public:
  ListingsRest(const std::string& base, const std::string& mask, ListingOpener open)
      : base_(base), mask_(mask), mask_is_list_(IsMaskList(mask)), open_(std::move(open)) {}

  // Fill adds entries to `reading` until it is full or both listings are
  // over.
  void Fill(FolderReading* reading) {
    while (stage_ != Stage::kOver) {
      if (!waiting_) {
        if (!listing_ && !OpenStage(reading)) {
          NextStage();
          continue;
        }
        waiting_ = NextOfStage();
        if (!waiting_) {
          NextStage();
          continue;
        }
      }
      const std::uint8_t pass =
          stage_ == Stage::kMask ? FolderReading::kMaskPass : FolderReading::kSubfolderPass;
      if (!reading->Add(name_, attributes_, pass)) return;
      waiting_ = false;
    }
  }

 private:
  enum class Stage { kMask, kSubfolders, kOver };

  // PatternListing is the listing of one pattern of a list, at its next
  // entry (`next` holds its name while `more`).
  struct PatternListing {
    std::unique_ptr<EntryListing> listing;
    std::string next;
    bool more = false;
    void Advance() {
      std::uint32_t attributes;
      more = listing->Next(&next, &attributes);
    }
  };

  // OpenStage opens the listing of the stage; false where there is none.
  bool OpenStage(FolderReading* reading) {
    if (stage_ == Stage::kMask && mask_is_list_) return OpenPatterns(reading);
    if (stage_ == Stage::kMask && mask_.empty()) return false;  // it would match nothing
    listing_ = Open(stage_ == Stage::kMask ? mask_ : std::string("*"), reading);
    return listing_ != nullptr;
  }

  // OpenPatterns opens the listing of each pattern and that of "*", which
  // gives the order.
  bool OpenPatterns(FolderReading* reading) {
    for (const std::string_view pattern : MaskPatterns(mask_)) {
      // A pattern that names another folder would list that folder's
      // entries, which are not this folder's: in a list it matches nothing.
      if (pattern.find_first_of("/\\") != std::string_view::npos) continue;
      PatternListing listed;
      listed.listing = Open(std::string(pattern), reading);
      if (!listed.listing) continue;
      listed.Advance();
      if (listed.more) patterns_.push_back(std::move(listed));
    }
    if (patterns_.empty()) return false;
    listing_ = Open("*", reading);
    return listing_ != nullptr;
  }

  std::unique_ptr<EntryListing> Open(const std::string& pattern, FolderReading* reading) {
    int error = 0;
    std::unique_ptr<EntryListing> listing = open_(base_ + pattern, &error);
    if (!listing && reading->system_error == 0) reading->system_error = error;
    return listing;
  }

  // NextOfStage fetches the stage's next entry into name_ and attributes_;
  // false at its end.
  bool NextOfStage() {
    for (;;) {
      if (!listing_->Next(&name_, &attributes_)) return false;
      if (stage_ != Stage::kMask || !mask_is_list_) return true;
      bool listed = false;
      for (PatternListing& pattern : patterns_) {
        if (pattern.more && pattern.next == name_) {
          listed = true;
          pattern.Advance();
        }
      }
      if (listed) return true;
    }
  }

  void NextStage() {
    listing_.reset();
    patterns_.clear();
    stage_ = stage_ == Stage::kMask ? Stage::kSubfolders : Stage::kOver;
  }

  const std::string base_;
  const std::string mask_;
  const bool mask_is_list_;
  const ListingOpener open_;
  Stage stage_ = Stage::kMask;
  std::unique_ptr<EntryListing> listing_;
  std::vector<PatternListing> patterns_;  // a list's, during its mask pass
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
