// Differential fuzz target: the mask matcher against the plain model.
//
// Input layout: a flags byte, then mask and name separated by the first
// 0xFE byte. With the "tokens" flag each byte of mask and name picks one
// token from a table of stars, question marks, dots, ASCII letters in both
// cases, characters whose case folding is unusual (final sigma, Kelvin
// sign, long s, dotted capital I, characters outside the BMP) and byte
// runs that are not UTF-8, so that folding and the byte-wise fallback meet
// often. Mask and name are cut at 200 bytes: the model's table is square.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "fuzz/wildcard_model.h"
#include "platform/posix/wildcard_match.h"

namespace {

constexpr std::size_t kLongest = 200;

using namespace std::string_view_literals;

constexpr std::string_view kTokens[] = {
    "*"sv, "*"sv, "?"sv, "."sv, ".*"sv, "a"sv, "A"sv, "b"sv, "B"sv, "z"sv,
    "é"sv, "É"sv, "ß"sv, "ẞ"sv, "σ"sv, "ς"sv, "Σ"sv, "k"sv, "K"sv,
    "\u212A"sv,      // Kelvin sign, folds to k
    "s"sv, "S"sv,
    "\u017F"sv,      // long s, folds to s
    "i"sv, "I"sv,
    "\u0130"sv,      // capital I with dot: no simple folding
    "\u0131"sv,      // dotless i
    "中"sv,
    "\U0001D400"sv,  // outside the BMP, no folding
    "\U00010400"sv,  // Deseret capital, folds outside the BMP
    "\U00010428"sv,
    "\xff"sv, "\xc3"sv, "\x80"sv,  // not UTF-8 on their own
    "\xed\xa0\x80"sv,              // an encoded surrogate
    "\xc0\xaf"sv,                   // an overlong slash
    "\xf4\x90\x80\x80"sv,         // above U+10FFFF
    "\0"sv,
};

std::string Tokenised(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) text += kTokens[c % std::size(kTokens)];
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.Byte();
  const std::string rest = input.Rest();
  const std::size_t cut = rest.find('\xfe');
  std::string mask = rest.substr(0, cut);
  std::string name = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
  if (flags & 1) {
    mask = Tokenised(mask);
    name = Tokenised(name);
  }
  mask.resize(std::min(mask.size(), kLongest));
  name.resize(std::min(name.size(), kLongest));

  const bool expected = kw::fuzz::ModelWildcardMatch(mask, name);
  const bool actual = kw::platform::WildcardMatch(mask, name);
  if (expected != actual) {
    kw::fuzz::Mismatch(expected ? "matcher refused a matching name" : "matcher took a wrong name",
                       {{"mask", mask}, {"name", name}});
  }
  return 0;
}
