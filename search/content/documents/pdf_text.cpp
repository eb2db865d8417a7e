#include "search/content/documents/pdf_text.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/reader_process.h"

namespace kw {

namespace {

// ReaderPool keeps the readers that are not reading, for the next PDF of
// any thread; one that died is dropped, not kept.
class ReaderPool {
 public:
  std::unique_ptr<platform::ReaderProcess> Take(std::uint32_t* cpu_seconds) {
    std::string program;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      *cpu_seconds = cpu_seconds_;
      while (!idle_.empty()) {
        std::unique_ptr<platform::ReaderProcess> reader = std::move(idle_.back());
        idle_.pop_back();
        if (reader->Alive()) return reader;
      }
      if (!program_known_) {
        program_ = platform::ReaderProgram();
        program_known_ = true;
      }
      program = program_;
    }
    return platform::ReaderProcess::Start(program);
  }

  void Give(std::unique_ptr<platform::ReaderProcess> reader) {
    if (!reader->Alive()) return;
    std::lock_guard<std::mutex> hold(mutex_);
    if (idle_.size() < kMostIdle) idle_.push_back(std::move(reader));
  }

  void Use(const std::string& program, std::uint32_t cpu_seconds) {
    std::vector<std::unique_ptr<platform::ReaderProcess>> ended;
    std::lock_guard<std::mutex> hold(mutex_);
    ended.swap(idle_);
    program_ = program.empty() ? platform::ReaderProgram() : program;
    program_known_ = true;
    cpu_seconds_ = cpu_seconds == 0 ? kPdfCpuSeconds : cpu_seconds;
  }

 private:
  static constexpr std::size_t kMostIdle = 64;
  std::mutex mutex_;
  std::vector<std::unique_ptr<platform::ReaderProcess>> idle_;
  std::string program_;
  bool program_known_ = false;
  std::uint32_t cpu_seconds_ = kPdfCpuSeconds;
};

ReaderPool& Pool() {
  // Never destroyed: threads may still read while the process ends; the
  // readers end with it, their socket closed by the kernel.
  static ReaderPool* pool = new ReaderPool;
  return *pool;
}

}  // namespace

bool PdfSupported() {
#if defined(KW_PDF)
  return true;
#else
  return false;
#endif
}

bool LooksLikePdf(std::string_view head) {
  return head.substr(0, 1024).find("%PDF-") != std::string_view::npos;
}

PdfRead ReadPdfText(const std::vector<std::string_view>& pieces,
                    const std::function<bool(std::uint32_t page, std::string_view line)>& on_line,
                    platform::StopFlags stop) {
  // A reader that was gone before it took the file (killed from outside
  // while idle) had not begun it: the file goes to another, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::uint32_t cpu_seconds = kPdfCpuSeconds;
    std::unique_ptr<platform::ReaderProcess> reader = Pool().Take(&cpu_seconds);
    if (!reader) return PdfRead::kUnreadable;
    const platform::ReaderResult result =
        reader->Read(reader::Kind::kPdf, pieces, cpu_seconds, on_line, stop);
    switch (result) {
      case platform::ReaderResult::kRead:
        Pool().Give(std::move(reader));
        return PdfRead::kRead;
      case platform::ReaderResult::kUnreadable:
        Pool().Give(std::move(reader));
        return PdfRead::kUnreadable;
      case platform::ReaderResult::kStopped:
        return PdfRead::kStopped;
      case platform::ReaderResult::kGone:
        return PdfRead::kUnreadable;
      case platform::ReaderResult::kNotTaken:
        break;
    }
  }
  return PdfRead::kUnreadable;
}

namespace testing {
void UseReaderProgram(const std::string& program, std::uint32_t cpu_seconds) {
  Pool().Use(program, cpu_seconds);
}
}  // namespace testing

}  // namespace kw
