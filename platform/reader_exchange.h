// reader_exchange.h: one file handed to a reader process and its answer
// taken, the same over a socket (POSIX) and a named pipe (Windows).
//
// ReaderExchange writes the request (common/reader_protocol.h: its header,
// then the file's bytes) and reads the answer's records, passing each line
// on, telling the reader to cancel once `on_line` says so, and ending at
// the answer's end. What carries the bytes is each system's own: a
// subclass sends, receives and ends the process, and says how the reader
// is lost (Lost ends it and returns kGone).
//
// Errors: those of ReaderProcess::Read (reader_process.h). A record that
// breaks the protocol (an unknown type, a size past kMostRecordBytes)
// loses the reader.
//
// Threads: as ReaderProcess, one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/reader_process.h"

namespace kw::platform {

class ReaderExchange : public ReaderProcess {
 public:
  ReaderResult Read(reader::Kind kind, const std::vector<std::string_view>& pieces,
                    std::uint32_t cpu_seconds, const LineCallback& on_line,
                    StopFlags stop) final;

 protected:
  // Started is false once the process has ended.
  virtual bool Started() const = 0;
  // Handing is told before a file is sent, with its processor time.
  virtual void Handing(std::uint32_t /*cpu_seconds*/) {}
  // Send writes all of `data`, Receive reads `size` bytes, each looking at
  // `stop` while the reader is slow.
  virtual ReaderResult Send(const char* data, std::size_t size, StopFlags stop) = 0;
  virtual ReaderResult Receive(char* data, std::size_t size, StopFlags stop) = 0;
  // SendCancel tells the reader to give up the file at hand (anything but
  // kRead: it could not be told, and is lost).
  virtual ReaderResult SendCancel() = 0;
  virtual ReaderResult Lost() = 0;
  // End ends the reader process.
  virtual void End() = 0;
};

}  // namespace kw::platform
