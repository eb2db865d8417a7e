// Differential fuzz target: the parser of several words against the plain
// model.
//
// Input layout: eight bytes of which words are found (bit i: the query's
// i-th word), eight of which are not yet known, then the query: each byte
// picks a token from a table of words, spaces (ASCII, tab, ideographic),
// parentheses, bars, minus signs, quotes and bytes that are not UTF-8, so
// that the syntax's corners meet often. The parser must accept exactly what
// the model accepts, find the same words, give the model's answer for the
// found words, and give a certain answer with unknown words only where
// every way they may turn out agrees.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/word_query_model.h"
#include "search/query/word_query.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kTokens[] = {
    "违约金"sv, "2024"sv, "草稿"sv, "a"sv, "b"sv, "a-b"sv, " "sv, " "sv, "\t"sv, "\u3000"sv,
    "("sv, ")"sv, "|"sv, "-"sv, "-"sv, "\""sv, "\""sv, "\xff"sv, "\xe3\x80"sv, "c"sv,
};

std::uint64_t Bits(kw::fuzz::FuzzInput& input) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= std::uint64_t{input.Byte()} << (8 * i);
  return bits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kw::fuzz::FuzzInput input(data, size);
  const std::uint64_t found_bits = Bits(input);
  const std::uint64_t unknown_bits = Bits(input);
  std::string text;
  for (const unsigned char c : input.Rest().substr(0, 400)) text += kTokens[c % std::size(kTokens)];

  kw::WordQuery query;
  std::string error;
  const bool parsed = kw::ParseWordQuery(text, &query, &error);
  std::vector<std::string> model_words;
  const kw::fuzz::ModelAnswer refused = kw::fuzz::ModelWordQuery(text, {}, &model_words);
  if (parsed != (refused != kw::fuzz::ModelAnswer::kRefused)) {
    kw::fuzz::Mismatch(parsed ? "parser took a query the model refuses"
                              : "parser refused a query the model takes",
                       {{"query", text}, {"error", error}});
  }
  if (!parsed) {
    if (error.empty()) kw::fuzz::Mismatch("a refusal without a reason", {{"query", text}});
    return 0;
  }
  if (query.words != model_words) kw::fuzz::Mismatch("other words", {{"query", text}});

  std::set<std::string> found;
  std::vector<kw::WordState> states;
  for (std::size_t i = 0; i < query.words.size(); ++i) {
    const bool is_found = i < 64 && ((found_bits >> i) & 1) != 0;
    if (is_found) found.insert(query.words[i]);
    states.push_back(is_found ? kw::WordState::kFound : kw::WordState::kAbsent);
  }
  const kw::Truth answer = query.Evaluate(states);
  const kw::fuzz::ModelAnswer expected = kw::fuzz::ModelWordQuery(text, found);
  if ((answer == kw::Truth::kTrue) != (expected == kw::fuzz::ModelAnswer::kTrue) ||
      answer == kw::Truth::kUnknown) {
    kw::fuzz::Mismatch("another answer", {{"query", text}});
  }

  // With some words not yet known, a certain answer must hold for every
  // way they may turn out: here all absent, all found, and as above.
  std::vector<kw::WordState> partial = states;
  for (std::size_t i = 0; i < partial.size() && i < 64; ++i) {
    if (((unknown_bits >> i) & 1) != 0) partial[i] = kw::WordState::kUnknown;
  }
  const kw::Truth early = query.Evaluate(partial);
  if (early != kw::Truth::kUnknown) {
    for (const kw::WordState fill : {kw::WordState::kAbsent, kw::WordState::kFound}) {
      std::vector<kw::WordState> complete = partial;
      for (kw::WordState& s : complete) {
        if (s == kw::WordState::kUnknown) s = fill;
      }
      if (query.Evaluate(complete) != early) {
        kw::fuzz::Mismatch("a certain answer that the unknown words change", {{"query", text}});
      }
    }
    if (answer != early) kw::fuzz::Mismatch("a certain answer that did not hold", {{"query", text}});
  }
  return 0;
}
