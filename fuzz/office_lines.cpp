#include "fuzz/office_lines.h"

#include "common/place_labels.h"
#include "fuzz/fuzz_input.h"

namespace kw::fuzz {

namespace {

// WellFormed: UTF-8 as the readers write it (no overlong forms, no
// surrogates), no control character but tab.
bool WellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || text.size() - i < length) return false;
    std::uint32_t c = length == 1 ? b : b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x20 && c != '\t') return false;
    i += length;
  }
  return true;
}

// Seen is a line as a Word paragraph's number (0 elsewhere) and the words
// of any other place.
OfficeLineSeen Seen(const LinePlace& place, std::string_view text) {
  const bool paragraph = place.kind == PlaceKind::kLine;
  return {paragraph ? static_cast<std::uint32_t>(place.number) : 0,
          paragraph ? std::string() : PlaceLabel(place), std::string(text)};
}

std::string Show(const std::vector<OfficeLineSeen>& lines) {
  std::string shown;
  for (const OfficeLineSeen& line : lines) {
    shown += std::to_string(line.number) + "|" + line.label + "|" + line.text + "\n";
  }
  return shown;
}

}  // namespace

std::vector<OfficeLineSeen> CheckOfficeLines(std::string_view what, const std::string& input,
                                             const OfficeReading& read, std::size_t end_after) {
  std::vector<OfficeLineSeen> all;
  const reader::OfficeOutcome outcome =
      read([&](const LinePlace& place, std::string_view text) {
        all.push_back(Seen(place, text));
        return true;
      });
  std::uint32_t last_number = 0;
  for (const OfficeLineSeen& line : all) {
    if (line.text.empty() || !WellFormed(line.text) || !WellFormed(line.label)) {
      Mismatch(what, {{"input", input}, {"bad line", line.text}, {"read", Show(all)}});
    }
    if (line.number != 0 && line.number < last_number) {
      Mismatch(what, {{"input", input}, {"paragraph went back", Show(all)}});
    }
    if (line.number != 0) last_number = line.number;
  }
  const std::size_t most = end_after == 0 ? 1 : end_after;
  std::vector<OfficeLineSeen> first;
  const reader::OfficeOutcome early =
      read([&](const LinePlace& place, std::string_view text) {
        first.push_back(Seen(place, text));
        return first.size() < most;
      });
  const std::vector<OfficeLineSeen> expected(
      all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), most)));
  if (first != expected) {
    Mismatch(what, {{"input", input}, {"ended early", Show(first)}, {"whole", Show(expected)}});
  }
  // Ended before its end, a reading is read as far as it went.
  if (all.size() > most && early != reader::OfficeOutcome::kRead) {
    Mismatch(what, {{"input", input}, {"ended early but unreadable", Show(first)}});
  }
  (void)outcome;
  return all;
}

}  // namespace kw::fuzz
