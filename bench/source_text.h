// source_text.h: deterministic text shaped like C source, for the
// benchmark's tree generator and its micro-benchmarks.
//
// Random is a small generator whose numbers are the same on every system
// (the C++ library's distributions are not). MakeSourceText builds `size`
// bytes of indented lines of identifiers, numbers and comments, LF line
// ends, that hold neither kPresentKeyword nor kAbsentKeyword nor 0x1A.
//
//   kw::bench::Random random(1);
//   std::string text = kw::bench::MakeSourceText(random, 1 << 20);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kw::bench {

// The keywords the benchmark searches for: one that some files hold, one
// that no file holds.
inline constexpr const char* kPresentKeyword = "kwsearch_marker";
inline constexpr const char* kAbsentKeyword = "quaternion_slerp";

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t Below(std::uint64_t n) { return Next() % n; }
  std::uint64_t Between(std::uint64_t low, std::uint64_t high) {
    return low + Below(high - low + 1);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

std::string MakeSourceText(Random& random, std::size_t size);

// Word picks one of the identifiers the text is made of; FileExtension one
// of the extensions of the tree's files.
const char* Word(Random& random);
const char* FileExtension(Random& random);

}  // namespace kw::bench
