#include "app/window/form1.h"

#include <memory>
#include <string>
#include <utility>

#include "app/window/encoding_choice.h"
#include "common/window_texts.h"
#include "search/document_scanner.h"
#include "search/mask_source.h"
#include "search/matching_lines_log.h"
#include "search/search.h"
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
  request.query = {Edit2().Text(), ChosenEncoding(choices_)};
  request.query.regex = choices_.regex;
  request.query.several_words = choices_.several_words;
  request.folder = Edit1().Text();
  request.mask = std::make_shared<MaskBoxOfForm1>();
  request.excluded_folders = choices_.exclude;
  request.documents = choices_.documents && DocumentsSupported();
  request.jobs = jobs_;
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
  std::unique_ptr<MatchingLinesLog> with_lines;
  LineSink* results = &Form1->Memo1();
  if (choices_.matching_lines) {
    with_lines =
        std::make_unique<MatchingLinesLog>(*results, file_system_, searched_->LineReader({}), stop);
    results = with_lines.get();
  }
  SearchEnd end = searched_->Run(file_system_, *results, hooks);
  // A stop inside the last file's lines leaves nothing for the search to
  // stop at, but the log is cut short all the same.
  if (with_lines && with_lines->Stopped()) end = SearchEnd::kStopped;
  Memo1().Append(end == SearchEnd::kStopped ? kStopLine : kEndLine);
  return end;
}

void TForm1::FormClose(CloseAction& /*action*/) {
  SaveSettings(file_system_, Memo1(), Edit1(), Edit2(), Edit3());
}

}  // namespace kw
