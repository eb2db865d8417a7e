#include "platform/reader_process.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/reader_exchange.h"


extern char** environ;

namespace kw::platform {

namespace {

// How long a wait on the reader lasts before the stop flags are looked at
// again: a stop reaches inside a long PDF within this.
constexpr int kPatienceMs = 20;

class PosixReaderProcess final : public ReaderExchange {
 public:
  PosixReaderProcess(pid_t pid, int socket) : pid_(pid), socket_(socket) {}
  ~PosixReaderProcess() override { End(); }

  bool Alive() override {
    if (pid_ <= 0) return false;
    pollfd state{socket_, POLLIN, 0};
    // An idle reader says nothing: anything to read is its end.
    if (poll(&state, 1, 0) != 0) {
      End();
      return false;
    }
    return true;
  }

 private:
  bool Started() const override { return pid_ > 0; }
  ReaderResult SendCancel() override {
    const char cancel = reader::kCancel;
    return send(socket_, &cancel, 1, MSG_NOSIGNAL) == 1 ? ReaderResult::kRead : ReaderResult::kGone;
  }
  // Send writes all of `data`, looking at the stop flags while the reader
  // is slow to take it.
  ReaderResult Send(const char* data, std::size_t size, StopFlags stop) override {
    while (size > 0) {
      pollfd state{socket_, POLLOUT, 0};
      const int ready = poll(&state, 1, kPatienceMs);
      if (ready < 0 && errno != EINTR) return Lost();
      if (stop.Raised()) return Stopped();
      if (ready <= 0) continue;
      const ssize_t put = send(socket_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (put < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (put <= 0) return Lost();
      data += put;
      size -= static_cast<std::size_t>(put);
    }
    return ReaderResult::kRead;
  }

  // Receive reads exactly `size` bytes, looking at the stop flags while
  // the reader works. The bytes come through a buffer: a page's records
  // (a header and a line each) arrive in one message, taken with one call
  // in place of two calls and two waits a record.
  ReaderResult Receive(char* data, std::size_t size, StopFlags stop) override {
    while (size > 0) {
      if (received_from_ < received_.size()) {
        const std::size_t part = std::min(size, received_.size() - received_from_);
        std::memcpy(data, received_.data() + received_from_, part);
        received_from_ += part;
        data += part;
        size -= part;
        continue;
      }
      pollfd state{socket_, POLLIN, 0};
      const int ready = poll(&state, 1, kPatienceMs);
      if (ready < 0 && errno != EINTR) return Lost();
      if (ready <= 0) {
        if (stop.Raised()) return Stopped();
        continue;
      }
      received_.resize(kReceiveBytes);
      const ssize_t got = recv(socket_, received_.data(), received_.size(), MSG_DONTWAIT);
      received_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      received_from_ = 0;
      if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (got <= 0) return Lost();
    }
    return ReaderResult::kRead;
  }

  ReaderResult Lost() override {
    End();
    return ReaderResult::kGone;
  }
  ReaderResult Stopped() {
    End();
    return ReaderResult::kStopped;
  }

  // End kills the reader (an idle one holds nothing) and reaps it.
  void End() override {
    if (pid_ <= 0) return;
    close(socket_);
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  static constexpr std::size_t kReceiveBytes = 64 * 1024;

  pid_t pid_;
  int socket_;
  // What came from the reader and is not yet taken: received_[received_from_, end).
  std::string received_;
  std::size_t received_from_ = 0;
};

}  // namespace

std::unique_ptr<ReaderProcess> ReaderProcess::Start(const std::string& program) {
  if (program.empty()) return nullptr;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The reader's standard input is its end of the socket; its output and
  // errors go nowhere (Poppler's complaints about a damaged file are no
  // business of the search's output).
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Nothing else the search holds open reaches it.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // Signals the search ignores or blocks are the reader's defaults again:
  // its processor-time limit ends it through SIGXCPU.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal_number : {SIGXCPU, SIGPIPE, SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&defaults, signal_number);
  }
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return nullptr;
  }
  return std::make_unique<PosixReaderProcess>(pid, ends[0]);
}

std::string ReaderProgram() {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  std::string folder(self, static_cast<std::size_t>(length));
  folder.erase(folder.rfind('/') + 1);
  for (const char* place : {"kwsearch-reader", "../libexec/kwsearch/kwsearch-reader"}) {
    std::string candidate = folder + place;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace kw::platform
