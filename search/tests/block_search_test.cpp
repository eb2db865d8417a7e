#include "search/query/block_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kw {
namespace {

// Expected is what the block search must give: the first keyword that lies
// wholly before the first 0x1A, else that 0x1A, else nothing.
BlockStop Expected(std::string_view text, std::string_view keyword) {
  const std::size_t end = text.find('\x1A');
  const std::size_t hit = text.substr(0, end).find(keyword);
  if (hit != std::string_view::npos) return {BlockStop::kKeyword, hit};
  if (end != std::string_view::npos) return {BlockStop::kEndOfText, end};
  return {};
}

std::string Describe(const BlockStop& stop) {
  static const char* const kinds[] = {"nothing", "keyword", "0x1A"};
  return std::string(kinds[stop.kind]) + " at " + std::to_string(stop.position);
}

void ExpectSame(const BlockStop& got, const BlockStop& want) {
  EXPECT_EQ(got.kind, want.kind) << "got " << Describe(got) << ", want " << Describe(want);
  if (want.kind != BlockStop::kNothing) {
    EXPECT_EQ(got.position, want.position);
  }
}

// Every vector step is 64 start positions wide and runs only while the
// keyword fits; these texts put the keyword, a near miss and a 0x1A at every
// offset around those edges, for every implementation the processor has.
TEST(BlockSearchTest, KeywordAndEndOfTextAtEveryOffsetAroundTheVectorSteps) {
  const struct {
    const char* name;
    std::string keyword;
  } keywords[] = {
      {"one byte", "q"},         {"four bytes", "main"},
      {"repeated byte", "zzzz"}, {"longer than a step", std::string(70, 'k') + "!"},
      {"UTF-8", "搜索"},
  };
  for (VectorCode code : AvailableVectorCodes()) {
    for (const auto& k : keywords) {
      const BlockSearcher searcher(k.keyword, code);
      for (std::size_t size : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{127},
                               std::size_t{200}, std::size_t{300}}) {
        const std::string filler(size, '.');
        // The keyword alone, then the keyword with its last byte changed (a
        // near miss that passes the two-byte filter only sometimes), then 0x1A.
        for (std::size_t at = 0; at + k.keyword.size() <= size; ++at) {
          SCOPED_TRACE(std::string(VectorCodeName(code)) + ", " + k.name + ", size " +
                       std::to_string(size) + ", at " + std::to_string(at));
          std::string text = filler;
          text.replace(at, k.keyword.size(), k.keyword);
          ExpectSame(searcher.Find(text.data(), text.size()), Expected(text, k.keyword));
          text[at + k.keyword.size() - 1] ^= 0x01;
          ExpectSame(searcher.Find(text.data(), text.size()), Expected(text, k.keyword));
        }
        for (std::size_t at = 0; at < size; ++at) {
          std::string text = filler;
          text[at] = '\x1A';
          if (size >= k.keyword.size())
            text.replace(size - k.keyword.size(), k.keyword.size(), k.keyword);
          SCOPED_TRACE(std::string(VectorCodeName(code)) + ", " + k.name + ", 0x1A at " +
                       std::to_string(at) + " of " + std::to_string(size));
          ExpectSame(searcher.Find(text.data(), text.size()), Expected(text, k.keyword));
        }
      }
    }
  }
}

// Random texts over the keyword's own bytes and 0x1A produce many partial
// matches, overlapping matches and stops; each implementation must agree
// with the plain definition.
TEST(BlockSearchTest, AgreesWithTheDefinitionOnRandomTexts) {
  std::uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  const std::string alphabet = "ab\x1A.";
  for (VectorCode code : AvailableVectorCodes()) {
    for (int round = 0; round < 3000; ++round) {
      std::string keyword;
      const std::size_t keyword_size = 1 + next() % (round % 10 == 0 ? 80 : 6);
      for (std::size_t i = 0; i < keyword_size; ++i) keyword += "ab."[next() % 3];
      std::string text;
      const std::size_t size = next() % 400;
      const bool with_end = next() % 4 == 0;
      for (std::size_t i = 0; i < size; ++i) text += alphabet[next() % (with_end ? 4 : 3)];
      if (next() % 2 == 0 && size >= keyword_size) {
        text.replace(next() % (size - keyword_size + 1), keyword_size, keyword);
      }
      SCOPED_TRACE(std::string(VectorCodeName(code)) + ", round " + std::to_string(round));
      const BlockSearcher searcher(keyword, code);
      ExpectSame(searcher.Find(text.data(), text.size()), Expected(text, keyword));
    }
  }
}

