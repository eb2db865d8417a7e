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
  }
}

}  // namespace
}  // namespace kw
