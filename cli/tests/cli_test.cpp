#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/text_codec.h"
#include "tests/support/native_os.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::ProgramResult;
using testing::RunProgram;
using testing::TempTree;

// The three files separate the two conditions of a search for "fn main" in *.rs: b.txt has the
// keyword but the wrong name, c.rs the right name but no keyword, and only a.rs has both. Tests
// that add files have to count these in whenever their mask and keyword match them.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("a.rs", "fn main() {}\n");
    tree_.File("b.txt", "fn main() {}\n");
    tree_.File("c.rs", "nothing here\n");
  }
  // Takes the arguments by value, so putting the program's path in front leaves the caller's table
  // of cases unchanged.
  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), KWSEARCH_CLI);
    return RunProgram(args);
  }
  TempTree tree_;
};

// The same single hit is printed in each form, so only the framing differs. The NUL is made with
// the count constructor because appending the literal "\0" would add nothing. A log without hits
// still has its start and end lines.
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

// Each path is looked for by itself, so the test does not depend on which of the two files the
// walk meets first.
TEST_F(CliTest, MaskDefaultsToEveryName) {
  const ProgramResult result = Run({tree_.Root(), "fn main"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find(tree_.Path("a.rs") + "\n"), std::string::npos);
  EXPECT_NE(result.out.find(tree_.Path("b.txt") + "\n"), std::string::npos);
}

// An empty keyword or mask is accepted and finds nothing, which gives 1; a missing argument, an
// unknown option or a job count that is zero or not a number is an error and gives 2.
TEST_F(CliTest, ExitStatus) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {"found", {tree_.Root(), "fn main"}, 0},
      {"nothing found", {tree_.Root(), "absent"}, 1},
      {"missing folder", {tree_.Path("missing"), "fn main"}, 2},
      {"file as folder", {tree_.Path("a.rs"), "fn main"}, 2},
      {"empty keyword", {tree_.Root(), ""}, 1},
      {"empty mask", {tree_.Root(), "fn main", ""}, 1},
      {"too few arguments", {tree_.Root()}, 2},
      {"unknown option", {"--frobnicate", tree_.Root(), "x"}, 2},
      {"no jobs", {"--jobs", "0", tree_.Root(), "fn main"}, 2},
      {"jobs not a number", {"--jobs", "many", tree_.Root(), "fn main"}, 2},
      {"help", {"--help"}, 0},
      {"version", {"--version"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.args).exit_code, c.exit_code);
  }
}