// The line ends of a text by their definition: each CR, and each LF that
// does not stand right after a CR of the text.
std::uint64_t ExpectedLineEnds(std::string_view text) {
  std::uint64_t ends = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))) ++ends;
  }
  return ends;
}

// Texts of every length around the vector steps and past the byte counters'
// overflow, mostly line ends (runs of CR LF, LF CR, CR CR), each counted
// from every start a caller may give, where a CR LF is cut in two.
TEST(BlockSearchTest, LineEndsAreCountedAsTheLineRulesCountThem) {
  std::uint64_t state = 777;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  for (VectorCode code : AvailableVectorCodes()) {
    for (int round = 0; round < 400; ++round) {
      const std::size_t size = round < 100 ? static_cast<std::size_t>(round)
                                           : next() % (round % 20 == 0 ? 40'000 : 300);
      std::string text;
      const std::string alphabet = round % 3 == 0 ? "\r\n" : "\r\nxy";
      for (std::size_t i = 0; i < size; ++i) text += alphabet[next() % alphabet.size()];
      for (const std::size_t from : {std::size_t{0}, std::size_t{1}, size / 2}) {
        if (from > size) continue;
        SCOPED_TRACE(std::string(VectorCodeName(code)) + ", round " + std::to_string(round) +
                     ", from " + std::to_string(from));
        const std::string_view part = std::string_view(text).substr(from);
        EXPECT_EQ(CountLineEnds(part.data(), part.size(), code), ExpectedLineEnds(part));
      }
    }
    // More of one kind than a byte counter holds, in one run.
    const std::string lf(100'000, '\n');
    EXPECT_EQ(CountLineEnds(lf.data(), lf.size(), code), lf.size());
    std::string crlf;
    for (int i = 0; i < 50'000; ++i) crlf += "\r\n";
    EXPECT_EQ(CountLineEnds(crlf.data(), crlf.size(), code), 50'000u);
  }
}

// Every start and end around the vector steps, in texts of sparse and of
// dense line breaks: the first break ahead and the line start behind are
// those of a look at every byte.
TEST(BlockSearchTest, LineBreaksAreFoundAheadAndBehindAsByteByByte) {
  std::uint64_t state = 4242;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  for (VectorCode code : AvailableVectorCodes()) {
    for (int round = 0; round < 60; ++round) {
      const std::size_t size = next() % 200;
      const std::size_t every = 1 + next() % (round % 2 == 0 ? 4 : 90);
      std::string text;
      for (std::size_t i = 0; i < size; ++i) {
        text += next() % every == 0 ? "\n\r\x1A"[next() % 3] : 'a';
      }
      for (std::size_t from = 0; from <= size; ++from) {
        for (std::size_t to = from; to <= size; to += 1 + next() % 7) {
          SCOPED_TRACE(std::string(VectorCodeName(code)) + ", round " + std::to_string(round) +
                       ", from " + std::to_string(from) + " to " + std::to_string(to));
          std::size_t ahead = from;
          while (ahead < to && text[ahead] != '\n' && text[ahead] != '\r' &&
                 text[ahead] != '\x1A') {
            ++ahead;
          }
          ASSERT_EQ(FindLineBreakIn(text.data(), from, to, code), ahead);
          std::size_t behind = to;
          while (behind > from && text[behind - 1] != '\n' && text[behind - 1] != '\r') --behind;
          ASSERT_EQ(AfterLastLineEnd(text.data(), from, to, code), behind);
        }
      }
    }
  }
}

TEST(BlockSearchTest, TheBestCodeIsOneTheProcessorHas) {
  const auto codes = AvailableVectorCodes();
  EXPECT_EQ(codes.front(), VectorCode::kPortable);
  EXPECT_EQ(BestVectorCode(), codes.back());
  EXPECT_EQ(BlockSearcher("abc").Code(), codes.back());
}

}  // namespace
}  // namespace kw
