// How much of a file the scan reads: no more than it needs, and never less.
#include "search/content/file_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "search/content/keyword_scanner.h"

namespace kw {
namespace {

// OneFileSystem holds one file, serves reads of at most `chunk` bytes, says
// at the open that its size is `reported_size`, and counts the reads.
class OneFileSystem final : public platform::FileSystem {
 public:
  OneFileSystem(std::string content, std::size_t chunk, std::uint64_t reported_size)
      : content_(std::move(content)), chunk_(chunk), reported_size_(reported_size) {}

  int reads = 0;
  std::size_t bytes = 0;

  char PathDelimiter() const override { return '/'; }
  bool IsPathDelimiter(char c) const override { return c == '/'; }
  // No folder to read.
  void ReadFolder(const std::string&, const std::string&,
                  platform::FolderReading* reading) override {
    reading->Clear();
    reading->system_error = ENOENT;
  }
  void ReadFolderOn(platform::FolderReading* reading) override { reading->ClearPart(); }
  int OpenReadIn(platform::FolderHandle, const std::string&, std::size_t, platform::EntryKind,
                 platform::FileHandle* file, std::uint64_t* size) override {
    *size = reported_size_;
    offset_ = 0;
    *file = platform::FileHandle{1};
    return 0;
  }
  int Read(platform::FileHandle, char* buffer, std::size_t size, std::size_t* bytes_read) override {
    ++reads;
    const std::size_t count = std::min({size, chunk_, content_.size() - offset_});
    std::memcpy(buffer, content_.data() + offset_, count);
    offset_ += count;
    bytes += count;
    *bytes_read = count;
    return 0;
  }
  int Close(platform::FileHandle) override { return 0; }
  int ReplaceFileContents(const std::string&, std::string_view, platform::ReplaceStep*) override {
    return EROFS;
  }
  bool GetFolderId(const std::string&, platform::FolderId*) override { return false; }

 private:
  std::string content_;
  std::size_t chunk_;
  std::uint64_t reported_size_;
  std::size_t offset_ = 0;
};

platform::ScanJob::Outcome ScanThroughFolder(OneFileSystem& fs, std::string_view keyword,
                                             std::size_t block) {
  KeywordScanner scanner(CompileQuery(Query{std::string(keyword)}), block);
  const std::string path = "f/a.txt";
  const std::shared_ptr<const OpenFolder> no_folder;
  return ScanEntry(fs, WalkEntry{path, 2, platform::EntryKind::kUnknown, no_folder}, scanner)
      .outcome;
}

TEST(FileScanTest, AFileWhoseFirstBlockHoldsTheKeywordIsNotReadPastIt) {
  std::string content = "// needle\n" + std::string(4 << 20, 'x');
  OneFileSystem fs(content, SIZE_MAX, content.size());
  EXPECT_EQ(ScanThroughFolder(fs, "needle", 64 * 1024), platform::ScanJob::kHit);
  EXPECT_EQ(fs.reads, 1);
  EXPECT_EQ(fs.bytes, 64u * 1024);
}

TEST(FileScanTest, HowManyReadsTheEndOfAFileTakes) {
  const std::string text(1000, 'x');
  const struct {
    const char* name;
    std::size_t chunk;  // the most one read gives
    std::uint64_t reported_size;
    int reads;
  } cases[] = {
      // The one short read that reaches the size known at the open ends it.
      {"short read at the known size", SIZE_MAX, 1000, 1},
      // Without a known size, the end is heard from a read of 0 bytes.
      {"size unknown", SIZE_MAX, platform::kUnknownFileSize, 2},
      // The file grew since the open: read on until the system says the end.
      {"larger than the known size", SIZE_MAX, 600, 2},
      // Reads that come up short before the known size do not end the file.
      {"short reads below the known size", 300, 1000, 4},
      // A file that reports no size (as some system files do) is read to the end.
      {"reported size 0", 300, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneFileSystem fs(text + "needle", c.chunk, c.reported_size == 1000 ? 1006 : c.reported_size);
    EXPECT_EQ(ScanThroughFolder(fs, "needle", 4096), platform::ScanJob::kHit);
    EXPECT_EQ(fs.bytes, 1006u);
    OneFileSystem miss(text, c.chunk, c.reported_size);
    EXPECT_EQ(ScanThroughFolder(miss, "needle", 4096), platform::ScanJob::kNoHit);
    EXPECT_EQ(miss.reads, c.reads);
    EXPECT_EQ(miss.bytes, 1000u);
  }
}

}  // namespace
}  // namespace kw
