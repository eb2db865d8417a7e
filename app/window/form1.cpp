#include "app/window/form1.h"

#include <memory>
#include <string>
#include <utility>

#include "app/window/encoding_choice.h"
#include "common/place_labels.h"
#include "common/window_texts.h"
#include "search/content/archives/archive_scanner.h"
#include "search/content/documents/document_scanner.h"
#include "search/lines/matching_lines_log.h"
#include "search/search.h"
#include "search/walk/mask_source.h"
#include "settings/settings_file.h"

namespace kw {

namespace {

// The search asks for the mask at the start of every folder; it gets what
// the mask box of Form1 holds at that moment.
class MaskBoxOfForm1 final : public MaskSource {
 public:
  std::string CurrentMask() const override { return Form1->Edit3().Text(); }
};

}  // namespace

TForm1::TForm1(FormControls& controls, platform::FileSystem& file_system, int jobs,
               SearchHooks hooks)
    : controls_(controls), file_system_(file_system), jobs_(jobs), hooks_(std::move(hooks)) {
  Form1 = this;
}

TForm1::~TForm1() {
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate() {
  LoadSettings(file_system_, Memo1(), Edit1(), Edit2(), Edit3(), kWelcomeLine);
}

void TForm1::Button1Click() { Button1Click(nullptr, nullptr); }

SearchEnd TForm1::Button1Click(const std::atomic<bool>* stop, SearchProgress* progress) {
  Memo1().SetText("");
  Memo1().Append(kStartLine);
  SearchRequest request;
  request.query.keyword = Edit2().Text();
  request.query.encoding = ChosenEncoding(choices_);
  request.query.ignore_case = choices_.ignore_case;
  request.query.fold_width = choices_.fold_width;
  request.query.fold_chinese = choices_.fold_chinese;
  request.query.whole_words = choices_.whole_words;
  request.query.regex = choices_.regex;
  request.query.several_words = choices_.several_words;
  request.folder = Edit1().Text();
  request.mask = std::make_shared<MaskBoxOfForm1>();
  request.excluded_folders = choices_.exclude;
  request.documents = choices_.documents && DocumentsSupported();
  request.archives = choices_.archives && ArchivesSupported();
  request.jobs = jobs_;
  // The window's searches run on the default jobs, which grow on a cold
  // cache as on the command line; another number, as a test gives, is kept.
  request.jobs_when_cold = jobs_ == DefaultJobs() ? JobsWhenCold() : 0;
  searched_ = std::make_shared<const PreparedSearch>(std::move(request));
  // A pattern that does not compile, or a malformed query of words, is no
  // search (the status line says why).
  if (!searched_->GetMatcher()->CompileError().empty()) {
    Memo1().Append(kEndLine);
    return SearchEnd::kCompleted;
  }
  SearchHooks hooks = hooks_;
  hooks.stop = stop;
  hooks.progress = progress;
  // The results go to Form1's log through a feed that holds them until
  // the window shows them (ShowHeldResults) and, on every way out, the rest.
  LogFeed feed(Form1->Memo1(), shown_);
  feed.Begin();
  struct Running {
    LogFeed*& running;
    // On the way out of a failed search the results found before the
    // failure are shown; the failure is what gets reported, not a second
    // one on the way.
    ~Running() {
      try {
        running->Flush();
      } catch (...) {
      }
      running = nullptr;
    }
  } running{feed_ = &feed};
  std::unique_ptr<MatchingLinesLog> with_lines;
  LineSink* results = &feed;
  if (choices_.matching_lines) {
    with_lines =
        std::make_unique<MatchingLinesLog>(*results, file_system_, searched_->LineReader({}), stop,
                                           &PlaceLabel);
    results = with_lines.get();
  }
  SearchEnd end = searched_->Run(file_system_, *results, hooks);
  // A stop inside the last file's lines leaves nothing for the search to
  // stop at, but the log is cut short all the same.
  if (with_lines && with_lines->Stopped()) end = SearchEnd::kStopped;
  // What the log has not yet taken goes in as the running search's batches
  // do, the window answering between them: results that came faster than
  // the log takes them would otherwise hold it up in one long insert.
  while (feed.Holds()) {
    feed.Flush(feed.BatchLines());
    if (feed.Holds() && between_batches_) between_batches_();
  }
  feed.Append(end == SearchEnd::kStopped ? kStopLine : kEndLine);
  feed.Flush();
  return end;
}

void TForm1::FormClose(CloseAction& /*action*/) {
  SaveSettings(file_system_, Memo1(), Edit1(), Edit2(), Edit3());
}

}  // namespace kw