// A start folder that is not there is an error of its own, not a search
// that found nothing; the message is the system's.
TEST_F(CliTest, AStartFolderThatIsNoFolderIsAnError) {
  const std::string missing = tree_.Path("missing");
  const std::string file = tree_.Path("a.rs");
  // A path that goes on below a regular file. POSIX reports ENOTDIR for this as for the file
  // itself, while Windows has a different code for each, hence 267 and 3 in the table.
  const std::string below_file = tree_.Path("a.rs") + "/sub";
  const struct {
    const char* name;
    std::string folder;
    std::string err;
  } cases[] = {  // Windows: 2 file not found, 3 path not found, 267 invalid folder name
      {"missing", missing, "kwsearch-cli: " + missing + ": " + testing::SystemText(ENOENT, 2)},
      {"a file", file, "kwsearch-cli: " + file + ": " + testing::SystemText(ENOTDIR, 267)},
      {"below a file", below_file,
       "kwsearch-cli: " + below_file + ": " + testing::SystemText(ENOTDIR, 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With --log an empty output also shows that the folder is refused before the log's start line
    // is written.
    for (const char* form : {"--log", "-0"}) {
      const ProgramResult result = Run({form, c.folder, "fn main"});
      EXPECT_EQ(result.exit_code, 2);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, c.err + "\n");
    }
  }
}

// "--" ends the options, so a keyword or mask that begins with "-" can be
// searched for; the help says so.
TEST_F(CliTest, ADoubleDashLetsAKeywordBeginWithADash) {
  // Both files hold the keyword, but only -odd.txt has a name that begins with a dash, so the mask
  // -* tells them apart. It is also expected first when both are listed.
  tree_.File("sub/flags.txt", "CFLAGS = -Wall\n");
  tree_.File("-odd.txt", "-Wall\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"keyword", {"--", tree_.Root(), "-Wall", "*.txt"},
       tree_.Path("-odd.txt") + "\n" + tree_.Path("sub/flags.txt") + "\n"},
      {"mask", {"--", tree_.Root(), "-Wall", "-*"}, tree_.Path("-odd.txt") + "\n"},
      {"after an option", {"--log", "--", tree_.Root(), "-Wall", "-*"},
       "搜索开始....\r\n" + tree_.Path("-odd.txt") + "\r\n搜索结束....\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, c.out);
  }
  // Without it, the keyword is taken for an option, and the message says
  // what to do; a wrong usage without such an argument does not.
  const ProgramResult without = Run({tree_.Root(), "-Wall"});
  // -Wall is read as an unknown option here, so this is a usage error and no search is made.
  EXPECT_EQ(without.exit_code, 2);
  EXPECT_NE(without.err.find("kwsearch-cli -- FOLDER -KEYWORD"), std::string::npos) << without.err;
  const ProgramResult too_few = Run({"--jobs=2", tree_.Root()});
  EXPECT_EQ(too_few.exit_code, 2);
  // --jobs=2 begins with a dash too, but it is a known option; what is wrong is the missing
  // keyword, and the hint about "--" would not help.
  EXPECT_EQ(too_few.err.find("kwsearch-cli -- FOLDER"), std::string::npos) << too_few.err;
  const ProgramResult help = Run({"--help"});
  EXPECT_NE(help.out.find("kwsearch-cli -- src -Wall"), std::string::npos) << help.out;
}

// The run with one job is the reference for the others, so no order of files has to be written
// into the test. With --log the framing lines are compared as well.
TEST_F(CliTest, EveryNumberOfJobsGivesTheSameOutput) {
  for (int i = 0; i < 60; ++i) {
    // Sixty files are spread over seven folders, and each third one matches: i = 0, 3, ... 57
    // gives 20 hits, to which the fixture's a.rs and b.txt add two.
    tree_.File("sub" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".rs",
               i % 3 == 0 ? "fn main() {}\n" : "fn other() {}\n");
  }
  const ProgramResult one_job = Run({"--jobs", "1", "--log", tree_.Root(), "fn main"});
  // Stops the test if the reference run failed, since equal but empty outputs would otherwise
  // compare as a success.
  ASSERT_EQ(one_job.exit_code, 0);
  for (const char* jobs : {"2", "3", "16"}) {
    SCOPED_TRACE(jobs);
    const ProgramResult result = Run({"-j", jobs, "--log", tree_.Root(), "fn main"});
    EXPECT_EQ(result.out, one_job.out);
    EXPECT_EQ(result.exit_code, 0);
  }
  EXPECT_EQ(Run({"--log", tree_.Root(), "fn main"}).out, one_job.out);  // the default
}

// -n: every matching line in grep's form, in walk order; with -0 a NUL
// after the path; with --log the window's lines under each path.
TEST_F(CliTest, LineNumbers) {
  tree_.File("d/m.txt", "fn main\r\nno\rfn main() again\nlast fn main");
  const std::string a = tree_.Path("a.rs");
  const std::string m = tree_.Path("d/m.txt");
  // In another encoding the lines are decoded, and printed as UTF-8.
  std::string gb_text;
  std::string le_text;
  ASSERT_TRUE(
      platform::EncodeText("第一行\n合同编号 A-17\n", platform::TextCodec::kGb18030, &gb_text));
  ASSERT_TRUE(platform::EncodeText("第一行\r\n\r\n合同\t编号\r\n", platform::TextCodec::kUtf16Le,
                                   &le_text));
  tree_.File("gb/a.txt", gb_text);
  // The mark is put in front by hand, which lets the cases below show the same file read with the
  // mark kept as a character and with it removed.
  tree_.File("le/a.txt", "\xFF\xFE" + le_text);
  const std::string gb = tree_.Path("gb/a.txt");
  const std::string le = tree_.Path("le/a.txt");
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"-n", tree_.Root(), "fn main", "*.rs"}, a + ":1:fn main() {}\n"},
      {{"--line-number", tree_.Path("d"), "fn main"},
       m + ":1:fn main\n" + m + ":3:fn main() again\n" + m + ":4:last fn main\n"},
      {{"-n", "-0", tree_.Path("d"), "again"}, m + std::string(1, '\0') + "3:fn main() again\n"},
      {{"-n", "--log", tree_.Root(), "fn main", "*.rs"},
       "搜索开始....\r\n" + a + "\r\n    1: fn main() {}\r\n搜索结束....\r\n"},
      {{"-n", tree_.Root(), "absent"}, ""},
      {{"-n", "--encoding", "gb18030", tree_.Path("gb"), "合同"}, gb + ":2:合同编号 A-17\n"},
      {{"-n", "--encoding", "auto", tree_.Path("gb"), "合同"}, gb + ":2:合同编号 A-17\n"},
      // Read as UTF-16LE, the mark is the character U+FEFF; `auto` takes it
      // for the mark.
      {{"-n", "--encoding", "utf-16le", tree_.Path("le"), "第一"}, le + ":1:\xEF\xBB\xBF第一行\n"},
      {{"-n", "--encoding", "auto", tree_.Path("le"), "第一"}, le + ":1:第一行\n"},
      {{"-n", "--encoding", "auto", tree_.Path("le"), "编号"}, le + ":3:合同\t编号\n"},
      {{"-n", "--log", "--encoding", "auto", tree_.Path("le"), "编号"},
       "搜索开始....\r\n" + le + "\r\n    3: 合同\t编号\r\n搜索结束....\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const ProgramResult result = Run(c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, c.out.empty() ? 1 : 0);
  }
}

