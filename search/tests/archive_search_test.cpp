// The search inside archives: each member the mask names searched as a
// file (encodings, documents), archives inside archives one level deep, the
// bounds (a zip bomb skipped and counted, an encrypted member counted
// unreadable), a member named "../x" only a name, an archive that crashes
// its reader costing that one file; and the lines of each member under its
// name. Every engine and jobs setting lists and shows what one plain job
// does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/results_log.h"
#include "platform/batch_scan.h"
#include "platform/forwarding_file_system.h"
#include "search/content/archives/archive_members.h"
#include "search/content/documents/reader_documents.h"
#include "search/search_request.h"
#include "search/tests/archive_maker.h"
#include "search/tests/document_zip.h"
#include "search/tests/shown_lines.h"
#include "tests/support/pdf_maker.h"
#include "tests/support/plain_scanning.h"
#include "tests/support/temp_tree.h"

namespace kw {
namespace {

using testing::ArchiveForm;
using testing::MakeArchive;
using testing::MakeZip;
using testing::ShownLine;
using testing::ShownLines;

// 合同 in GB18030.
constexpr char kGbContract[] = "\xBA\xCF\xCD\xAC";

struct Outcome {
  // Each listed path, then its lines as "place: text".
  std::vector<std::string> listed;
  std::uint64_t skipped = 0;
  std::uint64_t unreadable = 0;
  std::uint64_t unreadable_documents = 0;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

void PrintTo(const Outcome& outcome, std::ostream* os) {
  for (const std::string& line : outcome.listed) *os << "\n  " << line;
  *os << "\n  skipped " << outcome.skipped << ", unreadable " << outcome.unreadable
      << ", documents " << outcome.unreadable_documents;
}

struct Choices {
  std::string mask = "*";
  bool documents = false;
  TextEncoding encoding = TextEncoding::kUtf8;
};

Outcome Search(platform::FileSystem& fs, const std::string& root, const std::string& keyword,
               const Choices& choices, int jobs) {
  SearchRequest request;
  request.folder = root;
  request.query.keyword = keyword;
  request.query.encoding = choices.encoding;
  request.mask = std::make_shared<FixedMask>(choices.mask);
  request.documents = choices.documents;
  request.archives = true;
  request.jobs = jobs;
  PreparedSearch search(std::move(request));
  LineList log;
  SearchProgress progress;
  SearchHooks hooks;
  hooks.progress = &progress;
  search.Run(fs, log, hooks);
  Outcome outcome;
  outcome.skipped = progress.SkippedArchiveMembers();
  outcome.unreadable = progress.UnreadableArchiveMembers();
  outcome.unreadable_documents = progress.UnreadableDocuments();
  MatchingLineLimits limits;
  limits.most_lines = 0;
  limits.excerpt = false;
  const std::unique_ptr<MatchingLineReader> lines = search.LineReader(limits);
  const std::string text = log.Text();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    const std::string path = text.substr(at, end - at);
    at = end + 2;
    std::string relative = path.substr(root.size() + 1);
    // The tests name files with "/"; Windows lists them with "\\".
    std::replace(relative.begin(), relative.end(), '\\', '/');
    outcome.listed.push_back(relative);
    ShownLines shown;
    lines->Read(platform::NativeFileSystem(), path, nullptr, shown);
    for (const ShownLine& line : shown.lines) {
      outcome.listed.push_back("    " + line.label + ": " + line.text);
    }
  }
  return outcome;
}

// Sorted is `listed` with each file's lines kept under it and the files
// sorted: the walk's order is the system's.
std::vector<std::string> Sorted(const std::vector<std::string>& listed) {
  std::vector<std::vector<std::string>> files;
  for (const std::string& line : listed) {
    if (!line.starts_with("    ")) files.emplace_back();
    files.back().push_back(line);
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> sorted;
  for (const auto& file : files) sorted.insert(sorted.end(), file.begin(), file.end());
  return sorted;
}

Outcome PlainSearch(const std::string& root, const std::string& keyword, const Choices& choices) {
  testing::OnlyPlainScanning plain(platform::NativeFileSystem());
  return Search(plain, root, keyword, choices, 1);
}

class ArchiveSearchTest : public ::testing::Test {
 protected:
  void TearDown() override {
    testing::UseReaderProgram("", 0);
    testing::ShareArchives(0, 0, 0);
  }
  testing::TempTree tree;
};

TEST_F(ArchiveSearchTest, EachFormatsMembersAreSearchedAndNamedInTheirLines) {
  const std::vector<testing::ArchiveMember> members = {
      {"2024/app.log", "start\nthe needle is here\nend\n"}, {"empty.log", ""}};
  tree.File("t/logs.tar", MakeArchive(ArchiveForm::kTar, members));
  tree.File("t/logs.tar.gz", MakeArchive(ArchiveForm::kTarGz, members));
  tree.File("t/logs.TGZ", MakeArchive(ArchiveForm::kTarGz, members));
  tree.File("t/logs.tar.bz2", MakeArchive(ArchiveForm::kTarBz2, members));
  tree.File("t/logs.tar.xz", MakeArchive(ArchiveForm::kTarXz, members));
  tree.File("t/logs.7z", MakeArchive(ArchiveForm::kSevenZip, members));
  tree.File("t/logs.zip", MakeZip({{"2024/app.log", "start\nthe needle is here\nend\n"}}));
  tree.File("t/app.log.gz", MakeArchive(ArchiveForm::kGz, {{"data", "needle alone\n"}}));
  tree.File("t/none.zip", MakeZip({{"a.log", "nothing\n"}}));
  const std::string in_member = "    2024/app.log:2: the needle is here";
  const Outcome expected{{"t/app.log.gz", "    app.log:1: needle alone",
                          "t/logs.7z", in_member, "t/logs.TGZ", in_member,
                          "t/logs.tar", in_member, "t/logs.tar.bz2", in_member,
                          "t/logs.tar.gz", in_member, "t/logs.tar.xz", in_member,
                          "t/logs.zip", in_member}};
  const Outcome outcome = PlainSearch(tree.Root(), "needle", {});
  EXPECT_EQ(Sorted(outcome.listed), Sorted(expected.listed)) << ::testing::PrintToString(outcome);
  EXPECT_EQ(outcome.skipped, 0u);
  EXPECT_EQ(outcome.unreadable, 0u);
}

TEST_F(ArchiveSearchTest, TheMaskPicksTheMembersAndOpensEveryArchive) {
  tree.File("data.zip", MakeZip({{"notes.txt", "needle in a text\n"},
                                 {"x/b.log", "needle b\n"},
                                 {"ÉTÉ.LOG", "needle été\n"}}));
  tree.File("plain.txt", "needle outside\n");
  // Named as an archive, but none: its bytes count where the mask names it.
  tree.File("fake.zip", "needle in no zip\n");
  struct Case {
    const char* mask;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"*.log", {"data.zip", "    x/b.log:1: needle b", "    ÉTÉ.LOG:1: needle été"}},
      // Letters beyond ASCII in any case, as the walk matches names.
      {"été.*", {"data.zip", "    ÉTÉ.LOG:1: needle été"}},
      {"*.txt",
       {"data.zip", "    notes.txt:1: needle in a text", "plain.txt", "    1: needle outside"}},
      {"*.zip", {"fake.zip", "    1: needle in no zip"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    Choices choices;
    choices.mask = c.mask;
    const Outcome outcome = PlainSearch(tree.Root(), "needle", choices);
    const std::vector<std::string> listed = Sorted(outcome.listed);
    EXPECT_EQ(listed, c.listed);
  }
}

TEST_F(ArchiveSearchTest, MembersAreReadAsFilesAreAndArchivesInsideOneLevelDeep) {
  // Two levels down: a file, whose bytes are compressed.
  const std::string innermost =
      MakeArchive(ArchiveForm::kTarXz, {{"deepest.log", "needle three levels down\n"}});
  const std::string inner = MakeArchive(
      ArchiveForm::kTarGz, {{"deep.log", "needle one level down\n"}, {"innermost.tar.xz", innermost}});
  tree.File("nested.zip", MakeZip({{"inner.tar.gz", inner}}));
  tree.File("word.zip",
            MakeZip({{"合同.docx", testing::Docx("<w:p><w:r><w:t>the needle in Word</w:t></w:r></w:p>")}}));
  tree.File("pdf.tar",
            MakeArchive(ArchiveForm::kTar,
                        {{"report.pdf", testing::PdfMaker()
                                            .Page({{{testing::PdfFont::kHelvetica, "no"}}})
                                            .Page({{{testing::PdfFont::kHelvetica, "a needle in a PDF"}}})
                                            .Make()}}));
  tree.File("escape.tar", MakeArchive(ArchiveForm::kTar, {{"../x.log", "needle outside?\n"}}));
  Choices documents;
  documents.documents = true;
  const Outcome outcome = PlainSearch(tree.Root(), "needle", documents);
  std::set<std::string> listed(outcome.listed.begin(), outcome.listed.end());
  EXPECT_EQ(listed, (std::set<std::string>{"nested.zip", "    inner.tar.gz/deep.log:1: needle one level down",
                                           "word.zip", "    合同.docx:1: the needle in Word",
                                           "pdf.tar", "    report.pdf:第 2 页: a needle in a PDF",
                                           "escape.tar", "    ../x.log:1: needle outside?"}));
  // A member's name is only a name: nothing was written beside the tree.
  EXPECT_NE(access((tree.Root() + "/../x.log").c_str(), F_OK), 0);
  EXPECT_NE(access(tree.Path("x.log").c_str(), F_OK), 0);
  // Without documents, the Word document is its zip's bytes: deflated.
  const Outcome bytes = PlainSearch(tree.Root(), "needle in Word", {});
  EXPECT_TRUE(bytes.listed.empty());

  // A member in GB18030, read in that encoding and by auto.
  tree.File("gb.tar.gz", MakeArchive(ArchiveForm::kTarGz, {{"contract.txt", std::string("甲方") + kGbContract + "\n"}}));
  for (const TextEncoding encoding : {TextEncoding::kGb18030, TextEncoding::kAuto}) {
    SCOPED_TRACE(TextEncodingName(encoding));
    Choices gb;
    gb.encoding = encoding;
    const Outcome found = PlainSearch(tree.Root(), "合同", gb);
    ASSERT_EQ(found.listed.size(), 2u) << ::testing::PrintToString(found);
    EXPECT_EQ(found.listed[0], "gb.tar.gz");
    EXPECT_TRUE(found.listed[1].starts_with("    contract.txt:1: ")) << found.listed[1];
  }
}

// A line whose first hit lies past what the byte reader holds of it is
// read a second time from its start, through a second open of the member:
// each open keeps its own place.
TEST_F(ArchiveSearchTest, ALongLineOfAMemberIsShownWhole) {
  const std::string line = std::string(std::size_t{3} << 19, 'a') + " needle " + std::string(9, 'b');
  tree.File("long.tar", MakeArchive(ArchiveForm::kTar, {{"long.log", "first\n" + line + "\nlast\n"}}));
  const Outcome outcome = PlainSearch(tree.Root(), "needle", {});
  EXPECT_EQ(outcome.listed, (std::vector<std::string>{"long.tar", "    long.log:2: " + line}));
}

TEST_F(ArchiveSearchTest, ABombIsSkippedAndAnEncryptedMemberIsUnreadableBothCounted) {
  // 32 MiB of zeros deflate to some 32 KiB: far past 200 times.
  std::string zeros(std::size_t{32} << 20, '\0');
  zeros += "needle at the end\n";
  tree.File("bomb.zip", MakeZip({{"zeros.log", zeros}, {"fine.log", "needle fine\n"}}));
  testing::ZipPart secret{"secret.log", "needle in secret\n"};
  secret.encrypted = true;
  tree.File("secret.zip", MakeZip({secret}));
  const Outcome outcome = PlainSearch(tree.Root(), "needle", {});
  EXPECT_EQ(outcome.listed, (std::vector<std::string>{"bomb.zip", "    fine.log:1: needle fine"}));
  EXPECT_EQ(outcome.skipped, 1u);
  EXPECT_EQ(outcome.unreadable, 1u);
  // The bomb alone: the archive is not listed for what lies past the
  // bound, nor for what stands before it (a member counts once it was read
  // whole within the bounds), on every engine and jobs setting.
  for (const bool keyword_first : {false, true}) {
    SCOPED_TRACE(keyword_first);
    tree.File("bomb.zip",
              MakeZip({{"zeros.log", keyword_first ? "needle first\n" + zeros : zeros}}));
    const Outcome alone = PlainSearch(tree.Root(), "needle", {});
    EXPECT_TRUE(alone.listed.empty()) << ::testing::PrintToString(alone);
    EXPECT_EQ(alone.skipped, 1u);
    testing::OnlyPlainScanning plain(platform::NativeFileSystem());
    EXPECT_EQ(Search(plain, tree.Root(), "needle", {}, 3), alone);
    EXPECT_EQ(Search(platform::NativeFileSystem(), tree.Root(), "needle", {}, 3), alone);
  }
}

// MemberNames notes the names of the members an archive's reading begins.
class MemberNames final : public ArchiveMemberVisitor {
 public:
  bool Begin(std::string_view member) override {
    names.emplace_back(member);
    return true;
  }
  bool Bytes(std::string_view) override { return true; }
  bool End(MemberEnd) override { return true; }
  std::vector<std::string> names;
};

// A stop raised while the reader works on an archive (here, one that
// hangs) ends the reading at once; the next archive gets a new reader.
TEST_F(ArchiveSearchTest, AStopReachesAReaderAtWorkOnAnArchive) {
  testing::UseReaderProgram(KW_READER_FAULTY, 60);
  std::atomic<bool> stop{false};
  int looks = 0;
  const std::function<void()> between_blocks = [&] {
    if (++looks == 10) stop = true;
  };
  const std::string hang = MakeArchive(ArchiveForm::kTar, {{"f.log", "%KW-FAULT:hang\n"}});
  MemberNames stopped;
  EXPECT_EQ(ReadArchive({hang}, "hang.tar", "*", true, stopped,
                        platform::StopFlags(&stop, nullptr, &between_blocks)),
            ArchiveRead::kStopped);
  MemberNames next;
  EXPECT_EQ(ReadArchive({MakeArchive(ArchiveForm::kTarGz, {{"a/b.log", "x"}, {"c.txt", "y"}})},
                        "next.tgz", "*.log", true, next, platform::StopFlags()),
            ArchiveRead::kRead);
  // The reader hands on only the members the mask names.
  EXPECT_EQ(next.names, (std::vector<std::string>{"a/b.log"}));
}

// An archive that crashes, hangs or exhausts its reader costs that file:
// counted unreadable, not listed, and the archives after it are read; on
// every engine and jobs setting the same as one plain job.
TEST_F(ArchiveSearchTest, AReaderThatFailsOnAnArchiveCostsThatFileOnEveryEngineAndJobs) {
  testing::UseReaderProgram(KW_READER_FAULTY, 1);
  for (const char* fault : {"crash", "hang", "exhaust"}) {
    tree.File(std::string("b/") + fault + ".tar",
              MakeArchive(ArchiveForm::kTar, {{"f.log", std::string("needle %KW-FAULT:") + fault + "\n"}}));
  }
  tree.File("a/first.zip", MakeZip({{"a.log", "needle first\n"}}));
  tree.File("c/after.tar.gz", MakeArchive(ArchiveForm::kTarGz, {{"c.log", "needle after\n"}}));
  tree.File("c/plain.log", "needle plain\n");
  tree.File("c/damaged.zip", MakeZip({{"d.log", "needle damaged"}}).substr(0, 40));
  // The archives' own names are no files of the mask: one that cannot be
  // read is passed over (by "*" it would be searched as its bytes).
  Choices logs;
  logs.mask = "*.log";
  const Outcome expected = PlainSearch(tree.Root(), "needle", logs);
  EXPECT_EQ(Sorted(expected.listed),
            (std::vector<std::string>{"a/first.zip", "    a.log:1: needle first", "c/after.tar.gz",
                                      "    c.log:1: needle after", "c/plain.log", "    1: needle plain"}))
      << ::testing::PrintToString(expected);
  // The three faults and the damaged zip.
  EXPECT_EQ(expected.unreadable, 4u);
  testing::OnlyPlainScanning plain(platform::NativeFileSystem());
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(jobs);
    EXPECT_EQ(Search(plain, tree.Root(), "needle", logs, jobs), expected);
    EXPECT_EQ(Search(platform::NativeFileSystem(), tree.Root(), "needle", logs, jobs), expected);
  }
  // By "*", the archive whose reader crashed is searched as its bytes, as a
  // document that cannot be read is, and counted all the same.
  const Outcome all = PlainSearch(tree.Root(), "needle", {});
  EXPECT_NE(std::find(all.listed.begin(), all.listed.end(), "b/crash.tar"), all.listed.end());
  EXPECT_EQ(all.unreadable, 4u);
}

// A tree of archives, documents and plain files among each other: every
// engine and jobs setting lists and shows what one plain job does.
TEST_F(ArchiveSearchTest, EveryEngineAndJobsSettingFindsTheSameMembers) {
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    tree.File("d" + n + "/a" + n + ".zip",
              MakeZip({{"x/" + n + ".log", i % 3 == 0 ? "needle " + n + "\n" : "hay\n"},
                       {n + ".docx", testing::Docx("<w:p><w:r><w:t>needle doc " + n + "</w:t></w:r></w:p>")}}));
    tree.File("d" + n + "/b" + n + ".tar.gz",
              MakeArchive(ArchiveForm::kTarGz, {{"y.txt", i % 2 == 0 ? "hay\nneedle y\n" : "hay\n"}}));
    tree.File("d" + n + "/c" + n + ".log", i % 4 == 0 ? "needle c\n" : "hay\n");
    tree.File("d" + n + "/e" + n + ".7z",
              MakeArchive(ArchiveForm::kSevenZip, {{"z.log", std::string(i * 1000, 'h') + "needle z\n"}}));
  }
  for (const bool documents : {false, true}) {
    SCOPED_TRACE(documents);
    Choices choices;
    choices.documents = documents;
    const Outcome expected = PlainSearch(tree.Root(), "needle", choices);
    // 4 zips by their logs (12 more by their documents), 6 tar.gz, 3 logs, 12 7z.
    std::size_t files = 0;
    for (const std::string& line : expected.listed) files += !line.starts_with("    ");
    EXPECT_EQ(files, documents ? 12u + 6u + 3u + 12u : 4u + 6u + 3u + 12u);
    testing::OnlyPlainScanning plain(platform::NativeFileSystem());
    for (const int jobs : {1, 2, 5}) {
      SCOPED_TRACE(jobs);
      EXPECT_EQ(Search(plain, tree.Root(), "needle", choices, jobs), expected);
      EXPECT_EQ(Search(platform::NativeFileSystem(), tree.Root(), "needle", choices, jobs), expected);
    }
  }
}

// A zip read by several readers at once, each inflating its share of the
// members, lists and shows what one reader gives: the members in the
// zip's order (their lines in that order), each member once, the bounds
// and the unreadable counted alike, for every number of shares, run of
// members and jobs setting, on both engines, with zips written by libzip
// (sizes in the local headers) and by libarchive (sizes after the data).
TEST_F(ArchiveSearchTest, AZipSharedAmongReadersGivesWhatOneReaderGives) {
  const std::string big = std::string(200 * 1024, 'b') + "\nneedle past a block\n";
  std::string zeros(std::size_t{32} << 20, '\0');
  // The bomb and the encrypted member first: the verdict reads up to the
  // first hit, and counts what it read.
  testing::ZipPart secret{"secret.log", "needle in secret\n"};
  secret.encrypted = true;
  std::vector<testing::ZipPart> parts = {{"zeros.log", zeros}, secret};
  std::vector<testing::ArchiveMember> members;
  for (int i = 0; i < 23; ++i) {
    const std::string n = std::to_string(i);
    const std::string name = (i % 5 == 4 ? "notes/" + n + ".txt" : "logs/" + n + ".log");
    const std::string text = i % 3 == 0 ? "hay\nneedle " + n + "\nneedle again " + n + "\n"
                             : i == 7   ? big
                             : i == 11  ? std::string()
                                        : "hay " + n + "\n";
    parts.push_back({name, text});
    members.push_back({name, text});
  }
  parts.push_back({"inner.tar.gz", MakeArchive(ArchiveForm::kTarGz,
                                               {{"deep.log", "needle inside\n"}})});
  parts.push_back({"last.log", "the needle last\n"});
  members.push_back({"last.log", "the needle last\n"});
  tree.File("a/libzip.zip", MakeZip(parts));
  tree.File("b/libarchive.zip", MakeArchive(ArchiveForm::kZip, members));
  tree.File("c/plain.log", "needle plain\n");
  // A zip where only the last member is found: the verdict reads it all.
  tree.File("d/late.zip", MakeArchive(ArchiveForm::kZip, {{"1.log", "hay\n"}, {"2.log", "hay\n"},
                                                          {"3.log", "hay\n"}, {"4.log", "needle 4\n"}}));
  for (const char* mask : {"*", "*.log"}) {
    SCOPED_TRACE(mask);
    Choices choices;
    choices.mask = mask;
    testing::ShareArchives(1, 1, 0);
    const Outcome expected = PlainSearch(tree.Root(), "needle", choices);
    ASSERT_GE(expected.listed.size(), 20u) << ::testing::PrintToString(expected);
    EXPECT_EQ(expected.skipped, 1u);
    EXPECT_EQ(expected.unreadable, 1u);
    struct Sharing {
      int shares;
      int run;
    };
    for (const Sharing sharing : {Sharing{2, 1}, Sharing{3, 1}, Sharing{3, 2}, Sharing{5, 7}, Sharing{4, 100}}) {
      SCOPED_TRACE(::testing::Message() << sharing.shares << " shares of " << sharing.run);
      testing::ShareArchives(sharing.shares, sharing.run, 0);
      testing::OnlyPlainScanning plain(platform::NativeFileSystem());
      for (const int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        EXPECT_EQ(Search(plain, tree.Root(), "needle", choices, jobs), expected);
        EXPECT_EQ(Search(platform::NativeFileSystem(), tree.Root(), "needle", choices, jobs), expected);
      }
    }
  }
}

// A reader that dies as it begins a member costs the zip there, shared or
// not: the members other readers inflated past it (one holds the only
// hit) count for nothing, the zip is counted unreadable once, and the
// search goes on with the next.
TEST_F(ArchiveSearchTest, AReaderLostMidZipEndsItThereWhileOthersHoldMembersPastIt) {
  testing::UseReaderProgram(KW_READER_FAULTY, 5);
  std::vector<testing::ArchiveMember> late;
  std::vector<testing::ArchiveMember> early;
  for (int i = 0; i < 10; ++i) {
    const std::string n = std::to_string(i);
    const std::string name = i == 5 ? "5%KW-FAULT:die.log" : n + ".log";
    late.push_back({name, i == 7 ? "needle 7\n" : "hay\n"});
    early.push_back({name, i == 2 || i == 7 ? "needle " + n + "\n" : "hay\n"});
  }
  tree.File("a/late.zip", MakeArchive(ArchiveForm::kZip, late));
  tree.File("b/early.zip", MakeArchive(ArchiveForm::kZip, early));
  tree.File("c/after.zip", MakeArchive(ArchiveForm::kZip, {{"x.log", "needle after\n"}}));
  Choices logs;
  logs.mask = "*.log";
  testing::ShareArchives(1, 1, 0);
  const Outcome expected = PlainSearch(tree.Root(), "needle", logs);
  // The verdict of early.zip stops at its first hit, before the member
  // that ends its reader; its lines are those read before that member.
  EXPECT_EQ(Sorted(expected.listed),
            (std::vector<std::string>{"b/early.zip", "    2.log:1: needle 2", "c/after.zip",
                                      "    x.log:1: needle after"}))
      << ::testing::PrintToString(expected);
  EXPECT_EQ(expected.unreadable, 1u);
  for (const int shares : {2, 3, 4}) {
    SCOPED_TRACE(shares);
    testing::ShareArchives(shares, 1, 0);
    testing::OnlyPlainScanning plain(platform::NativeFileSystem());
    for (const int jobs : {1, 3}) {
      SCOPED_TRACE(jobs);
      EXPECT_EQ(Search(plain, tree.Root(), "needle", logs, jobs), expected);
      EXPECT_EQ(Search(platform::NativeFileSystem(), tree.Root(), "needle", logs, jobs), expected);
    }
  }
}

// ArchivesAlone passes every call on, and counts the archives its batch
// scanners were given while another file was in flight on the same one.
class ArchivesAlone final : public platform::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<platform::BatchScanner> NewBatchScanner(
      const platform::ByteScannerFactory& make_scanner, platform::StopFlags stop) override {
    return std::make_unique<Watched>(ForwardingFileSystem::NewBatchScanner(make_scanner, stop),
                                     *this);
  }
  std::atomic<int> archives{0};
  std::atomic<int> beside_others{0};

