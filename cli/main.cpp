// kwsearch-cli: the keyword search of the kwsearch window, for scripts.
//
//   kwsearch-cli FOLDER KEYWORD [MASK]
//   kwsearch-cli
//
// Lists every file under FOLDER whose text holds KEYWORD on some line, in
// the window's walk order, scanning --jobs files at once (the output is the
// same for any number). Without arguments the folder, keyword and mask are
// those the window remembered in "zj.ini" in the current folder, and the
// encoding the one it remembered beside it ("zj-options.ini"), and so are
// the folders left out (--exclude); --encoding reads the files' text in
// another encoding than UTF-8, or decides each file's own (auto).
// Exit status: 0 when a file was listed, 1 when none was, 2 when the
// search failed, FOLDER is no folder, the results could not be written,
// "zj.ini" could not be used, memory ran out ("Out of memory"),
// or the usage was wrong; 130 or 143 after an interrupt (Ctrl-C) or a
// request to terminate, which stops the search and keeps the paths found. A reader that stops
// reading (a closed pipe) ends the search quietly, as if it had ended
// there.
#include <CLI/CLI.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "cli/error_line.h"
#include "cli/result_printer.h"
#include "common/exceptions.h"
#include "common/place_labels.h"
#include "platform/file_system.h"
#include "platform/folder_status.h"
#include "platform/standard_streams.h"
#include "platform/text_codec.h"
#include "search/content/archives/archive_scanner.h"
#include "search/content/documents/document_scanner.h"
#include "search/lines/matching_lines.h"
#include "search/lines/matching_lines_log.h"
#include "search/search.h"
#include "search/search_request.h"
#include "search/walk/mask_source.h"
#include "search/walk/search_progress.h"
#include "settings/search_choices.h"
#include "settings/settings_file.h"

