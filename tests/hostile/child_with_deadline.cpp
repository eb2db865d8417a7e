/*
 * Forks a child whose body writes into a pipe, and drains that pipe in the parent until end of
 * file or the deadline, then reaps the child. SearchInChild sends its results through it as
 * NUL-ended records, P for a path and E for an error message. Paths written before a kill
 * therefore still reach the parent. A failed preparation travels in the exit code instead.
 */
#include "tests/hostile/child_with_deadline.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "common/exceptions.h"
#include "platform/file_system.h"
#include "search/search.h"

namespace kw::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Runs in the child: write may take only part of the bytes, so the rest is sent again, and a
// failure ends the process at once.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written <= 0) _exit(121);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Sends each appended path down the pipe as "P" path NUL.
class PipeSink final : public LineSink {
 public:
  explicit PipeSink(int fd) : fd_(fd) {}
  void Append(std::string_view line) override {
    std::string record = "P";
    record.append(line);
    record.push_back('\0');
    WriteAll(fd_, record);
  }

 private:
  int fd_;
};

// Added to the code from prepare: 3 exits as 103 and is reported as "prepare: 3". An exit status
// keeps eight bits, so prepare's codes must stay within 1 to 155.
constexpr int kPrepareFailed = 100;

}  // namespace

ChildResult RunInChild(const std::function<int(int out_fd)>& body,
                       std::chrono::milliseconds deadline) {
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(out_pipe[0]);
    int code = 120;
    try {
      code = body(out_pipe[1]);
    } catch (...) {
    }
    _exit(code);  // no exit handlers: the test runner's belong to the parent
  }
  // While the parent held its own copy of the write end, read would never report end of file and
  // every run would last until the deadline.
  close(out_pipe[1]);

  ChildResult result;
  const Clock::time_point end = Clock::now() + deadline;
  bool open = true;
  while (open) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd fd = {out_pipe[0], POLLIN, 0};
    // A timeout or an interrupting signal leads back to the deadline check, which works out the
    // time left anew.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[65536];
    const ssize_t count = read(out_pipe[0], buffer, sizeof buffer);
    if (count > 0) {
      result.out.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      open = false;
    }
  }
  close(out_pipe[0]);
  if (open) kill(child, SIGKILL);  // the deadline passed
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal of its own also closes the pipe, so end of file alone does not count
  // as finished.
  result.finished = !open && WIFEXITED(status);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

SearchOutcome SearchInChild(const std::string& folder, const std::string& keyword,
                            const std::string& mask, std::chrono::milliseconds deadline,
                            const std::function<int()>& prepare, int jobs) {
  const ChildResult child = RunInChild(
      [&](int out) {
        if (prepare) {
          if (const int code = prepare(); code != 0) return kPrepareFailed + code;
        }
        PipeSink sink(out);
        FixedMask fixed_mask(mask);
        try {
          SearchOptions options;
          options.jobs = jobs;
          SearchFolder(platform::NativeFileSystem(), fixed_mask, sink, folder, keyword, options);
        } catch (const Exception& error) {
          // The child still exits with 0 after this, so such a search counts as finished, with its
          // error set.
          WriteAll(out, "E" + error.Message() + std::string(1, '\0'));
        }
        return 0;
      },
      deadline);

  SearchOutcome outcome;
  if (child.exit_code >= kPrepareFailed) {
    outcome.error = "prepare: " + std::to_string(child.exit_code - kPrepareFailed);
    return outcome;
  }
  outcome.finished = child.finished && child.exit_code == 0;
  std::size_t start = 0;
  while (start < child.out.size()) {
    const std::size_t end = child.out.find('\0', start);
    // A tail without its NUL is a record cut short and is dropped: "Pa", NUL, "Pb" yields only a.
    if (end == std::string::npos) break;
    const std::string record = child.out.substr(start + 1, end - start - 1);
    if (child.out[start] == 'P') outcome.paths.push_back(record);
    if (child.out[start] == 'E') outcome.error = record;
    start = end + 1;
  }
  return outcome;
}

}  // namespace kw::testing
