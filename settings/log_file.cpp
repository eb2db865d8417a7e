#include "settings/log_file.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/exceptions.h"
#include "common/text_lines.h"
#include "settings/text_encoding.h"

namespace kw {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;      // asked of the system at a time
constexpr std::size_t kBlockSize = 1024 * 1024;   // gathered before the next block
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
    std::uint64_t size;
    if (const int error = fs_.OpenReadIn(platform::kInvalidHandle, file_name, 0,
                                         platform::EntryKind::kUnknown, &handle_, &size);
        error != 0) {
      throw EFOpenError(FileErrorMessage("Unable to open file", file_name, error));
    }
  }
  ~ReadableFile() { fs_.Close(handle_); }
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // ReadAll returns the bytes up to the end of the file, or up to the first
  // read that fails. They are read into blocks and joined once at the end,
  // so the peak is twice the file, not the three times that a string grown
  // by doubling can take.
  std::string ReadAll() {
    std::vector<std::string> blocks;
    std::size_t total = 0;
    for (bool more = true; more;) {
      std::string& block = blocks.emplace_back(kBlockSize, '\0');
      std::size_t filled = 0;
      while (filled < block.size()) {
        std::size_t bytes_read = 0;
        const std::size_t wanted = std::min(kReadSize, block.size() - filled);
        if (fs_.Read(handle_, block.data() + filled, wanted, &bytes_read) != 0 ||
            bytes_read == 0) {
          more = false;
          break;
        }
        filled += bytes_read;
      }
      block.resize(filled);
      total += filled;
    }
    std::string bytes;
    bytes.reserve(total);
    for (std::string& block : blocks) {
      bytes += block;
      std::string().swap(block);
    }
    return bytes;
  }

 private:
  platform::FileSystem& fs_;
  platform::FileHandle handle_ = platform::kInvalidHandle;
};

}  // namespace

void LoadLogFromFile(platform::FileSystem& fs, ResultsLog& log, const std::string& file_name) {
  // Each line is handed over with a CR LF of its own, so that the log sees
  // exactly these lines whatever line ends the file used. At most two
  // copies of the text exist at any time: a large file costs about twice
  // its size here, whatever the log then needs of its own.
  std::string lines;
  {
    std::string text = ReadableFile(fs, file_name).ReadAll();
    DecodeFileTextInPlace(text);
    lines = WithCrLfLineEnds(text);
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
  SaveBytesToFile(fs, bytes, file_name);
}

void SaveBytesToFile(platform::FileSystem& fs, std::string_view bytes,
                     const std::string& file_name) {
  platform::ReplaceStep failed_step = platform::ReplaceStep::kCreate;
  const int error = fs.ReplaceFileContents(file_name, bytes, &failed_step);
  if (error == 0) return;
  if (failed_step == platform::ReplaceStep::kCreate) {
    throw EFCreateError(FileErrorMessage("Unable to create file", file_name, error));
  }
  throw EWriteError("Stream write error");
}

}  // namespace kw
