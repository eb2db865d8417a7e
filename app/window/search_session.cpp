#include "app/window/search_session.h"

#include <exception>
#include <utility>

#include "app/window/encoding_choice.h"
#include "app/window/search_status.h"
#include "app/window/window_wiring.h"
#include "common/exceptions.h"
#include "common/window_texts.h"

namespace kw {

namespace {

SearchHooks FormSearchHooks(ResponsiveFileSystem& file_system,
                            const SearchSessionOptions& session) {
  SearchHooks hooks;
  // The window's thread keeps the window alive from inside the search: while
  // it waits for the other threads, and between the blocks it reads itself
  // (whatever engine reads them).
  hooks.keep_alive = [&file_system] { file_system.KeepAliveIfDue(); };
  hooks.keep_alive_interval =
      std::chrono::duration_cast<std::chrono::milliseconds>(session.keep_alive_interval);
  return hooks;
}

}  // namespace

// SearchSession -----------------------------------------------------------

SearchSession::SearchSession(SearchView& view, ErrorReport& report, FormControls& controls,
                             platform::FileSystem& file_system, SearchSessionOptions options)
    : view_(view),
      report_(report),
      plain_file_system_(file_system),
      options_(std::move(options)),
      responsive_(file_system, options_.keep_alive_interval, [this] { KeepAlive(); }, options_.now),
      form_(controls, responsive_, options_.jobs, FormSearchHooks(responsive_, options_)) {
  // The results still held when the search ends go in with the window's
  // events handled between their batches.
  form_.SetBetweenBatches([this] {
    if (searching_) view_.ProcessEvents();
  });
}

SearchSession::~SearchSession() = default;

void SearchSession::Create() {
  SideFileSkip choices_skip = SideFileSkip::kNone;
  form_.Choices() = LoadSearchChoices(plain_file_system_, kSearchChoicesFileName, &choices_skip);
  saved_choices_ = form_.Choices();
  report_.Run([this] { form_.FormCreate(); });
  SideFileSkip recent_skip = SideFileSkip::kNone;
  recent_ = LoadRecentInputs(plain_file_system_, kRecentInputsFileName, &recent_skip);
  NoteSkippedSaves(choices_skip, recent_skip);
}

void SearchSession::NoteSkippedSaves(SideFileSkip choices, SideFileSkip recent) {
  std::string note;
  const auto add = [&note](std::string_view file_name, SideFileSkip skip, SideFileSkip* shown) {
    if (skip == SideFileSkip::kNone || skip == *shown) return;
    *shown = skip;
    if (!note.empty()) note += "；";
    note += SideFileNote(file_name, skip);
  };
  add(kSearchChoicesFileName, choices, &choices_skip_shown_);
  add(kRecentInputsFileName, recent, &recent_skip_shown_);
  if (!note.empty()) SetStatus(std::move(note));
}

void SearchSession::TakeArguments(const std::vector<std::string>& arguments) {
  report_.Run([&] {
    if (arguments.size() > 1) {
      std::string message = kTooManyArgumentsMessage;
      for (const std::string& word : arguments) message += " \"" + word + "\"";
      throw Exception(message);
    }
    if (arguments.size() == 1) form_.Edit1().SetText(arguments.front());
  });
}

void SearchSession::ForgetRecent(InputKind kind, std::string_view value) {
  if (recent_.Remove(kind, value)) view_.RecentInputsChanged();
}

void SearchSession::SetMatchingLines(bool on) { form_.Choices().matching_lines = on; }

void SearchSession::SetEncoding(TextEncoding encoding) {
  form_.Choices().encoding = std::string(TextEncodingName(encoding));
}

void SearchSession::PickFolder(const std::function<std::string(const std::string& start)>& pick) {
  if (searching_) return;
  const std::string chosen = pick(form_.Edit1().Text());
  if (!chosen.empty()) form_.Edit1().SetText(chosen);
}

bool SearchSession::DropPath(const std::string& path) {
  if (searching_) return false;
  const std::string folder = DroppedFolder(plain_file_system_, path);
  if (folder.empty()) return false;
  form_.Edit1().SetText(folder);
  return true;
}

void SearchSession::Button1Click() {
  if (searching_) {
    RequestStop();
    SetStatus(std::string(kStoppingStatus));
    return;
  }
  RunSearch();
}

void SearchSession::Escape() {
  if (searching_) Button1Click();
}

bool SearchSession::RequestClose() {
  if (searching_) {
    close_requested_ = true;
    RequestStop();
    SetStatus(std::string(kStoppingStatus));
    return false;
  }
  CloseAction action = CloseAction::kFree;
  // The log holds the three inputs afterwards (they are saved through it).
  const bool saved = report_.Run([&] { form_.FormClose(action); });
  const bool closes = saved && action != CloseAction::kNone;
  // What cannot be written beside "zj.ini" is forgotten without a dialog,
  // and what is left alone there is named in the status text; the options
  // are kept only once "zj.ini" is.
  if (closes) {
    SideFileSkip choices_skip = SideFileSkip::kNone;
    const SearchChoices& choices = form_.Choices();
    if (choices != saved_choices_) {
      const SideFileSave saved = SaveSearchChoices(plain_file_system_, choices);
      if (saved.Saved()) saved_choices_ = choices;
      choices_skip = saved.skipped;
    }
    NoteSkippedSaves(choices_skip, SaveRecentInputs(plain_file_system_, recent_).skipped);
  }
  return closes;
}

void SearchSession::RunSearch() {
  stop_.store(false, std::memory_order_relaxed);
  progress_ = std::make_unique<SearchProgress>();
  searching_ = true;
  started_ = options_.now();
  last_status_ = started_;
  last_log_ = started_;
  view_.SetButtonCaption(kStopCaption);
  view_.SetInputsReadOnly(true);
  ShowRunningStatus();
  const std::string folder = form_.Edit1().Text();
  const std::string keyword = form_.Edit2().Text();
  recent_.UseAll(folder, keyword, form_.Edit3().Text());
  view_.RecentInputsChanged();

  SearchEnd end = SearchEnd::kCompleted;
  std::exception_ptr failure;
  std::string failed_path;
  try {
    end = form_.Button1Click(&stop_, progress_.get());
  } catch (const EInOutError& error) {
    failure = std::current_exception();
    failed_path = error.Path();
  } catch (...) {
    failure = std::current_exception();
  }

  searching_ = false;
  view_.SetInputsReadOnly(false);
  view_.SetButtonCaption(kSearchCaption);
  const PreparedSearch* searched = form_.Searched();
  const std::string pattern_error =
      searched != nullptr ? searched->GetMatcher()->CompileError() : std::string();
  if (failure) {
    SetStatus(FailedStatus(failed_path));
  } else if (!pattern_error.empty()) {
    SetStatus(PatternErrorStatus(pattern_error, searched->Request().query.several_words));
  } else if (progress_->FilesChecked() == 0 && !kw::FolderExists(plain_file_system_, folder)) {
    SetStatus(std::string(kFolderMissingStatus));
  } else {
    std::string status = FinishedStatus(progress_->FilesFound(), progress_->FilesChecked(),
                                        options_.now() - started_, end == SearchEnd::kStopped) +
                         UnreadableDocumentsNote(progress_->UnreadableDocuments()) +
                         ArchiveMembersNote(progress_->UnreadableArchiveMembers(),
                                            progress_->SkippedArchiveMembers());
    if (searched != nullptr) status += LimitedLinesNote(searched->GetMatcher()->LimitedLines());
    // A keyword the chosen encoding cannot store finds nothing: said once.
    if (searched != nullptr && !searched->GetMatcher()->EncodingStoresKeyword()) {
      status = KeywordNotHeldStatus(searched->Request().query.encoding) + "；" + status;
    }
    SetStatus(std::move(status));
  }
  // The error is shown once the window no longer looks busy; after OK the
  // window goes on.
  if (failure) report_.Run([&] { std::rethrow_exception(failure); });
  // A close requested meanwhile stopped the search; it now takes its turn.
  if (close_requested_) {
    close_requested_ = false;
    view_.CloseSoon();
  }
}

void SearchSession::KeepAlive() {
  if (!searching_) return;
  // The results found since the last batch, in before the window repaints.
  if (const auto now = options_.now(); now - last_log_ >= options_.log_interval) {
    last_log_ = now;
    form_.ShowHeldResults();
  }
  view_.ProcessEvents();
  if (!searching_ || stop_.load(std::memory_order_relaxed)) return;
  const auto now = options_.now();
  if (now - last_status_ < options_.status_interval) return;
  last_status_ = now;
  ShowRunningStatus();
}

void SearchSession::ShowRunningStatus() {
  SetStatus(RunningStatus(progress_->CurrentFolder(), progress_->FilesChecked(),
                          progress_->FilesFound()));
}

void SearchSession::SetStatus(std::string text) {
  if (text == status_) return;
  status_ = std::move(text);
  view_.SetStatusText(status_);
}

}  // namespace kw
