// sandbox.h: what the reader process may do once it reads hostile files.
//
// EnterSandbox, called once the reader has set itself up, bounds its
// memory (RLIMIT_AS, `most_memory` bytes: past it an allocation fails and
// the file is unreadable) and forbids every system call but those that
// reading what it is given and writing its answer need: reads and writes
// on open descriptors, memory, time, its limits, and opening files for
// reading only (Poppler loads the CMaps of poppler-data when a font first
// needs one). A call outside the list fails with EPERM: the reader can
// neither write a file, start a program nor reach the network. Under
// AddressSanitizer, whose shadow memory needs far more address space than
// any limit, the memory is not bounded.
//
// LimitProcessorTime lets the reading of the next file take `seconds` of
// processor time beyond what the process has used so far; past it the
// kernel kills the reader (SIGXCPU, then SIGKILL).
//
// Errors: EnterSandbox returns false with errno set when the filter cannot
// be installed; the reader then refuses to read.
#pragma once

#include <cstdint>

namespace kw::reader {

bool EnterSandbox(std::uint64_t most_memory);
void LimitProcessorTime(std::uint32_t seconds);

}  // namespace kw::reader
