// mask_source.h: where the search gets its file-name mask.
//
// The walk asks for the mask afresh at the start of every folder, so the
// mask is whatever the source holds at that moment; in the window that is
// the mask box's current text.
#pragma once

#include <string>

namespace kw {

class MaskSource {
 public:
  virtual ~MaskSource() = default;
  virtual std::string CurrentMask() const = 0;
};

// FixedMask always gives the same mask: for the command line and tests.
class FixedMask final : public MaskSource {
 public:
  explicit FixedMask(std::string mask) : mask_(std::move(mask)) {}
  std::string CurrentMask() const override { return mask_; }

 private:
  std::string mask_;
};

}  // namespace kw
