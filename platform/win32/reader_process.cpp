// The Windows reader process: kwsearch-reader.exe beside the program,
// started with one end of a duplex named pipe as its standard input (the
// only handle it inherits: STARTUPINFOEX's handle list) and no window, in
// a job object of its own before its first instruction runs:
//
// - its memory is bounded (JOB_OBJECT_LIMIT_PROCESS_MEMORY, the reader's
//   kReaderMemoryBytes): past it an allocation fails, the reader says the
//   file is unreadable and ends;
// - it is the job's only process: it can start no program;
// - it cannot outlive the search: closing the job's handle (this object
//   going, or the search's process ending however it ends) kills it;
// - a crash ends it without the system's error dialog;
// - it may not touch the desktop, the clipboard or the system's settings;
// - it runs with a restricted token at low integrity where the system
//   makes one (see LowToken): it cannot write the user's files.
//
// The processor time of each file is bounded by the reader itself
// (reader/win32/sandbox.cpp), and watched here as well while the search
// waits for the answer: past the file's `cpu_seconds` the reader is killed
// and the file is unreadable, as the kernel's limit does on Linux. Its
// memory is watched the same way, a little above the job's limit, for
// where that limit is not applied (Wine keeps no job limit but killing at
// the job's end, and tells no other process's processor time): a file that
// takes memory without end costs that file, never the machine's memory.
#include "platform/reader_process.h"

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/reader_exchange.h"
#include "platform/win32/wide_text.h"

namespace kw::platform {

namespace {

using win32::Utf8FromWide;
using win32::WideFromUtf8;

// How long a wait on the reader lasts before the stop flags, its
// processor time and its memory are looked at again: a stop reaches
// inside a long PDF within this.
constexpr DWORD kPatienceMs = 20;
// The pipe's buffers, each way.
constexpr DWORD kPipeBufferBytes = 64 * 1024;
// One call to ReadFile or WriteFile moves at most this.
constexpr std::size_t kMostPerCall = std::size_t{1} << 30;
// Processor time as GetProcessTimes counts it: 100 ns units.
constexpr ULONGLONG kTicksPerSecond = 10'000'000;

// Handle owns a kernel handle.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// ProcessorTicks is the processor time the process has used, user and
// kernel; 0 where it cannot be told.
ULONGLONG ProcessorTicks(HANDLE process) {
  FILETIME created{};
  FILETIME ended{};
  FILETIME kernel{};
  FILETIME user{};
  if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return 0;
  const auto ticks = [](const FILETIME& time) {
    return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  };
  return ticks(kernel) + ticks(user);
}

// MemoryBytes is the larger of the process's private committed memory and
// its working set (Wine tells only the latter); 0 where neither can be
// told.
SIZE_T MemoryBytes(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters)) {
    return 0;
  }
  return counters.PrivateUsage > counters.WorkingSetSize ? counters.PrivateUsage
                                                         : counters.WorkingSetSize;
}

// The memory past which the search kills a reader: above the job's limit
// by what the program's own image and the system's libraries add to its
// working set, so that where the job's limit is applied it is the one
// that ends a file.
constexpr SIZE_T kMostWatchedBytes = static_cast<SIZE_T>(reader::kReaderMemoryBytes + (64 << 20));

class Win32ReaderProcess final : public ReaderExchange {
 public:
  Win32ReaderProcess(Handle job, Handle process, Handle pipe, Handle event)
      : job_(std::move(job)),
        process_(std::move(process)),
        pipe_(std::move(pipe)),
        event_(std::move(event)) {}
  ~Win32ReaderProcess() override { End(); }

