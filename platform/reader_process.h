// reader_process.h: a reader process of kwsearch's own, for the formats
// whose parsers may crash, hang or run out of memory on a hostile file.
//
// ReaderProcess::Start runs `program` (kwsearch-reader, see
// common/reader_protocol.h) with one end of a stream socket as its
// standard input and nothing else open but /dev/null as its output and
// error (on Windows one end of a duplex named pipe, and no output, in a
// job object of its own: see platform/win32/reader_process.cpp). Read
// hands it one file and passes each line of the answer to `on_line`; a
// reader serves many files, one at a time.
//
// Errors: Start returns null when the program cannot be started. Read
// returns kRead, or kUnreadable when the reader says so, or kGone when the
// reader died on the way (a crash, a limit that killed it, its socket
// closed): the file is then unreadable, and the process must not be used
// again; kNotTaken when it was gone before it took the file, which may
// then go to another. kStopped: `stop` was raised while the reader worked; the process
// was killed and must not be used again.
//
// `on_line` returns false to end the file's reading early: the reader is
// told to cancel, and Read waits for the end of its answer (the rest of
// the page it was reading is dropped) and returns kRead.
//
// Threads: one ReaderProcess is used by one thread at a time.
//
//   auto reader = kw::platform::ReaderProcess::Start(kw::platform::ReaderProgram());
//   reader->Read(kw::reader::Kind::kPdf, {bytes}, 10,
//                [](std::uint32_t page, std::string_view line) { return true; }, stop);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/reader_protocol.h"
#include "platform/file_system.h"

namespace kw::platform {

enum class ReaderResult { kRead, kUnreadable, kGone, kNotTaken, kStopped };

class ReaderProcess {
 public:
  using LineCallback = std::function<bool(std::uint32_t place, std::string_view line)>;

  static std::unique_ptr<ReaderProcess> Start(const std::string& program);
  virtual ~ReaderProcess() = default;

  // Alive is false once the process has ended (it may end by itself after
  // a file that exhausted its memory).
  virtual bool Alive() = 0;
  // Read hands the reader the file whose bytes are `pieces`, in order.
  virtual ReaderResult Read(reader::Kind kind, const std::vector<std::string_view>& pieces,
                            std::uint32_t cpu_seconds, const LineCallback& on_line,
                            StopFlags stop) = 0;
};

// ReaderProgram is where kwsearch-reader is: beside the running program
// (the build's bin/, the Windows folder), or where the Linux package puts
// it (../libexec/kwsearch/ from the program's folder). Empty where there
// is none.
std::string ReaderProgram();

}  // namespace kw::platform
