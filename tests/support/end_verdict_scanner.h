// end_verdict_scanner.h: a ContentScanner that decides only at the end of a
// file, for the tests that engines ask for that verdict (Finish) there.
//
// It reads every block (Consume always answers kNeedMore) and finds a file
// whose size is odd; it counts its calls to Finish.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/batch_scan.h"

namespace kw::testing {

class EndVerdictScanner final : public platform::ByteScanner {
 public:
  explicit EndVerdictScanner(std::size_t block = 64 * 1024) : buffer_(block) {}
  bool CanMatch() const override { return true; }
  void Reset() override { size_ = 0; }
  char* FillArea() override { return buffer_.data(); }
  std::size_t FillCapacity() const override { return buffer_.size(); }
  Verdict Consume(std::size_t count) override {
    size_ += count;
    return Verdict::kNeedMore;
  }
  Verdict Finish() override {
    ++finishes_;
    return size_ % 2 == 1 ? Verdict::kFound : Verdict::kNoHit;
  }
  int Finishes() const { return finishes_; }

 private:
  std::vector<char> buffer_;
  std::uint64_t size_ = 0;
  int finishes_ = 0;
};

}  // namespace kw::testing