  bool Alive() override {
    if (!process_) return false;
    DWORD waiting = 0;
    // An idle reader says nothing: anything to read is its end.
    if (WaitForSingleObject(process_.get(), 0) != WAIT_TIMEOUT ||
        !PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &waiting, nullptr) || waiting != 0) {
      End();
      return false;
    }
    return true;
  }

 private:
  bool Started() const override { return static_cast<bool>(process_); }
  void Handing(std::uint32_t cpu_seconds) override {
    most_ticks_ = ProcessorTicks(process_.get()) + ULONGLONG{cpu_seconds} * kTicksPerSecond;
  }
  ReaderResult SendCancel() override {
    const char cancel = reader::kCancel;
    return Send(&cancel, 1, StopFlags());
  }
  // Send writes all of `data`, looking at the stop flags while the reader
  // is slow to take it.
  ReaderResult Send(const char* data, std::size_t size, StopFlags stop) override {
    while (size > 0) {
      const DWORD offered = static_cast<DWORD>(size < kMostPerCall ? size : kMostPerCall);
      OVERLAPPED overlapped{};
      overlapped.hEvent = event_.get();
      DWORD put = 0;
      if (!WriteFile(pipe_.get(), data, offered, nullptr, &overlapped) &&
          GetLastError() != ERROR_IO_PENDING) {
        return Lost();
      }
      const ReaderResult done = Await(&overlapped, &put, stop);
      if (done != ReaderResult::kRead) return done;
      data += put;
      size -= put;
    }
    return ReaderResult::kRead;
  }

  // Receive reads exactly `size` bytes, looking at the stop flags while
  // the reader works.
  ReaderResult Receive(char* data, std::size_t size, StopFlags stop) override {
    while (size > 0) {
      const DWORD asked = static_cast<DWORD>(size < kMostPerCall ? size : kMostPerCall);
      OVERLAPPED overlapped{};
      overlapped.hEvent = event_.get();
      DWORD got = 0;
      if (!ReadFile(pipe_.get(), data, asked, nullptr, &overlapped) &&
          GetLastError() != ERROR_IO_PENDING) {
        return Lost();
      }
      const ReaderResult done = Await(&overlapped, &got, stop);
      if (done != ReaderResult::kRead) return done;
      data += got;
      size -= got;
    }
    return ReaderResult::kRead;
  }

  // Await waits for the operation under way on `overlapped`, watching the
  // stop flags, the reader's end and what it spends. It returns kRead with
  // `*moved` bytes moved, or ends the reader: kStopped, or kGone (it died,
  // or spent more than its limits).
  ReaderResult Await(OVERLAPPED* overlapped, DWORD* moved, StopFlags stop) {
    const HANDLE events[] = {overlapped->hEvent, process_.get()};
    for (;;) {
      const DWORD woke = WaitForMultipleObjects(2, events, FALSE, kPatienceMs);
      if (woke == WAIT_OBJECT_0) break;
      if (woke == WAIT_TIMEOUT) {
        if (stop.Raised()) {
          Cancel(overlapped);
          return Stopped();
        }
        if (ProcessorTicks(process_.get()) > most_ticks_ ||
            MemoryBytes(process_.get()) > kMostWatchedBytes) {
          Cancel(overlapped);
          return Lost();
        }
        continue;
      }
      // The reader ended (or the wait failed). What it wrote before it
      // ended is in the pipe, and completes the operation at once.
      if (WaitForSingleObject(overlapped->hEvent, 0) == WAIT_OBJECT_0) break;
      Cancel(overlapped);
      return Lost();
    }
    if (!GetOverlappedResult(pipe_.get(), overlapped, moved, FALSE) || *moved == 0) return Lost();
    return ReaderResult::kRead;
  }

  // Cancel ends the operation under way and waits until the system no
  // longer uses its buffer.
  void Cancel(OVERLAPPED* overlapped) {
    DWORD moved = 0;
    CancelIoEx(pipe_.get(), overlapped);
    GetOverlappedResult(pipe_.get(), overlapped, &moved, TRUE);
  }

  ReaderResult Lost() override {
    End();
    return ReaderResult::kGone;
  }
  ReaderResult Stopped() {
    End();
    return ReaderResult::kStopped;
  }

  // End kills the reader (an idle one holds nothing) and waits for its end.
  void End() override {
    if (!process_) return;
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), INFINITE);
    pipe_.Reset();
    process_.Reset();
    job_.Reset();
  }

  Handle job_;
  Handle process_;
  Handle pipe_;
  Handle event_;
  ULONGLONG most_ticks_ = 0;
};

// MakeJob makes the job object the reader runs in (see the top of this
// file); null where the system refuses its limits.
Handle MakeJob() {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE |
      JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION | JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  limits.ProcessMemoryLimit = static_cast<SIZE_T>(reader::kReaderMemoryBytes);
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                               sizeof limits)) {
    return Handle();
  }
  // Not needed to read, so not kept from the search if refused.
  JOBOBJECT_BASIC_UI_RESTRICTIONS restrictions{};
  restrictions.UIRestrictionsClass =
      JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
      JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
      JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
      JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS | JOB_OBJECT_UILIMIT_WRITECLIPBOARD;
  SetInformationJobObject(job.get(), JobObjectBasicUIRestrictions, &restrictions,
                          sizeof restrictions);
  return job;
}

