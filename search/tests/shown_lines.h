// shown_lines.h: what a matching-line reader hands on, collected for the tests: each line
// with its label (its number, or its place in a document) and its text,
// the pieces joined.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "search/matching_lines.h"

namespace kw::testing {

struct ShownLine {
  std::string label;  // the number, or the place
  std::string text;
  friend bool operator==(const ShownLine&, const ShownLine&) = default;
};

inline void PrintTo(const ShownLine& shown, std::ostream* os) {
  *os << shown.label << ": \"" << shown.text << "\"";
}

class ShownLines final : public MatchingLineOutput {
 public:
  void BeginLine(std::uint64_t number, std::string_view place) override {
    lines.push_back({place.empty() ? std::to_string(number) : std::string(place), {}});
  }
  void LineText(std::string_view piece) override { lines.back().text.append(piece); }
  void EndLine() override {}
  std::vector<ShownLine> lines;
};

}  // namespace kw::testing
