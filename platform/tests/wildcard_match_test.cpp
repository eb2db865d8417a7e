#include "platform/posix/wildcard_match.h"

#include <gtest/gtest.h>

namespace kw::platform {
namespace {

struct MatchCase {
  std::string_view mask;
  std::string_view name;
  bool matches;
};

TEST(WildcardMatchTest, Table) {
  const MatchCase cases[] = {
      // the star and the question mark
      {"*", "anything", true},
      {"*", ".hidden", true},
      {"*.rs", "main.rs", true},
      {"*.rs", "main.rsx", false},
      {"*.rs", "main.r", false},
      {"*.rs", ".rs", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"*a*a*a*", "aaa", true},
      {"*ab", "aab", true},
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"??.txt", "ab.txt", true},
      {"**", "", true},
      {"*", "", true},
      // letters without regard to case, ASCII and beyond
      {"*.RS", "main.rs", true},
      {"MAIN.rs", "main.RS", true},
      {"Ä*", "äpfel.txt", true},
      {"ΣΊΣΥΦΟΣ", "σίσυφος", true},
      {"straße", "STRASSE", false},  // simple folding: one character stays one character
      // "?" is one whole character, not one byte
      {"?.txt", "é.txt", true},
      {"?.txt", "中.txt", true},
      {"??.txt", "中.txt", false},
      // "*.*" is every name; "name.*" also matches the bare name
      {"*.*", "Makefile", true},
      {"*.*", "a.b", true},
      {"notes.*", "notes", true},
      {"notes.*", "notes.txt", true},
      {"notes.*", "notesx", false},
      // the empty mask matches nothing
      {"", "", false},
      {"", "a", false},
      // names that are not UTF-8 match byte by byte
      {"*.txt", "\xff\xfe.txt", true},
      {"?.txt", "\xff.txt", true},
      {"\xff*", "\xff" "abc", true},
      {"*.TXT", "\xc3(.txt", true},
      // a plain name is not a pattern of its own
      {"[ab]", "a", false},
      {"[ab]", "[AB]", true},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " vs " + std::string(c.name));
    EXPECT_EQ(WildcardMatch(c.mask, c.name), c.matches);
  }
}

TEST(WildcardMatchTest, ManyStarsStayFast) {
  // Backtracking over many stars must not explode on a long name.
  const std::string name(5000, 'a');
  EXPECT_FALSE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*b", name));
  EXPECT_TRUE(WildcardMatch("*a*a*a*a*a*a*a*a*a*a*", name));
}

}  // namespace
}  // namespace kw::platform
