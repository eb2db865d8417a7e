// The order in which the threads list folders: the walk's own order, which
// a folder's subfolders follow and its later siblings come after.
#include "search/walk/walk_position.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kw {
namespace {

// Path builds the position reached by taking the subfolders `indexes`
// from the first folder down.
WalkPosition Path(const std::vector<std::size_t>& indexes) {
  WalkPosition position;
  for (const std::size_t index : indexes) position = WalkPosition(position, index);
  return position;
}

TEST(WalkPositionTest, OrdersFoldersAsTheWalkReachesThem) {
  const struct {
    std::vector<std::size_t> earlier;
    std::vector<std::size_t> later;
  } cases[] = {
      {{}, {0}},                // a folder before its subfolders
      {{3}, {3, 0}},
      {{0}, {1}},               // siblings in listing order
      {{0, 9, 9}, {1}},         // a whole subtree before the next sibling
      {{127}, {128}},           // bytes compare unsigned
      {{255}, {256}},           // across the low byte
      {{1, 200}, {1, 300}},
      {{8191}, {8192}},         // the most subfolders a reading holds
      {{2, 0xFFFF}, {3}},
  };
  for (const auto& c : cases) {
    const WalkPosition earlier = Path(c.earlier);
    const WalkPosition later = Path(c.later);
    EXPECT_TRUE(earlier < later) << c.earlier.size() << " levels before " << c.later.size();
    EXPECT_FALSE(later < earlier);
  }
  EXPECT_FALSE(Path({4, 2}) < Path({4, 2}));
}

}  // namespace
}  // namespace kw