// LowToken is the search's own token with every privilege but the one to
// pass folders dropped, at low integrity: a reader running with it can
// read what the user can, but write nowhere a program of the user's
// normal integrity keeps its files (the system's mandatory labels allow
// a low process to write only to what is labelled low). Null where the
// system makes no such token; the reader then runs with the search's.
Handle LowToken() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(),
                        TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT | TOKEN_ASSIGN_PRIMARY,
                        &own)) {
    return Handle();
  }
  Handle search_token(own);
  HANDLE restricted = nullptr;
  if (!CreateRestrictedToken(search_token.get(), DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0,
                             nullptr, &restricted)) {
    return Handle();
  }
  Handle token(restricted);
  SID_IDENTIFIER_AUTHORITY label_authority = SECURITY_MANDATORY_LABEL_AUTHORITY;
  PSID low = nullptr;
  if (!AllocateAndInitializeSid(&label_authority, 1, SECURITY_MANDATORY_LOW_RID, 0, 0, 0, 0, 0, 0,
                                0, &low)) {
    return Handle();
  }
  TOKEN_MANDATORY_LABEL label{};
  label.Label.Attributes = SE_GROUP_INTEGRITY;
  label.Label.Sid = low;
  const BOOL labelled = SetTokenInformation(token.get(), TokenIntegrityLevel, &label,
                                            sizeof label + GetLengthSid(low));
  FreeSid(low);
  return labelled ? std::move(token) : Handle();
}

// PipeName is a name no other pipe of this or another search has: the
// process's id, a count, and the time.
std::wstring PipeName() {
  static std::atomic<unsigned long> count{0};
  return L"\\\\.\\pipe\\kwsearch-reader-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(count.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount64());
}

// Folder is `path` up to its last separator, or empty.
std::wstring Folder(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<ReaderProcess> ReaderProcess::Start(const std::string& program) {
  if (program.empty()) return nullptr;
  Handle job = MakeJob();
  if (!job) return nullptr;

  // The search's end: overlapped, so that a wait can look at the stop
  // flags; only this process's instance of the name (no squatter's), and
  // no client from another machine.
  const std::wstring name = PipeName();
  Handle pipe(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
      kPipeBufferBytes, kPipeBufferBytes, 0, nullptr));
  if (!pipe) return nullptr;
  // The reader's end, inheritable (the handle list below gives it to the
  // reader alone).
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle client(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable,
                            OPEN_EXISTING, 0, nullptr));
  if (!client) return nullptr;
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return nullptr;
  OVERLAPPED connected{};
  connected.hEvent = event.get();
  if (!ConnectNamedPipe(pipe.get(), &connected) && GetLastError() != ERROR_PIPE_CONNECTED) {
    // The client opened the pipe already: anything else is a failure.
    DWORD moved = 0;
    CancelIoEx(pipe.get(), &connected);
    GetOverlappedResult(pipe.get(), &connected, &moved, TRUE);
    return nullptr;
  }

  SIZE_T list_bytes = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_bytes);
  std::vector<char> list_memory(list_bytes);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_bytes)) return nullptr;
  HANDLE inherited[] = {client.get()};
  const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                inherited, sizeof inherited, nullptr, nullptr);

  const std::wstring path = WideFromUtf8(program);
  std::wstring command = L"\"" + path + L"\"";
  // The reader works in its own folder (and so holds no handle to the
  // search's current one).
  const std::wstring folder = Folder(path);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = client.get();
  // Its output and errors go nowhere: Poppler's complaints about a
  // damaged file are no business of the search's output.
  startup.StartupInfo.hStdOutput = nullptr;
  startup.StartupInfo.hStdError = nullptr;
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION started{};
  BOOL created = FALSE;
  if (listed) {
    // Out of a job the search may run in, where that job allows it, so
    // that the reader's own job applies on every version of Windows (one
    // before 8 puts a process in one job only).
    // With the low token where it can be made, else with the search's own.
    Handle token = LowToken();
    for (const DWORD breakaway : {DWORD{CREATE_BREAKAWAY_FROM_JOB}, DWORD{0}}) {
      const DWORD flags =
          CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | breakaway;
      const wchar_t* directory = folder.empty() ? nullptr : folder.c_str();
      created = token && CreateProcessAsUserW(token.get(), path.c_str(), command.data(), nullptr,
                                              nullptr, TRUE, flags, nullptr, directory,
                                              &startup.StartupInfo, &started);
      if (!created) {
        created = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, flags,
                                 nullptr, directory, &startup.StartupInfo, &started);
      }
      if (created) break;
    }
  }
  DeleteProcThreadAttributeList(attributes);
  if (!created) return nullptr;
  Handle process(started.hProcess);
  Handle thread(started.hThread);
  client.Reset();
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    return nullptr;
  }
  ResumeThread(thread.get());
  return std::make_unique<Win32ReaderProcess>(std::move(job), std::move(process), std::move(pipe),
                                              std::move(event));
}

std::string ReaderProgram() {
  std::vector<wchar_t> self(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return {};
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  const std::wstring folder = Folder(std::wstring(self.begin(), self.end()));
  if (folder.empty()) return {};
  const std::wstring candidate = folder + L"\\kwsearch-reader.exe";
  const DWORD attributes = GetFileAttributesW(candidate.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  return Utf8FromWide(candidate);
}

}  // namespace kw::platform
