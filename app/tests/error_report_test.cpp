/*
 * Checks what becomes of an exception that escapes a handler or the main body: the text the dialog
 * is given, the value returned after OK, and the exit code when the process ends. A scripted
 * dialog takes the place of a real one. Tests that survive the error read its record in memory,
 * while those that end the process run in a child and match what the dialog printed to stderr.
 */
#include "app/window/error_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/exceptions.h"

namespace kw {
namespace {

constexpr char kTail[] = "\r\n\r\nPress OK to ignore and risk data corruption.\r\nPress Abort to kill the program.";

// ScriptedDialog answers with `choice`, remembers what it was asked, and
// tells stderr, where a death test can see it; `during_ask` runs inside.
struct ScriptedDialog final : ErrorDialog {
  explicit ScriptedDialog(ErrorChoice answer) : choice(answer) {}
  // The question is recorded and printed before during_ask runs, so it reaches stderr even when
  // that hook throws or ends the process.
  ErrorChoice Ask(const std::string& caption, const std::string& text) override {
    asked.push_back(caption + "|" + text);
    // Cutting at the first CR leaves only the message: "outer.\r\n\r\nPress OK..." prints as
    // "outer.". Without a CR, find gives npos and substr keeps the whole text.
    std::fprintf(stderr, "asked: %s\n", text.substr(0, text.find('\r')).c_str());
    if (during_ask) during_ask();
    return choice;
  }
  ErrorChoice choice;
  std::vector<std::string> asked;
  std::function<void()> during_ask;
};

TEST(ErrorDialogTextTest, EndsTheMessageWithOneFullStopThenExplainsTheButtons) {
  struct Case {
    const char* message;
    std::string text;
  };
  // A stop is added only where the last character is not one, so "Wait..." stays as it is. An
  // empty message gets none, and a trailing space is kept, giving " .".
  const Case cases[] = {
      {"Access denied", std::string("Access denied.") + kTail},
      {"Stream write error.", std::string("Stream write error.") + kTail},
      {"", kTail},
      {"Wait...", std::string("Wait...") + kTail},
      {"ends in a space ", std::string("ends in a space .") + kTail},
      {"找不到文件", std::string("找不到文件.") + kTail},
      {"first line\r\nsecond line", std::string("first line\r\nsecond line.") + kTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorDialogText(c.message), c.text);
  }
}

TEST(ErrorReportTest, RunReportsWhatEscapesAHandlerWithItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> handler;
    std::vector<std::string> asked;
  };
  // An int carries no message, so only the fixed tail follows the caption. Both out-of-memory
  // types must give the same wording, whatever text std::bad_alloc itself holds.
  const Case cases[] = {
      {"returns", [] {}, {}},
      {"kwsearch error", [] { throw EFOpenError("Unable to open file \"zj.ini\": No such file or directory"); },
       {"kwsearch|Unable to open file \"zj.ini\": No such file or directory." + std::string(kTail)}},
      {"standard error", [] { throw std::runtime_error("out of luck"); },
       {"kwsearch|out of luck." + std::string(kTail)}},
      {"no message", [] { throw 42; }, {"kwsearch|" + std::string(kTail)}},
      {"memory ran out", [] { throw std::bad_alloc(); },
       {"kwsearch|Out of memory." + std::string(kTail)}},
      {"memory ran out, raised as such", [] { throw EOutOfMemory(); },
       {"kwsearch|Out of memory." + std::string(kTail)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialog dialog(ErrorChoice::kOk);
    ErrorReport report(dialog, "kwsearch");
    // An empty asked list doubles as the expected result: Run returns true only for the handler
    // that throws nothing.
    EXPECT_EQ(report.Run(c.handler), c.asked.empty());
    EXPECT_EQ(dialog.asked, c.asked);
  }
}

TEST(ErrorReportTest, AfterOkTheNextErrorIsShownToo) {
  ScriptedDialog dialog(ErrorChoice::kOk);
  ErrorReport report(dialog, "kwsearch");
  EXPECT_FALSE(report.Run([] { throw Exception("first"); }));
  // The same report is used again, so whatever marks an error as being reported must be cleared
  // after OK; otherwise this call would end the process, as a nested error does.
  EXPECT_FALSE(report.Run([] { throw Exception("second"); }));
  ASSERT_EQ(dialog.asked.size(), 2u);
  EXPECT_EQ(dialog.asked[1], "kwsearch|second." + std::string(kTail));
}

TEST(RunMainBodyTest, ReturnsZeroWhenTheBodyEnds) {
  ScriptedDialog dialog(ErrorChoice::kOk);
  ErrorReport report(dialog, "kwsearch");
  EXPECT_EQ(RunMainBody(report, [] {}), 0);
  EXPECT_TRUE(dialog.asked.empty());
}

// The process-ending cases run in a child process each.
class ErrorReportDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style starts the test binary afresh for the child instead of continuing from a
  // bare fork.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ErrorReportDeathTest, AbortEndsTheProcessAtOnceWithZero) {
  // Exit code 3 would mean that Run had returned. The pattern is anchored at both ends, so a
  // second question on stderr fails the test too.
  EXPECT_EXIT(
      {
        ScriptedDialog dialog(ErrorChoice::kAbort);
        ErrorReport report(dialog, "kwsearch");
        report.Run([] { throw Exception("Access denied"); });
        std::exit(3);  // never reached
      },
      ::testing::ExitedWithCode(0), "^asked: Access denied\\.\n$");
}

TEST_F(ErrorReportDeathTest, AnErrorWhileOneIsReportedEndsWithZeroAndNoDialog) {
  EXPECT_EXIT(
      {
        ScriptedDialog dialog(ErrorChoice::kOk);
        ErrorReport report(dialog, "kwsearch");
        dialog.during_ask = [&] { report.Run([] { throw Exception("inner"); }); };
        report.Run([] { throw Exception("outer"); });
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "^asked: outer\\.\n$");
}

TEST_F(ErrorReportDeathTest, ADialogThatFailsEndsWithZero) {
  EXPECT_EXIT(
      {
        ScriptedDialog dialog(ErrorChoice::kOk);
        ErrorReport report(dialog, "kwsearch");
        dialog.during_ask = [] { throw std::runtime_error("no dialog today"); };
        report.Run([] { throw Exception("outer"); });
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "^asked: outer\\.\n$");
}

TEST_F(ErrorReportDeathTest, AnErrorEscapingTheMainBodyEndsWith217AfterOk) {
  EXPECT_EXIT(
      {
        ScriptedDialog dialog(ErrorChoice::kOk);
        ErrorReport report(dialog, "kwsearch");
        std::exit(RunMainBody(report, [] { throw Exception("no window"); }));
      },
      ::testing::ExitedWithCode(217), "^asked: no window\\.\n$");
}

TEST_F(ErrorReportDeathTest, AnErrorEscapingTheMainBodyEndsWithZeroAfterAbort) {
  EXPECT_EXIT(
      {
        ScriptedDialog dialog(ErrorChoice::kAbort);
        ErrorReport report(dialog, "kwsearch");
        std::exit(RunMainBody(report, [] { throw Exception("no window"); }));
      },
      ::testing::ExitedWithCode(0), "^asked: no window\\.\n$");
}

}  // namespace
}  // namespace kw
