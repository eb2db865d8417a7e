#include "common/text_lines.h"

#include <gtest/gtest.h>

namespace kw {
namespace {

struct SplitCase {
  const char* name;
  std::string_view text;
  std::vector<std::string> lines;
};

TEST(SplitLinesTest, LineEndsAsTheSettingsFileAndLogCountThem) {
  const SplitCase cases[] = {
      {"empty text has no lines", "", {}},
      {"one line without end", "abc", {"abc"}},
      {"final line end adds no line", "abc\r\n", {"abc"}},
      {"CR LF", "a\r\nb", {"a", "b"}},
      {"LF alone", "a\nb", {"a", "b"}},
      {"CR alone", "a\rb", {"a", "b"}},
      {"LF CR is one line end", "a\n\rb", {"a", "b"}},
      {"CR CR is two", "a\r\rb", {"a", "", "b"}},
      {"LF LF is two", "a\n\nb", {"a", "", "b"}},
      {"CR CR LF is two", "a\r\r\nb", {"a", "", "b"}},
      {"CR LF LF is two", "a\r\n\nb", {"a", "", "b"}},
      {"only line ends", "\r\n\r\n", {"", ""}},
      {"single CR", "\r", {""}},
      {"spaces survive", " a \r\n b ", {" a ", " b "}},
      {"NUL is content", std::string_view("a\0b", 3), {std::string("a\0b", 3)}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitLines(c.text), c.lines);
    // The same lines, each with a CR LF of its own, in a string of exactly
    // the size it needs.
    std::string with_crlf;
    for (const std::string& line : c.lines) with_crlf += line + "\r\n";
    const std::string built = WithCrLfLineEnds(c.text);
    EXPECT_EQ(built, with_crlf);
    EXPECT_EQ(built.capacity() < with_crlf.size() + 16, true);
    // ForEachLine stops where it is told to.
    std::vector<std::string> first;
    ForEachLine(c.text, [&first](std::string_view line) {
      first.emplace_back(line);
      return false;
    });
    EXPECT_EQ(first.size(), c.lines.empty() ? 0u : 1u);
    if (!c.lines.empty()) {
      EXPECT_EQ(first[0], c.lines[0]);
    }
  }
}

}  // namespace
}  // namespace kw
