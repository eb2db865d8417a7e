// A found file's matching lines come from the read that found it
// (same_read_lines.h). They must be exactly the lines that a second read of
// the file gives (MakeMatchingLineReader: the model), on every engine, jobs
// setting, content mode and line limits; a stop and a failed read in the
// middle of a file end them as they end a second read; and a file too
// large to keep, or whose lines pass the bounds, is read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "common/place_labels.h"
#include "common/exceptions.h"
#include "common/results_log.h"
#include "platform/batch_scan.h"
#include "platform/forwarding_file_system.h"
#include "search/content/content_scanner.h"
#include "search/content/keyword_scanner.h"
#include "search/lines/found_lines.h"
#include "search/lines/matching_lines_log.h"
#include "search/tests/shown_lines.h"
#include "search/lines/same_read_lines.h"
#include "search/search.h"
#include "tests/support/altering_file_system.h"
#include "tests/support/batched_scanning.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_tree.h"
#if KW_TEST_DOCUMENTS
#include "search/tests/document_zip.h"
#endif

namespace kw {
namespace {

using testing::FaultyFileSystem;
using testing::TempTree;

// CountingOpens counts the opens of each path; the plain engine's opens
// all come through it.
class CountingOpens final : public testing::AlteringFileSystem {
 public:
  using AlteringFileSystem::AlteringFileSystem;
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    {
      std::lock_guard lock(mutex_);
      ++opens_[path];
    }
    return ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
  }
  int Opens(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = opens_.find(path);
    return found == opens_.end() ? 0 : found->second;
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    opens_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, int> opens_;
};

// Batched scans through the system's batched engine, where it has one.
class Batched final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<platform::BatchScanner> NewBatchScanner(
      const platform::ByteScannerFactory& make_scanner, platform::StopFlags stop) override {
    auto batched = testing::MakeBatchedScanner(inner(), make_scanner, stop);
    return batched ? std::move(batched) : inner().NewBatchScanner(make_scanner, stop);
  }
  static bool Available() {
    platform::FileSystem& native = platform::NativeFileSystem();
    return testing::MakeBatchedScanner(
               native, [] { return MakeContentScanner(CompileQuery({"x"}), false); }, {}) !=
           nullptr;
  }
};

// StopAtRead raises `stop` at the `nth` read (from 1) of an opening of
// `path`, once: a user who presses Stop while the file is read.
class StopAtRead final : public testing::AlteringFileSystem {
 public:
  StopAtRead(platform::FileSystem& inner, std::string path, int nth, std::atomic<bool>& stop)
      : AlteringFileSystem(inner), path_(std::move(path)), nth_(nth), stop_(stop) {}
  int OpenReadIn(platform::FolderHandle folder, const std::string& path, std::size_t name_offset,
                 platform::EntryKind kind, platform::FileHandle* file,
                 std::uint64_t* size) override {
    const int error = ForwardingFileSystem::OpenReadIn(folder, path, name_offset, kind, file, size);
    if (error == 0 && path == path_) {
      std::lock_guard lock(mutex_);
      reads_[*file] = 0;
    }
    return error;
  }
  int Read(platform::FileHandle file, char* buffer, std::size_t size,
           std::size_t* bytes_read) override {
    {
      std::lock_guard lock(mutex_);
      const auto found = reads_.find(file);
      if (found != reads_.end() && ++found->second == nth_) stop_.store(true);
    }
    return ForwardingFileSystem::Read(file, buffer, size, bytes_read);
  }
  int Close(platform::FileHandle file) override {
    {
      std::lock_guard lock(mutex_);
      reads_.erase(file);
    }
    return ForwardingFileSystem::Close(file);
  }

