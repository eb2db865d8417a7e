// channel.h: the reader process's end of its connection to the search
// (common/reader_protocol.h says what goes over it).
//
// The connection is the reader's standard input, which the search made:
// one end of a stream socket on Linux, of a duplex named pipe on Windows.
// ReadFully reads exactly `size` bytes, WriteFully writes all of `data`;
// both wait as long as it takes. Cancelled tells, without waiting, whether
// the search has asked to end the reading of the file at hand (the single
// byte kCancel waits to be read), and takes that byte off the connection;
// it is true too when the search is gone.
//
// Errors: ReadFully and WriteFully return false at the connection's end or
// on an error (the search is gone, the reader then ends).
//
// Threads: the reader's one thread.
#pragma once

#include <cstddef>

namespace kw::reader {

bool ReadFully(char* data, std::size_t size);
bool WriteFully(const char* data, std::size_t size);
bool Cancelled();

}  // namespace kw::reader