namespace {

constexpr int kFound = 0;
constexpr int kNothingFound = 1;
constexpr int kFailed = 2;

constexpr const char* kProgram = "kwsearch-cli";

struct Options {
  std::string folder;
  std::string keyword;
  std::string mask = "*";
  bool null_separated = false;
  bool log_form = false;
  bool line_numbers = false;
  bool documents = false;
  bool archives = false;  // --archives: the members of archives are searched
  int jobs = kw::DefaultJobs();
  // The default jobs grow on a cold cache; a number given is kept.
  int jobs_when_cold = kw::JobsWhenCold();
  std::string encoding_name;  // as given; empty without --encoding
  kw::TextEncoding encoding = kw::TextEncoding::kUtf8;
  // How the keyword's characters are compared (search/query/query.h).
  bool ignore_case = false;
  bool fold_width = false;
  bool fold_chinese = false;
  bool whole_words = false;
  std::string exclude;  // a ";" list of folder-name patterns not entered
  bool regex = false;   // -E: the keyword is a regular expression
  bool several_words = false;  // --bool: the keyword is a query of words
};

// MissingLinesMessage tells what a "zj.ini" of `lines` lines (fewer than
// three) lacks; for one line:
//   kwsearch-cli: "zj.ini" has 1 of its 3 lines (folder, keyword, mask):
//   the keyword and the mask are missing
// (on one line).
std::string MissingLinesMessage(int lines) {
  constexpr std::array<const char*, 3> kWhat = {"the folder", "the keyword", "the mask"};
  std::string missing;
  for (int i = lines; i < 3; ++i) {
    if (i > lines) missing += i == 2 ? " and " : ", ";
    missing += kWhat[static_cast<std::size_t>(i)];
  }
  return std::string(kProgram) + ": \"" + kw::kSettingsFileName + "\" has " +
         std::to_string(lines) + " of its 3 lines (folder, keyword, mask): " + missing +
         (lines == 2 ? " is" : " are") + " missing";
}

// LoadRememberedInputs takes folder, keyword and mask from lines 0, 1 and 2
// of "zj.ini", read through a results log as the window reads them. Returns
// false, having said why, when the file cannot be used.
bool LoadRememberedInputs(Options* options) {
  kw::LineList log;
  try {
    kw::LoadLogFromFile(kw::platform::NativeFileSystem(), log, kw::kSettingsFileName);
  } catch (const kw::Exception& error) {
    std::fprintf(stderr, "%s\n", error.Message().c_str());
    return false;
  }
  if (log.Count() < 3) {
    std::fprintf(stderr, "%s\n", MissingLinesMessage(log.Count()).c_str());
    return false;
  }
  options->folder = log.Line(0);
  options->keyword = log.Line(1);
  options->mask = log.Line(2);
  return true;
}

// The search's matcher, for what it has to say at the end.
const kw::Matcher* searched_matcher = nullptr;

// ReportLimitedLines says once how many lines a pattern gave up on at its
// backtracking limits (taken as holding no hit).
void ReportLimitedLines() {
  if (searched_matcher == nullptr) return;
  const std::uint64_t count = searched_matcher->LimitedLines();
  if (count == 0) return;
  std::fprintf(stderr,
               "%s: %llu line%s reached the pattern's backtracking limit and %s taken as not "
               "matching\n",
               kProgram, static_cast<unsigned long long>(count), count == 1 ? "" : "s",
               count == 1 ? "was" : "were");
}

// ReportArchiveMembers says once how many archive members were skipped as
// too large and how many could not be read (an archive that could not be
// read at all counts as one).
void ReportArchiveMembers(const kw::SearchProgress& progress) {
  const std::uint64_t unreadable = progress.UnreadableArchiveMembers();
  const std::uint64_t skipped = progress.SkippedArchiveMembers();
  if (unreadable > 0) {
    std::fprintf(stderr, "%s: %llu archive member%s could not be read\n", kProgram,
                 static_cast<unsigned long long>(unreadable), unreadable == 1 ? "" : "s");
  }
  if (skipped > 0) {
    std::fprintf(stderr, "%s: %llu archive member%s skipped as too large\n", kProgram,
                 static_cast<unsigned long long>(skipped), skipped == 1 ? " was" : "s were");
  }
}

// ReportUnreadableDocuments says once how many documents were searched as
// bytes because they could not be read.
void ReportUnreadableDocuments(const kw::SearchProgress& progress) {
  ReportLimitedLines();
  ReportArchiveMembers(progress);
  const std::uint64_t count = progress.UnreadableDocuments();
  if (count == 0) return;
  std::fprintf(stderr, "%s: %llu document%s could not be read and %s searched as bytes\n",
               kProgram, static_cast<unsigned long long>(count), count == 1 ? "" : "s",
               count == 1 ? "was" : "were");
}

// CheckStartFolder says so on stderr, and returns false, when the search's
// start folder does not exist or is no folder. The empty folder is the
// root of the file system (of the current drive on Windows), as the walk
// reads it.
bool CheckStartFolder(const std::string& folder) {
  const std::string path =
      folder.empty() ? std::string(1, kw::platform::NativeFileSystem().PathDelimiter()) : folder;
  const int error = kw::platform::FolderStatus(path);
  if (error == 0) return true;
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, folder.c_str(),
               kw::platform::SystemErrorText(error).c_str());
  return false;
}

// CheckEncoding says so on stderr, and returns false, when the text of
// another encoding than UTF-8 cannot be read because the converters are
// missing (on Linux, ICU's library, loaded only for such a search).
bool CheckEncoding(kw::TextEncoding encoding) {
  if (encoding == kw::TextEncoding::kUtf8) return true;
  const std::string problem = kw::platform::TextCodecProblem();
  if (problem.empty()) return true;
  std::fprintf(stderr, "%s: the encoding %s cannot be read: %s\n", kProgram,
               std::string(kw::TextEncodingName(encoding)).c_str(), problem.c_str());
  return false;
}

