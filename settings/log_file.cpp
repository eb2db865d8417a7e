#include "settings/log_file.h"

#include <string_view>

#include "common/exceptions.h"
#include "common/text_lines.h"
#include "settings/text_encoding.h"

namespace kw {
namespace {

constexpr std::size_t kReadBlockSize = 64 * 1024;
constexpr std::string_view kLineEnd = "\r\n";

std::string FileErrorMessage(std::string_view what, const std::string& file_name,
                             int system_error) {
  return std::string(what) + " \"" + file_name + "\": " + platform::SystemErrorText(system_error);
}

// ReadableFile closes the file it opened on every way out; a failed close
// after reading loses nothing, so it is not reported.
class ReadableFile {
 public:
  ReadableFile(platform::FileSystem& fs, const std::string& file_name) : fs_(fs) {
    if (const int error = fs_.OpenRead(file_name, &handle_); error != 0) {
      throw EFOpenError(FileErrorMessage("Unable to open file", file_name, error));
    }
  }
  ~ReadableFile() { fs_.Close(handle_); }
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // ReadAll returns the bytes up to the end of the file, or up to the first
  // read that fails.
  std::string ReadAll() {
    std::string bytes;
    std::size_t bytes_read = 0;
    for (;;) {
      const std::size_t old_size = bytes.size();
      bytes.resize(old_size + kReadBlockSize);
      if (fs_.Read(handle_, bytes.data() + old_size, kReadBlockSize, &bytes_read) != 0) {
        bytes_read = 0;
      }
      bytes.resize(old_size + bytes_read);
      if (bytes_read == 0) return bytes;
    }
  }

 private:
  platform::FileSystem& fs_;
  platform::FileHandle handle_ = platform::kInvalidHandle;
};

}  // namespace

void LoadLogFromFile(platform::FileSystem& fs, ResultsLog& log, const std::string& file_name) {
  const std::string text = DecodeFileText(ReadableFile(fs, file_name).ReadAll());
  // Each line is handed over with a CR LF of its own, so that the log sees
  // exactly these lines whatever line ends the file used.
  std::string lines;
  lines.reserve(text.size() + text.size() / 8);
  for (const std::string& line : SplitLines(text)) {
    lines += line;
    lines += kLineEnd;
  }
  log.SetText(lines);
}

void SaveLogToFile(platform::FileSystem& fs, const ResultsLog& log, const std::string& file_name) {
  std::string bytes;
  const int count = log.Count();
  for (int i = 0; i < count; ++i) {
    bytes += log.Line(i);
    bytes += kLineEnd;
  }
  platform::ReplaceStep failed_step = platform::ReplaceStep::kCreate;
  const int error = fs.ReplaceFileContents(file_name, bytes, &failed_step);
  if (error == 0) return;
  if (failed_step == platform::ReplaceStep::kCreate) {
    throw EFCreateError(FileErrorMessage("Unable to create file", file_name, error));
  }
  throw EWriteError("Stream write error");
}

}  // namespace kw