// On plain ASCII text with LF line ends, where grep's rules and ours
// agree, -n prints exactly the lines grep -n -F prints (grep's order is
// its own, so both are compared sorted).
TEST_F(CliTest, LineNumbersAsGrepPrintsThem) {
  const std::string grep_program = "/usr/bin/grep";
  // Running grep --version first finds out whether the program is there at all; the test is
  // skipped rather than failed where it is not.
  if (testing::NativeIsWindows() || RunProgram({grep_program, "--version"}).exit_code != 0) {
    GTEST_SKIP() << "no grep to compare with";
  }
  testing::TempTree tree;
  const char* const words[] = {"alpha", "beta", "gamma", "delta key", "key", "keyed", "x"};
  for (int f = 0; f < 40; ++f) {
    std::string text;
    // Gives each file between 1 and 60 lines: f = 1 gives 8, f = 9 gives 1 + 63 % 60 = 4, and f =
    // 17 gives the full 60.
    const int lines = 1 + (f * 7) % 60;
    for (int l = 0; l < lines; ++l) {
      // Stepping by 5 through seven words uses each word once in seven lines, and f * 3 shifts the
      // start from file to file. For f = 1 the first lines are "delta key 0", "beta 1" and "x 2".
      text += std::string(words[(f * 3 + l * 5) % 7]) + " " + std::to_string(l) + "\n";
    }
    // Each fifth file ends in a matching line without LF, which both programs must print with one
    // added.
    if (f % 5 == 0) text += "no line end key";
    tree.File("t" + std::to_string(f % 4) + "/f" + std::to_string(f) + ".txt", text);
  }
  // Splits the output at each LF and sorts the pieces. After the loop `start` is just past the
  // last LF, so it equals the size unless unfinished text follows; an empty output passes with 0
  // for both.
  const auto sorted_lines = [](const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(out.substr(start, end - start));
    }
    EXPECT_EQ(start, out.size()) << "output not ended by LF";
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  // "a 1" and "x 5" reach across the word and its number, "key" is also found inside "keyed", and
  // "absent" compares the status of a search without hits.
  for (const char* keyword : {"key", "a 1", "delta", "x 5", "absent"}) {
    SCOPED_TRACE(keyword);
    const ProgramResult ours = Run({"-n", tree.Root(), keyword});
    // grep is given the same root folder, so its paths begin as ours do and whole lines can be
    // compared; -F makes the keyword plain text, not a pattern.
    const ProgramResult grep = RunProgram({grep_program, "-r", "-n", "-F", "--", keyword, tree.Root()});
    EXPECT_EQ(ours.exit_code, grep.exit_code);
    EXPECT_EQ(sorted_lines(ours.out), sorted_lines(grep.out));
    if (std::string(keyword) == "key") {
      // Three of the seven words contain "key", so there must be many hits; this keeps two empty
      // outputs from passing as agreement.
      EXPECT_GT(sorted_lines(ours.out).size(), 50u);
    }
  }
}

