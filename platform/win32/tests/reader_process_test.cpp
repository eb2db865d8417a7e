// The Windows reader process as the system sees it: the program beside
// kwsearch's own, a process in a job of its own that ends with the search
// that started it however that search ends, a file it cannot finish in its
// processor time or its memory costs that file, and a stop ends it at once.
// (What it reads, and the faults that cost one file in whole searches, are
// search/tests/pdf_text_test.cpp's, run here under Wine too.)
#include "platform/reader_process.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/tests/win32_test_support.h"
#include "platform/win32/wide_text.h"
#include "tests/support/pdf_maker.h"
#include "tests/support/temp_tree.h"

namespace kw::platform {
namespace {

using win32::testing::UniqueHandle;
using win32::testing::WindowsPathOf;

// The environment variable that makes this program, started by the test
// below, the search that holds a reader and is then killed.
constexpr char kHolderVariable[] = "KW_TEST_READER_HOLDER";

std::string FaultyReader() { return win32::Utf8FromWide(WindowsPathOf(KW_READER_FAULTY)); }

std::string Pdf(const std::string& fault = "") {
  std::string pdf =
      testing::PdfMaker().Page({{{testing::PdfFont::kHelvetica, "Hello world"}}}).Make();
  if (!fault.empty()) pdf.insert(pdf.find('\n') + 1, "%KW-FAULT:" + fault + "\n");
  return pdf;
}

ReaderResult ReadWith(ReaderProcess& reader, const std::string& pdf, std::uint32_t cpu_seconds,
                      std::vector<std::string>* lines, StopFlags stop = StopFlags()) {
  return reader.Read(
      reader::Kind::kPdf, {pdf}, cpu_seconds,
      [&](std::uint32_t, std::string_view line) {
        lines->emplace_back(line);
        return true;
      },
      stop);
}

// ReadersOf lists the processes of the faulty reader's program that
// `parent` started and that still run (not the console host the system
// may start for it).
std::vector<DWORD> ReadersOf(DWORD parent) {
  std::wstring name = WindowsPathOf(KW_READER_FAULTY);
  name.erase(0, name.find_last_of(L'\\') + 1);
  std::vector<DWORD> children;
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return children;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ParentProcessID == parent && entry.th32ProcessID != parent &&
        _wcsicmp(entry.szExeFile, name.c_str()) == 0) {
      children.push_back(entry.th32ProcessID);
    }
  }
  return children;
}

TEST(ReaderProcessTest, TheReaderIsTheProgramBesideTheSearch) {
  std::vector<wchar_t> self(32768);
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  std::wstring folder(self.data(), length);
  folder.erase(folder.find_last_of(L'\\'));
  // The test programs stand beside kwsearch-reader.exe in the build's bin/.
  EXPECT_EQ(ReaderProgram(), win32::Utf8FromWide(folder + L"\\kwsearch-reader.exe"));
  EXPECT_EQ(ReaderProcess::Start(win32::Utf8FromWide(folder + L"\\no-such-reader.exe")), nullptr);
}

// Poppler is told where poppler-data is as a path from the reader's own
// folder: it lists folders through the system's narrow calls and opens
// files through UTF-8 names, and a folder whose name is neither ASCII nor
// in the system's code page would lose the CMaps either way. Copied there
// with the one CMap a GB-encoded PDF needs, the reader still decodes it.
TEST(ReaderProcessTest, TheReaderFindsItsCMapsInAFolderOfAnyName) {
  std::wstring bin = WindowsPathOf(KW_READER_FAULTY);
  bin.erase(bin.find_last_of(L'\\'));
  const std::string from = win32::Utf8FromWide(bin);
  testing::TempTree tree;
  const std::string folder = "合同 читатель";
  tree.File(folder + "/kwsearch-reader.exe", testing::ReadWholeFile(from + "\\kwsearch-reader.exe"));
  for (const char* data : {"cMap/Adobe-GB1/GBK-EUC-H", "cidToUnicode/Adobe-GB1"}) {
    std::string source = from + "/poppler-data/" + data;
    for (char& c : source) {
      if (c == '/') c = '\\';
    }
    const std::string bytes = testing::ReadWholeFile(source);
    ASSERT_FALSE(bytes.empty()) << source;
    tree.File(folder + "/poppler-data/" + data, bytes);
  }
  std::unique_ptr<ReaderProcess> reader =
      ReaderProcess::Start(tree.Path(folder + "/kwsearch-reader.exe"));
  ASSERT_NE(reader, nullptr);
  std::vector<std::string> lines;
  const std::string pdf =
      testing::PdfMaker().Page({{{testing::PdfFont::kGbk, "\xBA\xCF\xCD\xAC\xB1\xE0\xBA\xC5"}}}).Make();
  EXPECT_EQ(ReadWith(*reader, pdf, 10, &lines), ReaderResult::kRead);
  EXPECT_EQ(lines, std::vector<std::string>{"合同编号"});
}

