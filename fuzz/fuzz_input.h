// fuzz_input.h: takes the fuzzer's bytes apart into the pieces a target
// needs, and reports a finding.
//
// FuzzInput reads from the front of the input; once it is used up, Byte()
// gives 0 and Bytes() gives what is left, so every input, the empty one
// included, is a valid case. Mismatch() prints the case in hex and aborts,
// which libFuzzer records as a crash and the corpus replay as a failure.
//
//   FuzzInput input(data, size);
//   const std::size_t length = input.Byte() % 8;
//   const std::string keyword = input.Bytes(length);
//   const std::string text = input.Rest();
//   if (model != actual) Mismatch("scanner", {{"keyword", keyword}, {"text", text}});
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace kw::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : data_(reinterpret_cast<const char*>(data)), size_(size) {}

  bool Empty() const { return offset_ == size_; }

  std::uint8_t Byte() {
    if (Empty()) return 0;
    return static_cast<std::uint8_t>(data_[offset_++]);
  }

  // Bytes takes up to `count` bytes.
  std::string Bytes(std::size_t count) {
    const std::size_t taken = count < size_ - offset_ ? count : size_ - offset_;
    std::string bytes(data_ + offset_, taken);
    offset_ += taken;
    return bytes;
  }

  std::string Rest() { return Bytes(size_ - offset_); }

 private:
  const char* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// Mismatch reports a case on which the code and its reference model
// disagree, then aborts.
[[noreturn]] void Mismatch(std::string_view what,
                           std::initializer_list<std::pair<std::string_view, std::string>> fields);

}  // namespace kw::fuzz