// Three files hold the same two characters in three encodings, so a fixed encoding lists just the
// file written in it and auto lists all three. The names of encodings are accepted in either case,
// and an unknown or empty name is a usage error, not a search without hits.
TEST_F(CliTest, EncodingChoosesHowTheFilesTextIsRead) {
  // 中文 in GB18030 and in UTF-16LE with its mark; the UTF-8 file above
  // holds no such keyword.
  tree_.File("gb.txt", "\xD6\xD0\xCE\xC4\r\n");
  // The length is given because the text ends in a zero byte: mark, two characters and CR are four
  // units of two bytes, and a plain literal would lose the eighth byte.
  tree_.File("wide.txt", std::string("\xFF\xFE\x2D\x4E\x87\x65\x0D\x00", 8));
  tree_.File("utf8.txt", "\xE4\xB8\xAD\xE6\x96\x87\n");
  const struct {
    std::vector<std::string> flags;
    int exit_code;
    std::vector<std::string> listed;
    std::string err;  // its start
  } cases[] = {
      {{}, 0, {"utf8.txt"}, ""},
      {{"--encoding", "utf-8"}, 0, {"utf8.txt"}, ""},
      {{"--encoding", "GB18030"}, 0, {"gb.txt"}, ""},
      {{"--encoding=utf-16le"}, 0, {"wide.txt"}, ""},
      {{"--encoding", "utf-16be"}, 1, {}, ""},
      {{"--encoding", "big5"}, 1, {}, ""},
      {{"--encoding", "Auto"}, 0, {"gb.txt", "utf8.txt", "wide.txt"}, ""},
      {{"--encoding", "latin1"}, 2, {}, "--encoding: unknown encoding latin1"},
      {{"--encoding", ""}, 2, {}, "--encoding: unknown encoding"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.flags;
    SCOPED_TRACE(args.empty() ? "no flag" : args.back());
    // The flags come first and -0 ends each path with NUL, which is where the loop below cuts the
    // output.
    args.insert(args.end(), {"-0", tree_.Root(), "中文", "*.txt"});
    const ProgramResult result = Run(args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    // The walk's order is the system's; compare as sets.
    std::vector<std::string> got;
    for (std::size_t at = 0; at < result.out.size();) {
      const std::size_t end = result.out.find('\0', at);
      got.push_back(result.out.substr(at, end - at));
      at = end + 1;
    }
    std::sort(got.begin(), got.end());
    // Only `got` is sorted, so the names in a case's `listed` have to stand in sorted order
    // already.
    std::vector<std::string> want;
    for (const std::string& name : c.listed) want.push_back(tree_.Path(name));
    EXPECT_EQ(got, want);
    // Compares only as much of stderr as the case gives, so what follows the message's start is
    // left open; an empty `err` asks nothing of stderr.
    EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << result.err;
  }
}

// -E: the keyword is a pattern, matched within a line; -n shows the lines
// it matches; a pattern that does not compile is an error (exit 2) that
// gives PCRE2's message and the offset; a line that reaches the
// backtracking limit is said once at the end, and the search goes on.
TEST_F(CliTest, RegexFindsThePatternsLines) {
  tree_.File("p/a.txt", "发票 FP20240117\r\nFP123\r\n");
  tree_.File("p/b.txt", "FP2024011\n");
  tree_.File("p/long.txt", std::string(100000, 'a') + "b\n");
  tree_.File("p/long2.txt", std::string(100000, 'a') + "b\naaa\n");
  const std::string a = tree_.Path("p/a.txt");
  const std::string long2 = tree_.Path("p/long2.txt");
  const std::string limit =
      "kwsearch-cli: 2 lines reached the pattern's backtracking limit and were taken as not "
      "matching\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_code;
  } cases[] = {
      {{"-E", tree_.Path("p"), "FP\\d{8}$"}, a + "\n", "", 0},
      {{"--regex", "-n", tree_.Path("p"), "^FP\\d+$", "a.txt"}, a + ":2:FP123\n", "", 0},
      {{tree_.Path("p"), "FP\\d{8}$"}, "", "", 1},  // without -E, the bytes
      {{"-E", tree_.Path("p"), "FP(\\d{8}"}, "",
       "kwsearch-cli: the pattern does not compile at offset 8: missing closing parenthesis\n", 2},
      {{"-E", "--jobs", "1", tree_.Path("p"), "(a+)+$", "long*"}, long2 + "\n", limit, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
    const ProgramResult result = Run(c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, c.exit_code);
  }
}

// --bool: the files that hold all the words on any lines and none after
// "-"; -n shows the lines of the wanted words; a malformed query is an
// error (exit 2) that says what is wrong where.
TEST_F(CliTest, BoolListsTheFilesThatSatisfyTheQuery) {
  tree_.File("q/contract.txt", "违约金 5%\r\n合同\r\n签于 2024 年\r\n");
  tree_.File("q/draft.txt", "违约金 5%\r\n2024 草稿\r\n");
  tree_.File("q/other.txt", "违约金 5%\r\n");
  const std::string contract = tree_.Path("q/contract.txt");
  const struct {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int exit_code;
  } cases[] = {
      {{"--bool", tree_.Path("q"), "违约金 2024 -草稿"}, contract + "\n", "", 0},
      {{tree_.Path("q"), "违约金 2024 -草稿"}, "", "", 1},  // one phrase without --bool
      {{"--bool", "-n", tree_.Path("q"), "违约金 2024 -草稿"},
       contract + ":1:违约金 5%\n" + contract + ":3:签于 2024 年\n", "", 0},
      {{"--bool", "-E", tree_.Path("q"), "^违约金$ 2024"}, "", "", 1},
      {{"--bool", "-E", tree_.Path("q"), "^违约金 \\d+% 20\\d\\d -草稿"}, contract + "\n", "", 0},
      {{"--bool", tree_.Path("q"), "违约金 (2024"}, "",
       "kwsearch-cli: the query is malformed at offset 4: a \"(\" that is not closed\n", 2},
      {{"--bool", "--", tree_.Path("q"), "-草稿"}, "",
       "kwsearch-cli: the query has no word to find (it holds for a file without any of its "
       "words)\n",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramResult result = Run(c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, c.exit_code);
  }
}

// The keyword's last character is a space. If it were trimmed, nospace.txt and the fixture's
// b.txt, where "main" is followed by other characters, would be listed as well.
TEST_F(CliTest, ArgumentsAreUsedExactlyAsGiven) {
  tree_.File("space.txt", "main \n");
  tree_.File("nospace.txt", "main\n");
  const ProgramResult result = Run({tree_.Root(), "main ", "*.txt"});
  EXPECT_EQ(result.out, tree_.Path("space.txt") + "\n");
}

// The mask *.TXT finds a name ending in .txt, so this also covers matching of names without regard
// to case.
TEST_F(CliTest, NonAsciiArgumentsAndPathsPassUnchanged) {
  tree_.File("数据/关键词.txt", "查找 main\n");
  const ProgramResult result = Run({tree_.Path("数据"), "查找", "*.TXT"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, tree_.Path("数据/关键词.txt") + "\n");
}

// A plain open of a FIFO for reading waits for a writer, and none ever comes here. Following the
// link would reach a.rs again below loop/, so the single expected path shows that it is not
// followed.
TEST_F(CliTest, FifoAndLinkLoopEndQuickly) {
  if (!testing::HasFifosAndLinks()) GTEST_SKIP() << "no FIFOs or links to make on this system";
  ASSERT_TRUE(testing::MakeFifo(tree_.Path("fifo")));
  tree_.Link("loop", ".");
  const ProgramResult result = Run({tree_.Root(), "fn main", "*.rs"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, tree_.Path("a.rs") + "\n");
}

// Without arguments the inputs come from "zj.ini" in the current folder,
// as the window saved them.
class CliRememberedInputsTest : public CliTest {
 protected:
  // RunIn runs the program without FOLDER and KEYWORD in `folder`, a folder
  // of its own tree that holds `settings` as "zj.ini" (if there are any).
  ProgramResult RunIn(const std::string& folder, const std::optional<std::string>& settings,
                      std::vector<std::string> flags = {}) {
    // The folder is made even without settings, since the program has to start in it. Other files
    // a test has put there, such as zj-options.ini, stay beside the new "zj.ini".
    settings_tree_.Folder(folder);
    if (settings) settings_tree_.File(folder + "/zj.ini", *settings);
    flags.insert(flags.begin(), KWSEARCH_CLI);
    return RunProgram(flags, settings_tree_.Path(folder));
  }
  // The file's three lines in the order they are read: folder, keyword, mask. The folder is the
  // fixture's tree, not the one the program is started in.
  std::string Settings(const std::string& keyword, const std::string& mask) {
    return tree_.Root() + "\r\n" + keyword + "\r\n" + mask + "\r\n";
  }
  // Kept apart from the searched tree because "zj.ini" contains the keyword itself and could
  // otherwise turn up among the results.
  TempTree settings_tree_;
};

TEST_F(CliRememberedInputsTest, SearchesWithTheRememberedInputs) {
  const std::string rs = Settings("fn main", "*.rs");
  ProgramResult result = RunIn("rs", rs);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, tree_.Path("a.rs") + "\n");
  EXPECT_EQ(result.err, "");

  result = RunIn("rs", rs, {"--log"});
  EXPECT_EQ(result.out, "搜索开始....\r\n" + tree_.Path("a.rs") + "\r\n搜索结束....\r\n");

  // Another current folder, another file.
  result = RunIn("txt", Settings("fn main", "*.txt"));
  EXPECT_EQ(result.out, tree_.Path("b.txt") + "\n");

  // The file is read as the window reads it: here UTF-16 with its mark.
  std::string utf16 = "\xFF\xFE";
  // Widens each byte to a UTF-16LE unit by adding a zero byte, "f" becoming 66 00. This is right
  // for ASCII only, so the tree's path must be ASCII too.
  for (char c : Settings("fn main", "*.rs")) utf16 += std::string{c, '\0'};
  result = RunIn("utf16", utf16);
  EXPECT_EQ(result.out, tree_.Path("a.rs") + "\n");
}

TEST_F(CliRememberedInputsTest, TheRememberedEncodingGoesWithTheRememberedInputs) {
  tree_.File("gb.txt", "\xD6\xD0\xCE\xC4\r\n");
  const std::string settings = Settings("中文", "gb.txt");
  // The options file is written before RunIn, which adds "zj.ini" to the same folder. The mask in
  // the settings is the file's exact name, so only the encoding decides between a hit and none.
  settings_tree_.File("gb/zj-options.ini", "encoding=gb18030\r\ndocuments=0\r\n");
  ProgramResult result = RunIn("gb", settings);
  EXPECT_EQ(result.out, tree_.Path("gb.txt") + "\n");
  // The flag wins over the remembered choice.
  result = RunIn("gb", settings, {"--encoding", "utf-8"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  // An options file that names no known encoding leaves the default.
  settings_tree_.File("odd/zj-options.ini", "encoding=ebcdic\r\n");
  result = RunIn("odd", settings);
  EXPECT_EQ(result.exit_code, 1);
  // The unknown name is passed over without a message: the search runs as UTF-8, does not find the
  // keyword in the GB18030 file and ends with 1, not 2.
  EXPECT_EQ(result.err, "");
}

// No value means that there is no file, an empty string that there is a file with no lines, and
// the two have different messages. A last line without its line end still counts, so "/\r\nmain"
// has two lines.
TEST_F(CliRememberedInputsTest, ASettingsFileThatCannotBeUsedIsAnError) {
  const struct {
    const char* name;
    std::optional<std::string> settings;
    std::string err;
  } cases[] = {
      {"missing", std::nullopt,  // the system's text: 2 is Windows' "file not found"
       "Unable to open file \"zj.ini\": " + testing::SystemText(ENOENT, 2) + "\n"},
      {"empty", "",
       "kwsearch-cli: \"zj.ini\" has 0 of its 3 lines (folder, keyword, mask): the folder, "
       "the keyword and the mask are missing\n"},
      {"one line", "/\r\n",
       "kwsearch-cli: \"zj.ini\" has 1 of its 3 lines (folder, keyword, mask): the keyword and "
       "the mask are missing\n"},
      {"two lines", "/\r\nmain\r\n",
       "kwsearch-cli: \"zj.ini\" has 2 of its 3 lines (folder, keyword, mask): the mask is "
       "missing\n"},
      {"two lines without the last line end", "/\r\nmain",
       "kwsearch-cli: \"zj.ini\" has 2 of its 3 lines (folder, keyword, mask): the mask is "
       "missing\n"},
      {"a missing folder", "/no/such/folder\r\nmain\r\n*\r\n",
       "kwsearch-cli: /no/such/folder: " + testing::SystemText(ENOENT, 3) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name is also its folder, so names must differ: a shared one would let the
    // "missing" case find a "zj.ini" left by another.
    const ProgramResult result = RunIn(c.name, c.settings);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

// Once a mask has a semicolon, spaces around its parts are dropped and an empty part is ignored,
// so " *.txt ; " means *.txt. Excluded names apply at any depth, as src/node_modules shows,
// disregard case and may hold wildcards: l?b leaves out lib.
TEST_F(CliTest, ASemicolonMaskIsAListAndExcludeLeavesFoldersOut) {
  tree_.File("lib/d.rs", "fn main() {}\n");
  tree_.File("node_modules/e.txt", "fn main() {}\n");
  tree_.File("src/node_modules/f.rs", "fn main() {}\n");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> found;  // in any order
  } cases[] = {
      {{tree_.Root(), "fn main", "*.rs;*.txt"},
       {"a.rs", "b.txt", "lib/d.rs", "node_modules/e.txt", "src/node_modules/f.rs"}},
      {{tree_.Root(), "fn main", " *.txt ; "}, {"b.txt", "node_modules/e.txt"}},
      {{tree_.Root(), "fn main", " *.txt"}, {}},  // no ";": the space is part of the mask
      {{"--exclude", "node_modules", tree_.Root(), "fn main", "*.rs;*.txt"},
       {"a.rs", "b.txt", "lib/d.rs"}},
      {{"--exclude=Node_Modules; l?b", tree_.Root(), "fn main"}, {"a.rs", "b.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramResult result = Run(c.args);
    std::vector<std::string> expected;
    for (const std::string& name : c.found) expected.push_back(tree_.Path(name) + "\n");
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = result.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      // The LF is kept in each piece because the expected paths are given one too.
      lines.push_back(result.out.substr(start, end - start + 1));
    }
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(result.exit_code, expected.empty() ? 1 : 0);
  }
}

TEST_F(CliRememberedInputsTest, TheRememberedInputsLeaveOutTheRememberedFolders) {
  tree_.File("node_modules/d.rs", "fn main() {}\n");
  settings_tree_.File("ex/zj-options.ini", "exclude=node_modules\r\n");
  ProgramResult result = RunIn("ex", Settings("fn main", "*.rs"));
  EXPECT_EQ(result.out, tree_.Path("a.rs") + "\n");
  // --exclude given on the command line wins.
  result = RunIn("ex", Settings("fn main", "*.rs"), {"--exclude", "none"});
  // The option replaces the remembered list and does not add to it: with only "none" excluded,
  // node_modules is searched again.
  EXPECT_NE(result.out.find(tree_.Path("node_modules/d.rs")), std::string::npos);
  // Arguments given: the options file is not read.
  result = RunIn("ex", Settings("fn main", "*.rs"), {tree_.Root(), "fn main", "*.rs"});
  EXPECT_NE(result.out.find(tree_.Path("node_modules/d.rs")), std::string::npos);
}

}  // namespace
}  // namespace kw
