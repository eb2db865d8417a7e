// office_lines.h: what every reader of the old binary Office formats
// promises of its lines, for their fuzz targets.
//
// Each line is non-empty, well-formed UTF-8 without control characters
// (a tab aside); a Word body paragraph's number never goes back; a reading
// ended after k lines hands on exactly the first k of the whole reading,
// and the same outcome where the whole reading was cut by on_line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/office_text.h"

namespace kw::fuzz {

struct OfficeLineSeen {
  std::uint32_t number;
  std::string label;
  std::string text;
  bool operator==(const OfficeLineSeen&) const = default;
};

using OfficeReading = std::function<reader::OfficeOutcome(const reader::OfficeLine&)>;

// CheckOfficeLines reads through `read` twice (whole, then ended after
// `end_after` lines) and reports a Mismatch where a promise is broken.
// Returns the whole reading's lines.
std::vector<OfficeLineSeen> CheckOfficeLines(std::string_view what, const std::string& input,
                                             const OfficeReading& read, std::size_t end_after);

}  // namespace kw::fuzz