// HasUnknownDashArgument is true when an argument before any "--" begins
// with "-" but names no option: most likely a keyword or mask that begins
// with "-".
bool HasUnknownDashArgument(const CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") return false;
    if (argument.size() < 2 || argument[0] != '-') continue;
    const std::string name = argument.substr(0, argument.find('='));
    if (app.get_option_no_throw(name) == nullptr &&
        app.get_option_no_throw(name.substr(0, 2)) == nullptr) {
      return true;
    }
  }
  return false;
}

// An interrupt (Ctrl-C) or a request to terminate stops the search as the
// window's stop does: the paths found so far are written, and the program
// ends with 128 and the signal's number. A second one ends it at once.
std::atomic<bool> stop_requested{false};
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void RequestStop(int signal_number) {
  stop_signal = signal_number;
  stop_requested.store(true);
  std::signal(signal_number, SIG_DFL);
}

void StopOnSignals() {
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
}

// SearchStatus is the exit status of a search that listed `count` paths.
int SearchStatus(int count) { return count > 0 ? kFound : kNothingFound; }

int RunSearch(const Options& options) {
  using kw::cli::OutputForm;
  const OutputForm form = options.log_form         ? OutputForm::kLog
                          : options.null_separated ? OutputForm::kNullSeparated
                                                   : OutputForm::kLines;
  kw::platform::FileSystem& file_system = kw::platform::NativeFileSystem();
  kw::cli::ResultPrinter printer(stdout, form);
  kw::SearchProgress progress;
  kw::SearchRequest request;
  request.folder = options.folder;
  request.query.keyword = options.keyword;
  request.query.encoding = options.encoding;
  request.query.ignore_case = options.ignore_case;
  request.query.fold_width = options.fold_width;
  request.query.fold_chinese = options.fold_chinese;
  request.query.whole_words = options.whole_words;
  request.query.regex = options.regex;
  request.query.several_words = options.several_words;
  request.mask = std::make_shared<kw::FixedMask>(options.mask);
  request.excluded_folders = options.exclude;
  request.documents = options.documents;
  request.archives = options.archives;
  request.jobs = options.jobs;
  request.jobs_when_cold = options.jobs_when_cold;
  const kw::PreparedSearch search(std::move(request));
  // A pattern that does not compile is no search.
  if (const std::string error = search.GetMatcher()->CompileError(); !error.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return kFailed;
  }
  searched_matcher = search.GetMatcher().get();
  // -n: every matching line in grep's form, or the window's under each
  // path in the log form.
  std::unique_ptr<kw::MatchingLinesLog> log_with_lines;
  kw::LineSink* results = &printer;
  if (options.line_numbers && options.log_form) {
    log_with_lines = std::make_unique<kw::MatchingLinesLog>(printer, file_system,
                                                            search.LineReader({}), nullptr,
                                                            &kw::PlaceLabel);
    results = log_with_lines.get();
  } else if (options.line_numbers) {
    printer.ShowMatchingLines(file_system, search.LineReader({.most_lines = 0, .excerpt = false}));
  }
  try {
    printer.Begin();
    try {
      kw::SearchHooks hooks;
      hooks.stop = &stop_requested;
      hooks.progress = &progress;
      if (search.Run(file_system, *results, hooks) == kw::SearchEnd::kStopped) {
        printer.Stopped();
        printer.Finish();
        ReportUnreadableDocuments(progress);
        return 128 + static_cast<int>(stop_signal);
      }
    } catch (const kw::cli::OutputError&) {
      throw;
    } catch (const kw::EInOutError& error) {
      // The paths found before the failure go out first; then the file it
      // failed on, the message and the system's reason.
      printer.Finish();
      std::fprintf(stderr, "%s\n", kw::cli::FileErrorLine(kProgram, error).c_str());
      return kFailed;
    } catch (const kw::Exception& error) {
      printer.Finish();
      std::fprintf(stderr, "%s\n", error.Message().c_str());
      ReportUnreadableDocuments(progress);
      return kFailed;
    }
    printer.End();
    printer.Finish();
    ReportUnreadableDocuments(progress);
  } catch (const kw::cli::OutputError& error) {
    if (error.ErrorCode() == EPIPE) return SearchStatus(printer.Count());
    std::fprintf(stderr, "%s: %s\n", kProgram, error.Message().c_str());
    return kFailed;
  }
  return SearchStatus(printer.Count());
}

}  // namespace

