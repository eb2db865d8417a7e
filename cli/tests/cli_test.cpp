#include <gtest/gtest.h>

#include "tests/support/native_os.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::ProgramResult;
using testing::RunProgram;
using testing::TempTree;

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("a.rs", "fn main() {}\n");
    tree_.File("b.txt", "fn main() {}\n");
    tree_.File("c.rs", "nothing here\n");
  }
  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), KWSEARCH_CLI);
    return RunProgram(args);
  }
  TempTree tree_;
};

TEST_F(CliTest, OutputForms) {
  const std::string a = tree_.Path("a.rs");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{tree_.Root(), "fn main", "*.rs"}, a + "\n"},
      {{"-0", tree_.Root(), "fn main", "*.rs"}, a + std::string(1, '\0')},
      {{"--null", tree_.Root(), "fn main", "*.rs"}, a + std::string(1, '\0')},
      {{"--log", tree_.Root(), "fn main", "*.rs"},
       "搜索开始....\r\n" + a + "\r\n搜索结束....\r\n"},
      {{"--log", tree_.Root(), "absent", "*.rs"}, "搜索开始....\r\n搜索结束....\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ProgramResult result = Run(c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(CliTest, MaskDefaultsToEveryName) {
  const ProgramResult result = Run({tree_.Root(), "fn main"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find(tree_.Path("a.rs") + "\n"), std::string::npos);
  EXPECT_NE(result.out.find(tree_.Path("b.txt") + "\n"), std::string::npos);
}

TEST_F(CliTest, ExitStatus) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {"found", {tree_.Root(), "fn main"}, 0},
      {"nothing found", {tree_.Root(), "absent"}, 1},
      {"missing folder", {tree_.Path("missing"), "fn main"}, 1},
      {"file as folder", {tree_.Path("a.rs"), "fn main"}, 1},
      {"empty keyword", {tree_.Root(), ""}, 1},
      {"empty mask", {tree_.Root(), "fn main", ""}, 1},
      {"too few arguments", {tree_.Root()}, 2},
      {"unknown option", {"--frobnicate", tree_.Root(), "x"}, 2},
      {"help", {"--help"}, 0},
      {"version", {"--version"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.args).exit_code, c.exit_code);
  }
}

TEST_F(CliTest, ArgumentsAreUsedExactlyAsGiven) {
  tree_.File("space.txt", "main \n");
  tree_.File("nospace.txt", "main\n");
  const ProgramResult result = Run({tree_.Root(), "main ", "*.txt"});
  EXPECT_EQ(result.out, tree_.Path("space.txt") + "\n");
}

TEST_F(CliTest, FifoAndLinkLoopEndQuickly) {
  if (!testing::HasFifosAndLinks()) GTEST_SKIP() << "no FIFOs or links to make on this system";
  ASSERT_TRUE(testing::MakeFifo(tree_.Path("fifo")));
  tree_.Link("loop", ".");
  const ProgramResult result = Run({tree_.Root(), "fn main", "*.rs"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, tree_.Path("a.rs") + "\n");
}

}  // namespace
}  // namespace kw
