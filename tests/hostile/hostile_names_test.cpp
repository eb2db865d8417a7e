// Names the window's home system cannot even hold: bytes that are not
// UTF-8, and line ends inside a name. kwsearch-cli hands every path on
// exactly as the system gave it; with -0 each ends in NUL, so a name with
// a line end in it still comes out as one path.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/hostile/child_with_deadline.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::ChildResult;
using testing::kBoundedTime;
using testing::RunInChild;
using testing::TempTree;

// RunCli runs kwsearch-cli with `args`, its standard output collected.
ChildResult RunCli(std::vector<std::string> args) {
  args.insert(args.begin(), KWSEARCH_CLI);
  return RunInChild(
      [&](int out) {
        dup2(out, STDOUT_FILENO);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        return 127;
      },
      kBoundedTime);
}

std::vector<std::string> SplitAtNul(const std::string& out) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\0', start)) != std::string::npos; start = end + 1) {
    paths.push_back(out.substr(start, end - start));
  }
  EXPECT_EQ(start, out.size()) << "output does not end in NUL";
  return paths;
}

std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(HostileNamesTest, NamesThatAreNotUtf8OrHoldLineEndsComeOutByteForByte) {
  TempTree tree;
  const std::vector<std::string> names = {
      "\xff\xfe.txt",           // not UTF-8 at all
      "half\xc3.txt",           // a cut sequence
      "over\xc0\xaf.txt",       // an overlong slash
      "sur\xed\xa0\x80.txt",    // an encoded surrogate
      "line\nend.txt",          // LF
      "carriage\rreturn.txt",   // CR
      "both\r\n.txt",           // CR LF
      "\n",                     // a name that is only a line end
      "tab\tand space .txt",
      "bad\x80" "folder/inner.txt",        // in a folder whose name is not UTF-8
      "folder\nwith lf/inner\r.txt",       // line ends on both levels
  };
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    tree.File(name, "needle\n");
    expected.push_back(tree.Path(name));
  }
  tree.File("\xff" "miss.txt", "nothing\n");

  const ChildResult all = RunCli({"-0", tree.Root(), "needle", "*"});
  ASSERT_TRUE(all.finished);
  EXPECT_EQ(all.exit_code, 0);
  EXPECT_EQ(Sorted(SplitAtNul(all.out)), Sorted(expected));

  // The mask meets such names too: byte by byte where they are not UTF-8.
  const struct {
    const char* mask;
    std::vector<std::string> names;
  } masks[] = {
      {"*.TXT", {"\xff\xfe.txt", "half\xc3.txt", "over\xc0\xaf.txt", "sur\xed\xa0\x80.txt",
                 "line\nend.txt", "carriage\rreturn.txt", "both\r\n.txt", "tab\tand space .txt",
                 "bad\x80" "folder/inner.txt", "folder\nwith lf/inner\r.txt"}},
      {"??.txt", {"\xff\xfe.txt"}},
      {"*\n*", {"line\nend.txt", "both\r\n.txt", "\n"}},
      {"inner?.txt", {"folder\nwith lf/inner\r.txt"}},
  };
  for (const auto& row : masks) {
    SCOPED_TRACE(row.mask);
    const ChildResult some = RunCli({"--null", tree.Root(), "needle", row.mask});
    ASSERT_TRUE(some.finished);
    std::vector<std::string> want;
    for (const std::string& name : row.names) want.push_back(tree.Path(name));
    EXPECT_EQ(Sorted(SplitAtNul(some.out)), Sorted(want));
  }
}

}  // namespace
}  // namespace kw
