// walk_position.h: where a folder stands in the order of the walk.
#pragma once

#include <cstddef>
#include <string>

namespace kw {

// WalkPosition orders folders as the walk reaches them: the index of each
// folder on the way down from the first, two bytes each, most significant
// first, so that a folder comes before its subfolders and those before its
// later siblings. A folder with more subfolders than fit in two bytes is
// too large for one reading and searched alone, with its subtree.
class WalkPosition {
 public:
  WalkPosition() = default;
  WalkPosition(const WalkPosition& parent, std::size_t index) : key_(parent.key_) {
    key_.push_back(static_cast<char>((index >> 8) & 0xFF));
    key_.push_back(static_cast<char>(index & 0xFF));
  }
  // Strings of char compare as unsigned bytes.
  friend bool operator<(const WalkPosition& a, const WalkPosition& b) { return a.key_ < b.key_; }

 private:
  std::string key_;
};

}  // namespace kw