// A reader serves file after file; one that hangs past its processor time
// or takes memory without end is ended and that file is lost, and so is
// one whose reading is stopped, at once.
TEST(ReaderProcessTest, AReaderPastItsLimitsOrStoppedEnds) {
  struct Case {
    const char* fault;
    ReaderResult result;
  };
  for (const Case& c : {Case{"hang", ReaderResult::kGone}, Case{"exhaust", ReaderResult::kUnreadable},
                        Case{"crash", ReaderResult::kGone}}) {
    SCOPED_TRACE(c.fault);
    std::unique_ptr<ReaderProcess> reader = ReaderProcess::Start(FaultyReader());
    ASSERT_NE(reader, nullptr);
    std::vector<std::string> lines;
    EXPECT_EQ(ReadWith(*reader, Pdf(), 1, &lines), ReaderResult::kRead);
    EXPECT_EQ(lines, std::vector<std::string>{"Hello world"});
    lines.clear();
    const ReaderResult result = ReadWith(*reader, Pdf(c.fault), 1, &lines);
    // Memory that runs out is either an allocation the job refused (the
    // reader says so and ends) or the reader killed past the watched
    // limit, where the job's limit is not applied (Wine).
    if (c.result == ReaderResult::kUnreadable) {
      EXPECT_TRUE(result == ReaderResult::kUnreadable || result == ReaderResult::kGone);
    } else {
      EXPECT_EQ(result, c.result);
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(reader->Alive());
  }
  std::unique_ptr<ReaderProcess> reader = ReaderProcess::Start(FaultyReader());
  ASSERT_NE(reader, nullptr);
  std::atomic<bool> stop{false};
  int looks = 0;
  const std::function<void()> look = [&] {
    if (++looks == 5) stop = true;
  };
  std::vector<std::string> lines;
  EXPECT_EQ(ReadWith(*reader, Pdf("hang"), 600, &lines, StopFlags(&stop, nullptr, &look)),
            ReaderResult::kStopped);
  EXPECT_FALSE(reader->Alive());
}

// Run as its own process by the test below: holds a reader at work on a
// file that hangs, until it is killed.
TEST(ReaderProcessTest, HolderOfAReader) {
  if (std::getenv(kHolderVariable) == nullptr) GTEST_SKIP() << "started by the test below only";
  std::unique_ptr<ReaderProcess> reader = ReaderProcess::Start(FaultyReader());
  ASSERT_NE(reader, nullptr);
  std::vector<std::string> lines;
  ReadWith(*reader, Pdf("hang"), 600, &lines);
}

// The reader is in a job that ends it when the search's handle to the job
// closes: a search killed while its reader works leaves no reader behind.
TEST(ReaderProcessTest, AReaderEndsWithTheSearchThatStartedIt) {
  std::vector<wchar_t> self(32768);
  const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  const std::wstring program(self.data(), length);
  std::wstring command = L"\"" + program + L"\" --gtest_filter=ReaderProcessTest.HolderOfAReader";
  SetEnvironmentVariableA(kHolderVariable, "1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const BOOL created = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started);
  SetEnvironmentVariableA(kHolderVariable, nullptr);
  ASSERT_TRUE(created);
  UniqueHandle search(started.hProcess);
  UniqueHandle thread(started.hThread);
  // The reader appears once the holder has started it (a bound, not a
  // measure: it takes a fraction of a second).
  std::vector<DWORD> readers;
  for (int look = 0; look < 600 && readers.empty(); ++look) {
    readers = ReadersOf(started.dwProcessId);
    if (readers.empty()) Sleep(50);
  }
  ASSERT_EQ(readers.size(), 1u);
  UniqueHandle reader(OpenProcess(SYNCHRONIZE, FALSE, readers[0]));
  ASSERT_NE(reader.get(), nullptr);
  EXPECT_EQ(WaitForSingleObject(reader.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ASSERT_TRUE(TerminateProcess(search.get(), 9));
  EXPECT_EQ(WaitForSingleObject(search.get(), 60'000), static_cast<DWORD>(WAIT_OBJECT_0));
  // Nothing else ends it: it hangs with 600 s of processor time to spend.
  EXPECT_EQ(WaitForSingleObject(reader.get(), 60'000), static_cast<DWORD>(WAIT_OBJECT_0));
}

}  // namespace
}  // namespace kw::platform
