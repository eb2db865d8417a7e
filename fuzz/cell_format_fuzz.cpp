// Fuzz target: a workbook's numbers as their number formats show them
// (search/content/documents/cell_format.h).
//
// Input layout: a mode byte, then
//   - any code (mode 0): 8 bytes of a double, the rest the code. The
//     formatting must not crash, and what it shows is bounded by the code
//     and the number (no padding runs away);
//   - fixed decimals (mode 1): a byte of decimals (0 to 6), a byte of the
//     number's own decimals (0 to 4) and 4 bytes of its digits, an integer:
//     the code "0.000" must round as the model does on the decimal digits,
//     half away from zero;
//   - a date (mode 2): 3 bytes of a day from 1 March 1900 to 31 December
//     9999 and 3 bytes of a second of that day: "yyyy-mm-dd hh:mm:ss" must
//     show what std::chrono's calendar says of that day and second.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "search/content/documents/cell_format.h"

namespace {

using kw::fuzz::FuzzInput;

std::uint64_t Unsigned(FuzzInput& input, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | input.Byte();
  return value;
}

std::string Pow10(int count) { return "1" + std::string(static_cast<std::size_t>(count), '0'); }

// RoundModel rounds `digits` / 10^own to `decimals` places, half away from
// zero, on the decimal digits themselves.
std::string RoundModel(long long digits, int own, int decimals) {
  const bool negative = digits < 0;
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(digits)
                                          : static_cast<unsigned long long>(digits);
  for (int i = own; i < decimals; ++i) magnitude *= 10;
  if (decimals < own) {
    unsigned long long divisor = 1;
    for (int i = decimals; i < own; ++i) divisor *= 10;
    const unsigned long long rest = magnitude % divisor;
    magnitude /= divisor;
    if (rest * 2 >= divisor) ++magnitude;
  }
  std::string text = std::to_string(magnitude);
  if (decimals > 0) {
    if (text.size() <= static_cast<std::size_t>(decimals)) {
      text.insert(0, static_cast<std::size_t>(decimals) + 1 - text.size(), '0');
    }
    text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
  }
  return (negative ? "-" : "") + text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  switch (input.Byte() % 3) {
    case 0: {
      const std::string bits = input.Bytes(8);
      double value = 0;
      std::memcpy(&value, bits.data(), std::min(bits.size(), sizeof value));
      const std::string code = input.Rest();
      for (const bool date1904 : {false, true}) {
        const std::optional<std::string> shown = kw::FormatNumber(value, code, date1904);
        if (shown && shown->size() > code.size() * 25 + 400) {
          kw::fuzz::Mismatch("what a code shows is bounded", {{"code", code}, {"shown", *shown}});
        }
      }
      break;
    }
    case 1: {
      const int decimals = input.Byte() % 7;
      const int own = input.Byte() % 5;
      const auto digits =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(Unsigned(input, 4)));
      const std::string code =
          decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0');
      const double value = static_cast<double>(digits) / std::stod(Pow10(own));
      const std::string expected = RoundModel(digits, own, decimals);
      const std::optional<std::string> shown = kw::FormatNumber(value, code, false);
      if (shown != expected) {
        kw::fuzz::Mismatch("fixed decimals", {{"code", code},
                                              {"digits", std::to_string(digits)},
                                              {"own decimals", std::to_string(own)},
                                              {"expected", expected},
                                              {"shown", shown.value_or("(none)")}});
      }
      break;
    }
    default: {
      // Serial 61 is 1 March 1900; 2958465 is 31 December 9999.
      const long long serial = 61 + static_cast<long long>(Unsigned(input, 3) % (2958465 - 61 + 1));
      const long long second = static_cast<long long>(Unsigned(input, 3) % 86400);
      using namespace std::chrono;
      const year_month_day day{sys_days{year{1899} / December / 30} + days{serial}};
      char expected[64];
      std::snprintf(expected, sizeof expected, "%04d-%02u-%02u %02lld:%02lld:%02lld",
                    static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                    static_cast<unsigned>(day.day()), second / 3600, second / 60 % 60, second % 60);
      const double value = static_cast<double>(serial) + static_cast<double>(second) / 86400;
      const std::optional<std::string> shown =
          kw::FormatNumber(value, "yyyy-mm-dd hh:mm:ss", false);
      if (shown != std::string(expected)) {
        kw::fuzz::Mismatch("a date", {{"serial", std::to_string(serial)},
                                      {"second", std::to_string(second)},
                                      {"expected", expected},
                                      {"shown", shown.value_or("(none)")}});
      }
      break;
    }
  }
  return 0;
}
