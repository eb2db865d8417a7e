// On Windows the search puts the reader in a job object before it runs
// (platform/win32/reader_process.cpp): its memory limit, a single process
// (the reader can start no program), and the end of the reader with the
// search's handle to the job; the search watches it as well. What the
// reader does itself: a crash ends it at once, with no dialog waiting for
// someone to close it, and a thread of its own ends it once the file at
// hand has taken its processor time, as the kernel's limit does on Linux
// (the system has no such limit per process that can be moved on for each
// file, and Wine applies none of a job's limits).
#include "reader/sandbox.h"

#include <windows.h>

#include <atomic>

namespace kw::reader {

namespace {

// How often the watch looks at the processor time used.
constexpr DWORD kWatchMs = 50;
constexpr ULONGLONG kTicksPerSecond = 10'000'000;

// The processor time, in GetProcessTimes's 100 ns units, past which the
// reader ends.
std::atomic<ULONGLONG> most_ticks{~ULONGLONG{0}};

ULONGLONG ProcessorTicks() {
  FILETIME created{};
  FILETIME ended{};
  FILETIME kernel{};
  FILETIME user{};
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& time) {
    return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  };
  return ticks(kernel) + ticks(user);
}

DWORD WINAPI Watch(void*) {
  for (;;) {
    Sleep(kWatchMs);
    if (ProcessorTicks() > most_ticks.load(std::memory_order_relaxed)) {
      TerminateProcess(GetCurrentProcess(), ERROR_NOT_ENOUGH_QUOTA);
    }
  }
}

}  // namespace

bool EnterSandbox(std::uint64_t) {
  // (abort() writes its message to the standard error, which goes
  // nowhere, and ends the process.)
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  HANDLE watch = CreateThread(nullptr, 64 * 1024, &Watch, nullptr, 0, nullptr);
  if (watch == nullptr) return false;
  CloseHandle(watch);
  return true;
}

void LimitProcessorTime(std::uint32_t seconds) {
  most_ticks.store(ProcessorTicks() + ULONGLONG{seconds} * kTicksPerSecond,
                   std::memory_order_relaxed);
}

}  // namespace kw::reader