// Memory that runs out anywhere is reported like any other failure: the
// paths found so far stand, then the message, exit status 2.
int main(int argc, char** argv) try {
  kw::platform::OccupyClosedStandardStreams();
#ifdef SIGPIPE
  // A reader that goes away shows as EPIPE on the next write, which ends
  // the search quietly (see RunSearch), rather than as a signal.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  CLI::App app("Lists the files under FOLDER whose text holds KEYWORD on some line.", kProgram);
  app.set_version_flag("--version", std::string("kwsearch-cli ") + KWSEARCH_VERSION);
  Options options;
  CLI::Option* folder =
      app.add_option("FOLDER", options.folder, "Folder to search; \"\" is the root folder");
  CLI::Option* keyword =
      app.add_option("KEYWORD", options.keyword,
                     "Text to find: its bytes as typed, unless -i, --fold-width, --fold-chinese "
                     "or -w say otherwise");
  folder->needs(keyword);  // both or neither
  app.add_option("MASK", options.mask,
                 "File-name mask: * any run, ? one character; \"*.cpp;*.h\" is a list")
      ->capture_default_str();
  app.add_flag("-0,--null", options.null_separated, "End each path with NUL instead of LF");
  app.add_flag("-n,--line-number", options.line_numbers,
               "Write each matching line as PATH:LINE:TEXT, as grep -n does (with -0, a NUL "
               "after PATH instead of the first colon)");
  app.add_flag("--log", options.log_form,
               "Write the window's results log: start line, paths, end line, CR LF each");
  if (kw::DocumentsSupported()) {
    app.add_flag("--documents", options.documents,
                 "Search Word, Excel and PowerPoint files (.docx, .xlsx, .pptx) and OpenDocument "
                 "files (.odt, .ods, .odp) in their text; one that cannot be read is searched "
                 "as bytes");
  }
  if (kw::ArchivesSupported()) {
    app.add_flag("--archives", options.archives,
                 "Search the files inside .zip, .7z, .tar, .tar.gz, .tgz, .tar.bz2, .tar.xz, .gz "
                 "and .rar archives (and in archives inside them), those whose names match "
                 "MASK; each matching line names its member (PATH:MEMBER:LINE:TEXT with -n)");
  }
  CLI::Option* const jobs = app.add_option("-j,--jobs", options.jobs,
                 "Files to scan at once (default: one per processor it may use, at most 8, "
                 "and up to three per processor while the folders come from the disk); "
                 "the output is the same for every value")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.add_option("--encoding", options.encoding_name,
                 "Read the files' text as utf-8 (the default: the keyword's bytes), auto "
                 "(each file's own), gb18030, utf-16le, utf-16be or big5")
      ->type_name("NAME")
      ->check(
          [](const std::string& name) {
            kw::TextEncoding encoding;
            return kw::ParseTextEncoding(name, &encoding)
                       ? std::string()
                       : "unknown encoding " + name +
                             " (utf-8, auto, gb18030, utf-16le, utf-16be, big5)";
          },
          "ENCODING");
  app.add_flag("-i,--ignore-case", options.ignore_case,
               "Letters match in any case (Unicode's simple case folding: A/a, Ä/ä, Σ/σ/ς)");
  app.add_flag("--fold-width", options.fold_width,
               "Full-width forms match their ASCII characters (ＡＢＣ１２３ = ABC123, ， = ,), the "
               "ideographic space the space");
  app.add_flag("--fold-chinese", options.fold_chinese,
               "Chinese characters match their simplified and traditional forms (发 = 發 = 髮)");
  app.add_flag("-w,--word", options.whole_words,
               "Whole words: a keyword that begins or ends with a letter, digit or \"_\" is not "
               "found beside another (cat is not found in concat or cat_x); a Chinese end needs "
               "nothing beside it");
  CLI::Option* regex = app.add_flag(
      "-E,--regex", options.regex,
      "KEYWORD is a Perl-compatible regular expression (PCRE2, UTF-8), matched within one line");
  CLI::Option* several_words = app.add_flag(
      "--bool", options.several_words,
      "KEYWORD is a query of words that must all be in the file, on any lines: A B both, "
      "A|B either, -A not, \"a phrase\" one word, parentheses group");
  CLI::Option* exclude = app.add_option(
      "--exclude", options.exclude,
      "Folders not entered, at any depth: a \";\" list of name patterns (node_modules;build)");
  app.footer(
      "Without FOLDER and KEYWORD, the three come from \"zj.ini\" in the current folder\n"
      "(its first three lines, as the window saved them), and --documents, --archives,\n"
      "--encoding,\n"
      "--exclude, -i, --fold-width, --fold-chinese, -w, --regex and --bool from\n"
      "\"zj-options.ini\" beside it unless given.\n"
      "A MASK holding \";\" is a list of patterns (\"*.cpp; *.h\"): a file is checked when\n"
      "any of them matches its name.\n"
      "A KEYWORD or MASK that begins with \"-\" follows \"--\", which ends the options:\n"
      "  kwsearch-cli -- src -Wall \"*.txt\"\n"
      "Exit status: 0 when a file was listed, 1 when none was, 2 on an error (FOLDER\n"
      "missing or no folder, a failed read or write, an unusable \"zj.ini\", a pattern\n"
      "that does not compile or a malformed query, a wrong usage);\n"
      "Ctrl-C (SIGINT) or SIGTERM stops the search, keeps the paths found, exits 130 or 143.\n"
      "Every argument is used exactly as given: nothing is trimmed.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    if (status == 0) return 0;
    if (HasUnknownDashArgument(app, argc, argv)) {
      std::fprintf(stderr,
                   "A KEYWORD or MASK that begins with \"-\" follows \"--\": "
                   "kwsearch-cli -- FOLDER -KEYWORD\n");
    }
    return kFailed;
  }
  if (jobs->count() > 0) options.jobs_when_cold = 0;
  if (folder->count() == 0) {
    if (!LoadRememberedInputs(&options)) return kFailed;
    // The window's other choices go with its remembered inputs, where they
    // are not given (documents where this build reads them).
    const kw::SearchChoices choices = kw::LoadSearchChoices(kw::platform::NativeFileSystem());
    if (choices.documents && kw::DocumentsSupported()) options.documents = true;
    if (choices.archives && kw::ArchivesSupported()) options.archives = true;
    if (options.encoding_name.empty()) options.encoding_name = choices.encoding;
    if (exclude->count() == 0) options.exclude = choices.exclude;
    options.ignore_case = options.ignore_case || choices.ignore_case;
    options.fold_width = options.fold_width || choices.fold_width;
    options.fold_chinese = options.fold_chinese || choices.fold_chinese;
    options.whole_words = options.whole_words || choices.whole_words;
    if (regex->count() == 0) options.regex = choices.regex;
    if (several_words->count() == 0) options.several_words = choices.several_words;
  }
  kw::ParseTextEncoding(options.encoding_name, &options.encoding);
  if (!CheckEncoding(options.encoding)) return kFailed;
  if (!CheckStartFolder(options.folder)) return kFailed;
  StopOnSignals();
  return RunSearch(options);
} catch (const std::bad_alloc&) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", kw::kOutOfMemoryMessage);
  return kFailed;
}
