// exceptions.h: the error classes of kwsearch.
//
// Every error the program raises is an object derived from Exception and
// carries a message; nothing else is stored, except that EInOutError also
// carries the I/O error code that selected its message, the file it
// failed on and the system's own description of the failure. The tree:
//
//   Exception
//   ├── EOutOfMemory         memory ran out ("Out of memory")
//   ├── EInOutError          a failed read or close of a searched file
//   ├── EStringListError     a line of the results log that does not exist
//   └── EStreamError
//       ├── EFOpenError      a file that cannot be opened for reading
//       ├── EFCreateError    a file that cannot be created for writing
//       └── EFilerError
//           └── EWriteError  a write that cannot be completed
//
// Example:
//   try { ... } catch (const kw::Exception& error) { Show(error.Message()); }
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "common/io_error_code.h"

namespace kw {

// Exception is the root of every error kwsearch raises: a message, nothing more.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  // Message is the text shown to the user, UTF-8.
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// kOutOfMemoryMessage is the message of every report that memory ran out,
// whether raised as EOutOfMemory or met as std::bad_alloc.
inline constexpr char kOutOfMemoryMessage[] = "Out of memory";

// EOutOfMemory: the program could not get the memory it needed. The front
// ends report a std::bad_alloc the same way, with the same message.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception(kOutOfMemoryMessage) {}
};

// EInOutError reports a failed read or close of a file that was open (or
// a folder that could not be read for want of handles); its message comes
// from the I/O error code alone (see search/walk/io_error.h), and stays the
// message shown. Path and Reason tell the user where and why: the failing
// file (or folder) as the walk spelled it, and the system's text for the
// failure ("Input/output error"); either may be empty.
class EInOutError : public Exception {
 public:
  EInOutError(std::string message, IoError error_code, std::string path = {},
              std::string reason = {})
      : Exception(std::move(message)),
        error_code_(error_code),
        path_(std::move(path)),
        reason_(std::move(reason)) {}

  // ErrorCode is the I/O error code, never 0.
  IoError ErrorCode() const noexcept { return error_code_; }
  const std::string& Path() const noexcept { return path_; }
  const std::string& Reason() const noexcept { return reason_; }

 private:
  IoError error_code_;
  std::string path_;
  std::string reason_;
};

// EStringListError: a line index outside the results log.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EWriteError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};

}  // namespace kw