 private:
  class Watched final : public platform::BatchScanner {
   public:
    Watched(std::unique_ptr<platform::BatchScanner> inner, ArchivesAlone& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    const char* Engine() const override { return inner_->Engine(); }
    std::size_t Capacity() const override { return inner_->Capacity(); }
    std::size_t InFlight() const override { return inner_->InFlight(); }
    std::size_t FilesInFlight() const override { return inner_->FilesInFlight(); }
    void Start(platform::ScanJob* job) override {
      if (IsArchiveName(job->path.substr(job->name_offset))) {
        ++owner_.archives;
        if (inner_->FilesInFlight() > 0) ++owner_.beside_others;
      }
      inner_->Start(job);
    }
    bool ScansOnlyInWait() const override { return inner_->ScansOnlyInWait(); }
    bool OpensFolders() const override { return inner_->OpensFolders(); }
    bool HasRoomForFolder() const override { return inner_->HasRoomForFolder(); }
    void WaitForSome(std::vector<platform::ScanJob*>* done,
                     std::chrono::milliseconds patience) override {
      inner_->WaitForSome(done, patience);
    }
    void CloseFolder(platform::FolderHandle folder) override { inner_->CloseFolder(folder); }

   private:
    std::unique_ptr<platform::BatchScanner> inner_;
    ArchivesAlone& owner_;
  };
};

// The archives of a folder go to the jobs one at a time, each to a job
// with nothing else in flight: a job that took several at once read them
// one after another while the others had nothing left. Small files and
// folders around them are batched as before, and what is found is what
// one plain job finds.
TEST_F(ArchiveSearchTest, EachArchiveGoesToAJobWithNothingElseInFlight) {
  for (int i = 0; i < 9; ++i) {
    const std::string n = std::to_string(i);
    tree.File("many/" + n + ".zip", MakeZip({{n + ".log", i % 2 == 0 ? "needle " + n + "\n" : "hay\n"}}));
    tree.File("many/" + n + ".log", i % 3 == 0 ? "needle log " + n + "\n" : "hay\n");
    tree.File("many/sub" + n + "/x.tar.gz",
              MakeArchive(ArchiveForm::kTarGz, {{"x.log", "needle in " + n + "\n"}}));
  }
  const Outcome expected = PlainSearch(tree.Root(), "needle", {});
  ASSERT_EQ(std::count(expected.listed.begin(), expected.listed.end(), "many/0.zip"), 1)
      << ::testing::PrintToString(expected);
  testing::OnlyPlainScanning plain(platform::NativeFileSystem());
  for (platform::FileSystem* engine : {static_cast<platform::FileSystem*>(&plain),
                                       &platform::NativeFileSystem()}) {
    for (const int jobs : {1, 2, 4, 8}) {
      SCOPED_TRACE(::testing::Message() << (engine == &plain ? "plain" : "native") << ", "
                                        << jobs << " jobs");
      ArchivesAlone watched(*engine);
      EXPECT_EQ(Search(watched, tree.Root(), "needle", {}, jobs), expected);
      EXPECT_EQ(watched.archives.load(), 18);
      EXPECT_EQ(watched.beside_others.load(), 0);
    }
  }
}

// A stop while a zip's shares are read ends them all; the next zip is read.
TEST_F(ArchiveSearchTest, AStopReachesEveryReaderOfASharedZip) {
  testing::UseReaderProgram(KW_READER_FAULTY, 60);
  testing::ShareArchives(3, 1, 0);
  std::atomic<bool> stop{false};
  int looks = 0;
  const std::function<void()> between_blocks = [&] {
    if (++looks == 10) stop = true;
  };
  testing::ZipPart hanging{"f.log", "%KW-FAULT:hang\n"};
  hanging.stored = true;
  const std::string hang = MakeZip({hanging});
  MemberNames stopped;
  EXPECT_EQ(ReadArchive({hang}, "hang.zip", "*", true, stopped,
                        platform::StopFlags(&stop, nullptr, &between_blocks)),
            ArchiveRead::kStopped);
  MemberNames next;
  std::vector<testing::ArchiveMember> members;
  std::vector<std::string> logs;
  for (int i = 0; i < 9; ++i) {
    members.push_back({std::to_string(i) + (i % 2 == 0 ? ".log" : ".txt"), "x"});
    if (i % 2 == 0) logs.push_back(members.back().name);
  }
  EXPECT_EQ(ReadArchive({MakeArchive(ArchiveForm::kZip, members)}, "next.zip", "*.log", true, next,
                        platform::StopFlags()),
            ArchiveRead::kRead);
  EXPECT_EQ(next.names, logs);
}

TEST(ArchiveNamesTest, ArchivesAreToldByTheirNames) {
  for (const char* name : {"a.zip", "A.ZIP", "b.7z", "c.tar", "d.tar.gz", "e.tgz", "f.tar.bz2",
                           "g.tar.xz", "h.gz", "i.rar", "x.y.Tar.Gz"}) {
    EXPECT_TRUE(IsArchiveName(name)) << name;
  }
  for (const char* name : {"zip", ".zip", "a.zipx", "a.bz2", "a.xz", "a.docx", "a.txt", ""}) {
    EXPECT_FALSE(IsArchiveName(name)) << name;
  }
  EXPECT_TRUE(MemberMatchesMask("*.log", "2024/app.LOG"));
  EXPECT_FALSE(MemberMatchesMask("*.log", "2024.log/app.txt"));
  EXPECT_FALSE(MemberMatchesMask("*", "folder/"));
  const auto widened = WithArchiveNames(std::make_shared<FixedMask>("*.cpp; *.h"));
  EXPECT_EQ(widened->CurrentMask(), "*.cpp;*.h;*.zip;*.7z;*.tar;*.tgz;*.tar.gz;*.tar.bz2;*.tar.xz;*.gz;*.rar;");
  EXPECT_EQ(WithArchiveNames(std::make_shared<FixedMask>(" ; "))->CurrentMask(), " ; ");
}

}  // namespace
}  // namespace kw
