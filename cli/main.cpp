// kwsearch-cli: the keyword search of the kwsearch window, for scripts.
//
//   kwsearch-cli FOLDER KEYWORD [MASK]
//   kwsearch-cli
//
// Lists every file under FOLDER whose text holds KEYWORD on some line, in
// the window's walk order, scanning --jobs files at once (the output is the
// same for any number). Without arguments the folder, keyword and mask are
// those the window remembered in "zj.ini" in the current folder.
// Exit status: 0 when a file was listed, 1 when none was, 2 when the
// search failed, "zj.ini" could not be used, memory ran out ("Out of
// memory"), or the usage was wrong.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <string>

#include "cli/result_printer.h"
#include "common/exceptions.h"
#include "platform/file_system.h"
#include "search/mask_source.h"
#include "search/search.h"
#include "settings/settings_file.h"

namespace {

constexpr int kFound = 0;
constexpr int kNothingFound = 1;
constexpr int kFailed = 2;

struct Options {
  std::string folder;
  std::string keyword;
  std::string mask = "*";
  bool null_separated = false;
  bool log_form = false;
  int jobs = kw::DefaultJobs();
};

// LoadRememberedInputs takes folder, keyword and mask from lines 0, 1 and 2
// of "zj.ini", read through a results log as the window reads them.
void LoadRememberedInputs(Options* options) {
  kw::LineList log;
  kw::LoadLogFromFile(kw::platform::NativeFileSystem(), log, kw::kSettingsFileName);
  options->folder = log.Line(0);
  options->keyword = log.Line(1);
  options->mask = log.Line(2);
}

int RunSearch(const Options& options) {
  using kw::cli::OutputForm;
  const OutputForm form = options.log_form         ? OutputForm::kLog
                          : options.null_separated ? OutputForm::kNullSeparated
                                                   : OutputForm::kLines;
  kw::cli::ResultPrinter printer(stdout, form);
  kw::FixedMask mask(options.mask);
  printer.Begin();
  try {
    kw::SearchOptions search_options;
    search_options.jobs = options.jobs;
    kw::SearchFolder(kw::platform::NativeFileSystem(), mask, printer, options.folder,
                     options.keyword, search_options);
  } catch (const kw::Exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.Message().c_str());
    return kFailed;
  }
  printer.End();
  return printer.Count() > 0 ? kFound : kNothingFound;
}

}  // namespace

// Memory that runs out anywhere is reported like any other failure: the
// paths found so far stand, then the message, exit status 2.
int main(int argc, char** argv) try {
  CLI::App app("Lists the files under FOLDER whose text holds KEYWORD on some line.",
               "kwsearch-cli");
  app.set_version_flag("--version", std::string("kwsearch-cli ") + KWSEARCH_VERSION);
  Options options;
  CLI::Option* folder =
      app.add_option("FOLDER", options.folder, "Folder to search; \"\" is the root folder");
  CLI::Option* keyword =
      app.add_option("KEYWORD", options.keyword, "Bytes to find, case-sensitive");
  folder->needs(keyword);  // both or neither
  app.add_option("MASK", options.mask, "File-name mask: * any run, ? one character")
      ->capture_default_str();
  app.add_flag("-0,--null", options.null_separated, "End each path with NUL instead of LF");
  app.add_flag("--log", options.log_form,
               "Write the window's results log: start line, paths, end line, CR LF each");
  app.add_option("-j,--jobs", options.jobs,
                 "Files to scan at once (default: the number of cores); the output is the "
                 "same for every value")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.footer(
      "Without FOLDER and KEYWORD, the three come from \"zj.ini\" in the current folder\n"
      "(its first three lines, as the window saved them).\n"
      "Exit status: 0 when a file was listed, 1 when none was, 2 on an error.\n"
      "Every argument is used exactly as given: nothing is trimmed.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? 0 : kFailed;
  }
  if (folder->count() == 0) {
    try {
      LoadRememberedInputs(&options);
    } catch (const kw::Exception& error) {
      std::fprintf(stderr, "%s\n", error.Message().c_str());
      return kFailed;
    }
  }
  return RunSearch(options);
} catch (const std::bad_alloc&) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", kw::kOutOfMemoryMessage);
  return kFailed;
}