 private:
  std::string path_;
  int nth_;
  std::atomic<bool>& stop_;
  std::mutex mutex_;
  std::map<platform::FileHandle, int> reads_;
};

// Written is a MatchingLineOutput that writes down what it gets.
class Written final : public MatchingLineOutput {
 public:
  void BeginLine(const LinePlace& place) override {
    text += "[" + std::to_string(testing::NumberOf(place)) + "|" + testing::NameOf(place) + "]";
  }
  void LineText(std::string_view piece) override { text += "<" + std::string(piece) + ">"; }
  void EndLine() override { text += "\n"; }
  std::string text;
};

// What a search with matching lines showed.
struct Shown {
  std::string text;
  std::string error;  // the EInOutError's message and path
  bool stopped = false;
  friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "text:\n" << s.text << "error: " << s.error << (s.stopped ? ", stopped" : "");
}

struct Searched {
  std::shared_ptr<const Matcher> matcher;
  bool documents = false;
  MatchingLineLimits limits;
  int jobs = 1;
  int max_in_flight = 0;
  const std::atomic<bool>* stop = nullptr;
};

// Show searches `root` with the lines under each path: from the search's
// own read where `same_read`, else read again by the log (the model).
// MarkedLog is the log with each line's marks (its hits) written after it,
// so that the lines compared are compared with their hits.
class MarkedLog final : public LineSink {
 public:
  void Append(std::string_view line) override { list.Append(line); }
  void AppendMarked(std::string_view line, std::span<const TextSpan> marks) override {
    std::string marked(line);
    marked += " «";
    for (const TextSpan& mark : marks) {
      marked += std::to_string(mark.begin) + "-" + std::to_string(mark.end) + ";";
    }
    list.Append(marked);
  }
  LineList list;
};

Shown Show(platform::FileSystem& fs, const std::string& root, const Searched& run, bool same_read) {
  Shown shown;
  MarkedLog log;
  MatchingLinesLog with_lines(log, fs,
                              MakeMatchingLineReader(run.matcher, run.documents, run.limits),
                              run.stop, &PlaceLabel);
  SearchOptions options;
  options.jobs = run.jobs;
  options.max_in_flight = run.max_in_flight;
  options.stop = run.stop;
  options.content.documents = run.documents;
  if (same_read) options.found_lines = &with_lines;
  try {
    if (SearchFolder(fs, FixedMask("*"), with_lines, root, run.matcher, options) ==
        SearchEnd::kStopped) {
      shown.stopped = true;
    }
  } catch (const EInOutError& error) {
    shown.error = error.Message() + " at \"" + error.Path() + "\"";
  }
  shown.stopped = shown.stopped || with_lines.Stopped();
  shown.text = log.list.Text();
  // Every recorded line was let go once its file was reported.
  EXPECT_EQ(with_lines.Pending().Held(), 0u);
  return shown;
}

// Lines of `count` short lines ended by `end`, the keyword on every
// `every`-th one.
std::string Lines(int count, int every, std::string_view keyword, std::string_view end = "\n") {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "line " + std::to_string(i) + " ";
    if (i % every == 0) text += keyword;
    text += " tail";
    text += end;
  }
  return text;
}

// The files the paths of a log name (its lines that are not matching lines).
std::vector<std::string> Paths(const std::string& log_text) {
  std::vector<std::string> paths;
  std::size_t at = 0;
  while (at < log_text.size()) {
    const std::size_t end = log_text.find("\r\n", at);
    const std::string line = log_text.substr(at, end - at);
    if (!line.starts_with(kMatchingLineIndent)) paths.push_back(line);
    at = end + 2;
  }
  return paths;
}

constexpr std::string_view kHetong = "合同";
constexpr std::string_view kHetongGb18030 = "\xBA\xCF\xCD\xAC";
constexpr std::string_view kHetongUtf16Le = "\x08\x54\x0C\x54";

