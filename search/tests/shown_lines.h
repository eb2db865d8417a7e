// shown_lines.h: for the tests of the matching lines, what a reader hands
// on (each line with its label, its number or its place in a document, and
// its text, the pieces joined) and the files one plain job lists, which
// are the files that must show lines.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/place_labels.h"
#include "common/results_log.h"
#include "search/lines/matching_lines.h"
#include "search/search.h"
#include "search/walk/mask_source.h"

namespace kw::testing {

// NumberOf and NameOf are a place as a line's number and the name of the
// place that stands in its stead (empty for a text's own line), the form
// the tables below were written in.
inline bool IsOwnLine(const LinePlace& place) {
  return place.kind == PlaceKind::kLine && place.members.empty();
}
inline std::uint64_t NumberOf(const LinePlace& place) {
  return IsOwnLine(place) ? place.number : 0;
}
inline std::string NameOf(const LinePlace& place) {
  return IsOwnLine(place) ? std::string() : PlaceLabel(place);
}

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
  void BeginLine(const LinePlace& place) override {
    lines.push_back({PlaceLabel(place), {}});
  }
  void LineText(std::string_view piece) override { lines.back().text.append(piece); }
  void EndLine() override {}
  std::vector<ShownLine> lines;
};

// ListedFiles gives the paths that one job lists for `keyword` under
// `root`, every name taken.
inline std::set<std::string> ListedFiles(const std::string& root, const std::string& keyword,
                                         const ContentOptions& content) {
  LineList log;
  FixedMask mask("*");
  SearchOptions options;
  options.jobs = 1;
  options.content = content;
  SearchFolder(platform::NativeFileSystem(), mask, log, root, keyword, options);
  std::set<std::string> listed;
  const std::string text = log.Text();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    listed.insert(text.substr(at, end - at));
    at = end + 2;
  }
  return listed;
}

}  // namespace kw::testing
