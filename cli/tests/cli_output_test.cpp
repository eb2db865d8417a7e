// kwsearch-cli when its standard output cannot take the results: a full
// device, a closed descriptor, a pipe whose reader has gone. POSIX only:
// the cases are made with /dev/full and descriptors.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::TempTree;

enum class Stdout { kFullDevice, kClosed, kPipeWithoutReader };

struct Outcome {
  int exit_code = -1;  // -1: ended by a signal
  std::string err;
};

// RunWithStdout runs kwsearch-cli with `args`, its standard output as
// `target` says, and collects its standard error and exit status.
Outcome RunWithStdout(Stdout target, const std::vector<std::string>& args) {
  int err_pipe[2];
  int out_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  close(out_pipe[0]);  // a pipe that nobody reads
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    dup2(err_pipe[1], STDERR_FILENO);
    switch (target) {
      case Stdout::kFullDevice: {
        const int full = open("/dev/full", O_WRONLY);
        if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(126);
        break;
      }
      case Stdout::kClosed:
        close(STDOUT_FILENO);
        break;
      case Stdout::kPipeWithoutReader:
        dup2(out_pipe[1], STDOUT_FILENO);
        break;
    }
    std::vector<char*> argv = {const_cast<char*>(KWSEARCH_CLI)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  close(out_pipe[1]);
  Outcome outcome;
  char buffer[4096];
  ssize_t count;
  while ((count = read(err_pipe[0], buffer, sizeof buffer)) != 0) {
    if (count > 0) outcome.err.append(buffer, static_cast<std::size_t>(count));
    if (count < 0 && errno != EINTR) break;
  }
  close(err_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  return outcome;
}

class CliOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.File("few/a.txt", "main\n");
    tree_.File("few/b.txt", "other\n");
    // Far more paths than one buffer of standard output holds, so that
    // writes fail while the search still runs.
    for (int i = 0; i < 400; ++i) {
      tree_.File("many/d" + std::to_string(i % 9) + "/file_with_a_long_name_" +
                     std::to_string(i) + ".txt",
                 "main\n");
    }
  }
  TempTree tree_;
};

// A failed write ends the search with the system's reason and status 2,
// whenever it fails: at the first path, on a later buffer, at the last
// flush. A reader that has gone ends it quietly instead.
TEST_F(CliOutputTest, AFailedWriteIsAnErrorAndAGoneReaderEndsQuietly) {
  const std::string no_space =
      "kwsearch-cli: cannot write the results: " + std::string(std::strerror(ENOSPC)) + "\n";
  const std::string bad_descriptor =
      "kwsearch-cli: cannot write the results: " + std::string(std::strerror(EBADF)) + "\n";
  const std::string few = tree_.Path("few");
  const std::string many = tree_.Path("many");
  const struct {
    const char* name;
    Stdout target;
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  } cases[] = {
      {"full, one path", Stdout::kFullDevice, {few, "main"}, 2, no_space},
      {"full, many paths", Stdout::kFullDevice, {many, "main"}, 2, no_space},
      {"full, many paths, one job", Stdout::kFullDevice, {"-j", "1", many, "main"}, 2, no_space},
      {"full, NUL-ended", Stdout::kFullDevice, {"-0", many, "main"}, 2, no_space},
      {"full, log form", Stdout::kFullDevice, {"--log", few, "main"}, 2, no_space},
      {"full, log form of nothing", Stdout::kFullDevice, {"--log", few, "absent"}, 2, no_space},
      {"full, nothing to write", Stdout::kFullDevice, {few, "absent"}, 1, ""},
      {"closed, one path", Stdout::kClosed, {few, "main"}, 2, bad_descriptor},
      {"closed, many paths", Stdout::kClosed, {many, "main"}, 2, bad_descriptor},
      {"closed, nothing to write", Stdout::kClosed, {few, "absent"}, 1, ""},
      {"gone reader, one path", Stdout::kPipeWithoutReader, {few, "main"}, 0, ""},
      {"gone reader, many paths", Stdout::kPipeWithoutReader, {many, "main"}, 0, ""},
      {"gone reader, log form of nothing", Stdout::kPipeWithoutReader, {"--log", few, "absent"},
       1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = RunWithStdout(c.target, c.args);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.err, c.err);
  }
}

// A search maps libzip only to read documents and ICU only to read another
// encoding than UTF-8 (the loader, with LD_DEBUG=files, tells which
// libraries the program opened); the ordinary search maps neither.
TEST(CliLibrariesTest, LibrariesAreLoadedOnlyForTheSearchesThatNeedThem) {
  TempTree tree;
  tree.File("a.txt", "main\n");
  tree.File("b.docx", "PK\x03\x04 not quite a document");
  const struct {
    std::vector<std::string> args;
    bool libzip;
    bool icu;
  } cases[] = {
      {{tree.Root(), "main"}, false, false},
      {{"-n", "-j", "2", tree.Root(), "main", "*.TXT"}, false, false},
      {{"--documents", tree.Root(), "main"}, true, false},
      {{"--encoding", "gb18030", tree.Root(), "main"}, false, true},
      {{"--encoding", "auto", "-n", tree.Root(), "main"}, false, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"/usr/bin/env", "LD_DEBUG=files", KWSEARCH_CLI};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args[3]);
    const testing::ProgramResult result = testing::RunProgram(args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("file=libc.so"), std::string::npos);  // the loader did tell
    EXPECT_EQ(result.err.find("file=libzip.so") != std::string::npos, c.libzip);
    EXPECT_EQ(result.err.find("file=libicuuc.so") != std::string::npos, c.icu);
  }
}

}  // namespace
}  // namespace kw