std::string Utf16Le(std::string_view ascii) {
  std::string bytes;
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// A tree of awkward files for every content mode: line ends of every
// kind, a hit across the block border, a long line, the 0x1A end, a hit at
// the very end, GB18030 and UTF-16 text with long lines, a document with a
// long paragraph, and a file too large to keep whose every line holds
// both keywords.
void MakeTree(TempTree& tree) {
  tree.File("a.txt", Lines(40, 1, "needle 合同", "\r\n"));
  tree.File("b.txt", Lines(30, 1, "nothing here"));
  std::string long_line(200'000, 'x');
  long_line.replace(120'000, 6, "needle");
  long_line.replace(150'000, 6, "合同");
  tree.File("c.txt", "first\rsecond\r" + long_line + "\rlast needle\n");
  std::string border(70'000, 'y');
  for (std::size_t at = 100; at < border.size(); at += 101) border[at] = '\n';
  border.replace(64 * 1024 - 3, 6, "needle");
  tree.File("d.txt", border);
  tree.File("e.txt", "one needle\n\x1A two needle\n");
  tree.File("f.txt", Lines(3, 10, "") + "the end needle");
  tree.File("sub/g.txt", Lines(25, 2, "NEEDLE Needle needles"));
  std::string gb = std::string(kHetongGb18030) + " first\r\n";
  gb += std::string(100'000, 'z') + std::string(kHetongGb18030) + std::string(50'000, 'z') + "\r\n";
  for (int i = 0; i < 30; ++i) gb += "row " + std::to_string(i) + std::string(kHetongGb18030) + "\n";
  tree.File("sub/h.gb", gb);
  std::string utf16 = "\xFF\xFE";
  for (int i = 0; i < 25; ++i) {
    utf16 += Utf16Le("row " + std::to_string(i) + " ");
    utf16 += kHetongUtf16Le;
    utf16 += Utf16Le(i == 3 ? std::string(80'000, 'w') + " needle\n" : " needle\n");
  }
  tree.File("sub/i.u16", utf16);
  tree.File("sub/deeper/j.txt", Lines(60, 3, "needle 合同"));
  tree.File("big.txt", Lines(40'000, 1, "needle 合同"));
#if KW_TEST_DOCUMENTS
  std::string body;
  for (int i = 0; i < 30; ++i) body += "<w:p><w:r><w:t>段落 " + std::to_string(i) + " 合同 needle</w:t></w:r></w:p>";
  body += "<w:p><w:r><w:t>" + std::string(90'000, 'q') + " 合同 needle " +
          std::string(9'000, 'q') + "</w:t></w:r></w:p>";
  tree.File("sub/k.docx", testing::Docx(body));
#endif
}

struct Mode {
  const char* name;
  Query query;
  bool documents = false;
};

Query With(std::string_view keyword, TextEncoding encoding = TextEncoding::kUtf8) {
  Query query;
  query.keyword = std::string(keyword);
  query.encoding = encoding;
  return query;
}

std::vector<Mode> Modes() {
  std::vector<Mode> modes = {
      {"bytes", With("needle")},
      {"bytes, Chinese", With(kHetong)},
      {"gb18030", With(kHetong, TextEncoding::kGb18030)},
      {"utf-16le", With(kHetong, TextEncoding::kUtf16Le)},
      {"auto", With(kHetong, TextEncoding::kAuto)},
      {"auto, ASCII", With("needle", TextEncoding::kAuto)},
  };
  Query folded = With("needle");
  folded.ignore_case = true;
  modes.push_back({"ignore case", folded});
  Query words = With("needle");
  words.whole_words = true;
  modes.push_back({"whole words", words});
  Query pattern = With("ne+dle( tail)?$");
  pattern.regex = true;
  modes.push_back({"pattern", pattern});
  Query several = With("needle 合同");
  several.several_words = true;
  modes.push_back({"several words", several});
#if KW_TEST_DOCUMENTS
  modes.push_back({"documents", With(kHetong), true});
  modes.push_back({"documents, ASCII", With("needle"), true});
#endif
  return modes;
}

const MatchingLineLimits kLimits[] = {{}, {.most_lines = 0, .excerpt = false}};

struct JobsSetting {
  int jobs;
  int max_in_flight;
};
const JobsSetting kJobs[] = {{1, 0}, {2, 1}, {3, 5}, {4, 0}};

TEST(SameReadLinesTest, TheLinesAreThoseOfASecondReadOnEveryEngineJobsAndMode) {
  TempTree tree;
  MakeTree(tree);
  CountingOpens plain(platform::NativeFileSystem());
  Batched batched(plain);
  const bool have_batched = Batched::Available();
  if (!have_batched) std::cout << "no batched engine here: the plain one alone\n";
  for (const Mode& mode : Modes()) {
    for (const MatchingLineLimits& limits : kLimits) {
      SCOPED_TRACE(std::string(mode.name) + (limits.excerpt ? ", excerpts" : ", whole lines"));
      Searched run;
      run.matcher = CompileQuery(mode.query);
      run.documents = mode.documents;
      run.limits = limits;
      const Shown model = Show(plain, tree.Root(), run, false);
      // Lines under paths, and a file past the limit.
      ASSERT_NE(model.text.find("\r\n    "), std::string::npos);
      if (limits.excerpt && mode.query.encoding == TextEncoding::kUtf8 &&
          !mode.query.several_words && !mode.query.regex) {
        EXPECT_NE(model.text.find("    …还有 "), std::string::npos);
      }
      for (const bool use_batched : {false, true}) {
        if (use_batched && !have_batched) continue;
        for (const JobsSetting& setting : kJobs) {
          SCOPED_TRACE(std::string(use_batched ? "batched" : "plain") + ", jobs " +
                       std::to_string(setting.jobs) + ", in flight " +
                       std::to_string(setting.max_in_flight));
          run.jobs = setting.jobs;
          run.max_in_flight = setting.max_in_flight;
          plain.Forget();
          platform::FileSystem& fs = use_batched ? static_cast<platform::FileSystem&>(batched)
                                                 : static_cast<platform::FileSystem&>(plain);
          EXPECT_EQ(Show(fs, tree.Root(), run, true), model);
          if (use_batched) continue;
          // One read of each found file, but of the one too large to keep
          // where its lines cannot be fed as it is read (the decoded text,
          // documents), or where they are more than a file may record
          // (every line of it, whole): that one is read again.
          const bool fed = mode.query.encoding == TextEncoding::kUtf8 && !mode.documents;
          for (const std::string& path : Paths(model.text)) {
            if (path == tree.Path("big.txt") && !(fed && limits.excerpt)) {
              EXPECT_GE(plain.Opens(path), 2) << path;
            } else {
              EXPECT_EQ(plain.Opens(path), 1) << path;
            }
          }
        }
      }
    }
  }
}

// The reader of a file's bytes looks only at the lines around the hits
// that the block search finds; it must hand on what a look at every line
// hands on, for every way of matching, line end and block size.
TEST(SameReadLinesTest, TheLinesAroundTheBlockSearchsHitsAreThoseOfEveryLine) {
  TempTree tree;
  MakeTree(tree);
  tree.File("ends.txt", "needle\r\n\r\rneedle\n\rx\r\n\nneedle\r" + Lines(30, 7, "needle", "\r") +
                            "\n\n\x1Aneedle\n");
  tree.File("borders.txt", Lines(3000, 13, "needle", "\r\n") + "needle");
  std::vector<Mode> modes;
  for (const Mode& mode : Modes()) {
    if (mode.query.encoding == TextEncoding::kUtf8 && !mode.documents) modes.push_back(mode);
  }
  Query every_line = With("^.*$");
  every_line.regex = true;
  modes.push_back({"a pattern every line may match", every_line});
  const std::string files[] = {"a.txt", "c.txt", "d.txt", "e.txt", "f.txt", "sub/g.txt",
                               "sub/deeper/j.txt", "ends.txt", "borders.txt"};
  for (const Mode& mode : modes) {
    const auto matcher = CompileQuery(mode.query);
    for (const MatchingLineLimits& limits : kLimits) {
      for (const std::size_t block : {std::size_t{64 * 1024}, std::size_t{7}, std::size_t{100}}) {
        for (const std::string& file : files) {
          SCOPED_TRACE(std::string(mode.name) + (limits.excerpt ? ", excerpts" : ", whole lines") +
                       ", blocks of " + std::to_string(block) + ", " + file);
          Written every, around;
          const MatchingLinesResult expected =
              MakeByteLineReader(matcher, limits, block, false)
                  ->Read(platform::NativeFileSystem(), tree.Path(file), nullptr, every);
          const MatchingLinesResult found =
              MakeByteLineReader(matcher, limits, block)
                  ->Read(platform::NativeFileSystem(), tree.Path(file), nullptr, around);
          EXPECT_EQ(around.text, every.text);
          EXPECT_EQ(found.lines_left, expected.lines_left);
          EXPECT_EQ(found.outcome, expected.outcome);
        }
      }
    }
  }
}

// The file whose reading a stop or a failed read cuts: the keyword on
// every line, over several blocks.
constexpr const char* kCutFile = "m.txt";

void MakeCutTree(TempTree& tree) {
  tree.File("a.txt", Lines(5, 1, "needle"));
  tree.File(kCutFile, Lines(12'000, 1, "needle"));
  tree.File("z.txt", Lines(5, 1, "needle"));
  tree.File("sub/y.txt", Lines(5, 1, "needle"));
}

// Shown is a search cut short: a prefix of `model` (whole lines), stopped.
void ExpectCutShort(const Shown& shown, const Shown& model) {
  EXPECT_TRUE(shown.stopped);
  EXPECT_EQ(model.text.compare(0, shown.text.size(), shown.text), 0) << shown.text;
}

TEST(SameReadLinesTest, AStopInTheMiddleOfAFileLeavesItsLinesSoFarAsASecondReadDoes) {
  TempTree tree;
  MakeCutTree(tree);
  for (const Mode& mode : {Mode{"bytes", With("needle")},
                           Mode{"auto", With("needle", TextEncoding::kAuto)}}) {
    for (const MatchingLineLimits& limits : kLimits) {
      SCOPED_TRACE(std::string(mode.name) + (limits.excerpt ? ", excerpts" : ", whole lines"));
      // The third read of the file: past the verdict's first block.
      const auto search = [&](int jobs, bool same_read) {
        std::atomic<bool> stop{false};
        StopAtRead fs(platform::NativeFileSystem(), tree.Path(kCutFile), 3, stop);
        Searched run;
        run.matcher = CompileQuery(mode.query);
        run.limits = limits;
        run.jobs = jobs;
        run.stop = &stop;
        return Show(fs, tree.Root(), run, same_read);
      };
      const Shown model = search(1, false);
      ASSERT_TRUE(model.stopped);
      // The file is listed; its bytes' lines so far are under it (`auto`
      // was still deciding the file's encoding when the stop came).
      ASSERT_NE(model.text.find(tree.Path(kCutFile) + "\r\n"), std::string::npos);
      if (mode.query.encoding == TextEncoding::kUtf8) {
        ASSERT_NE(model.text.find(tree.Path(kCutFile) + "\r\n    "), std::string::npos);
      }
      // The whole file's lines would be more.
      EXPECT_EQ(model.text.find("    …还有 "), std::string::npos);
      EXPECT_EQ(search(1, true), model);
      for (int jobs : {2, 3}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        ExpectCutShort(search(jobs, true), model);
      }
    }
  }
}

TEST(SameReadLinesTest, AFailedReadOrCloseInTheMiddleOfAFileEndsItsLinesAsASecondReadDoes) {
  TempTree tree;
  MakeCutTree(tree);
  const struct {
    const char* name;
    bool read_fails;
    int successful_reads;
  } cases[] = {
      {"the third read fails", true, 2},
      {"the second read fails", true, 1},
      {"the close fails", false, 0},
  };
  // The file's bytes are fed to their reader as they are read; `auto`'s
  // are kept and read at the end.
  const TextEncoding encodings[] = {TextEncoding::kUtf8, TextEncoding::kAuto};
  for (const auto& c : cases) {
    for (const MatchingLineLimits& limits : kLimits) {
      for (const TextEncoding encoding : encodings) {
        SCOPED_TRACE(std::string(c.name) + (limits.excerpt ? ", excerpts" : ", whole lines") +
                     (encoding == TextEncoding::kAuto ? ", auto" : ""));
        FaultyFileSystem faulty;
        if (c.read_fails) {
          faulty.FailReadOf(tree.Path(kCutFile), EIO, c.successful_reads);
        } else {
          faulty.FailCloseOf(tree.Path(kCutFile), EIO);
        }
        Searched run;
        run.matcher = CompileQuery(With("needle", encoding));
        run.limits = limits;
        const Shown model = Show(faulty, tree.Root(), run, false);
        ASSERT_NE(model.error, "");
        // Listed, with its lines so far where its bytes were being read
        // (`auto` may still have been deciding the file's encoding).
        ASSERT_NE(model.text.find(tree.Path(kCutFile) + "\r\n"), std::string::npos);
        if (encoding == TextEncoding::kUtf8) {
          ASSERT_NE(model.text.find(tree.Path(kCutFile) + "\r\n    "), std::string::npos);
        }
        for (const JobsSetting& setting : kJobs) {
          SCOPED_TRACE("jobs " + std::to_string(setting.jobs));
          run.jobs = setting.jobs;
          run.max_in_flight = setting.max_in_flight;
          const Shown shown = Show(faulty, tree.Root(), run, true);
          EXPECT_EQ(faulty.OpenFiles(), 0);
          if (encoding == TextEncoding::kAuto && !c.read_fails) {
            // A second read of `auto` closes the file once it has decided
            // its encoding, and that close fails before any line; the one
            // read closes it after its lines, which stand before the error.
            EXPECT_EQ(shown.error, model.error);
            EXPECT_EQ(shown.text.compare(0, model.text.size(), model.text), 0) << shown;
            EXPECT_GT(shown.text.size(), model.text.size());
            continue;
          }
          EXPECT_EQ(shown, model);
        }
      }
    }
  }
}

TEST(RecordedLinesTest, ReplaysEveryCallInOrderAndKeepsToItsBounds) {
  PendingLineBytes pending(200);
  {
    RecordedLines lines(&pending);
    lines.BeginLine({PlaceKind::kLine, 3});
    lines.LineText("合同 ");
    lines.LineText(std::string_view("a\0b", 3));
    lines.EndLine();
    lines.BeginLine({PlaceKind::kNamed, 0, "Sheet1!B3"});
    lines.LineText("");
    lines.EndLine();
    Written replayed;
    lines.Replay(replayed);
    EXPECT_EQ(replayed.text, std::string("[3|]<合同 ><a\0b", 17) + ">\n[0|Sheet1!B3]<>\n");
    EXPECT_EQ(pending.Held(), lines.Taken());
    EXPECT_GE(lines.Taken(), lines.Bytes());
    // What would pass the bound across files is refused, and nothing of it kept.
    RecordedLines other(&pending);
    EXPECT_THROW(other.LineText(std::string(200, 'x')), RecordingFull);
    EXPECT_EQ(other.Bytes(), 0u);
    lines.Clear();
    EXPECT_EQ(pending.Held(), 0u);
    other.LineText(std::string(100, 'x'));
  }
  // Gone with the lines.
  EXPECT_EQ(pending.Held(), 0u);
  RecordedLines unbounded(nullptr);
  EXPECT_THROW(unbounded.LineText(std::string(kMostRecordedBytes, 'x')), RecordingFull);
}

// Files of a few lines each take little of the bound: many of them found
// ahead of a slow sink (the window, while it draws) all keep their lines
// rather than leave them to a second read on the sink's thread.
TEST(RecordedLinesTest, ManyFilesOfAFewLinesFitTheBoundTogether) {
  PendingLineBytes pending(FoundLinesSink::kMostPendingBytes);
  std::vector<std::unique_ptr<RecordedLines>> files;
  const std::size_t file_count = 4000;
  for (std::size_t file = 0; file < file_count; ++file) {
    auto& lines = *files.emplace_back(std::make_unique<RecordedLines>(&pending));
    for (std::uint64_t line = 1; line <= 7; ++line) {
      lines.BeginLine({PlaceKind::kLine, line});
      lines.LineText("    int keyword = " + std::to_string(file) + ";");
      lines.EndLine();
    }
    ASSERT_LE(lines.Taken(), 2 * std::max(lines.Bytes(), RecordedLines::kFirstTaken));
  }
  EXPECT_EQ(files.size(), file_count);
  EXPECT_LE(pending.Held(), FoundLinesSink::kMostPendingBytes / 2);
  // A file of many lines takes its pieces growing, without passing the
  // file's bound by more than one piece.
  RecordedLines many(&pending);
  for (std::uint64_t line = 1; line <= 2000; ++line) {
    many.BeginLine({PlaceKind::kLine, line});
    many.LineText(std::string(100, 'x'));
    many.EndLine();
  }
  EXPECT_GE(many.Taken(), many.Bytes());
  EXPECT_LE(many.Taken(), many.Bytes() + RecordedLines::kTakenAtOnce);
}

// Scan reads `path` through a same-read scanner of `query`.
platform::ScanJob Scan(const Query& query, const std::string& path, std::size_t most_kept,
                       PendingLineBytes* pending, const MatchingLineLimits& limits) {
  const auto matcher = CompileQuery(query);
  auto scanner = MakeSameReadLinesScanner(MakeContentScanner(matcher, false),
                                          MakeMatchingLineReader(matcher, false, limits),
                                          pending, {}, most_kept);
  platform::ScanJob job;
  job.path = path;
  platform::ScanOneFileAt(platform::NativeFileSystem(), path, *scanner, {}, &job);
  return job;
}

// A reader of the file's bytes is fed the file once it is found or
// outgrows what is kept, any size; the others read a kept file, up to what
// is kept.
TEST(SameReadLinesTest, AFileTooLargeToKeepOrWithTooManyLinesIsFoundWithoutThem) {
  TempTree tree;
  tree.File("small.txt", Lines(300, 1, "needle"));            // about 7 KB
  tree.File("large.txt", Lines(9'000, 1, "needle"));          // about 200 KB
  tree.File("late.txt", std::string(150'000, 'x') + "needle");
  const MatchingLineLimits whole{.most_lines = 0, .excerpt = false};
  const Query bytes = With("needle");
  const Query decided = With("needle", TextEncoding::kAuto);
  // What waits may hold 1 MiB; with kLittleLeft held by other files, what
  // is left is just enough to begin with.
  constexpr std::size_t kBound = 1 << 20;
  constexpr std::size_t kLittleLeft = kBound - PendingLineBytes::kRoomToBegin;
  const struct {
    const char* name;
    Query query;
    const char* file;
    std::size_t most_kept;
    std::size_t held_before;  // by other files, of the 1 MiB that may wait
    MatchingLineLimits limits;
    bool recorded;
  } cases[] = {
      {"small enough", bytes, "small.txt", 64 * 1024, 0, whole, true},
      {"larger than what is kept, fed as it is read", bytes, "large.txt", 64 * 1024, 0, whole,
       true},
      {"larger than what is kept, and decided from the whole file", decided, "large.txt",
       64 * 1024, 0, whole, false},
      {"decided from the whole file, kept whole", decided, "large.txt", kMostKeptBytes, 0, whole,
       true},
      {"found after what is kept, fed from there", bytes, "late.txt", 64 * 1024, 0, whole,
       true},
      {"found after what is kept", decided, "late.txt", 64 * 1024, 0, whole, false},
      {"fed lines that pass the bound of what waits", bytes, "large.txt", 64 * 1024, kLittleLeft,
       whole, false},
      {"kept lines that pass the bound of what waits", decided, "large.txt", kMostKeptBytes,
       kLittleLeft, whole, false},
      {"twenty lines are within it", bytes, "large.txt", 64 * 1024, kLittleLeft, {}, true},
      {"too little left to begin with", bytes, "small.txt", 64 * 1024, kLittleLeft + 1, whole,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PendingLineBytes pending(kBound);
    ASSERT_TRUE(pending.Take(c.held_before));
    const platform::ScanJob job =
        Scan(c.query, tree.Path(c.file), c.most_kept, &pending, c.limits);
    EXPECT_EQ(job.outcome, platform::ScanJob::kHit);
    EXPECT_EQ(job.system_error, 0);
    const FoundLines* lines = FoundLinesOf(job);
    EXPECT_EQ(lines != nullptr, c.recorded);
    if (lines != nullptr) {
      // The lines of a second read, in the same calls.
      Written recorded;
      lines->lines.Replay(recorded);
      Written read;
      const MatchingLinesResult second =
          MakeMatchingLineReader(CompileQuery(c.query), false, c.limits)
              ->Read(platform::NativeFileSystem(), tree.Path(c.file), nullptr, read);
      EXPECT_EQ(recorded.text, read.text);
      EXPECT_EQ(lines->result.lines_left, second.lines_left);
      EXPECT_EQ(pending.Held(), c.held_before + lines->lines.Taken());
      EXPECT_GE(lines->lines.Taken(), lines->lines.Bytes());
    } else {
      EXPECT_EQ(pending.Held(), c.held_before);
    }
  }
}

// The bytes of a file not yet found are passed over, block by block, by
// counting their lines; once a block holds the hit it is read line by line.
// With the verdict's blocks as small as a byte, every line, line end,
// keyword and 0x1A stands across a border of passed blocks somewhere: the
// lines must be those of a second read, from the one read.
TEST(SameReadLinesTest, BlocksPassedOverBeforeTheHitLeaveTheLinesOfASecondRead) {
  TempTree tree;
  std::string before_hit;
  for (int i = 0; i < 400; ++i) before_hit += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\r");
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"hit after many lines of every end", before_hit + "the needle\n" + before_hit + "needle"},
      {"hit on the last line, no line end", before_hit + "\n\rend needle"},
      {"near misses before the hit", Lines(300, 1, "needles needl eedle") + "a needle\r\n"},
      {"hit in a long line", before_hit + std::string(9'000, 'x') + "needle" +
                                  std::string(9'000, 'x') + "\n"},
      {"0x1A after the hit", before_hit + "needle\n\x1A needle\n"},
      {"0x1A before the keyword", before_hit + "x\x1A needle\n"},
      {"no hit", before_hit + "needles"},
  };
  for (std::size_t i = 0; i < std::size(files); ++i) {
    tree.File("f" + std::to_string(i) + ".txt", files[i].text);
  }
  Query words = With("needle");
  words.whole_words = true;
  const MatchingLineLimits context{.most_lines = 0, .excerpt = true, .context = 1};
  for (const Query& query : {With("needle"), words}) {
    const auto matcher = CompileQuery(query);
    for (const MatchingLineLimits& limits : {kLimits[0], kLimits[1], context}) {
      for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{7},
                                      std::size_t{64}, std::size_t{4096}}) {
        for (std::size_t i = 0; i < std::size(files); ++i) {
          SCOPED_TRACE(std::string(files[i].name) + (query.whole_words ? ", whole words" : "") +
                       (limits.excerpt ? ", excerpts" : ", whole lines") +
                       (limits.context > 0 ? " with context" : "") + ", blocks of " +
                       std::to_string(block));
          const std::string path = tree.Path("f" + std::to_string(i) + ".txt");
          auto scanner = MakeSameReadLinesScanner(
              std::make_unique<KeywordScanner>(matcher, block),
              MakeMatchingLineReader(matcher, false, limits), nullptr, {});
          platform::ScanJob job;
          job.path = path;
          platform::ScanOneFileAt(platform::NativeFileSystem(), path, *scanner, {}, &job);
          Written read;
          const MatchingLinesResult second = MakeMatchingLineReader(matcher, false, limits)
                                                 ->Read(platform::NativeFileSystem(), path,
                                                        nullptr, read);
          EXPECT_EQ(job.outcome == platform::ScanJob::kHit, !read.text.empty());
          if (job.outcome != platform::ScanJob::kHit) continue;
          const FoundLines* lines = FoundLinesOf(job);
          ASSERT_NE(lines, nullptr);
          Written recorded;
          lines->lines.Replay(recorded);
          EXPECT_EQ(recorded.text, read.text);
          EXPECT_EQ(lines->result.lines_left, second.lines_left);
          EXPECT_EQ(lines->result.outcome, MatchingLinesResult::kRead);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kw
