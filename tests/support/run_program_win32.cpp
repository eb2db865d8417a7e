// RunProgram on Windows: CreateProcessW with a command line quoted so that
// the program's own parser gives back every argument exactly, empty ones
// and ones with spaces, quotes or trailing backslashes included.
#include <windows.h>

#include <stdexcept>
#include <thread>

#include "platform/win32/wide_text.h"
#include "tests/support/run_program.h"

namespace kw::testing {

namespace {

using platform::win32::Utf8FromWide;
using platform::win32::WideFromUtf8;

std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');  // they stand before the closing quote
  quoted.push_back(L'"');
  return quoted;
}

// A cross-built test finds the program under test by its path on the build
// machine; Wine shows that machine's root folder as drive Z:.
std::wstring ProgramPath(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  if (!wide.empty() && wide.front() == L'/') {
    for (wchar_t& c : wide) {
      if (c == L'/') c = L'\\';
    }
    wide.insert(0, L"Z:");
  }
  return wide;
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inheritable, 0)) throw std::runtime_error("CreatePipe failed");
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  }
  ~Pipe() {
    if (read != nullptr) CloseHandle(read);
    CloseWriteEnd();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void CloseWriteEnd() {
    if (write != nullptr) CloseHandle(write);
    write = nullptr;
  }
};

std::string ReadToEnd(HANDLE pipe) {
  std::string content;
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    content.append(buffer, count);
  }
  return content;
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& folder) {
  const std::wstring program = ProgramPath(argv.at(0));
  std::wstring command_line = QuoteArgument(program);
  for (std::size_t i = 1; i < argv.size(); ++i) {
    command_line += L' ';
    command_line += QuoteArgument(WideFromUtf8(argv[i]));
  }

  Pipe out;
  Pipe err;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  PROCESS_INFORMATION process{};
  const std::wstring wide_folder = WideFromUtf8(folder);
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      folder.empty() ? nullptr : wide_folder.c_str(), &startup, &process)) {
    throw std::runtime_error("cannot start " + Utf8FromWide(program));
  }
  CloseHandle(process.hThread);
  out.CloseWriteEnd();
  err.CloseWriteEnd();

  ProgramResult result;
  std::thread error_reader([&] { result.err = ReadToEnd(err.read); });
  result.out = ReadToEnd(out.read);
  error_reader.join();

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hProcess);
  result.exit_code = static_cast<int>(exit_code);
  return result;
}

}  // namespace kw::testing
